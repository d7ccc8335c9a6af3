#include "cli/export_inputs.h"

#include <algorithm>
#include <cstdio>

#include "common/file.h"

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
  start.resize(std::fread(start.data(), 1, start.size(), file.stream()));
  const std::size_t lineEnd = start.find('\n');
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

}  // namespace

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
        std::find(units.begin(), units.end(), input.unit) != units.end()) {
      chosen.push_back(input);
    }
  }
  for (const ByteText& unit : units) {
    const bool found = std::any_of(chosen.begin(), chosen.end(), [&](const ExportInput& input) {
      return isArchive(input) && input.unit == unit;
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
