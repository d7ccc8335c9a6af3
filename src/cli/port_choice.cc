/*
 * Interprets the PORT word of the command line and picks a port when the user leaves the choice to
 * the program. The automatic choice keeps the ports that carry USB details and takes one only if
 * it stands alone; each outcome comes with its explanation. The two hint functions serve words
 * that are nearly right and return an empty text when they have nothing to suggest.
 */
#include "cli/port_choice.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "common/digits.h"
#include "serial/serial_port.h"

namespace kelvor {

AutoPortChoice chooseAutoPort(const std::vector<PortDescription>& ports) {
  std::vector<PortDescription> usbPorts;
  std::copy_if(ports.begin(), ports.end(), std::back_inserter(usbPorts),
               [](const PortDescription& port) { return port.usb.has_value(); });
  AutoPortChoice choice;
  if (usbPorts.size() == 1) {
    choice.port = usbPorts.front();
    choice.explanation = "kelvor: auto: using " + describePort(usbPorts.front()) + "\n";
    return choice;
  }
  if (usbPorts.empty()) {
    choice.explanation = "kelvor: auto: no serial port on a USB device found. ";
    choice.explanation += ports.empty() ? ByteText("No serial ports found.\n")
                                        : "The serial ports here:\n" + portListing(ports);
    choice.explanation += "Plug the adapter in and try again";
    if (!ports.empty()) {
      choice.explanation += ", or give one of these as PORT: kelvor " + ports.front().portText;
    }
    choice.explanation += "\n";
    return choice;
  }
  choice.explanation = "kelvor: auto: " + std::to_string(usbPorts.size()) +
                       " serial ports on USB devices found, so none was taken:\n" +
                       portListing(usbPorts) +
                       "Give the one you mean as PORT: kelvor " + usbPorts.front().portText + "\n";
  return choice;
}

PortWord readPortWord(const ByteText& text) {
  using Kind = PortWord::Kind;
  if (isDevicePathText(text)) return {Kind::DevicePath, text};
  if (text == AUTO_PORT_TEXT) return {Kind::Auto, text};
  // The empty text is ruled out first, so it is Other whatever isAllDigits makes of it.
  if (!text.empty() && isAllDigits(text)) return {Kind::Number, text};
  return {Kind::Other, text};
}

ByteText comPortHint(const ByteText& portText) {
  const std::optional<ByteText> number = comPortNumber(portText);
  return number ? "use " + *number + " for " + portText : ByteText();
}

ByteText deviceNameHint(const ByteText& portText, const std::vector<PortDescription>& ports) {
  if (portText.empty()) return ByteText();
  for (const PortDescription& port : ports) {
    const ByteText& path = port.devicePath;
    // The path must be strictly longer, or there would be no character before the name to look at.
    // "ttyUSB0" in "/dev/ttyUSB0" starts at 5 and has the slash at 4, so it matches; "USB0" starts
    // at 8 after a 'y' and does not.
    const bool namesIt = path.size() > portText.size() &&
                         path.compare(path.size() - portText.size(), ByteText::npos, portText) == 0 &&
                         path[path.size() - portText.size() - 1] == '/';
    if (namesIt) return "use " + path + " for " + portText;
  }
  return ByteText();
}

}  // namespace kelvor
