#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "cli/run_export.h"
#include "common/byte_text.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // "--csv -" writes CR LF row ends itself: no translation on the way out.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const std::vector<kelvor::ByteText> args(argv, argv + argc);
  return kelvor::runExport(args);
}
