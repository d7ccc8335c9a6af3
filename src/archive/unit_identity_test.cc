#include "archive/unit_identity.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/archive_samples.h"

namespace kelvor {
namespace {

using testing::sampleRecord;

const ArchiveHeader SOLA{"SOLA-KORA-1", "SOLA-KORA", "M2.04\r", 0};

ArchiveRecord recordOf(int fill, int dataset, int slot, char mark = 'A', int variant = 0) {
  return {1700000000 + dataset, fill, dataset, slot, sampleRecord(slot, mark, variant)};
}

// Fill 2's datasets 1..6, then the later fill 3's.
std::vector<ArchiveRecord> twoFills() {
  std::vector<ArchiveRecord> records;
  for (int n = 1; n <= 6; ++n) records.push_back(recordOf(2, n, n));
  for (int n = 1; n <= 3; ++n) records.push_back(recordOf(3, n, n, 'A', 7));
  return records;
}

TEST(UnitIdentity, IsTheFnv1aOfModelVersionAndTheFirstFourRecordsOfTheEarliestFill) {
  // The hash written out as documented, to hold every computer to it.
  ByteText hashed;
  const auto text = [&hashed](const ByteText& t) {
    for (int i = 0; i < 4; ++i) hashed += static_cast<char>((t.size() >> (8 * i)) & 0xFF);
    hashed += t;
  };
  text(SOLA.modelName);
  text(SOLA.versionText);
  for (int slot = 1; slot <= 4; ++slot) {
    hashed += static_cast<char>(slot);
    hashed += '\0';
    const RecordBytes bytes = sampleRecord(slot);
    hashed.append(bytes.data(), bytes.size());
  }
  std::uint64_t expected = 0xcbf29ce484222325ULL;
  for (const char c : hashed) {
    expected = (expected ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  }
  EXPECT_EQ(unitIdentity(SOLA, twoFills()), expected);
  EXPECT_EQ(identityShortForm(0x3f0c9a1e00000042ULL), "3f0c9a1e");
  EXPECT_EQ(identityShortForm(0x0000000aFFFFFFFFULL), "0000000a");
}

TEST(UnitIdentity, AnyComputerDerivesTheSameFromTheSameInstrument) {
  const std::vector<ArchiveRecord> records = twoFills();
  const std::uint64_t identity = unitIdentity(SOLA, records);
  // Another computer: the fills numbered from 1, records read at other times,
  // in another order, some twice, some marked to be passed over, the
  // later fill first, the count guessed for the records beyond the fourth.
  std::vector<ArchiveRecord> elsewhere;
  for (const ArchiveRecord& record : records) {
    ArchiveRecord copy = record;
    copy.fill -= 1;
    copy.readUtc += 86400;
    if (copy.dataset > 4) copy.dataset = 0;
    elsewhere.push_back(copy);
  }
  std::reverse(elsewhere.begin(), elsewhere.end());
  elsewhere.push_back(elsewhere.back());
  elsewhere.push_back(recordOf(1, 0, 4000, '%'));
  EXPECT_EQ(unitIdentity({"lab", "SOLA-KORA", "M2.04\r", 99}, elsewhere), identity);

  struct Case {
    const char* what;
    ArchiveHeader header;
    std::vector<ArchiveRecord> records;
  };
  std::vector<ArchiveRecord> otherReading = records;
  otherReading[3].bytes = sampleRecord(4, 'A', 1);
  const std::vector<Case> others = {
      {"another version", {"SOLA-KORA-1", "SOLA-KORA", "M2.05\r", 0}, records},
      {"another model", {"SOLA-KORA-1", "VASK-KORA", "M2.04\r", 0}, records},
      {"another reading in the first four", SOLA, otherReading},
      {"only the later fill", SOLA, {records.begin() + 6, records.end()}},
      {"no record", SOLA, {}},
  };
  for (const Case& other : others) {
    EXPECT_NE(unitIdentity(other.header, other.records), identity) << other.what;
  }
  // Beyond the fourth record nothing counts.
  std::vector<ArchiveRecord> longer = records;
  longer[5].bytes = sampleRecord(6, 'A', 9);
  EXPECT_EQ(unitIdentity(SOLA, longer), identity);
}

}  // namespace
}  // namespace kelvor
