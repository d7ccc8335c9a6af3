/*
 * Works out which unit each fill of a folder's archive files belongs to, and under what number.
 * The corrections are first replayed one by one, each seeing the names and owners the earlier ones
 * left; one that cannot apply becomes a note instead. The fills are then sorted by when they
 * became their unit's and numbered in that order. During the replay a unit is known by its anchor,
 * a file index that stays fixed while names change; its final index exists only after the sort by
 * name.
 */
#include "archive/unit_map.h"

#include <algorithm>
#include <tuple>

namespace kelvor {
namespace {

using PartKey = std::pair<std::size_t, int>;  // a file's index and its fill

// The corrections replayed: each file is the anchor of the unit first named
// after it; a unit joined into another keeps its anchor but loses its name.
class Replay {
 public:
  // Keeps a reference to the files, so they must outlive the replay.
  explicit Replay(const std::vector<ArchiveFileFacts>& files)
      : files_(files), names_(files.size()), fileOwners_(files.size()) {
    for (std::size_t f = 0; f < files.size(); ++f) {
      names_[f] = files[f].unitName;
      fileOwners_[f] = f;
    }
  }

  void apply(const UnitCorrection& correction, int sequence, std::vector<ByteText>& notes) {
    switch (correction.kind) {
      case UnitCorrection::Kind::Rename:
        rename(correction, notes);
        return;
      case UnitCorrection::Kind::Join:
        join(correction, sequence, notes);
        return;
      case UnitCorrection::Kind::MoveFill:
        moveFill(correction, sequence, notes);
        return;
    }
  }

  // The anchor whose unit holds `part`, and since which correction.
  std::size_t ownerOf(const PartKey& part) const {
    // A fill moved by itself has its own entry, which wins over the owner of its file. Both hold
    // the present anchor directly, with no chain to follow, because a join rewrites each entry
    // that pointed at the joined unit.
    const auto moved = movedParts_.find(part);
    return moved != movedParts_.end() ? moved->second : fileOwners_[part.first];
  }
  bool isMoved(const PartKey& part) const { return movedParts_.count(part) != 0; }
  // Zero stands for a fill no join or move has touched. Correction numbers start at 1, so gained
  // fills compare greater.
  int epochOf(const PartKey& part) const {
    const auto found = epochs_.find(part);
    return found == epochs_.end() ? 0 : found->second;
  }
  const std::optional<ByteText>& nameOf(std::size_t anchor) const { return names_[anchor]; }
  std::size_t fileOwnerOf(std::size_t file) const { return fileOwners_[file]; }

 private:
  // Looks among the names in force; an anchor that was joined away has none and is not found.
  std::optional<std::size_t> anchorNamed(const ByteText& name) const {
    for (std::size_t a = 0; a < names_.size(); ++a) {
      if (names_[a] == name) return a;
    }
    return std::nullopt;
  }
  // Looks among the names the files came with, which no correction changes, so a renamed or joined
  // file is still found.
  std::optional<std::size_t> fileNamed(const ByteText& name) const {
    for (std::size_t f = 0; f < files_.size(); ++f) {
      if (files_[f].unitName == name) return f;
    }
    return std::nullopt;
  }
  static ByteText passedOver(const UnitCorrection& correction, const ByteText& why) {
    return unitCorrectionLine(correction).substr(0, unitCorrectionLine(correction).find(" ~")) +
           ": passed over: " + why;
  }

  // The new name must be free, since units are looked up by name and the first match wins.
  // Renaming a unit to the name it already has is passed over for the same reason.
  void rename(const UnitCorrection& correction, std::vector<ByteText>& notes) {
    const std::optional<std::size_t> anchor = anchorNamed(correction.unit);
    if (!anchor) {
      notes.push_back(passedOver(correction, "no unit " + correction.unit));
    } else if (anchorNamed(correction.target)) {
      notes.push_back(passedOver(correction, "the name " + correction.target + " is taken"));
    } else {
      names_[*anchor] = correction.target;
    }
  }

  // Every fill the unit of `from` holds becomes `into`'s, from `sequence` on.
  void handOver(std::size_t from, std::size_t into, int sequence) {
    // Goes through all files `from` owns, not just its own: after B is joined into A, a join of A
    // into C takes B's fills along.
    for (std::size_t f = 0; f < files_.size(); ++f) {
      if (fileOwners_[f] != from) continue;
      fileOwners_[f] = into;
      for (const FillFacts& fill : files_[f].fills) {
        const PartKey part{f, fill.fill};
        // A fill moved by itself does not follow its file, so its epoch stays as it is here; the
        // loop below sees to it if `from` holds it.
        if (movedParts_.count(part) == 0) epochs_[part] = sequence;
      }
    }
    for (auto& [part, owner] : movedParts_) {
      if (owner != from) continue;
      owner = into;
      epochs_[part] = sequence;
    }
  }

  void join(const UnitCorrection& correction, int sequence, std::vector<ByteText>& notes) {
    const std::optional<std::size_t> from = anchorNamed(correction.unit);
    const std::optional<std::size_t> into = anchorNamed(correction.target);
    if (!from || !into || *from == *into) {
      notes.push_back(passedOver(correction, !from   ? "no unit " + correction.unit
                                             : !into ? "no unit " + correction.target
                                                     : ByteText("a unit joined to itself")));
      return;
    }
    handOver(*from, *into, sequence);
    // Done after the hand-over, when no fill is left with this anchor. The name is free from here
    // on, for a rename or for moveFill to give back.
    names_[*from].reset();
  }

