/*
 * Checks correctedUnits on small made-up folders, with times given as whole days after a fixed
 * start. Each result is turned into one line of text per unit, so that the names, the owners and
 * the order of the fills are compared at once. The table covers corrections made after all the
 * fills; the two tests after it cover a fill that comes later than a join, and the doubt mark.
 */
#include "archive/unit_map.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

const std::int64_t DAY = 86400;
const std::int64_t START = 1797439202;  // 2026-12-16T16:40:02Z

// A file whose fill n was first downloaded on day `days[n - 1]`.
ArchiveFileFacts fileOf(const char* unit, std::vector<int> days, bool lastDoubted = false) {
  // The header repeats the unit's name, but the units are made from the first member, unitName.
  ArchiveFileFacts file{unit, ArchiveHeader{unit, "SOLA-KORA", "M2.04", START}, {}};
  for (std::size_t i = 0; i < days.size(); ++i) {
    const std::int64_t at = START + days[i] * DAY;
    // Fills are numbered from 1 in the order of `days`, and the doubt can only be set on the last
    // one.
    file.fills.push_back({static_cast<int>(i) + 1, at, at + 60,
                          lastDoubted && i + 1 == days.size()});
  }
  return file;
}

// `fill` picks the fill of a MoveFill; the other kinds work on whole units and leave it at 1.
UnitCorrection correction(UnitCorrection::Kind kind, int day, const char* unit, const char* target,
                          int fill = 1) {
  return UnitCorrection{kind, START + day * DAY, unit, fill, target};
}

// "UNIT: file:fill ..." for each unit, in the unit's fill order.
std::vector<ByteText> described(const std::vector<ArchiveFileFacts>& files, const UnitMap& map) {
  std::vector<ByteText> lines;
  // Must loop by reference: the unit's index is worked out below from its address in map.units.
  for (const CorrectedUnit& unit : map.units) {
    ByteText line = unit.name + ":";
    for (const UnitPart& part : unit.parts) {
      line += " " + files[part.file].unitName + ":" + std::to_string(part.fill);
      // The owners table has to agree with the parts lists, so each description checks both.
      EXPECT_EQ(map.ownerOf(part.file, part.fill),
                (std::pair<std::size_t, int>(static_cast<std::size_t>(&unit - map.units.data()),
                                             part.unitFill)));
    }
    lines.push_back(line);
  }
  return lines;
}

using Kind = UnitCorrection::Kind;

TEST(UnitMap, CorrectionsRenameJoinAndMoveFills) {
  // C's fill (day 1) is older than both of B's (days 5 and 6), which shows that a join outranks
  // age. The corrections come on day 8 or 9, after all the fills, so only a join or a move raises
  // a fill's epoch above 0.
  const std::vector<ArchiveFileFacts> files = {fileOf("A", {0, 2}), fileOf("B", {5, 6}),
                                               fileOf("C", {1})};
  struct Case {
    const char* what;
    std::vector<UnitCorrection> corrections;
    std::vector<ByteText> units;
    std::size_t notes;
  };
  // In the join that is undone, both of B's fills go to A with epoch 1. The move then finds no
  // unit named B, gives file B its name back and returns fills 1 and 2 with epoch 2, though it
  // asked for fill 1 alone.
  const std::vector<Case> cases = {
      {"none", {}, {"A: A:1 A:2", "B: B:1 B:2", "C: C:1"}, 0},
      {"renamed; the file keeps its name",
       {correction(Kind::Rename, 9, "A", "Reef")},
       {"B: B:1 B:2", "C: C:1", "Reef: A:1 A:2"},
       0},
      {"joined: after the fills of the unit joined into, although older",
       {correction(Kind::Join, 9, "C", "B")},
       {"A: A:1 A:2", "B: B:1 B:2 C:1"},
       0},
      {"a fill moved to another unit follows its fills",
       {correction(Kind::MoveFill, 9, "A", "C", 2)},
       {"A: A:1", "B: B:1 B:2", "C: C:1 A:2"},
       0},
      {"names are those in force: a renamed unit is joined by its new name",
       {correction(Kind::Rename, 8, "B", "Lagoon"), correction(Kind::Join, 9, "A", "Lagoon")},
       {"C: C:1", "Lagoon: B:1 B:2 A:1 A:2"},
       0},
      {"a join undone by moving a fill back to the name of the file joined",
       {correction(Kind::Join, 8, "B", "A"), correction(Kind::MoveFill, 9, "B", "B", 1)},
       {"A: A:1 A:2", "B: B:1 B:2", "C: C:1"},
       0},
      {"a rename undone by another",
       {correction(Kind::Rename, 8, "A", "X"), correction(Kind::Rename, 9, "X", "A")},
       {"A: A:1 A:2", "B: B:1 B:2", "C: C:1"},
       0},
      {"corrections that do not apply are passed over",
       {correction(Kind::Rename, 8, "Z", "X"), correction(Kind::Rename, 8, "A", "B"),
        correction(Kind::Join, 8, "A", "A"), correction(Kind::MoveFill, 9, "A", "B", 3),
        correction(Kind::MoveFill, 9, "A", "Nowhere", 1)},
       {"A: A:1 A:2", "B: B:1 B:2", "C: C:1"},
       5},
  };
  for (const Case& c : cases) {
    const UnitMap map = correctedUnits(files, c.corrections);
    EXPECT_EQ(described(files, map), c.units) << c.what;
    // The last case leaves the units as they were, so only the count shows that each correction
    // was noticed: an unknown unit, a taken name, a unit joined to itself, a missing fill and an
    // unknown target.
    EXPECT_EQ(map.notes.size(), c.notes) << c.what;
  }
}

TEST(UnitMap, AFillWrittenAfterAJoinFollowsTheJoinedFills) {
  // B's memory was cleared on day 5 and joined into A on day 9; A's file got
  // a fill on day 12, B's file one on day 11 (a download kept there).
  const std::vector<ArchiveFileFacts> files = {fileOf("A", {0, 12}), fileOf("B", {5, 11})};
  // A:1 has epoch 0 and B:1 gets 1 from the join. B:2 and A:2 were first seen after it and get 1
  // as well, so days 5, 11 and 12 order these three, and A's own second fill becomes number 4.
  const UnitMap map = correctedUnits(files, {correction(Kind::Join, 9, "B", "A")});
  EXPECT_EQ(described(files, map), (std::vector<ByteText>{"A: A:1 B:1 B:2 A:2"}));
}

TEST(UnitMap, ADoubtedFillIsMarkedUntilMoved) {
  const std::vector<ArchiveFileFacts> files = {fileOf("A", {0, 3}, true), fileOf("B", {1})};
  UnitMap map = correctedUnits(files, {});
  // Stops the test here if the fill is absent, as the next line indexes it.
  ASSERT_EQ(map.units[0].parts.size(), 2u);
  EXPECT_TRUE(map.units[0].parts[1].unitInDoubt);
  // A:2 was older than the move, yet it follows B:1 because the move gives it epoch 1.
  map = correctedUnits(files, {correction(Kind::MoveFill, 9, "A", "B", 2)});
  EXPECT_EQ(described(files, map), (std::vector<ByteText>{"A: A:1", "B: B:1 A:2"}));
  EXPECT_FALSE(map.units[1].parts[1].unitInDoubt) << "moved, it is no longer in doubt";
}

}  // namespace
}  // namespace kelvor
