/*
 * Holds the conversation of a double-clicked kelvor without a system call of its own: ports, typed
 * lines, folder and download come in through the functions of a ConsoleSession. The session asks
 * until an answer yields a PORT text, enters a folder, downloads there and waits for a last line.
 * One port list serves the listing, the hint in the question and the reading of the answer, so
 * Enter alone takes the very port the hint named.
 */
#include "cli/double_click.h"

#include <algorithm>

#include "cli/port_choice.h"
#include "common/digits.h"
#include "common/exit_status.h"
#include "common/print_message.h"
#include "output/data_file.h"

namespace kelvor {
namespace {

// " 12 \r" becomes "12". In a text of blanks alone `first` stops at the end and `last` at the
// beginning, a reversed range that must not reach the constructor.
ByteText trimmed(const ByteText& text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
  return first < last ? ByteText(first, last) : ByteText();
}

// The only port on a USB device, if there is exactly one.
std::optional<PortDescription> onlyUsbPort(const std::vector<PortDescription>& ports) {
  return chooseAutoPort(ports).port;
}

}  // namespace

bool isDoubleClickStart(std::size_t argumentCount, unsigned long consoleProcessCount) {
  return argumentCount == 0 && consoleProcessCount == 1;
}

std::optional<ByteText> portTextFromAnswer(const ByteText& answer,
                                           const std::vector<PortDescription>& ports) {
  const ByteText text = trimmed(answer);
  if (text.empty()) {
    const std::optional<PortDescription> port = onlyUsbPort(ports);
    if (port) return port->portText;
    return std::nullopt;
  }
  // A number passes as typed, neither looked up in `ports` nor held to a range.
  if (isAllDigits(text)) return text;
  return comPortNumber(text);
}

int runConsoleSession(const ConsoleSession& session) {
  const std::vector<PortDescription> ports = session.listPorts();
  writeDiagnostic("kelvor downloads the datasets of a SOLA-KORA or VASK-KORA instrument.\n\n");
  writeDiagnostic(ports.empty() ? ByteText("No serial ports found.\n")
                                : "The serial ports of this computer:\n" + portListing(ports));
  const std::optional<PortDescription> usbPort = onlyUsbPort(ports);
  const ByteText question =
      "\nType the COM number of the instrument's port and press Enter" +
      (usbPort ? " (Enter alone takes " + usbPort->name + ")" : ByteText()) + ": ";

  // Stays the result whenever the session ends before a download has run.
  int status = EXIT_USAGE;
  std::optional<ByteText> portText;
  while (!portText) {
    writeDiagnostic(question);
    const std::optional<ByteText> answer = session.readLine();
    // At the end of the input, asking again would loop without end.
    if (!answer) return status;
    portText = portTextFromAnswer(*answer, ports);
    if (!portText) writeDiagnostic("That is no COM number; type just the number, as 3 for COM3.\n");
  }

  const std::optional<DownloadFolder> folder = session.enterDownloadFolder();
  if (!folder) {
    writeDiagnostic("kelvor: neither the program's folder nor your Documents folder can be "
                    "written; copy kelvor.exe into a folder of yours and start it there.\n");
  } else {
    writeDiagnostic(
        folder->isProgramFolder
            ? formatMessage("\nDownloading into the program's folder, %s\n\n", folder->displayName)
            : formatMessage("\nThe program's folder cannot be written: downloading "
                            "into your Documents folder, %s\n\n",
                            folder->displayName));
    status = session.download(*portText);
    // Asked only after the download, since the Windows session compares the file's write time with
    // the one noted as the download began.
    writeDiagnostic(session.dataFileWritten() ? formatMessage("\nThe data file is %s\\%s\n",
                                                              folder->displayName, DATA_FILE_NAME)
                                              : ByteText("\nNo data file was written.\n"));
  }
  // Reached without a folder too, so that message can also be read.
  writeDiagnostic("\nPress Enter to close this window.");
  session.readLine();
  return status;
}

}  // namespace kelvor
