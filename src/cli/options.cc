#include "cli/options.h"

namespace kelvor {

const char HELP_TEXT[] =
    "Usage: kelvor [--trace FILE] PORT\n"
    "       kelvor --help | --version\n"
    "\n"
    "Downloads every dataset stored in a SOLA-KORA or VASK-KORA instrument on the\n"
    "serial port PORT into the file kelvor_out.kora in the current directory (the\n"
    "semicolon-separated data file of the maker's desktop application), and prints\n"
    "one line per dataset. A full memory of 4000 datasets takes about 22 minutes.\n"
    "\n"
    "PORT is the number of the COM port:\n"
    "  Windows:      3 opens COM3 (any number, COM10 and above included)\n"
    "  Linux, macOS: 1 opens /dev/ttyS0, 2 /dev/ttyS1, ... (the numbering of Wine\n"
    "                and Cygwin); a text with a '/' is a device path opened as it\n"
    "                is, e.g. /dev/ttyUSB0, /dev/serial/by-id/..., /dev/cu.usbserial-1\n"
    "\n"
    "Options:\n"
    "  --trace FILE  also log every byte sent and received, with its time, to FILE\n"
    "                (a text file to send to whoever helps you; see kelvor(1))\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the download finished (datasets reported as corrupt were passed over)\n"
    "  1  the run stopped: port, instrument, data file or connection failure\n"
    "  2  no PORT given, PORT is not a number, or the trace FILE cannot be created\n";

Options parseOptions(const std::vector<ByteText>& words) {
  Options options;
  const bool traced = !words.empty() && words[0] == "--trace";
  const std::size_t portIndex = traced ? 2 : 0;
  if (words.size() <= portIndex) {
    options.mode = Mode::Usage;
    return options;
  }
  if (traced) options.trace = words[1];
  options.port = words[portIndex];
  if (options.port == "--help" || options.port == "-h") options.mode = Mode::Help;
  if (options.port == "--version") options.mode = Mode::Version;
  return options;
}

}  // namespace kelvor
