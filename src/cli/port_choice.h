#pragma once

#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "serial/port_description.h"

namespace kelvor {

// The PORT text that asks kelvor to find the port itself.
inline const ByteText AUTO_PORT_TEXT = "auto";

// What the PORT word of the command line names, read once.
struct PortWord {
  enum class Kind {
    DevicePath,  // a device as it is (on POSIX: a text with a '/')
    Auto,        // "auto"
    Number,      // decimal digits: a COM port number
    Other,       // none of these: "Port must be a number"
  };
  Kind kind = Kind::Other;
  ByteText text;  // as typed
};

PortWord readPortWord(const ByteText& text);

// The outcome of PORT "auto" over the ports of the machine.
struct AutoPortChoice {
  std::optional<PortDescription> port;  // the one USB serial port, if there is exactly one
  // For standard error: the port taken, or the ports found, why none was
  // taken and what to type instead. Ends in LF.
  ByteText explanation;
};

// Takes the only port on a USB device; refuses when there is none or more
// than one, since a wrong guess would send commands to another device.
AutoPortChoice chooseAutoPort(const std::vector<PortDescription>& ports);

// "use 3 for COM3" when `portText` is "COM" (any case) and a number; empty
// otherwise.
ByteText comPortHint(const ByteText& portText);

// "use /dev/ttyUSB0 for ttyUSB0" when `portText` is the name of one of
// `ports` without its folder; empty otherwise.
ByteText deviceNameHint(const ByteText& portText, const std::vector<PortDescription>& ports);

}  // namespace kelvor
