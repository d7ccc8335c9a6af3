#pragma once

#include <optional>

#include "serial/port_description.h"

namespace kelvor::testing {

// A port as a port list describes it: `path` given as PORT, named by its
// last part.
inline PortDescription samplePort(const char* path, std::optional<UsbIds> usb) {
  PortDescription description;
  description.portText = description.devicePath = path;
  description.name = ByteText(path).substr(5);
  description.usb = usb;
  return description;
}

inline const PortDescription FTDI_ADAPTER = samplePort("/dev/ttyUSB0", UsbIds{0x0403, 0x6001});
inline const PortDescription ACM_DEVICE = samplePort("/dev/ttyACM0", UsbIds{0x2341, 0x0043});
inline const PortDescription BUILT_IN_UART = samplePort("/dev/ttyS0", std::nullopt);
inline const PortDescription BLUETOOTH_PORT = samplePort("/dev/rfcomm0", std::nullopt);

}  // namespace kelvor::testing
