/*
 * Pins the automatic port choice and the two typing hints by their exact texts. The choice runs
 * over sample ports with and without USB details, in counts of none, one and two USB ports; the
 * hints run over small tables in which an empty text stands for no hint.
 */
#include "cli/port_choice.h"

#include <gtest/gtest.h>

#include "support/sample_ports.h"

namespace kelvor {
namespace {

using testing::ACM_DEVICE;
using testing::BUILT_IN_UART;
using testing::FTDI_ADAPTER;
using testing::BLUETOOTH_PORT;

TEST(AutoPortTest, TakesTheOnlyUsbPortAndRefusesToGuess) {
  struct Case {
    std::vector<PortDescription> ports;
    const char* chosen;  // null: refused
    const char* explanation;
  };
  // The rows with more than one port also fix the order of the listing and the port named as
  // example: with a built-in port first and two USB ports after it, only the USB ones are listed,
  // and the first of them is suggested.
  const Case cases[] = {
      {{BUILT_IN_UART, FTDI_ADAPTER, BLUETOOTH_PORT}, "/dev/ttyUSB0", "kelvor: auto: using /dev/ttyUSB0  USB 0403:6001\n"},
      {{ACM_DEVICE}, "/dev/ttyACM0", "kelvor: auto: using /dev/ttyACM0  USB 2341:0043\n"},
      {{},
       nullptr,
       "kelvor: auto: no serial port on a USB device found. No serial ports found.\n"
       "Plug the adapter in and try again\n"},
      {{BUILT_IN_UART, BLUETOOTH_PORT},
       nullptr,
       "kelvor: auto: no serial port on a USB device found. The serial ports here:\n"
       "/dev/ttyS0\n"
       "/dev/rfcomm0\n"
       "Plug the adapter in and try again, or give one of these as PORT: kelvor /dev/ttyS0\n"},
      {{BUILT_IN_UART, ACM_DEVICE, FTDI_ADAPTER},
       nullptr,
       "kelvor: auto: 2 serial ports on USB devices found, so none was taken:\n"
       "/dev/ttyACM0  USB 2341:0043\n"
       "/dev/ttyUSB0  USB 0403:6001\n"
       "Give the one you mean as PORT: kelvor /dev/ttyACM0\n"},
  };
  for (const Case& c : cases) {
    const AutoPortChoice choice = chooseAutoPort(c.ports);
    EXPECT_EQ(choice.explanation, c.explanation);
    // An ASSERT, which ends the test at the first row whose outcome is of the wrong kind; the
    // explanation is printed because it is what tells the rows apart.
    ASSERT_EQ(choice.port.has_value(), c.chosen != nullptr) << c.explanation;
    if (choice.port) {
      EXPECT_EQ(choice.port->portText, c.chosen);
    }
  }
}

// The digits are handed back as typed, so "Com007" gives 007 and not 7. A sign, a trailing letter
// or missing digits give no hint, nor does a bare number, which needs none.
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

TEST(DeviceNameHintTest, NamesTheDevicePathOfAPortTypedWithoutItsFolder) {
  // Only the device paths are filled in, as deviceNameHint reads nothing else of a port.
  std::vector<PortDescription> ports(2);
  ports[0].devicePath = "/dev/ttyUSB0";
  ports[1].devicePath = "/dev/cu.usbserial-1";
  const struct {
    const char* portText;
    const char* hint;
  } cases[] = {
      {"ttyUSB0", "use /dev/ttyUSB0 for ttyUSB0"},
      {"cu.usbserial-1", "use /dev/cu.usbserial-1 for cu.usbserial-1"},
      {"USB0", ""},  // a part of the name is not the name
      {"ttyUSB1", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(deviceNameHint(c.portText, ports), c.hint) << c.portText;
}

}  // namespace
}  // namespace kelvor