  void moveFill(const UnitCorrection& correction, int sequence, std::vector<ByteText>& notes) {
    // The file is sought by its own name, not its unit's present one, because the fill number is
    // in the file's numbering.
    const std::optional<std::size_t> file = fileNamed(correction.unit);
    const bool hasFill =
        file && std::any_of(files_[*file].fills.begin(), files_[*file].fills.end(),
                            [&](const FillFacts& fill) { return fill.fill == correction.fill; });
    if (!hasFill) {
      notes.push_back(passedOver(correction, "no such fill"));
      return;
    }
    std::optional<std::size_t> target = anchorNamed(correction.target);
    if (!target) {
      // A file whose unit was joined into another gets its own unit back.
      const std::optional<std::size_t> own = fileNamed(correction.target);
      // An anchor that still has a name here was renamed, not joined away, so its file's name
      // leads to no unit.
      if (!own || names_[*own]) {
        notes.push_back(passedOver(correction, "no unit " + correction.target));
        return;
      }
      names_[*own] = correction.target;
      fileOwners_[*own] = *own;
      // Brings back all the file's fills that were not moved by themselves, not just the one asked
      // for.
      for (const FillFacts& fill : files_[*own].fills) {
        const PartKey part{*own, fill.fill};
        if (movedParts_.count(part) == 0) epochs_[part] = sequence;
      }
      target = own;
    }
    const PartKey part{*file, correction.fill};
    // From now on the fill no longer follows its file, and correctedUnits no longer marks its unit
    // as in doubt.
    movedParts_[part] = *target;
    epochs_[part] = sequence;
  }

  const std::vector<ArchiveFileFacts>& files_;
  std::vector<std::optional<ByteText>> names_;  // by anchor: nothing once joined into another
  std::vector<std::size_t> fileOwners_;         // by file: the anchor of its fills' unit
  std::map<PartKey, std::size_t> movedParts_;   // a moved fill's anchor
  std::map<PartKey, int> epochs_;               // the correction since which a part is its unit's
};

}  // namespace

std::optional<std::pair<std::size_t, int>> UnitMap::ownerOf(std::size_t file, int fill) const {
  const auto found = owners.find({file, fill});
  if (found == owners.end()) return std::nullopt;
  return found->second;
}

std::optional<std::size_t> UnitMap::unitNamed(const ByteText& name) const {
  for (std::size_t u = 0; u < units.size(); ++u) {
    if (units[u].name == name) return u;
  }
  return std::nullopt;
}

UnitMap correctedUnits(const std::vector<ArchiveFileFacts>& files,
                       const std::vector<UnitCorrection>& corrections) {
  UnitMap map;
  Replay replay(files);
  int sequence = 0;
  // A correction that is passed over uses up a number too, which keeps the numbers in step with
  // the count of corrections taken below.
  for (const UnitCorrection& correction : corrections) replay.apply(correction, ++sequence, map.notes);

  struct Placed {
    std::size_t anchor;
    int epoch;
    std::int64_t firstSeenUtc;
    UnitPart part;
  };
  std::vector<Placed> placed;
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (const FillFacts& fill : files[f].fills) {
      const PartKey key{f, fill.fill};
      const std::size_t anchor = replay.ownerOf(key);
      if (!replay.nameOf(anchor)) continue;  // not reached: every owner is named
      // A fill first seen after a correction follows the fills the unit had then.
      const auto before = static_cast<int>(
          std::count_if(corrections.begin(), corrections.end(), [&](const UnitCorrection& c) {
            return c.madeUtc < fill.firstSeenUtc;
          }));
      // The greater of the two decides. With one join on day 9, a joined fill of day 5 gets 1 from
      // the join, and a fill the receiving file gains on day 12 gets 1 from the count; their times
      // then put the joined one first.
      placed.push_back({anchor, std::max(replay.epochOf(key), before), fill.firstSeenUtc,
                        UnitPart{f, fill.fill, 0, fill.unitInDoubt && !replay.isMoved(key)}});
    }
  }
  // The file's name and the fill number break ties, so that fills first seen in the same second
  // still have a fixed order.
  std::sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
    return std::forward_as_tuple(a.epoch, a.firstSeenUtc, files[a.part.file].unitName,
                                 a.part.fill) < std::forward_as_tuple(b.epoch, b.firstSeenUtc,
                                                                      files[b.part.file].unitName,
                                                                      b.part.fill);
  });
  // files.size() marks an anchor without a unit.
  std::vector<std::size_t> unitOfAnchor(files.size(), files.size());
  for (std::size_t a = 0; a < files.size(); ++a) {
    // A unit that lost all its fills is still listed, with no parts.
    if (replay.nameOf(a)) map.units.push_back({*replay.nameOf(a), a, {}});
  }
  std::sort(map.units.begin(), map.units.end(),
            [](const CorrectedUnit& a, const CorrectedUnit& b) { return a.name < b.name; });
  // The sort above has moved the units, so their indexes are final only here; unitOfFile and
  // owners hold these indexes.
  for (std::size_t u = 0; u < map.units.size(); ++u) unitOfAnchor[map.units[u].ownFile] = u;
  for (std::size_t f = 0; f < files.size(); ++f) {
    map.unitOfFile.push_back(unitOfAnchor[replay.fileOwnerOf(f)]);
  }
  for (Placed& place : placed) {
    const std::size_t u = unitOfAnchor[place.anchor];
    CorrectedUnit& unit = map.units[u];
    // The places come in sorted order, so the count so far plus one is the next number.
    place.part.unitFill = static_cast<int>(unit.parts.size()) + 1;
    unit.parts.push_back(place.part);
    map.owners[{place.part.file, place.part.fill}] = {u, place.part.unitFill};
  }
  return map;
}

}  // namespace kelvor
