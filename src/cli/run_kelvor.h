#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/program_text.h"
#include "common/terminal.h"
#include "common/file_sync.h"
#include "serial/port_list.h"
#include "serial/serial_port.h"
#include "serial/session_trace.h"
#include "archive/archive_keeper.h"
#include "archive/data_folder.h"

namespace kelvor {

// What a run needs from the world outside the instrument protocol.
struct DriverServices {
  MonotonicClock& clock;  // the fixed pauses before identification and count attempts
  std::function<OpenResult(const ByteText& devicePath)> openPort;
  ByteText dataFilePath;  // "kelvor_out.kora" in the current directory
  // Opens the trace of "--trace FILE"; null, with the OS reason, on failure.
  std::function<std::unique_ptr<SessionTrace>(const ByteText& path, ByteText& osReason)> openTrace =
      SessionTrace::createFile;
  // Where the per-user data folder of the archive is found.
  EnvironmentLookup environment = environmentVariable;
  // The time of day, UTC, that the archive stamps each record with.
  WallClock wallClock = systemWallClock;
  // How the archive's lines are put on the disk.
  DiskSync archiveSync = DiskSync();
  // What the standard streams are connected to: the progress display's default.
  std::function<TerminalFacts()> inspectTerminal = [] { return TerminalFacts{}; };
  // The width of standard error's terminal now, asked at every drawing of the
  // status line; 0 when unknown.
  std::function<int()> terminalColumns = [] { return 0; };
  // Starts catching Ctrl-C and SIGTERM, when the run has a summary to give;
  // `interruption` then tells which came (see DownloadSetup).
  std::function<void()> watchInterruption = nullptr;
  std::function<int()> interruption = nullptr;
  // How the data file's lines are put on the disk.
  DiskSync dataFileSync = DiskSync();
  // The serial ports of the machine, for --list-ports and PORT "auto".
  std::function<std::vector<PortDescription>()> listPorts = listSerialPorts;
};

// The whole run: command line, port, identification, memory inventory, the
// walk over the stored datasets, data file and console lines. `args` holds the
// command-line words, the program's name first. Returns the exit status.
int runKelvor(const std::vector<ByteText>& args, const DriverServices& services);

}  // namespace kelvor
