/*
 * Works out what a correction of an archive's units would do, without writing anything.
 * `planCorrection` copies the request into the line to append, then hands over to one function per
 * kind, which leaves either a refusal or a sentence saying what was done and how to undo it. Fills
 * are numbered in two ways, by unit for the user and by file in the stored line. For joins and
 * moves the undo needs the number a fill will have afterwards, so `ownerAfter` computes the units
 * again with the planned line included.
 */
#include "cli/unit_corrections.h"

#include <algorithm>

#include "archive/data_folder.h"

namespace kelvor {
namespace {

// Joins the names with ", " in the order of the map; empty when there is no unit.
ByteText unitNames(const UnitMap& map) {
  ByteText names;
  for (const CorrectedUnit& unit : map.units) names += (names.empty() ? "" : ", ") + unit.name;
  return names;
}

ByteText noUnit(const UnitMap& map, const ByteText& name) {
  return "there is no unit " + name + (map.units.empty() ? ByteText(" (no unit at all)")
                                                         : "; the units: " + unitNames(map)) +
         "; kelvor-export --list shows them";
}

// A unit's model and version are those of its own file, even when some of its fills lie in other
// files.
const ArchiveHeader& headerOf(const ArchiveFolderUnits& folder, const CorrectedUnit& unit) {
  return folder.files[unit.ownFile].facts.header;
}

// Why units `a` and `b` cannot be one instrument; empty when they can.
ByteText otherInstrument(const ArchiveFolderUnits& folder, const CorrectedUnit& a,
                         const CorrectedUnit& b) {
  const ArchiveHeader& first = headerOf(folder, a);
  const ArchiveHeader& second = headerOf(folder, b);
  // The comparison uses the raw texts; they are escaped only for the message.
  if (first.modelName == second.modelName && first.versionText == second.versionText) {
    return ByteText();
  }
  return a.name + " is a " + archiveEscapedText(first.modelName) + " " +
         archiveEscapedText(first.versionText) + ", " + b.name + " a " +
         archiveEscapedText(second.modelName) + " " + archiveEscapedText(second.versionText) +
         ": they are different instruments; choose a unit of the same model and version";
}

// The index of the file of a folder named `name`.
std::optional<std::size_t> fileNamed(const ArchiveFolderUnits& folder, const ByteText& name) {
  // Looks at the name a file was begun under, not at what its unit is called now, so a file is
  // still found by that name after its unit has been renamed.
  for (std::size_t f = 0; f < folder.files.size(); ++f) {
    if (folder.files[f].facts.unitName == name) return f;
  }
  return std::nullopt;
}

// The unit's number of the fill `fill` of file `file` once `plan` is made.
std::optional<std::pair<std::size_t, int>> ownerAfter(const ArchiveFolderUnits& folder,
                                                      const CorrectionPlan& plan,
                                                      std::size_t file, int fill) {
  // Works on copies, so the folder stays as it was and the plan can still be dropped.
  std::vector<ArchiveFileFacts> facts;
  for (const IndexedFile& indexed : folder.files) facts.push_back(indexed.facts);
  // The new unit's file goes to the end, which leaves the indexes of the existing files, `file`
  // among them, valid.
  if (plan.newUnit) facts.push_back({plan.newUnit->unitName, *plan.newUnit, {}});
  std::vector<UnitCorrection> corrections = folder.corrections;
  // The planned line comes after the corrections already made, the place it will have once
  // appended.
  corrections.push_back(plan.line);
  return correctedUnits(facts, corrections).ownerOf(file, fill);
}

void planRename(const ArchiveFolderUnits& folder, const UnitCorrection& asked,
                const ByteText& options, CorrectionPlan& plan) {
  const UnitMap& map = folder.map;
  const std::optional<std::size_t> unit = map.unitNamed(asked.unit);
  const std::optional<std::size_t> file = fileNamed(folder, asked.target);
  if (!unit) {
    plan.refusal = noUnit(map, asked.unit);
  } else if (map.unitNamed(asked.target)) {
    // The 0 and the 1 fill the time and fill fields, which `correctionCommand` does not print for
    // a join or a rename.
    plan.refusal = "there is a unit " + asked.target + " already: to make the two one, " +
                   correctionCommand({UnitCorrection::Kind::Join, 0, asked.unit, 1, asked.target}, options);
  } else if (file && *file != map.units[*unit].ownFile) {
    plan.refusal = folder.files[*file].file.path + " is another unit's file: choose another name";
  } else {
    plan.done = "unit " + asked.unit + " is called " + asked.target + " now; undo: " +
                correctionCommand({UnitCorrection::Kind::Rename, 0, asked.target, 1, asked.unit}, options);
  }
}

void planJoin(const ArchiveFolderUnits& folder, const UnitCorrection& asked,
              const ByteText& options, CorrectionPlan& plan) {
  const UnitMap& map = folder.map;
  const std::optional<std::size_t> from = map.unitNamed(asked.unit);
  const std::optional<std::size_t> into = map.unitNamed(asked.target);
  if (!from || !into) {
    // When both names are unknown, the first one is reported.
    plan.refusal = noUnit(map, from ? asked.target : asked.unit);
    return;
  }
  if (*from == *into) {
    plan.refusal = "a unit can't be joined to itself: name the unit whose memory was cleared "
                   "first, then the one it is the same instrument as";
    return;
  }
  plan.refusal = otherInstrument(folder, map.units[*from], map.units[*into]);
  if (!plan.refusal.empty()) return;
  plan.done = "the fills of " + asked.unit + " are fills of " + asked.target + " now";
  const std::vector<UnitPart>& parts = map.units[*from].parts;
  // Without a fill there is nothing a move could bring back, so no undo is offered.
  if (parts.empty()) return;
  // The undo is a move of the unit's first fill, which has to be named by its number in the joined
  // unit. If that fill becomes number 3 of the target, the command ends in "TARGET:3=UNIT".
  const auto owner = ownerAfter(folder, plan, parts.front().file, parts.front().fill);
  if (owner) {
    plan.done += "; undo: " + correctionCommand({UnitCorrection::Kind::MoveFill, 0, asked.target,
                                                 owner->second, asked.unit}, options);
  }
}

void planMove(const ArchiveFolderUnits& folder, const UnitCorrection& asked, std::int64_t nowUtc,
              const ByteText& options, CorrectionPlan& plan) {
  const UnitMap& map = folder.map;
  const std::optional<std::size_t> unit = map.unitNamed(asked.unit);
  if (!unit) {
    plan.refusal = noUnit(map, asked.unit);
    return;
  }
  const std::vector<UnitPart>& parts = map.units[*unit].parts;
  // The user counts fills from 1, and the index below is the number less one, so `asked.fill` has
  // to be at least 1 on entry. With three fills, 3 is taken and 4 is refused with the range "1 to
  // 3".
  if (asked.fill > static_cast<int>(parts.size())) {
    plan.refusal = asked.unit +
                   (parts.empty()        ? ByteText(" has no fill")
                    : parts.size() == 1 ? ByteText(" has one fill, 1")
                                        : " has fills 1 to " + std::to_string(parts.size())) +
                   "; kelvor-export --list shows them";
    return;
  }
  const UnitPart& part = parts[static_cast<std::size_t>(asked.fill) - 1];
  // The stored line names the fill by its file and the number it has there. Fill 3 of a unit may
  // thus be written down as fill 1 of a second file.
  plan.line.unit = folder.files[part.file].facts.unitName;
  plan.line.fill = part.fill;
  const std::optional<std::size_t> target = map.unitNamed(asked.target);
  if (target && *target == *unit) {
    // A fill kept apart in doubt is taken as the unit's own: the user knows
    // the memory was this unit's (cleared on purpose, say).
    if (!part.unitInDoubt) {
      // Moving a fill to the unit it is in makes sense only to settle a doubt; otherwise it would
      // change nothing.
      plan.refusal = "fill " + std::to_string(asked.fill) + " is " + asked.unit +
                     "'s already: name the unit it belongs to";
      return;
    }
  } else if (target) {
    plan.refusal = otherInstrument(folder, map.units[*unit], map.units[*target]);
    if (!plan.refusal.empty()) return;
  } else if (const std::optional<std::size_t> file = fileNamed(folder, asked.target)) {
    // The file of a unit joined into another gets its unit back; the file of
    // a renamed unit is that unit's.
    const bool joined = std::none_of(map.units.begin(), map.units.end(),
                                     [&](const CorrectedUnit& u) { return u.ownFile == *file; });
    if (!joined) {
      plan.refusal = folder.files[*file].file.path + " is another unit's file: choose another name";
      return;
    }
  } else {
    // Model and version come from the file the fill lies in, since that is where it was recorded.
    const ArchiveHeader& from = folder.files[part.file].facts.header;
    plan.newUnit = ArchiveHeader{asked.target, from.modelName, from.versionText, nowUtc};
  }
  // Has to follow the changes to `plan.line` and `plan.newUnit` above, because both go into the
  // new numbering.
  const auto owner = ownerAfter(folder, plan, part.file, part.fill);
  if (target && *target == *unit) {
    plan.done = "fill " + std::to_string(asked.fill) + " of " + asked.unit + " is " +
                (owner ? "fill " + std::to_string(owner->second) + " of " : ByteText()) +
                asked.unit + ", no longer kept apart; should it be another unit's: " +
                correctionCommand({UnitCorrection::Kind::MoveFill, 0, asked.unit,
                                   owner ? owner->second : asked.fill, "UNIT"}, options);
    return;
  }
  plan.done = "fill " + std::to_string(asked.fill) + " of " + asked.unit + " is " +
              (owner ? "fill " + std::to_string(owner->second) + " of " : ByteText()) +
              asked.target + (plan.newUnit ? " (a new unit)" : "") + " now";
  if (owner) {
    plan.done += "; undo: " + correctionCommand({UnitCorrection::Kind::MoveFill, 0, asked.target,
                                                 owner->second, asked.unit}, options);
  }
}

}  // namespace

CorrectionPlan planCorrection(const ArchiveFolderUnits& folder, const UnitCorrection& asked,
                              std::int64_t nowUtc, const ByteText& options) {
  CorrectionPlan plan;
  plan.line = asked;
  plan.line.madeUtc = nowUtc;
  switch (asked.kind) {
    case UnitCorrection::Kind::Rename:
      planRename(folder, asked, options, plan);
      break;
    case UnitCorrection::Kind::Join:
      // `asked` inside `planJoin` is the plan's own line, which that function leaves alone.
      // `planMove` overwrites the unit and fill of the line while it still needs the user's
      // numbers, so it gets the original request.
      planJoin(folder, plan.line, options, plan);
      break;
    case UnitCorrection::Kind::MoveFill:
      planMove(folder, asked, nowUtc, options, plan);
      break;
  }
  return plan;
}

// `options` is attached without a space, so it has to bring its own. Only a moved fill has its
// number printed.
ByteText correctionCommand(const UnitCorrection& correction, const ByteText& options) {
  switch (correction.kind) {
    case UnitCorrection::Kind::Rename:
      return "kelvor-export --rename-unit " + correction.unit + "=" + correction.target + options;
    case UnitCorrection::Kind::Join:
      return "kelvor-export --join-unit " + correction.unit + "=" + correction.target + options;
    case UnitCorrection::Kind::MoveFill:
      break;
  }
  return "kelvor-export --move-fill " + correction.unit + ":" + std::to_string(correction.fill) +
         "=" + correction.target + options;
}

}  // namespace kelvor
