#pragma once

#include <optional>
#include <string>

#include "common/byte_text.h"

namespace kelvor {

// Strict conversions between UTF-8 and UTF-16, for the names kelvor hands to
// Windows and takes from it. Text that is not valid is refused, never
// mended: a replacement character would turn a name into the name of another
// file. Refused in UTF-8: stray continuation bytes, cut or overlong
// sequences, encoded surrogates, code points past U+10FFFF, bytes C0, C1 and
// F5 to FF. Refused in UTF-16: a surrogate without its partner.
std::optional<std::u16string> utf16FromUtf8(const ByteText& text);
std::optional<ByteText> utf8FromUtf16(const std::u16string& text);

}  // namespace kelvor
