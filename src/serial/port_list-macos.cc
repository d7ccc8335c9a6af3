// The serial ports of a Mac, from the I/O Registry: every IOSerialBSDClient
// with its callout device (/dev/cu.*, which opens without waiting for a
// carrier), and the IDs and strings of the USB device it hangs on.
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/serial/IOSerialKeys.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "serial/port_list.h"

namespace kelvor {
namespace {

// Parent entries looked at, at most, on the way up to the USB device.
constexpr int MOST_PARENTS = 16;

// A registry object, released on scope exit.
class OwnedObject {
 public:
  explicit OwnedObject(io_object_t object) : object_(object) {}
  ~OwnedObject() {
    if (object_ != 0) IOObjectRelease(object_);
  }
  OwnedObject(const OwnedObject&) = delete;
  OwnedObject& operator=(const OwnedObject&) = delete;

  io_object_t get() const { return object_; }

 private:
  io_object_t object_;
};

// A property of `entry` as a retained Core Foundation value; null if absent.
CFTypeRef copyProperty(io_registry_entry_t entry, const char* key) {
  const CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
  if (name == nullptr) return nullptr;
  const CFTypeRef value = IORegistryEntryCreateCFProperty(entry, name, kCFAllocatorDefault, 0);
  CFRelease(name);
  return value;
}

ByteText stringProperty(io_registry_entry_t entry, const char* key) {
  const CFTypeRef value = copyProperty(entry, key);
  ByteText text;
  if (value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()) {
    const auto string = static_cast<CFStringRef>(value);
    const CFIndex size =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
    if (CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) {
      text = buffer.data();
    }
  }
  if (value != nullptr) CFRelease(value);
  return text;
}

std::optional<std::uint16_t> idProperty(io_registry_entry_t entry, const char* key) {
  const CFTypeRef value = copyProperty(entry, key);
  std::optional<std::uint16_t> id;
  std::int32_t number = 0;
  if (value != nullptr && CFGetTypeID(value) == CFNumberGetTypeID() &&
      CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &number) &&
      number >= 0 && number <= 0xFFFF) {
    id = static_cast<std::uint16_t>(number);
  }
  if (value != nullptr) CFRelease(value);
  return id;
}

// Fills in the USB device above `service`, if any. A Bluetooth port stops
// the search: the radio may sit on USB, but its IDs say nothing of the port.
void describeUsbParent(io_object_t service, PortDescription& port) {
  io_registry_entry_t entry = service;
  IOObjectRetain(entry);
  for (int level = 0; level < MOST_PARENTS; ++level) {
    io_registry_entry_t parent = 0;
    const kern_return_t found = IORegistryEntryGetParentEntry(entry, kIOServicePlane, &parent);
    IOObjectRelease(entry);
    if (found != KERN_SUCCESS) return;
    entry = parent;
    io_name_t className;
    if (IOObjectGetClass(entry, className) == KERN_SUCCESS &&
        std::strstr(className, "Bluetooth") != nullptr) {
      port.kind = "Bluetooth";
      break;
    }
    const std::optional<std::uint16_t> vendor = idProperty(entry, "idVendor");
    const std::optional<std::uint16_t> product = idProperty(entry, "idProduct");
    if (vendor && product) {
      port.usb = UsbIds{*vendor, *product};
      port.manufacturer = stringProperty(entry, "USB Vendor Name");
      port.product = stringProperty(entry, "USB Product Name");
      port.serialNumber = stringProperty(entry, "USB Serial Number");
      break;
    }
  }
  IOObjectRelease(entry);
}

}  // namespace

std::vector<PortDescription> listSerialPorts() {
  std::vector<PortDescription> ports;
  const CFMutableDictionaryRef matching = IOServiceMatching(kIOSerialBSDServiceValue);
  if (matching == nullptr) return ports;
  CFDictionarySetValue(matching, CFSTR(kIOSerialBSDTypeKey), CFSTR(kIOSerialBSDAllTypes));
  io_iterator_t services = 0;
  // Takes `matching` over. MACH_PORT_NULL stands for the default main port.
  if (IOServiceGetMatchingServices(MACH_PORT_NULL, matching, &services) != KERN_SUCCESS) {
    return ports;
  }
  const OwnedObject iterator(services);
  while (const io_object_t next = IOIteratorNext(iterator.get())) {
    const OwnedObject service(next);
    PortDescription port;
    port.devicePath = stringProperty(service.get(), kIOCalloutDeviceKey);
    if (port.devicePath.empty()) continue;
    port.portText = port.devicePath;
    port.name = port.devicePath.substr(port.devicePath.rfind('/') + 1);
    describeUsbParent(service.get(), port);
    ports.push_back(port);
  }
  sortPortsForListing(ports);
  return ports;
}

}  // namespace kelvor
