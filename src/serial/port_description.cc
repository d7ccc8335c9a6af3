/*
 * Turns what is known of serial ports into the text of a listing, and reads USB numbers, serial
 * numbers and COM numbers out of text. A listing is built port by port, each line from the parts
 * that are known, with a hint at its end for some adapters. Sorting is a separate step: the
 * listing keeps the order it is given, so a caller who wants it sorted sorts first. The parsers
 * give nothing for text of another form.
 */
#include "serial/port_description.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>
#include <tuple>

#include "common/digits.h"
#include "common/hex_text.h"

namespace kelvor {
namespace {

constexpr std::uint16_t PROLIFIC_VENDOR = 0x067B;

// Fills the text from its right end, lowest four bits first: 0x067B gives 'b', '7', '6', '0', so
// the leading zero stays.
ByteText hex4(std::uint16_t value) {
  const char digits[] = "0123456789abcdef";
  ByteText text(4, '0');
  for (int position = 3; position >= 0; --position) {
    text[static_cast<std::size_t>(position)] = digits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return text;
}

char lowerCase(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The sizes are compared first because std::equal does not check where `text` ends.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return lowerCase(a) == lowerCase(b); });
}

// The value of exactly four hex digits at `text[at]`, or nothing.
std::optional<std::uint16_t> hex4At(std::string_view text, std::size_t at) {
  // What follows the four digits is not looked at, so a caller that needs the text to end there
  // checks that itself.
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hexDigitValue(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

// Where `field` ("VID_") starts in `text`, case ignored; npos if nowhere.
std::size_t findField(std::string_view text, std::string_view field) {
  for (std::size_t at = 0; at + field.size() <= text.size(); ++at) {
    if (startsWithIgnoringCase(text.substr(at), field)) return at;
  }
  return std::string_view::npos;
}

bool isSerialNumberText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
  });
}

// "FT232R USB UART" by "FTDI" reads "FTDI FT232R USB UART"; a product that
// names its maker already stands alone.
ByteText makerAndProduct(const PortDescription& port) {
  if (port.manufacturer.empty()) return port.product;
  if (port.product.empty()) return port.manufacturer;
  if (startsWithIgnoringCase(port.product, port.manufacturer)) return port.product;
  return port.manufacturer + " " + port.product;
}

// The name split into its text and its trailing number, for sorting.
std::tuple<ByteText, unsigned long long, ByteText> sortKey(const ByteText& name) {
  // "COM10" gives {"COM", 10, "COM10"} and so sorts after "COM9", which plain text order would put
  // last. The whole name comes third to part names of equal number, such as "COM1" and "COM01".
  std::size_t digitsStart = name.size();
  while (digitsStart > 0 && isDigit(name[digitsStart - 1])) --digitsStart;
  unsigned long long number = 0;
  // At most 18 digits are read, which keeps the number below 10^18 and so from overflowing.
  for (std::size_t i = digitsStart; i < name.size() && i < digitsStart + 18; ++i) {
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return {name.substr(0, digitsStart), number, name};
}

}  // namespace

ByteText adapterHint(const PortDescription& port) {
  // Only the vendor is compared, so the hint appears whatever the chip.
  if (port.usb && port.usb->vendor == PROLIFIC_VENDOR) {
    return "hint: a Prolific adapter; current Windows drivers refuse the older chips of this "
           "family (Device Manager shows code 10): an adapter of another make avoids that";
  }
  return ByteText();
}

// Two spaces set off the first part and commas the others, as in "3  COM3, USB 0403:6001"; unknown
// parts leave no gap. An empty name is found in any text and so adds nothing.
ByteText describePort(const PortDescription& port) {
  std::vector<ByteText> parts;
  // "COM3" beside the "3" to type; nothing beside "/dev/ttyUSB0".
  if (port.portText.find(port.name) == ByteText::npos) parts.push_back(port.name);
  if (port.usb) parts.push_back("USB " + hex4(port.usb->vendor) + ":" + hex4(port.usb->product));
  const ByteText maker = makerAndProduct(port);
  if (!maker.empty()) parts.push_back(maker);
  if (!port.serialNumber.empty()) parts.push_back("serial number " + port.serialNumber);
  if (!port.kind.empty()) parts.push_back(port.kind);
  if (!port.byIdPath.empty()) parts.push_back(port.byIdPath);

  ByteText line = port.portText;
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? "  " : ", ") + parts[i];
  const ByteText hint = adapterHint(port);
  if (!hint.empty()) line += "; " + hint;
  return line;
}

