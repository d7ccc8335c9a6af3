#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/byte_text.h"

namespace kelvor::testing {

// `value` as `width` bytes, the most significant first.
inline ByteText bigEndian(std::int64_t value, int width) {
  ByteText bytes;
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
    bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> shift) & 0xFF);
  }
  return bytes;
}

// A compiled time zone (TZif, version 2): an empty first block, then
// `transitions` (UTC moment, index into `offsets`, seconds east of UTC) and
// the footer `rule`, a POSIX TZ string.
inline ByteText tzifFile(const std::vector<std::pair<std::int64_t, int>>& transitions,
                         const std::vector<std::int64_t>& offsets, const ByteText& rule) {
  const auto header = [](std::size_t times, std::size_t types) {
    ByteText bytes = "TZif2" + ByteText(15, '\0');
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{0}, std::size_t{0}, times, types, std::size_t{4}}) {
      bytes += bigEndian(static_cast<std::int64_t>(count), 4);
    }
    return bytes;
  };
  ByteText bytes = header(0, 1) + bigEndian(0, 4) + ByteText(2, '\0') + "ABC" + ByteText(1, '\0');
  bytes += header(transitions.size(), offsets.size());
  for (const auto& transition : transitions) bytes += bigEndian(transition.first, 8);
  for (const auto& transition : transitions) bytes += static_cast<char>(transition.second);
  for (const std::int64_t offset : offsets) bytes += bigEndian(offset, 4) + ByteText(2, '\0');
  return bytes + "ABC" + ByteText(1, '\0') + "\n" + rule + "\n";
}

}  // namespace kelvor::testing
