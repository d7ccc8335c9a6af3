#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/byte_text.h"

namespace kelvor::fuzz {

// The fuzz input read front to back, so that a seed file reads as a script in
// the order its target uses it. Reading past the end gives zero bytes and
// empty texts.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ == size_; }

  std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }

  // Two bytes, the first most significant.
  std::uint16_t number16() {
    const std::uint8_t high = byte();
    return static_cast<std::uint16_t>(high * 256 + byte());
  }

  // Up to `count` bytes: fewer when the input ends first.
  ByteText bytes(std::size_t count) {
    const std::size_t taken = count < size_ - position_ ? count : size_ - position_;
    ByteText text(reinterpret_cast<const char*>(data_ + position_), taken);
    position_ += taken;
    return text;
  }

  ByteText rest() { return bytes(size_ - position_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// An invariant of the code under test. A broken one is a finding: libFuzzer
// reports the abort and keeps the input.
inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace kelvor::fuzz
