/*
 * Turns a folder of archive files into the units a download can plan from. archiveFilesIn picks
 * files by name, indexFile reduces each to its figures, and readArchiveFolder then lays the
 * corrections over them to get the map of units and their fills. loadArchiveIndex asks knownUnit
 * for the figures of each unit in that map and keeps those that fit the instrument. The map refers
 * to files by their position in ArchiveFolderUnits::files, so that list must keep its order once
 * the map is made. Problems are gathered as notes along the way and don't stop the other files
 * from being read.
 */
#include "archive/archive_index.h"

#include <algorithm>
#include <system_error>

#include "common/file.h"
#include "common/folder_listing.h"
#include "archive/archive_format.h"
#include "archive/archive_summary.h"
#include "archive/corrections_file.h"
#include "archive/data_folder.h"
#include "archive/unit_identity.h"

namespace kelvor {
namespace {

// The facts of fill `fill` of `file`, which its lines showed.
const FillFacts& factsOf(const IndexedFile& file, int fill) {
  // The fill must be one of the file's: the result of the search is used without a test.
  // indexedFile adds every fill to both `fills` and `facts.fills`, so a fill found in one is in
  // the other.
  return *std::find_if(file.facts.fills.begin(), file.facts.fills.end(),
                       [fill](const FillFacts& facts) { return facts.fill == fill; });
}

// How many damaged line numbers a note names.
constexpr std::size_t NAMED_DAMAGED_LINES = 5;

// The unit a folder entry's name names, when it is an archive's name.
std::optional<ByteText> unitNamed(const ByteText& fileName) {
  const std::size_t suffixLength = ARCHIVE_FILE_SUFFIX.size();
  // With <= a file named just like the suffix is turned away here too, since it would leave an
  // empty unit name.
  if (fileName.size() <= suffixLength ||
      fileName.compare(fileName.size() - suffixLength, suffixLength, ARCHIVE_FILE_SUFFIX) != 0) {
    return std::nullopt;
  }
  const ByteText unit = fileName.substr(0, fileName.size() - suffixLength);
  // "copy of lake.kelvor-archive" has the right suffix, but "copy of lake" holds spaces, so a copy
  // made by hand doesn't become a second unit.
  if (!isUnitName(unit)) return std::nullopt;
  return unit;
}

// The figures of `summary`, the summary of `unitFile`, a plan needs.
IndexedFile indexedFile(const UnitFile& unitFile, const ArchiveSummary& summary) {
  IndexedFile indexed{unitFile, {unitFile.unitName, summary.header, {}}, {}};
  for (const auto& [fill, summarized] : summary.fills) {
    FillFigures& figures = indexed.fills[fill];
    figures.heldDatasets = summarized.heldDatasets;
    figures.heldRecordDigests.reserve(summarized.heldRecords.size());
    for (const HeldRecord& held : summarized.heldRecords) {
      // Held records come by digest: a digest held twice is next to itself.
      if (figures.heldRecordDigests.empty() || figures.heldRecordDigests.back() != held.digest) {
        figures.heldRecordDigests.push_back(held.digest);
      }
    }
    figures.identityRecords = summarized.identityRecords;
    if (const std::optional<ArchiveRecord>& newest = summarized.newestGood) {
      figures.newestGood = ArchivedRecord{newest->dataset, newest->slot,
                                          ByteText(newest->bytes.begin(), newest->bytes.end())};
    }
    figures.lastDownloadUtc = summarized.lastDownloadUtc;
    indexed.facts.fills.push_back(summarized.facts);
  }
  return indexed;
}

// Reads one archive file into the folder's.
void indexFile(const UnitFile& unitFile, ArchiveFolderUnits& folder) {
  const ByteText& path = unitFile.path;
  ByteText reason;
  const File file = File::open(path, "rb", reason);
  ArchiveSummary summary;
  // Opening and summarizing both put their problem into `reason`, so one note serves either
  // failure.
  if (!file || !summarizeArchive(path, file.stream(), summary, reason)) {
    folder.notes.push_back({path, "can't be read: " + reason});
    return;
  }
  // Must come before the next test: an unused file also has a reason in notAnArchive, and would
  // otherwise get a note.
  if (summary.notAnArchive == UNUSED_ARCHIVE) return;
  if (!summary.notAnArchive.empty()) {
    folder.notes.push_back({path, summary.notAnArchive});
    return;
  }
  // Damaged lines give a note, but the file is still indexed with what its sound lines hold.
  if (!summary.damagedLines.empty()) {
    folder.notes.push_back({path, damagedLinesProblem(summary.damagedLines)});
  }
  folder.files.push_back(indexedFile(unitFile, summary));
}

// The unit `unit` of `folder` as a plan knows it.
KnownUnit knownUnit(const ArchiveFolderUnits& folder, std::size_t unitIndex) {
  const CorrectedUnit& unit = folder.map.units[unitIndex];
  const IndexedFile& own = folder.files[unit.ownFile];
  KnownUnit known;
  for (std::size_t f = 0; f < folder.files.size(); ++f) {
    if (folder.map.unitOfFile[f] == unitIndex) known.filePaths.push_back(folder.files[f].file.path);
  }
  known.name = unit.name;
  known.modelName = own.facts.header.modelName;
  known.versionText = own.facts.header.versionText;
  // New fills go to the unit's own file, numbered after its highest fill, whether that one is in
  // doubt or not. With fills 1 and 2 there, newFill is 3. Path and fill set below are only a
  // start, replaced once a present fill is found.
  known.newFillPath = own.file.path;
  known.newFill = own.fills.empty() ? 1 : own.fills.rbegin()->first + 1;
  known.newUnitFill = static_cast<int>(unit.parts.size()) + 1;
  known.path = own.file.path;
  known.fill = own.fills.empty() ? 1 : own.fills.rbegin()->first;
  known.identityShort = identityShortForm(correctedUnitIdentity(folder, unit));
  // In each file the unit's highest fill that is not in doubt; of those, the
  // one downloaded last.
  const UnitPart* present = nullptr;
  std::int64_t presentDownloaded = 0;
  for (const UnitPart& part : unit.parts) {
    const IndexedFile& file = folder.files[part.file];
    const FillFigures& figures = file.fills.at(part.fill);
    // Taken before fills in doubt are skipped, so a download kept apart still counts as the unit's
    // latest.
    known.lastDownloadUtc = std::max(known.lastDownloadUtc, figures.lastDownloadUtc);
    if (part.unitInDoubt) {
      // Only the highest doubted fill of the unit's own file is remembered; doubted fills in files
      // joined to it are passed over.
      if (part.file == unit.ownFile && part.fill > known.keptApartFill) {
        known.keptApartFill = part.fill;
        known.keptApartUnitFill = part.unitFill;
        known.keptApartDigests = figures.heldRecordDigests;
      }
      continue;
    }
    // True when no other undoubted fill of this unit in the same file has a higher number. Fills
    // that belong to other units don't matter, as they aren't among the parts.
    const bool higherInItsFile =
        std::none_of(unit.parts.begin(), unit.parts.end(), [&](const UnitPart& other) {
          return other.file == part.file && other.fill > part.fill && !other.unitInDoubt;
        });
    const std::int64_t downloaded = factsOf(file, part.fill).lastSeenUtc;
    // With >=, of two fills last seen at the same time the later one in unit.parts wins.
    if (higherInItsFile && (present == nullptr || downloaded >= presentDownloaded)) {
      present = &part;
      presentDownloaded = downloaded;
    }
  }
  if (present != nullptr) {
    const IndexedFile& file = folder.files[present->file];
    const FillFigures& figures = file.fills.at(present->fill);
    known.path = file.file.path;
    known.fill = present->fill;
    // The version comes from the file that holds the present fill, which after a join may differ
    // from the unit's own file. loadArchiveIndex compares this version with the instrument's.
    known.versionText = file.facts.header.versionText;
    known.heldDatasets = figures.heldDatasets;
    known.heldRecordDigests = figures.heldRecordDigests;
    known.newestGood = figures.newestGood;
  } else if (!unit.parts.empty() || !own.fills.empty()) {
    // Every fill in doubt or elsewhere: a download finds nothing of it here.
    known.fill = known.newFill;
  }
  return known;
}

}  // namespace

std::uint64_t correctedUnitIdentity(const ArchiveFolderUnits& folder, const CorrectedUnit& unit) {
  // A joined unit keeps the identity of the unit it was joined into: its
  // fills come first.
  for (const UnitPart& part : unit.parts) {
    if (part.unitInDoubt) continue;
    const IndexedFile& file = folder.files[part.file];
    const std::vector<ArchiveRecord>& records = file.fills.at(part.fill).identityRecords.kept();
    // The first part with records decides, together with the header of the file it lies in, which
    // need not be the unit's own file.
    if (!records.empty()) return unitIdentity(file.facts.header, records);
  }
  // Without any such records the identity rests on the own file's header alone.
  return unitIdentity(folder.files[unit.ownFile].facts.header, {});
}

ArchiveFolderUnits readArchiveFolder(const ByteText& folder) {
  ArchiveFolderUnits units;
  for (const UnitFile& file : archiveFilesIn(folder, units.notes)) indexFile(file, units);
  std::vector<ArchiveFileFacts> facts;
  facts.reserve(units.files.size());
  // The facts are copied in the order of units.files, so that a file index in the map means the
  // same file in both lists.
  for (const IndexedFile& file : units.files) facts.push_back(file.facts);
  units.corrections = readCorrectionsFile(folder, units.notes);
  units.map = correctedUnits(facts, units.corrections);
  const ByteText correctionsPath = pathInFolder(folder, CORRECTIONS_FILE_NAME);
  // What the map objects to comes from the corrections, so these notes name the corrections file
  // and not an archive.
  for (const ByteText& note : units.map.notes) units.notes.push_back({correctionsPath, note});
  return units;
}

ArchiveIndex loadArchiveIndex(const ByteText& folder,
                              const std::optional<InstrumentIdentity>& instrument) {
  ArchiveFolderUnits units = readArchiveFolder(folder);
  ArchiveIndex index;
  // The notes are those of the whole folder, also when an instrument narrows down the units.
  // knownUnit doesn't use them, so they can be moved out before the loop.
  index.notes = std::move(units.notes);
  for (std::size_t u = 0; u < units.map.units.size(); ++u) {
    KnownUnit known = knownUnit(units, u);
    // Can only be judged after knownUnit, which may replace the version by that of the present
    // fill's file.
    if (instrument &&
        (known.modelName != instrument->modelName || known.versionText != instrument->versionText)) {
      continue;
    }
    index.units.push_back(std::move(known));
  }
  return index;
}

std::vector<UnitFile> archiveFilesIn(const ByteText& folder, std::vector<ArchiveNote>& notes) {
  std::vector<UnitFile> files;
  std::error_code listing;
  const std::vector<FolderEntry> entries = listFolder(folder, listing);
  // An error with no entries means nothing could be listed; a folder that doesn't exist is no
  // problem and gets no note. An error after some entries is noted further down, and the files
  // found are still used.
  if (listing && entries.empty()) {
    if (listing != std::errc::no_such_file_or_directory) {
      notes.push_back({folder, "can't be read: " + listing.message()});
    }
    return files;
  }
  for (const FolderEntry& entry : entries) {
    const std::optional<ByteText> unit = unitNamed(entry.name);
    if (unit && entry.isRegularFile) {
      files.push_back({*unit, pathInFolder(folder, archiveFileName(*unit))});
    }
  }
  if (listing) notes.push_back({folder, "can't be read whole: " + listing.message()});
  // The listing's order isn't relied on. Names compare byte by byte, so capitals come first:
  // "VASK-KORA-1" stands before "lake".
  std::sort(files.begin(), files.end(),
            [](const UnitFile& a, const UnitFile& b) { return a.unitName < b.unitName; });
  return files;
}

ByteText damagedLinesProblem(const std::vector<std::size_t>& lineNumbers) {
  ByteText problem = "damaged lines passed over:";
  for (std::size_t i = 0; i < lineNumbers.size() && i < NAMED_DAMAGED_LINES; ++i) {
    problem += " " + std::to_string(lineNumbers[i]);
  }
  // With seven damaged lines the first five are named, followed by "and 2 more".
  if (lineNumbers.size() > NAMED_DAMAGED_LINES) {
    problem += " and " + std::to_string(lineNumbers.size() - NAMED_DAMAGED_LINES) + " more";
  }
  return problem;
}

}  // namespace kelvor
