/*
 * Hashes what an instrument sent into 64-bit numbers: one for a whole unit, one for a single
 * record. unitIdentity passes its records through IdentityRecords, which keeps the few that count
 * whatever order they come in, then hashes them after the model and version. Archived digests and
 * those of fresh records compare only while both are made with the same byte layout.
 */
#include "archive/unit_identity.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "instrument/record.h"

namespace kelvor {
namespace {

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

class Fnv1a {
 public:
  void bytes(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      // Without the cast a byte from 0x80 up could be sign-extended and flip the upper bits of the
      // hash too.
      hash_ ^= static_cast<unsigned char>(data[i]);
      hash_ *= FNV_PRIME;
    }
  }
  // `value`'s `size` lowest bytes, the least significant first.
  void number(std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      // Shifting makes the result independent of the machine's byte order: 300 in 2 bytes goes in
      // as 0x2c, then 0x01.
      const char byte = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
      bytes(&byte, 1);
    }
  }
  void text(const ByteText& text) {
    // The length keeps neighbouring texts apart: "AB" then "C" hashes differently from "A" then
    // "BC".
    number(text.size(), 4);
    bytes(text.data(), text.size());
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = FNV_OFFSET_BASIS;
};

bool isGood(const ArchiveRecord& record) {
  return record.bytes[record_offset::MARK] != SKIP_MARK;
}

// Dataset order: unknown numbers (0) last.
bool comesFirst(const ArchiveRecord& a, const ArchiveRecord& b) {
  const auto key = [](const ArchiveRecord& record) {
    return std::make_tuple(record.dataset == 0 ? std::numeric_limits<int>::max() : record.dataset,
                           record.slot, std::cref(record.bytes));
  };
  return key(a) < key(b);
}

bool sameRecord(const ArchiveRecord& a, const ArchiveRecord& b) {
  return a.slot == b.slot && a.bytes == b.bytes;
}

}  // namespace

void IdentityRecords::add(const ArchiveRecord& record) {
  if (!isGood(record)) return;
  // The kept records are all of one fill, so the first one speaks for them. A higher fill is
  // ignored, and a lower one discards what was kept.
  if (!kept_.empty() && record.fill > kept_.front().fill) return;
  if (!kept_.empty() && record.fill < kept_.front().fill) kept_.clear();
  // A long archive's records mostly come after the four kept: nothing to do.
  if (kept_.size() == IDENTITY_RECORDS && !comesFirst(record, kept_.back())) return;
  const auto same = std::find_if(kept_.begin(), kept_.end(), [&](const ArchiveRecord& held) {
    return sameRecord(held, record);
  });
  if (same != kept_.end()) {
    // The copy that sorts first stays: one with dataset 7 replaces one of unknown number, which
    // can move it forward, hence the sort.
    if (comesFirst(record, *same)) *same = record;
    std::sort(kept_.begin(), kept_.end(), comesFirst);
    return;
  }
  kept_.insert(std::upper_bound(kept_.begin(), kept_.end(), record, comesFirst), record);
  if (kept_.size() > IDENTITY_RECORDS) kept_.pop_back();
}

std::uint64_t unitIdentity(const ArchiveHeader& header, const std::vector<ArchiveRecord>& records) {
  IdentityRecords chosen;
  for (const ArchiveRecord& record : records) chosen.add(record);
  Fnv1a hash;
  hash.text(header.modelName);
  hash.text(header.versionText);
  for (const ArchiveRecord& record : chosen.kept()) {
    hash.number(static_cast<std::uint64_t>(record.slot), 2);
    hash.bytes(record.bytes.data(), record.bytes.size());
  }
  return hash.value();
}

std::uint64_t recordDigest(int slot, const RecordBytes& bytes) {
  Fnv1a hash;
  hash.number(static_cast<std::uint64_t>(slot), 2);
  hash.bytes(bytes.data(), bytes.size());
  return hash.value();
}

ByteText identityShortForm(std::uint64_t identity) {
  constexpr char DIGITS[] = "0123456789abcdef";
  ByteText text;
  // Shifts 60, 56 and so on down to 32 give eight digits, the upper half of the hash with its
  // highest digit first.
  for (int shift = 60; shift >= 32; shift -= 4) {
    text += DIGITS[(identity >> shift) & 0xfU];
  }
  return text;
}

}  // namespace kelvor
