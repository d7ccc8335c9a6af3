#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// The vendor and product IDs of a USB device.
struct UsbIds {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  bool operator==(const UsbIds& other) const {
    return vendor == other.vendor && product == other.product;
  }
};

// What the system tells about one serial port, found without opening it.
// Empty texts are unknown.
struct PortDescription {
  ByteText portText;    // what to give kelvor as PORT: "3" on Windows, the device path elsewhere
  ByteText devicePath;  // "/dev/ttyUSB0", "/dev/cu.usbserial-1", "\\.\COM3"
  ByteText name;        // the system's name for it: "COM3", "ttyUSB0"
  std::optional<UsbIds> usb;  // set for a port on a USB device
  ByteText manufacturer;
  ByteText product;       // the USB product string or the system's friendly name
  ByteText serialNumber;  // the USB device's serial number
  ByteText byIdPath;      // Linux: its stable /dev/serial/by-id/ link
  ByteText kind;          // the driver, or what the port hangs on: "ftdi_sio", "Bluetooth"
};

// The one-line hint for adapters of a family with known driver trouble; empty
// for every other port.
ByteText adapterHint(const PortDescription& port);

// The port on one line, without line end: the PORT text, then what is known
// about it, the hint last.
ByteText describePort(const PortDescription& port);

// The listing of --list-ports: one line (LF) per port, the PORT texts in a
// column; a sentence when there is none.
ByteText portListing(const std::vector<PortDescription>& ports);

// What a Windows device or hardware ID tells about a USB device.
struct HardwareIdFacts {
  UsbIds usb;
  ByteText serialNumber;  // empty when the ID holds none
};

// Reads a Windows device instance ID or hardware ID: "USB\VID_0403&PID_6001\A600XYZ",
// "USB\VID_067B&PID_2303&REV_0300", or the FTDI driver's
// "FTDIBUS\VID_0403+PID_6001+A600XYZA\0000" (whose serial number carries the
// channel letter, A for the first, which is dropped). Nothing when it names
// no USB vendor and product.
std::optional<HardwareIdFacts> parseHardwareId(const ByteText& id);

// The number of a Windows port name: "3" for "COM3" (in any case); nothing
// for "LPT1", "COM" and other texts.
std::optional<ByteText> comPortNumber(const ByteText& name);

// The value of a text of exactly four hex digits (in any case), or nothing.
std::optional<std::uint16_t> parseHex4(std::string_view text);

// The ports sorted for listing: by name, numbers in names compared by value
// (ttyUSB2 before ttyUSB10, COM3 before COM10).
void sortPortsForListing(std::vector<PortDescription>& ports);

}  // namespace kelvor
