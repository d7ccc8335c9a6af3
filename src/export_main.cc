#include <optional>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "cli/run_export.h"
#include "common/byte_text.h"
#include "common/exit_status.h"
#include "common/print_message.h"
#include "common/program_text.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // "--csv -" writes CR LF row ends itself: no translation on the way out.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  kelvor::ByteText problem;
  const std::optional<std::vector<kelvor::ByteText>> args =
      kelvor::programArguments(argc, argv, problem);
  if (!args) {
    kelvor::writeDiagnostic("kelvor-export: " + problem + "\n");
    return kelvor::EXIT_USAGE;
  }
  return kelvor::runExport(*args);
}
