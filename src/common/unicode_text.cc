#include "common/unicode_text.h"

namespace kelvor {
namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point of the UTF-8 sequence at `text[at]`, advancing `at` past it;
// nothing when the sequence is not valid.
std::optional<char32_t> decodeUtf8(const ByteText& text, std::size_t& at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // The sequence's length, from its lead byte; C0 and C1 can only start
  // overlong forms, F5 and above only code points past U+10FFFF.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0) return std::nullopt;
  constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};  // below: overlong
  char32_t codePoint = lead & (0x7Fu >> length);
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return std::nullopt;
    codePoint = (codePoint << 6) | (byte(at + i) & 0x3Fu);
  }
  if (codePoint < SMALLEST[length] || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return codePoint;
}

void appendUtf8(ByteText& out, char32_t codePoint) {
  const auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

std::optional<std::u16string> utf16FromUtf8(const ByteText& text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> codePoint = decodeUtf8(text, at);
    if (!codePoint) return std::nullopt;
    if (*codePoint < 0x10000) {
      out.push_back(static_cast<char16_t>(*codePoint));
    } else {
      const char32_t above = *codePoint - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (above >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (above & 0x3FF)));
    }
  }
  return out;
}

std::optional<ByteText> utf8FromUtf16(const std::u16string& text) {
  ByteText out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    char32_t unit = text[at];
    if (isLowSurrogate(unit)) return std::nullopt;
    if (isHighSurrogate(unit)) {
      if (at + 1 == text.size() || !isLowSurrogate(text[at + 1])) return std::nullopt;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++at] - 0xDC00u);
    }
    appendUtf8(out, unit);
  }
  return out;
}

}  // namespace kelvor
