/*
 * Checks the text side of port listing on fixed values, with no hardware or system calls. Device
 * ID parsing and the one-line description each run from a table of inputs and expected results.
 * The builders return a fresh PortDescription per call, so a test can alter its copy, as the
 * listing test does to get a second port. Sorting is checked apart from formatting, on ports that
 * carry only a name.
 */
#include "serial/port_description.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(HardwareIdTest, ReadsVendorProductAndSerialNumberOfEveryForm) {
  struct Case {
    const char* id;
    // Unset marks an ID that must be refused; the loop then skips the serial number, so its text
    // in such a row is not compared.
    std::optional<UsbIds> usb;
    const char* serialNumber;
  };
  // The rows pin the separators & and +, while - is refused, and IDs need four hex digits in
  // either case. In the FTDIBUS form just the last letter goes: DK0BQ1RBA gives DK0BQ1RB.
  const Case cases[] = {
      {"USB\\VID_0403&PID_6001\\A600XYZ", UsbIds{0x0403, 0x6001}, "A600XYZ"},
      {"FTDIBUS\\VID_0403+PID_6001+A600XYZA\\0000", UsbIds{0x0403, 0x6001}, "A600XYZ"},
      {"FTDIBUS\\VID_0403+PID_6015+DK0BQ1RBA\\0000", UsbIds{0x0403, 0x6015}, "DK0BQ1RB"},
      {"USB\\VID_067B&PID_2303&REV_0300", UsbIds{0x067B, 0x2303}, ""},
      {"usb\\vid_10c4&pid_ea60\\0001", UsbIds{0x10C4, 0xEA60}, "0001"},
      // An instance part Windows made up: no serial number.
      {"USB\\VID_1A86&PID_7523\\5&2F5A3B1&0&3", UsbIds{0x1A86, 0x7523}, ""},
      {"USB\\VID_2341&PID_0043&MI_00\\6&3A0F1C2&0&0000", UsbIds{0x2341, 0x0043}, ""},
      {"FTDIBUS\\COMPORT&VID_0403&PID_6001", UsbIds{0x0403, 0x6001}, ""},
      {"ACPI\\PNP0501\\1", std::nullopt, ""},
      {"USB\\VID_04&PID_6001", std::nullopt, ""},
      {"USB\\VID_0403", std::nullopt, ""},
      {"USB\\VID_0403&PID_", std::nullopt, ""},
      {"USB\\VID_04G3&PID_6001", std::nullopt, ""},
      {"USB\\VID_0403-PID_6001", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"VID_", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<HardwareIdFacts> facts = parseHardwareId(c.id);
    // Ends the whole test on a mismatch, since the lines below dereference c.usb whenever facts is
    // set.
    ASSERT_EQ(facts.has_value(), c.usb.has_value());
    if (!facts) continue;
    EXPECT_EQ(facts->usb.vendor, c.usb->vendor);
    EXPECT_EQ(facts->usb.product, c.usb->product);
    EXPECT_EQ(facts->serialNumber, c.serialNumber);
  }
}

PortDescription ftdiOnLinux() {
  PortDescription port;
  port.portText = port.devicePath = "/dev/ttyUSB0";
  port.name = "ttyUSB0";
  port.usb = UsbIds{0x0403, 0x6001};
  port.manufacturer = "FTDI";
  port.product = "FT232R USB UART";
  port.serialNumber = "A600XYZ";
  port.kind = "driver ftdi_sio";
  port.byIdPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0";
  return port;
}

// The product text already starts with the manufacturer, so the expected line names Prolific once
// there, whereas the FTDI port shows both texts.
PortDescription prolificOnWindows() {
  PortDescription port;
  port.portText = "5";
  port.devicePath = "\\\\.\\COM5";
  port.name = "COM5";
  port.usb = UsbIds{0x067B, 0x2303};
  port.manufacturer = "Prolific";
  port.product = "Prolific USB-to-Serial Comm Port (COM5)";
  return port;
}

PortDescription builtInOnWindows() {
  PortDescription port;
  port.portText = "1";
  port.devicePath = "\\\\.\\COM1";
  port.name = "COM1";
  port.manufacturer = "(Standard port types)";
  port.product = "Communications Port (COM1)";
  return port;
}

TEST(DescribePortTest, OneLineWithWhatIsKnown) {
  struct Case {
    PortDescription port;
    const char* line;
  };
  // The COM name is printed because PORT is just "5"; ttyUSB0 is not repeated, as its path already
  // ends in it. The ttyS0 row fills PortDescription by position, so it depends on the order of the
  // fields.
  const Case cases[] = {
      {ftdiOnLinux(),
       "/dev/ttyUSB0  USB 0403:6001, FTDI FT232R USB UART, serial number A600XYZ, driver "
       "ftdi_sio, /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0"},
      {prolificOnWindows(),
       "5  COM5, USB 067b:2303, Prolific USB-to-Serial Comm Port (COM5); hint: a Prolific "
       "adapter; current Windows drivers refuse the older chips of this family (Device "
       "Manager shows code 10): an adapter of another make avoids that"},
      {builtInOnWindows(), "1  COM1, (Standard port types) Communications Port (COM1)"},
      {PortDescription{"/dev/ttyS0", "/dev/ttyS0", "ttyS0", std::nullopt, "", "", "", "", ""},
       "/dev/ttyS0"},
  };
  for (const Case& c : cases) EXPECT_EQ(describePort(c.port), c.line);
}

TEST(PortListingTest, AlignsThePortTextsAndSaysWhenThereIsNone) {
  PortDescription com12 = builtInOnWindows();
  com12.portText = "12";
  com12.name = "COM12";
  com12.product = "";
  com12.manufacturer = "";
  // The column is as wide as "12" and two spaces follow it, so "1" is followed by three.
  EXPECT_EQ(portListing({builtInOnWindows(), com12}),
            "1   COM1, (Standard port types) Communications Port (COM1)\n"
            "12  COM12\n");
  EXPECT_EQ(portListing({}), "No serial ports found.\n");
}

TEST(PortListingTest, SortsNumbersInNamesByValue) {
  std::vector<PortDescription> ports;
  // Plain text order would put COM10 before COM3 and ttyUSB10 before ttyUSB2.
  for (const char* name : {"COM10", "COM3", "ttyUSB10", "ttyACM0", "ttyUSB2", "COM1"}) {
    PortDescription port;
    port.name = name;
    ports.push_back(port);
  }
  sortPortsForListing(ports);
  std::vector<ByteText> names(ports.size());
  std::transform(ports.begin(), ports.end(), names.begin(),
                 [](const PortDescription& port) { return port.name; });
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(names, (std::vector<ByteText>{"COM1", "COM3", "COM10", "ttyACM0", "ttyUSB2",
                                          "ttyUSB10"}));
}

}  // namespace
}  // namespace kelvor