ByteText portListing(const std::vector<PortDescription>& ports) {
  if (ports.empty()) return "No serial ports found.\n";
  std::size_t width = 0;
  for (const PortDescription& port : ports) width = std::max(width, port.portText.size());
  ByteText listing;
  // Each port is copied, since padding its text to the common width must not change the caller's.
  // A port with no parts would end in that padding, hence the trimming.
  for (PortDescription port : ports) {
    port.portText.resize(width, ' ');
    ByteText line = describePort(port);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    listing += line + "\n";
  }
  return listing;
}

std::optional<HardwareIdFacts> parseHardwareId(const ByteText& id) {
  const std::string_view text(id);
  const std::size_t vendorAt = findField(text, "VID_");
  if (vendorAt == std::string_view::npos) return std::nullopt;
  // Eight characters on: "VID_" and its four digits. In "USB\VID_0403&PID_6001\A600XYZ" the vendor
  // field starts at 4, the separator is at 12, the product's digits start at 17 and the rest
  // follows at 21. The size check comes first because the code then indexes and cuts at these
  // places.
  const std::size_t productAt = vendorAt + 8;
  if (productAt + 4 > text.size() || (text[productAt] != '&' && text[productAt] != '+') ||
      !startsWithIgnoringCase(text.substr(productAt + 1), "PID_")) {
    return std::nullopt;
  }
  const std::optional<std::uint16_t> vendor = hex4At(text, vendorAt + 4);
  const std::optional<std::uint16_t> product = hex4At(text, productAt + 5);
  if (!vendor || !product) return std::nullopt;

  HardwareIdFacts facts;
  facts.usb = UsbIds{*vendor, *product};
  const std::size_t afterProduct = productAt + 9;
  if (text[productAt] == '+') {
    // FTDIBUS\VID_0403+PID_6001+A600XYZA\0000
    if (afterProduct < text.size() && text[afterProduct] == '+') {
      std::string_view serial = text.substr(afterProduct + 1);
      serial = serial.substr(0, serial.find('\\'));
      // The last character is dropped, "A600XYZA" giving "A600XYZ", so at least two are needed for
      // anything to remain.
      if (serial.size() > 1 && isSerialNumberText(serial)) {
        facts.serialNumber = ByteText(serial.substr(0, serial.size() - 1));
      }
    }
  } else if (afterProduct < text.size() && text[afterProduct] == '\\') {
    // USB\VID_0403&PID_6001\A600XYZ; Windows makes up an instance part with
    // '&' in it ("6&2a1b3c4d&0&2") for a device without a serial number.
    const std::string_view serial = text.substr(afterProduct + 1);
    // '&' is not among the accepted characters, so a made-up instance part leaves the serial
    // number empty while the USB numbers are still given.
    if (isSerialNumberText(serial)) facts.serialNumber = ByteText(serial);
  }
  return facts;
}

void sortPortsForListing(std::vector<PortDescription>& ports) {
  std::sort(ports.begin(), ports.end(), [](const PortDescription& a, const PortDescription& b) {
    // A port without a name is sorted by its port text instead.
    return sortKey(a.name.empty() ? a.portText : a.name) <
           sortKey(b.name.empty() ? b.portText : b.name);
  });
}

std::optional<ByteText> comPortNumber(const ByteText& name) {
  // Four characters are the prefix and at least one digit: "com3" gives "3", while "COM" gives
  // nothing.
  if (name.size() < 4 || !startsWithIgnoringCase(name, "COM")) return std::nullopt;
  ByteText digits = name.substr(3);
  if (!isAllDigits(digits)) return std::nullopt;
  return digits;
}

std::optional<std::uint16_t> parseHex4(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  return hex4At(text, 0);
}

}  // namespace kelvor
