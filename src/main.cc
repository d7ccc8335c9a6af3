#ifndef _WIN32
#include <csignal>
#endif
#include <optional>
#include <vector>

#include "cli/double_click.h"
#include "cli/options.h"
#include "cli/run_kelvor.h"
#include "common/byte_text.h"
#include "common/clock.h"
#include "common/exit_status.h"
#include "common/interruption.h"
#include "common/print_message.h"
#include "common/program_text.h"
#include "common/terminal.h"
#include "output/data_file.h"
#include "serial/serial_port.h"

int main(int argc, char** argv) {
#ifndef _WIN32
  // A reader of standard output that goes away must not end the download:
  // the failed write is noticed and the console alone falls silent.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  kelvor::ByteText problem;
  const std::optional<std::vector<kelvor::ByteText>> arguments =
      kelvor::programArguments(argc, argv, problem);
  if (!arguments) {
    kelvor::writeDiagnostic("kelvor: " + problem + "\n");
    return kelvor::EXIT_USAGE;
  }
  const std::vector<kelvor::ByteText>& args = *arguments;
  kelvor::DriverServices services{kelvor::systemClock(), kelvor::openSerialPort,
                                  kelvor::DATA_FILE_NAME};
  services.inspectTerminal = kelvor::inspectTerminal;
  services.terminalColumns = kelvor::terminalColumns;
  services.watchInterruption = kelvor::watchForInterruption;
  services.interruption = kelvor::interruptionSignal;
#ifdef _WIN32
  // Double-clicked: a console window of its own, which would close at once.
  const int status = kelvor::startedByDoubleClick(kelvor::wordsAfterProgramName(args).size())
                         ? kelvor::runDoubleClickSession(services)
                         : kelvor::runKelvor(args, services);
#else
  const int status = kelvor::runKelvor(args, services);
#endif
  if (status > kelvor::EXIT_INTERRUPTED_BASE) {
    kelvor::endAsInterrupted(status - kelvor::EXIT_INTERRUPTED_BASE);
  }
  return status;
}
