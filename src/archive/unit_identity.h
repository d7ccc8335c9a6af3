#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/byte_text.h"
#include "archive/archive_format.h"

namespace kelvor {

// A UNIT'S IDENTITY
//
// Every archive folder calls its first unit "SOLA-KORA-1", so a name does
// not tell two instruments apart across computers. An identity does: any
// computer derives it the same way from what the instrument itself sent, at
// read time, so that every archive has one, however old.
//
// The identity's records are the first IDENTITY_RECORDS good records (record
// lines not marked to be passed over) of the archive's earliest fill (the
// lowest fill number it holds), in dataset order: by dataset number, those
// of unknown number (0) last, then by slot, then by bytes; a record held
// twice (the same slot and bytes) counts once. A fill with fewer gives them
// all; an archive without records gives none. Fill numbers and times are
// left out: they are the counting of the computer that downloaded, not the
// instrument's.
//
// The identity is the 64-bit FNV-1a hash (offset basis 0xcbf29ce484222325,
// prime 0x100000001b3) of, in turn: the model's length (4 bytes, least
// significant first) and bytes, the version reply's length and bytes, then
// for each identity record its slot (2 bytes, least significant first) and
// its 33 bytes. Its short form is the hash's 8 most significant hex digits,
// lower case: "3f0c9a1e".
//
// The same instrument downloaded on two computers has one identity when both
// archives hold the same first records of the same earliest fill; one
// archive that began later (after the memory was cleared, or once the ring
// had overwritten those records) has another.

inline constexpr std::size_t IDENTITY_RECORDS = 4;

// Keeps, among the records it is given in any order, those the identity is
// made of: a reader of a long archive feeds every record and keeps four.
class IdentityRecords {
 public:
  void add(const ArchiveRecord& record);
  const std::vector<ArchiveRecord>& kept() const { return kept_; }

 private:
  std::vector<ArchiveRecord> kept_;  // in dataset order, of the lowest fill seen
};

// The identity of a unit whose first line is `header` and whose archive
// holds `records` (all of them, or the kept ones of IdentityRecords).
std::uint64_t unitIdentity(const ArchiveHeader& header, const std::vector<ArchiveRecord>& records);

// A record as a 64-bit FNV-1a hash of its slot (2 bytes, least significant
// first) and its 33 bytes: what a unit's present fill is searched for.
std::uint64_t recordDigest(int slot, const RecordBytes& bytes);

// "3f0c9a1e".
ByteText identityShortForm(std::uint64_t identity);

}  // namespace kelvor
