#include "cli/port_choice.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

PortDescription port(const char* path, std::optional<UsbIds> usb) {
  PortDescription description;
  description.portText = description.devicePath = path;
  description.name = ByteText(path).substr(5);
  description.usb = usb;
  return description;
}

const PortDescription FTDI = port("/dev/ttyUSB0", UsbIds{0x0403, 0x6001});
const PortDescription ACM = port("/dev/ttyACM0", UsbIds{0x2341, 0x0043});
const PortDescription UART = port("/dev/ttyS0", std::nullopt);
const PortDescription BLUETOOTH = port("/dev/rfcomm0", std::nullopt);

TEST(AutoPortTest, TakesTheOnlyUsbPortAndRefusesToGuess) {
  struct Case {
    std::vector<PortDescription> ports;
    const char* chosen;  // null: refused
    const char* explanation;
  };
  const Case cases[] = {
      {{UART, FTDI, BLUETOOTH}, "/dev/ttyUSB0", "kelvor: auto: using /dev/ttyUSB0  USB 0403:6001\n"},
      {{ACM}, "/dev/ttyACM0", "kelvor: auto: using /dev/ttyACM0  USB 2341:0043\n"},
      {{},
       nullptr,
       "kelvor: auto: no serial port on a USB device found. No serial ports found.\n"
       "Plug the adapter in and try again\n"},
      {{UART, BLUETOOTH},
       nullptr,
       "kelvor: auto: no serial port on a USB device found. The serial ports here:\n"
       "/dev/ttyS0\n"
       "/dev/rfcomm0\n"
       "Plug the adapter in and try again, or give one of these as PORT: kelvor /dev/ttyS0\n"},
      {{UART, ACM, FTDI},
       nullptr,
       "kelvor: auto: 2 serial ports on USB devices found, so none was taken:\n"
       "/dev/ttyACM0  USB 2341:0043\n"
       "/dev/ttyUSB0  USB 0403:6001\n"
       "Give the one you mean as PORT: kelvor /dev/ttyACM0\n"},
  };
  for (const Case& c : cases) {
    const AutoPortChoice choice = chooseAutoPort(c.ports);
    EXPECT_EQ(choice.explanation, c.explanation);
    ASSERT_EQ(choice.port.has_value(), c.chosen != nullptr) << c.explanation;
    if (choice.port) {
      EXPECT_EQ(choice.port->portText, c.chosen);
    }
  }
}

TEST(ComPortHintTest, NamesTheNumberForAComName) {
  const struct {
    const char* portText;
    const char* hint;
  } cases[] = {
      {"COM3", "use 3 for COM3"}, {"com12", "use 12 for com12"}, {"Com007", "use 007 for Com007"},
      {"COM", ""},                {"COM3a", ""},                 {"COM-3", ""},
      {"LPT1", ""},               {"", ""},                      {"3", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(comPortHint(c.portText), c.hint) << c.portText;
}

}  // namespace
}  // namespace kelvor
