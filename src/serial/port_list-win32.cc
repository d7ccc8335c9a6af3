// The serial ports of a Windows machine, from SetupAPI: the present devices
// of the Ports class, each with the COM name its driver gave it (the
// PortName value of its device key) and what its properties say.
#include <windows.h>
// After <windows.h>.
#include <setupapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/digits.h"
#include "serial/port_list.h"
#include "serial/serial_port.h"

namespace kelvor {
namespace {

// GUID_DEVCLASS_PORTS, the "Ports (COM & LPT)" class, spelled out so that no
// GUID library is needed.
const GUID PORTS_CLASS = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A device information set, destroyed on scope exit.
class DeviceSet {
 public:
  DeviceSet() : set_(SetupDiGetClassDevsA(&PORTS_CLASS, nullptr, nullptr, DIGCF_PRESENT)) {}
  ~DeviceSet() {
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }
  DeviceSet(const DeviceSet&) = delete;
  DeviceSet& operator=(const DeviceSet&) = delete;

  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

// The bytes of a text read from the system, up to its first zero byte.
ByteText textUpToZero(const std::vector<char>& buffer) {
  ByteText text(buffer.begin(), buffer.end());
  return text.substr(0, text.find('\0'));
}

// A device property as bytes; empty when the device has none.
std::vector<char> deviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  std::vector<char> buffer(256);
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD required = 0;
    if (SetupDiGetDeviceRegistryPropertyA(set, &device, property, nullptr,
                                          reinterpret_cast<BYTE*>(buffer.data()),
                                          static_cast<DWORD>(buffer.size()), &required)) {
      buffer.resize(std::min<std::size_t>(buffer.size(), required));
      buffer.push_back('\0');
      return buffer;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || required <= buffer.size()) break;
    buffer.resize(required);
  }
  return {};
}

// The texts of a REG_MULTI_SZ property: zero-terminated, an empty one last.
std::vector<ByteText> multiText(const std::vector<char>& buffer) {
  std::vector<ByteText> texts;
  ByteText current;
  for (char c : buffer) {
    if (c != '\0') {
      current.push_back(c);
    } else if (!current.empty()) {
      texts.push_back(current);
      current.clear();
    }
  }
  return texts;
}

// The COM name that the port's driver wrote into its device key.
ByteText portName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return ByteText();
  std::vector<char> buffer(64, '\0');
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(buffer.size() - 1);
  const LSTATUS status = RegQueryValueExA(key, "PortName", nullptr, &type,
                                          reinterpret_cast<BYTE*>(buffer.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return ByteText();
  buffer.resize(size);
  return textUpToZero(buffer);
}

ByteText instanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  std::vector<char> buffer(512, '\0');
  DWORD required = 0;
  if (!SetupDiGetDeviceInstanceIdA(set, &device, buffer.data(), static_cast<DWORD>(buffer.size()),
                                   &required)) {
    return ByteText();
  }
  return textUpToZero(buffer);
}

}  // namespace

std::vector<PortDescription> listSerialPorts() {
  std::vector<PortDescription> ports;
  const DeviceSet set;
  if (set.get() == INVALID_HANDLE_VALUE) return ports;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInfo(set.get(), index, &device)) break;
    PortDescription port;
    port.name = portName(set.get(), device);
    const std::optional<ByteText> number = comPortNumber(port.name);
    if (!number) continue;
    const std::optional<std::int32_t> value = parseDecimal32(*number);
    if (!value) continue;
    port.portText = std::to_string(*value);
    port.devicePath = devicePathForPortNumber(*value);
    port.product = textUpToZero(deviceProperty(set.get(), device, SPDRP_FRIENDLYNAME));
    port.manufacturer = textUpToZero(deviceProperty(set.get(), device, SPDRP_MFG));

    // The instance ID carries the serial number; the hardware IDs at least
    // the vendor and product.
    const ByteText instance = instanceId(set.get(), device);
    if (instance.rfind("BTHENUM\\", 0) == 0) port.kind = "Bluetooth";
    std::vector<ByteText> ids{instance};
    for (const ByteText& id :
         multiText(deviceProperty(set.get(), device, SPDRP_HARDWAREID))) {
      ids.push_back(id);
    }
    for (const ByteText& id : ids) {
      const std::optional<HardwareIdFacts> facts = parseHardwareId(id);
      if (!facts) continue;
      port.usb = facts->usb;
      port.serialNumber = facts->serialNumber;
      break;
    }
    ports.push_back(port);
  }
  sortPortsForListing(ports);
  return ports;
}

}  // namespace kelvor
