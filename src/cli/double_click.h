#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "cli/run_kelvor.h"
#include "common/byte_text.h"
#include "serial/port_description.h"

namespace kelvor {

// Whether kelvor was started by a double-click (on Windows): no arguments,
// and the console window is its own, with no command prompt or script
// attached to it. `consoleProcessCount` is what GetConsoleProcessList
// counts, 0 when it failed.
bool isDoubleClickStart(std::size_t argumentCount, unsigned long consoleProcessCount);

// The PORT text for the user's answer to "which COM port": a number, "COMn"
// in any case, blanks around it allowed; Enter alone takes the only USB port
// if there is exactly one. Nothing when the answer names no port.
std::optional<ByteText> portTextFromAnswer(const ByteText& answer,
                                           const std::vector<PortDescription>& ports);

// Where the download of a double-clicked kelvor runs.
struct DownloadFolder {
  ByteText displayName;   // the folder's full path, for the console
  bool isProgramFolder;   // false: the user's Documents folder
};

// What the console session of a double-clicked kelvor needs from the system.
struct ConsoleSession {
  std::function<std::vector<PortDescription>()> listPorts;
  // One line typed by the user, without its line end; nothing at the end of
  // the input.
  std::function<std::optional<ByteText>()> readLine;
  // Makes the folder for the download the current one: the program's own
  // folder when it is writable, else the user's Documents folder; nothing
  // when neither can be entered.
  std::function<std::optional<DownloadFolder>()> enterDownloadFolder;
  // The download of PORT `portText`, as "kelvor PORT" runs it; its status.
  std::function<int(const ByteText& portText)> download;
  // Whether the download wrote a data file in the current folder (not just:
  // whether one from an earlier download is there).
  std::function<bool()> dataFileWritten;
};

// Lists the ports, asks for the COM number, runs the download in the folder
// chosen and says where the data file went, then waits for Enter so that the
// window stays open to be read. Talks on standard error; the download
// prints its usual lines. Returns the exit status.
int runConsoleSession(const ConsoleSession& session);

#ifdef _WIN32
// Whether this kelvor.exe was double-clicked (isDoubleClickStart with the
// console's processes).
bool startedByDoubleClick(std::size_t argumentCount);

// The console session on this machine: the download as "kelvor PORT" runs
// it, with `services`.
int runDoubleClickSession(const DriverServices& services);
#endif

}  // namespace kelvor
