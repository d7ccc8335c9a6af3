/*
 * Sorts inputs into archives, unusable archives and data files by their first line alone, before
 * their datasets are read. inspectFile and inspectFolder build the ExportInput records through the
 * same judgement and differ in where the unit's name comes from. applyFolderCorrections then
 * rewrites the units of those records from what their folders' corrections say, and inputsOfUnits
 * filters the records by unit name. A caller that wants corrected names must apply the corrections
 * before the filter, because holdsUnit looks at the very fields they change.
 */
#include "cli/export_inputs.h"

#include <algorithm>
#include <cstdio>

#include "common/file.h"
#include "archive/corrections_file.h"
#include "archive/data_folder.h"

namespace kelvor {
namespace {

// The file's first line with its LF, or as much of it as a line may be long
// (a torn or overlong first line: no archive's); empty when the file cannot
// be read.
ByteText firstLineOf(const ByteText& path) {
  ByteText reason;
  File file = File::open(path, "rb", reason);
  if (!file) return ByteText();
  ByteText start(MAX_ARCHIVE_LINE + 1, '\0');
  // Cutting the text to the count read drops the NULs it was filled with. Otherwise an empty file
  // would look like one of NUL bytes, and a short line would end in padding.
  start.resize(std::fread(start.data(), 1, start.size(), file.stream()));
  const std::size_t lineEnd = start.find('\n');
  // The LF stays in the text because it tells a whole line from a torn one: a header without it is
  // judged damaged.
  if (lineEnd != ByteText::npos) start.resize(lineEnd + 1);
  return start;
}

// `input` as an archive when its first line is a sound one.
void judgeAsArchive(const ByteText& firstLine, ExportInput& input) {
  const ArchiveContent content = readArchive(firstLine);
  if (content.header) {
    input.kind = ExportInput::Kind::Archive;
    input.header = *content.header;
  } else {
    input.kind = ExportInput::Kind::UnusableArchive;
    input.problem = content.notAnArchive;
  }
}

// The unit a file of a folder names: its name without ARCHIVE_FILE_SUFFIX.
ByteText fileUnitName(const ByteText& fileName) {
  const std::size_t suffix = ARCHIVE_FILE_SUFFIX.size();
  // The strict comparison refuses a name that is the suffix alone, and it comes first so that the
  // subtraction after it cannot wrap below zero.
  const bool named = fileName.size() > suffix &&
                     fileName.compare(fileName.size() - suffix, suffix, ARCHIVE_FILE_SUFFIX) == 0;
  return named ? fileName.substr(0, fileName.size() - suffix) : ByteText();
}

// Gives `input`, the archive file `file` of `units`, its corrected units.
void correctInput(const ArchiveFolderUnits& units, std::size_t file, ExportInput& input) {
  for (const CorrectedUnit& unit : units.map.units) {
    for (const UnitPart& part : unit.parts) {
      if (part.file != file) continue;
      // The key is the file's own fill number, the value the unit and the number the fill has
      // there. Fills that stay where they were are entered too, until the last loop takes them
      // out.
      input.fillUnits[part.fill] = {unit.name, part.unitFill};
      const std::vector<FillFacts>& fills = units.files[file].facts.fills;
      // A doubt is settled only when the file's facts hold it for this fill and the corrected part
      // no longer does.
      const bool doubted = std::any_of(fills.begin(), fills.end(), [&](const FillFacts& fill) {
        return fill.fill == part.fill && fill.unitInDoubt;
      });
      if (doubted && !part.unitInDoubt) input.doubtSettled.insert(part.fill);
    }
  }
  // A file joined into another unit is that unit's.
  const CorrectedUnit& own = units.map.units[units.map.unitOfFile[file]];
  input.unit = own.name;
  input.unitIdentity = correctedUnitIdentity(units, own);
  // Keeps only the exceptions, as unitOfFill falls back to `unit`. With `unit` A and the entries 1
  // to (A, 1), 2 to (B, 1) and 3 to (A, 2), the first is erased; the third stays because its
  // number changed.
  for (auto fill = input.fillUnits.begin(); fill != input.fillUnits.end();) {
    const bool asTheFile = fill->second == std::make_pair(input.unit, fill->first);
    fill = asTheFile ? input.fillUnits.erase(fill) : std::next(fill);
  }
}

}  // namespace

ByteText folderOfPath(const ByteText& path) { return folderAndName(path).first; }

bool ExportInput::holdsUnit(const ByteText& name) const {
  return unit == name || std::any_of(fillUnits.begin(), fillUnits.end(), [&](const auto& fill) {
           return fill.second.first == name;
         });
}

void applyFolderCorrections(std::vector<ExportInput>& inputs, std::vector<ArchiveNote>& notes) {
  std::vector<ByteText> folders;
  for (const ExportInput& input : inputs) {
    const ByteText folder = folderAndName(input.path).first;
    // Each folder is listed once, so its corrections are read and its notes given once however
    // many inputs lie in it.
    if (input.kind == ExportInput::Kind::Archive &&
        std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  for (const ByteText& folder : folders) {
    std::vector<ArchiveNote> folderNotes;
    // Without corrections the inputs keep their names and a `unitIdentity` of 0, and the whole
    // folder need not be read.
    if (readCorrectionsFile(folder, folderNotes).empty()) {
      notes.insert(notes.end(), folderNotes.begin(), folderNotes.end());
      continue;
    }
    const ArchiveFolderUnits units = readArchiveFolder(folder);
    // The archives' own problems are told as they are read for their datasets.
    const ByteText correctionsPath = pathInFolder(folder, CORRECTIONS_FILE_NAME);
    for (const ArchiveNote& note : units.notes) {
      if (note.path == correctionsPath) notes.push_back(note);
    }
    for (ExportInput& input : inputs) {
      const auto [inputFolder, name] = folderAndName(input.path);
      if (input.kind != ExportInput::Kind::Archive || inputFolder != folder) continue;
      for (std::size_t f = 0; f < units.files.size(); ++f) {
        // Matches by the file's name, not by `input.unit`, which for a FILE argument came from the
        // first line and may differ after a renaming.
        if (units.files[f].facts.unitName == fileUnitName(name)) correctInput(units, f, input);
      }
    }
  }
}

ExportInput inspectFile(const ByteText& path) {
  ExportInput input;
  input.path = path;
  const ByteText firstLine = firstLineOf(path);
  if (!beginsLikeAnArchive(firstLine)) return input;
  judgeAsArchive(firstLine, input);
  input.unit = input.header.unitName;
  return input;
}

std::vector<ExportInput> inspectFolder(const ByteText& folder, std::vector<ArchiveNote>& notes) {
  std::vector<ExportInput> inputs;
  for (const UnitFile& file : archiveFilesIn(folder, notes)) {
    const ByteText firstLine = firstLineOf(file.path);
    // An empty file, or one of NUL bytes, that a creator left: no unit yet.
    if (isUnusedArchiveStart(firstLine)) continue;
    ExportInput input;
    input.path = file.path;
    // The name comes from the file, so inputsOfUnits can choose even an archive with a damaged
    // first line by its unit.
    input.unit = file.unitName;
    judgeAsArchive(firstLine, input);
    inputs.push_back(std::move(input));
  }
  return inputs;
}

std::vector<ExportInput> inputsOfUnits(const std::vector<ExportInput>& inputs,
                                       const std::vector<ByteText>& units, ByteText& error) {
  const auto isArchive = [](const ExportInput& input) {
    return input.kind == ExportInput::Kind::Archive;
  };
  std::vector<ExportInput> chosen;
  for (const ExportInput& input : inputs) {
    if (units.empty() || input.kind == ExportInput::Kind::DataFile ||
        std::any_of(units.begin(), units.end(),
                    [&](const ByteText& unit) { return input.holdsUnit(unit); })) {
      chosen.push_back(input);
    }
  }
  // An unusable archive may have been chosen by its name above, but only a sound one counts as
  // found. The first name without one ends the search with an error and no inputs; on success
  // `error` is left as it was passed in.
  for (const ByteText& unit : units) {
    const bool found = std::any_of(chosen.begin(), chosen.end(), [&](const ExportInput& input) {
      return isArchive(input) && input.holdsUnit(unit);
    });
    if (found) continue;
    ByteText present;
    for (const ExportInput& input : inputs) {
      if (isArchive(input)) present += (present.empty() ? "" : ", ") + input.unit;
    }
    error = present.empty() ? "no unit " + unit + ": there is no archive to read"
                            : "no unit " + unit + " here; the units: " + present;
    return {};
  }
  return chosen;
}

}  // namespace kelvor
