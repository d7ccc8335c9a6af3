/*
 * Opens a unit's archive under a lock and appends a download to it, leaving out records the fill
 * already holds. Every way of opening ends in start, which summarizes the file, takes the held
 * records of the download's fill and writes the first lines; openChosenUnit picks the way from a
 * decision about the unit. After that addRecord and addBadReply write line by line, and syncs to
 * the disk are started in passing and their outcome collected by the next call. The first failure
 * is kept in failure_ and closes the file, so later calls return false; finish syncs what is
 * waiting and closes.
 */
#include "archive/archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "common/native_path.h"
#include "common/os_error_text.h"
#include "common/print_message.h"
#include "archive/folders.h"
#include "archive/data_folder.h"
#include "archive/unit_identity.h"

namespace kelvor {
namespace {

// Bounds the search for a free default name: where every name seems taken
// (a file system answering "exists" to everything), the search ends with an
// error instead of never.
constexpr int MAX_NUMBERED_UNITS = 100000;

ArchiveError notAUnitName(const ByteText& name) {
  return ArchiveError{ArchiveError::Kind::NotAUnitName, "", "",
                      formatMessage("\"%s\" is not a unit name: 1 to 64 letters A-Z and a-z, "
                                    "digits, '.', '_' and '-', not starting with '.' or '-'",
                                    name)};
}

// What became of opening the file, as an error.
ArchiveError openingError(LockedFile::Outcome outcome, const ByteText& path,
                          const ByteText& osReason) {
  // Only Locked has a text of its own. Any other outcome becomes CannotOpen, also Exists, which is
  // what remains when createNumbered has run out of numbers.
  if (outcome == LockedFile::Outcome::Locked) {
    return ArchiveError{ArchiveError::Kind::Locked, path, osReason,
                        formatMessage("the archive %s is being written by another kelvor", path)};
  }
  return ArchiveError{ArchiveError::Kind::CannotOpen, path, osReason,
                      formatMessage("can't open the archive %s: %s", path, osReason)};
}

ArchiveError cannotWrite(const ByteText& path, const ByteText& osReason) {
  return ArchiveError{ArchiveError::Kind::CannotWrite, path, osReason,
                      formatMessage("can't write the archive %s: %s", path, osReason)};
}

// Creates the archive folder; false, with `error`, when it cannot.
bool haveFolder(const ByteText& folder, ArchiveError& error) {
  ByteText reason;
  if (createFolders(folder, reason)) return true;
  error = ArchiveError{ArchiveError::Kind::NoFolder, folder, reason,
                       formatMessage("can't create the archive folder %s: %s", folder, reason)};
  return false;
}

// The unused file at `path` (archive_format.h), locked and emptied for a new
// unit; null when the file is in use, or cannot be taken.
std::unique_ptr<LockedFile> takeUnusedFile(const ByteText& path) {
  LockedFile::Outcome outcome = LockedFile::Outcome::Failed;
  ByteText reason;
  std::unique_ptr<LockedFile> file =
      LockedFile::open(path, LockedFile::Opening::OpenExisting, outcome, reason);
  if (!file) return nullptr;
  ByteText start(MAX_ARCHIVE_LINE + 1, '\0');
  // fread's count cuts `start` to what the file really held, so an empty file gives an empty text
  // and needs no emptying below.
  start.resize(std::fread(start.data(), 1, start.size(), file->stream()));
  if (!isUnusedArchiveStart(start)) return nullptr;
  if (!start.empty()) {
    std::error_code error;
    // The file is emptied by its path while the stream stays open and locked. The stream still
    // stands where the reading ended; start moves it to the new end, finds position 0 there and
    // writes a header line.
    const std::filesystem::path place = filesystemPath(path, error);
    if (!error) std::filesystem::resize_file(place, 0, error);
    if (error) return nullptr;
  }
  return file;
}

}  // namespace

// True when the record need not be written again. With dataset 0 any line of the record will do;
// with a number, one that knows the place is needed. So a record archived with dataset 0 is held
// when asked with 0 but not when asked with 9000, and is then written once more with its place.
// Records added by this writer are looked up first, then the archive's lines.
bool HeldRecords::holds(int slot, const RecordBytes& bytes, int dataset) const {
  const auto added = added_.find(Key{slot, bytes});
  bool held = added != added_.end();
  bool placeKnown = held && added->second;
  // Of the archive's lines of the record's digest (one, mostly), those that
  // are the record.
  HeldRecord wanted;
  wanted.digest = recordDigest(slot, bytes);
  // Needs archived_ in order of digest: the search finds the first line of the digest, and its
  // other lines follow directly.
  for (auto line = std::lower_bound(archived_.begin(), archived_.end(), wanted,
                                    [](const HeldRecord& a, const HeldRecord& b) {
                                      return a.digest < b.digest;
                                    });
       line != archived_.end() && line->digest == wanted.digest; ++line) {
    // No further line can change the answer: the place is known, or it was not asked for.
    if (placeKnown || (held && dataset == 0)) break;
    // The record is already found, and this line could add only a place it does not know, so the
    // file is not read for it.
    if (held && !line->placeKnown()) continue;
    // Two records may share a digest, so the line itself is read and compared. A line that cannot
    // be read counts as not being the record.
    const std::optional<ArchiveRecord> record = readLine_(line->lineOffset());
    if (record && record->slot == slot && record->bytes == bytes) {
      held = true;
      placeKnown = placeKnown || line->placeKnown();
    }
  }
  return held && (dataset == 0 || placeKnown);
}

std::size_t HeldRecords::KeyHash::operator()(const Key& key) const {
  // The view is given its length, so zero bytes within a record are hashed like the others. The
  // slot is mixed in because the same bytes in another slot are another key.
  const std::size_t bytesHash =
      std::hash<std::string_view>()(std::string_view(key.bytes.data(), key.bytes.size()));
  return bytesHash ^ static_cast<std::size_t>(key.slot);
}

std::unique_ptr<ArchiveWriter> ArchiveWriter::openUnit(const ByteText& folder, const ByteText& name,
                                                       const InstrumentIdentity& instrument,
                                                       const ArchiveDownload& download,
                                                       ArchiveError& error,
                                                       const DiskSync& diskSync) {
  return openUnitFile(folder, name, pathInFolder(folder, archiveFileName(name)), instrument,
                      download, error, diskSync);
}

// `name` and `filePath` are given apart because a unit's file need not bear its name:
// openChosenUnit passes the paths known for the unit. The name is checked before the folder is
// created or a file touched.
std::unique_ptr<ArchiveWriter> ArchiveWriter::openUnitFile(const ByteText& folder,
                                                           const ByteText& name,
                                                           const ByteText& filePath,
                                                           const InstrumentIdentity& instrument,
                                                           const ArchiveDownload& download,
                                                           ArchiveError& error,
                                                           const DiskSync& diskSync) {
  if (!isUnitName(name)) {
    error = notAUnitName(name);
    return nullptr;
  }
  if (!haveFolder(folder, error)) return nullptr;
  LockedFile::Outcome outcome = LockedFile::Outcome::Failed;
  ByteText reason;
  // Creating comes first and opening only on Exists, so no gap lies between asking whether the
  // file is there and making it. start tells a new file from an old one by its length.
  std::unique_ptr<LockedFile> file =
      LockedFile::open(filePath, LockedFile::Opening::CreateNew, outcome, reason);
  if (!file && outcome == LockedFile::Outcome::Exists) {
    file = LockedFile::open(filePath, LockedFile::Opening::OpenExisting, outcome, reason);
  }
  if (!file) {
    error = openingError(outcome, filePath, reason);
    return nullptr;
  }
  return start(std::move(file), name, filePath, instrument, download, error, diskSync);
}

std::unique_ptr<ArchiveWriter> ArchiveWriter::createUnit(const ByteText& folder,
                                                         const InstrumentIdentity& instrument,
                                                         const ArchiveDownload& download,
                                                         ArchiveError& error,
                                                         const DiskSync& diskSync,
                                                         const std::vector<ByteText>& takenNames) {
  // The n-th of the model's numbered names that no correction gave.
  const auto nthFreeName = [&instrument, &takenNames](int n) {
    ByteText name;
    // Counts afresh from number 1 and lowers n only at names not taken. If the name of number 2 is
    // taken, n = 1 gives number 1, n = 2 gives number 3 and n = 3 gives number 4.
    for (int number = 1; n > 0; ++number) {
      name = numberedUnitName(instrument.modelName, number);
      if (std::find(takenNames.begin(), takenNames.end(), name) == takenNames.end()) --n;
    }
    return name;
  };
  return createNumbered(folder, nthFreeName, nthFreeName, instrument, download, error, diskSync);
}

std::unique_ptr<ArchiveWriter> ArchiveWriter::createUndecided(const ByteText& folder,
                                                              const InstrumentIdentity& instrument,
                                                              const ArchiveDownload& download,
                                                              ArchiveError& error,
                                                              const DiskSync& diskSync) {
  // Only the file's stem is numbered; the header line of each such file names the same unit,
  // UNDECIDED_UNIT.
  return createNumbered(
      folder, [](int n) { return undecidedFileStem(n); },
      [](int /*n*/) { return UNDECIDED_UNIT; }, instrument, download, error, diskSync);
}

std::unique_ptr<ArchiveWriter> ArchiveWriter::createNumbered(
    const ByteText& folder, const std::function<ByteText(int)>& fileStem,
    const std::function<ByteText(int)>& unitName, const InstrumentIdentity& instrument,
    const ArchiveDownload& download, ArchiveError& error, const DiskSync& diskSync) {
  if (!haveFolder(folder, error)) return nullptr;
  // Set to Exists so that the first round is entered. The loop goes on only while names are taken;
  // any other outcome without a file ends it and becomes the error below.
  LockedFile::Outcome outcome = LockedFile::Outcome::Exists;
  ByteText filePath;
  ByteText reason;
  for (int n = 1; n <= MAX_NUMBERED_UNITS && outcome == LockedFile::Outcome::Exists; ++n) {
    const ByteText name = unitName(n);
    if (!isUnitName(name)) {
      error = notAUnitName(name);
      return nullptr;
    }
    filePath = pathInFolder(folder, archiveFileName(fileStem(n)));
    std::unique_ptr<LockedFile> file =
        LockedFile::open(filePath, LockedFile::Opening::CreateNew, outcome, reason);
    // takeUnusedFile keeps its own outcome, so when it gives null, Exists still stands here and
    // the next number is tried.
    if (!file && outcome == LockedFile::Outcome::Exists) file = takeUnusedFile(filePath);
    if (!file) continue;
    std::unique_ptr<ArchiveWriter> writer =
        start(std::move(file), name, filePath, instrument, download, error, diskSync);
    // The new file's first lines and its name in the folder reach the disk
    // together: a power cut leaves the unit whole or not there at all.
    if (writer && !writer->putOnTheDisk(folder)) {
      // failure_ is set whenever putOnTheDisk returns false, as that comes from fail. A null
      // writer skips this block, start having filled `error` itself.
      error = *writer->failure_;
      return nullptr;
    }
    return writer;
  }
  error = openingError(outcome, filePath, reason);
  return nullptr;
}

std::unique_ptr<ArchiveWriter> ArchiveWriter::start(std::unique_ptr<LockedFile> file,
                                                    const ByteText& name, const ByteText& filePath,
                                                    const InstrumentIdentity& instrument,
                                                    const ArchiveDownload& download,
                                                    ArchiveError& error, const DiskSync& diskSync) {
  std::unique_ptr<ArchiveWriter> writer(
      new ArchiveWriter(std::move(file), name, filePath, download.fill, diskSync));
  // Read under the lock: no other kelvor appends while the held records are
  // taken.
  std::FILE* stream = writer->file_->stream();
  ArchiveSummary summary;
  ByteText reason;
  if (!summarizeArchive(filePath, stream, summary, reason) ||
      std::fseek(stream, 0, SEEK_END) != 0) {
    // summarizeArchive gives its own reason; an empty one means the seek failed, and the system's
    // error is asked for.
    if (reason.empty()) reason = osErrorText();
    error = ArchiveError{ArchiveError::Kind::CannotOpen, filePath, reason,
                         formatMessage("can't read the archive %s: %s", filePath, reason)};
    return nullptr;
  }
  const auto fill = summary.fills.find(download.fill);
  // Only the download's own fill counts: a record held in another fill is written again for this
  // one.
  if (fill != summary.fills.end()) {
    // A plain pointer is enough, because the writer owns held_ and with it the function that uses
    // the pointer. Moving the unique_ptr does not move the writer.
    ArchiveWriter* const reading = writer.get();
    writer->held_.takeArchived(std::move(fill->second.heldRecords),
                               [reading](std::uint64_t offset) { return reading->lineAt(offset); });
  }

  // The stream stands at the end, so its position is the file's length. An empty file is dealt
  // with first, as it has no header to compare with the instrument.
  if (std::ftell(stream) == 0) {
    // A new file, or one whose creator stopped before its first line.
    writer->writeLine(archiveHeaderLine(
        {name, instrument.modelName, instrument.versionText, download.startedUtc}));
  } else if (!summary.notAnArchive.empty()) {
    error = ArchiveError{ArchiveError::Kind::NotAnArchive, filePath, "",
                         formatMessage("%s is not a kelvor archive (%s); it is left as it is",
                                       filePath, summary.notAnArchive)};
    return nullptr;
  } else if (summary.header.modelName != instrument.modelName ||
             summary.header.versionText != instrument.versionText) {
    error = ArchiveError{ArchiveError::Kind::OtherInstrument, filePath, "",
                         formatMessage("the archive %s is of another instrument (%s %s)", filePath,
                                       summary.header.modelName, summary.header.versionText)};
    return nullptr;
  } else if (summary.endedTorn) {
    // A line torn right before its LF would be whole again with an LF
    // alone; a sound line never ends in '~'.
    writer->writeLine("~\n");
  }
  // If a line above could not be written, the file is closed and this call does nothing; the check
  // of failure_ covers both.
  writer->writeLine(archiveDownloadLine(download));
  if (writer->failure_) {
    error = *writer->failure_;
    return nullptr;
  }
  return writer;
}

bool ArchiveWriter::addRecord(const RecordRead& record, std::int64_t readUtc) {
  if (!file_ || !collectSync()) return false;
  // A record of another length is not written, yet the call succeeds. The copy below relies on the
  // length, as line.bytes has a fixed size.
  if (record.bytes.size() == RECORD_LENGTH) {
    ArchiveRecord line;
    line.readUtc = readUtc;
    line.fill = held_.fill();
    line.dataset = record.dataset;
    line.slot = record.slot;
    std::copy(record.bytes.begin(), record.bytes.end(), line.bytes.begin());
    if (!held_.holds(line.slot, line.bytes, line.dataset)) {
      if (!writeLine(archiveRecordLine(line))) return false;
      // Only a record that was written becomes held, and the count follows the lines in the file.
      held_.add(line.slot, line.bytes, line.dataset);
      ++recordsAdded_;
    }
  }
  // Done for held records too, so lines written earlier reach the disk even when nothing new
  // comes.
  startSyncIfDue(record.atMs);
  return true;
}

std::optional<ArchiveRecord> ArchiveWriter::lineAt(std::uint64_t offset) {
  if (!file_) return std::nullopt;
  std::FILE* stream = file_->stream();
  std::optional<ArchiveRecord> record = archivedRecordAt(stream, offset);
  // Lines are appended after it: back to the end, as a stream read from
  // must be before it is written to.
  if (std::fseek(stream, 0, SEEK_END) != 0) return std::nullopt;
  return record;
}

bool ArchiveWriter::addBadReply(const RejectedReply& reply, std::int64_t readUtc) {
  if (!file_ || !collectSync()) return false;
  ArchiveBadReply line;
  line.readUtc = readUtc;
  line.fill = held_.fill();
  line.dataset = reply.dataset;
  line.slot = reply.slot;
  // The reason is judged from the whole reply, while the line keeps at most its first
  // RECORD_LENGTH bytes. Unlike records, bad replies are not compared with earlier ones.
  line.why = badReplyWhy(reply.bytes);
  line.bytes = reply.bytes.substr(0, RECORD_LENGTH);
  if (!writeLine(archiveBadReplyLine(line))) return false;
  startSyncIfDue(reply.atMs);
  return true;
}

bool ArchiveWriter::syncNow(std::int64_t atMs) {
  if (!file_ || !collectSync()) return false;
  // Unlike startSyncIfDue, this waits for the sync it started, so true means the lines written so
  // far are on the disk.
  syncRunner_.start(file_->stream());
  syncSchedule_.synced(atMs);
  return collectSync();
}

bool ArchiveWriter::putOnTheDisk(const ByteText& folder) {
  ByteText reason;
  // The file's content goes first, then its name in the folder; the folder is not synced when the
  // first step fails.
  syncRunner_.start(file_->stream());
  if (!syncRunner_.wait(reason) || !syncFolderEntries(folder, reason)) {
    return fail(ArchiveError{
        ArchiveError::Kind::CannotWrite, path_, reason,
        formatMessage("the new archive %s could not be put on the disk: %s", path_, reason)});
  }
  return true;
}

// For stretches in which no line is added. It returns nothing, but a failed sync closes the file,
// so the next call that adds something returns false.
void ArchiveWriter::timePassed(std::int64_t atMs) {
  if (file_ && collectSync()) startSyncIfDue(atMs);
}

bool ArchiveWriter::finish() {
  if (!file_ || !collectSync()) return false;
  // A sync under way was collected above; lines written after it need one more before the file is
  // closed.
  if (syncSchedule_.linesWaiting()) {
    syncRunner_.start(file_->stream());
    if (!collectSync()) return false;
  }
  ByteText reason;
  // Closed explicitly because the error of closing counts as a failed write. The file is then let
  // go either way, so a second finish returns false.
  const bool closed = file_->close(reason);
  file_.reset();
  return closed || fail(cannotWrite(path_, reason));
}

bool ArchiveWriter::writeLine(const ByteText& line) {
  if (!file_) return false;
  std::FILE* stream = file_->stream();
  // Flushed after each line, so no finished line waits in the stream's buffer when a sync starts
  // or the process ends.
  if (std::fwrite(line.data(), 1, line.size(), stream) != line.size() || std::fflush(stream) != 0) {
    // Taken before fail, whose waiting and closing could change the system's last error.
    const ByteText reason = osErrorText();
    return fail(cannotWrite(path_, reason));
  }
  syncSchedule_.lineWritten();
  return true;
}

// Leaves the sync running for a later collectSync. Its callers have collected the one before, so
// two do not overlap.
void ArchiveWriter::startSyncIfDue(std::int64_t atMs) {
  if (!syncSchedule_.due(atMs)) return;
  syncRunner_.start(file_->stream());
  syncSchedule_.synced(atMs);
}

// Waits for the sync last started, if any, and turns its failure into the writer's. Methods call
// it before they write, so no line is added after a failed sync.
bool ArchiveWriter::collectSync() {
  ByteText reason;
  if (syncRunner_.wait(reason)) return true;
  return fail(ArchiveError{
      ArchiveError::Kind::CannotWrite, path_, reason,
      formatMessage("the lines written to the archive %s could not be put on the disk: %s", path_,
                    reason)});
}

bool ArchiveWriter::fail(ArchiveError error) {
  // Later failures mostly follow from the first, so the first is the one kept.
  if (!failure_) failure_ = std::move(error);
  ByteText ignored;
  // The sync works on the file's stream, so it must end before the file is closed.
  syncRunner_.wait(ignored);
  file_.reset();
  return false;
}

std::unique_ptr<ArchiveWriter> openChosenUnit(const ByteText& folder,
                                              const std::vector<KnownUnit>& units,
                                              const UnitDecision& decision,
                                              const InstrumentIdentity& instrument,
                                              const ArchiveDownload& download,
                                              ArchiveError& error, const DiskSync& diskSync) {
  if (decision.unitName.empty()) {
    // The names of all known units are kept from the new one, since a unit may bear a name that no
    // file in the folder has.
    std::vector<ByteText> takenNames;
    takenNames.reserve(units.size());
    for (const KnownUnit& unit : units) takenNames.push_back(unit.name);
    return ArchiveWriter::createUnit(folder, instrument, download, error, diskSync, takenNames);
  }
  const auto known = std::find_if(units.begin(), units.end(), [&decision](const KnownUnit& unit) {
    return unit.name == decision.unitName;
  });
  if (known != units.end()) {
    // With the unit known at fill 2, a decision for fill 2 goes on in its present file; fill 3, or
    // a unit in doubt, goes to newFillPath.
    const bool presentFill = !decision.unitInDoubt && decision.fill == known->fill;
    return ArchiveWriter::openUnitFile(folder, decision.unitName,
                                       presentFill ? known->path : known->newFillPath, instrument,
                                       download, error, diskSync);
  }
  // The name is new, but the file it leads to may belong to a unit now called otherwise. Without
  // this search the download would be added to that unit's archive.
  const ByteText filePath = pathInFolder(folder, archiveFileName(decision.unitName));
  const auto holder = std::find_if(units.begin(), units.end(), [&filePath](const KnownUnit& unit) {
    return unit.path == filePath || unit.newFillPath == filePath ||
           std::find(unit.filePaths.begin(), unit.filePaths.end(), filePath) !=
               unit.filePaths.end();
  });
  if (holder != units.end()) {
    error.kind = ArchiveError::Kind::CannotOpen;
    error.path = filePath;
    // No system call failed here, so a reason left in the caller's `error` must not remain.
    error.osReason.clear();
    error.text = filePath + " holds the unit " + holder->name +
                 " now: name this one otherwise with --unit";
    return nullptr;
  }
  return ArchiveWriter::openUnit(folder, decision.unitName, instrument, download, error, diskSync);
}

}  // namespace kelvor
