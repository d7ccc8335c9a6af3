/*
 * Reads the corrections kept in an archive folder and appends new ones. Reading takes no lock and
 * turns trouble with the content into notes. Appending goes through lockedFile, which makes this
 * process the one writer, and appendLine, which syncs each line before the next is written. When a
 * correction comes with a new unit, that unit's archive file is written and closed before the
 * correction's line, with the lock on the corrections file held throughout.
 */
#include "archive/corrections_file.h"

#include <memory>

#include "common/file.h"
#include "common/file_sync.h"
#include "common/print_message.h"
#include "archive/data_folder.h"
#include "archive/locked_file.h"

namespace kelvor {
namespace {

// Writes `line` to the end of the locked file's `stream` and puts it on the
// disk.
bool appendLine(std::FILE* stream, const ByteText& line, ByteText& osReason) {
  return std::fwrite(line.data(), 1, line.size(), stream) == line.size() &&
         syncFileToDisk(stream, osReason);
}

// Creates `path` and takes its lock; with `mayExist`, opens the file there
// is instead.
std::unique_ptr<LockedFile> lockedFile(const ByteText& path, bool mayExist, ByteText& problem) {
  LockedFile::Outcome outcome = LockedFile::Outcome::Failed;
  ByteText reason;
  // Creating comes first because CreateNew is atomic: of two processes starting together one
  // creates the file, and the other gets Exists and goes on to open it.
  std::unique_ptr<LockedFile> file =
      LockedFile::open(path, LockedFile::Opening::CreateNew, outcome, reason);
  if (!file && mayExist && outcome == LockedFile::Outcome::Exists) {
    file = LockedFile::open(path, LockedFile::Opening::OpenExisting, outcome, reason);
  }
  if (file) return file;
  // The outcome is that of the last open tried, so with `mayExist` a file held by another writer
  // ends as Locked, not as Exists.
  problem = outcome == LockedFile::Outcome::Locked
                ? formatMessage("%s is being written by another program; try again when it "
                                "has finished", path)
            : outcome == LockedFile::Outcome::Exists
                ? formatMessage("%s exists already", path)
                : formatMessage("can't open %s: %s", path, reason);
  return nullptr;
}

}  // namespace

std::vector<UnitCorrection> readCorrectionsFile(const ByteText& folder,
                                                std::vector<ArchiveNote>& notes) {
  const ByteText path = pathInFolder(folder, CORRECTIONS_FILE_NAME);
  ByteText reason;
  const File file = File::open(path, "rb", reason);
  if (!file) return {};  // none made yet; one that cannot be opened tells below
  const std::optional<ByteText> bytes = readWholeFile(path, reason);
  if (!bytes) {
    notes.push_back({path, "can't be read: " + reason});
    return {};
  }
  CorrectionsContent content = readUnitCorrections(*bytes);
  // An empty file gets no note: appendCorrection creates the file before it writes the header
  // line, so a reader can meet it at zero bytes.
  if (!content.sound && !bytes->empty()) {
    notes.push_back({path, "not a corrections file of this kelvor: its corrections are not applied"});
  }
  if (!content.damagedLines.empty()) {
    notes.push_back({path, damagedLinesProblem(content.damagedLines)});
  }
  // A member of a local is not moved by a plain return; without the move the vector would be
  // copied.
  return std::move(content.corrections);
}

bool appendCorrection(const ByteText& folder, const UnitCorrection& correction,
                      const std::optional<ArchiveHeader>& newUnit, ByteText& problem) {
  const ByteText path = pathInFolder(folder, CORRECTIONS_FILE_NAME);
  std::unique_ptr<LockedFile> corrections =
      lockedFile(path, true, problem);
  if (!corrections) return false;
  ByteText reason;
  std::FILE* stream = corrections->stream();
  if (std::fseek(stream, 0, SEEK_END) != 0) {
    problem = formatMessage("can't read %s", path);
    return false;
  }
  // True for a file just created and for one that an earlier failure left at zero bytes; both get
  // the header line first.
  const bool empty = std::ftell(stream) == 0;
  if (newUnit) {
    const ByteText unitPath = pathInFolder(folder, archiveFileName(newUnit->unitName));
    // A unit file that is already there ends the call here, before the corrections file gets a
    // line.
    std::unique_ptr<LockedFile> unit =
        lockedFile(unitPath, false, problem);
    if (!unit) return false;
    if (!appendLine(unit->stream(), archiveHeaderLine(*newUnit), reason) || !unit->close(reason)) {
      problem = formatMessage("can't write %s: %s", unitPath, reason);
      return false;
    }
  }
  // The chain stops at the first failure, so no correction follows a header that was not written.
  // The folder is synced as well because, on POSIX systems, syncing a new file need not put its
  // name on the disk.
  if ((empty && !appendLine(corrections->stream(), correctionsHeaderLine(correction.madeUtc), reason)) ||
      !appendLine(corrections->stream(), unitCorrectionLine(correction), reason) ||
      !syncFolderEntries(folder, reason) || !corrections->close(reason)) {
    problem = formatMessage("can't write %s: %s", path, reason);
    return false;
  }
  return true;
}

}  // namespace kelvor
