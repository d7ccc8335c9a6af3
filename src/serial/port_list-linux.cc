// The serial ports of a Linux machine, from sysfs: each tty under
// /sys/class/tty whose `device` link exists, with the attributes of the USB
// device it hangs on, and its stable name under /dev/serial/by-id.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "serial/port_list.h"

namespace kelvor {
namespace {

// The names in a directory, without "." and ".."; none when it cannot be read.
std::vector<ByteText> directoryEntries(const ByteText& path) {
  std::vector<ByteText> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  return names;
}

// The first line of a sysfs attribute, without its line end; nothing when
// the file cannot be read.
std::optional<ByteText> readAttribute(const ByteText& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  ByteText line;
  std::getline(file, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

std::optional<ByteText> canonicalPath(const ByteText& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return ByteText(resolved);
}

ByteText lastComponent(const ByteText& path) {
  const std::size_t slash = path.rfind('/');
  return slash == ByteText::npos ? path : path.substr(slash + 1);
}

ByteText parentOf(const ByteText& path) {
  const std::size_t slash = path.rfind('/');
  return slash == ByteText::npos || slash == 0 ? ByteText() : path.substr(0, slash);
}

// The name of the link's target ("ftdi_sio" for .../drivers/ftdi_sio);
// empty when `path` is no link.
ByteText linkTargetName(const ByteText& path) {
  char target[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return ByteText();
  return lastComponent(ByteText(target, static_cast<std::size_t>(length)));
}

std::optional<std::uint16_t> hexAttribute(const ByteText& path) {
  const std::optional<ByteText> text = readAttribute(path);
  return text ? parseHex4(*text) : std::nullopt;
}

// Fills in the USB device that `devicePath` (a sysfs device directory) lies
// on: the nearest directory above it, up to `devicesRoot`, with idVendor and
// idProduct. A usb-serial port sits two levels below it (the interface, then
// the port), a CDC-ACM port one level (the interface).
void describeUsbDevice(ByteText devicePath, const ByteText& devicesRoot, PortDescription& port) {
  for (; devicePath.size() > devicesRoot.size(); devicePath = parentOf(devicePath)) {
    const std::optional<std::uint16_t> vendor = hexAttribute(devicePath + "/idVendor");
    const std::optional<std::uint16_t> product = hexAttribute(devicePath + "/idProduct");
    if (!vendor || !product) continue;
    port.usb = UsbIds{*vendor, *product};
    port.manufacturer = readAttribute(devicePath + "/manufacturer").value_or(ByteText());
    port.product = readAttribute(devicePath + "/product").value_or(ByteText());
    port.serialNumber = readAttribute(devicePath + "/serial").value_or(ByteText());
    return;
  }
}

// The links under DEV/serial/by-id by the name of the device they point to.
std::map<ByteText, ByteText> stableNames(const ByteText& devRoot) {
  std::map<ByteText, ByteText> byName;
  const ByteText directory = devRoot + "/serial/by-id";
  for (const ByteText& link : directoryEntries(directory)) {
    const ByteText target = linkTargetName(directory + "/" + link);
    if (target.empty()) continue;
    // Of several links to one device, the first in name order, so that the
    // listing does not depend on the order of the directory.
    auto found = byName.find(target);
    if (found == byName.end() || link < lastComponent(found->second)) {
      byName[target] = directory + "/" + link;
    }
  }
  return byName;
}

}  // namespace

std::vector<PortDescription> listSerialPortsIn(const ByteText& sysRoot, const ByteText& devRoot) {
  std::vector<PortDescription> ports;
  const ByteText classDirectory = sysRoot + "/class/tty";
  const std::optional<ByteText> devicesRoot = canonicalPath(sysRoot + "/devices");
  const std::map<ByteText, ByteText> byId = stableNames(devRoot);
  for (const ByteText& name : directoryEntries(classDirectory)) {
    const ByteText ttyDirectory = classDirectory + "/" + name;
    const std::optional<ByteText> device = canonicalPath(ttyDirectory + "/device");
    if (!device) continue;
    // A serial-core port where no UART answered (see port_list.h).
    if (readAttribute(ttyDirectory + "/type") == ByteText("0")) continue;

    PortDescription port;
    port.name = name;
    port.devicePath = devRoot + "/" + name;
    port.portText = port.devicePath;
    // Since Linux 6.5 the serial core puts devices of its own (bus
    // serial-base) between the tty and the hardware, whose driver tells more.
    ByteText hardware = *device;
    while (linkTargetName(hardware + "/subsystem") == "serial-base") hardware = parentOf(hardware);
    const ByteText subsystem = linkTargetName(hardware + "/subsystem");
    const ByteText driver = linkTargetName(hardware + "/driver");
    if (subsystem == "bluetooth") {
      port.kind = "Bluetooth";
    } else if (!driver.empty()) {
      port.kind = "driver " + driver;
    }
    // A Bluetooth port's device is the radio, which may itself sit on USB;
    // its IDs say nothing about the port.
    if (devicesRoot && subsystem != "bluetooth") describeUsbDevice(*device, *devicesRoot, port);
    const auto stable = byId.find(name);
    if (stable != byId.end()) port.byIdPath = stable->second;
    ports.push_back(port);
  }
  sortPortsForListing(ports);
  return ports;
}

std::vector<PortDescription> listSerialPorts() { return listSerialPortsIn("/sys", "/dev"); }

}  // namespace kelvor
