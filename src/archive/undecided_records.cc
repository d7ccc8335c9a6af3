/*
 * Moves the records of undecided files into the units they belong to. adoptUndecidedRecords locks
 * and parses one file after another and hands the content to adopt, which gathers the facts for
 * chooseUnit, opens the unit chosen and adds the records through its writer. When adopt fails, the
 * undecided file stays in place, so a later call can try again.
 */
#include "archive/undecided_records.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/folder_listing.h"
#include "common/native_path.h"
#include "common/print_message.h"
#include "archive/archive_format.h"
#include "archive/archive_writer.h"
#include "archive/data_folder.h"
#include "archive/locked_file.h"
#include "archive/unit_choice.h"

namespace kelvor {
namespace {

// The whole of the file `file` holds open; false when a read failed.
bool readWhole(std::FILE* file, ByteText& bytes) {
  char piece[65536];
  std::size_t got = 0;
  while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.append(piece, got);
  // fread returns 0 both at the end of the file and on an error; ferror tells the two apart.
  return std::ferror(file) == 0;
}

// Adds the records `content` holds to the unit chooseUnit names; the
// writer's failure, if any, in `problem`.
std::optional<AdoptedRecords> adopt(const ByteText& folder, const ArchiveContent& content,
                                    const std::vector<KnownUnit>& units, const DiskSync& diskSync,
                                    ByteText& problem) {
  UnitChoiceFacts facts;
  facts.instrument = {content.header->modelName, content.header->versionText};
  // Bad replies count too: 8 records and 1 bad reply make 9.
  facts.datasetTotal = static_cast<int>(content.records.size() + content.badReplies.size());
  facts.walkOver = true;
  // The first good record and the first record read can differ: with slots 1 and 2 marked
  // SKIP_MARK and slot 3 good, firstGood is slot 3 and firstRead is slot 1. If all are marked,
  // firstGood stays unset.
  const auto good = std::find_if(
      content.records.begin(), content.records.end(),
      [](const ArchiveRecord& record) { return record.bytes[record_offset::MARK] != SKIP_MARK; });
  if (good != content.records.end()) {
    facts.firstGood = ReadRecord{good->slot, good->dataset, good->bytes};
  }
  if (!content.records.empty()) {
    const ArchiveRecord& first = content.records.front();
    facts.firstRead = ReadRecord{first.slot, first.dataset, first.bytes};
  }
  const UnitDecision decision = chooseUnit(units, facts);
  // The empty unit name tells the caller that there is no adoption to report, yet the call counts
  // as a success, so the file is removed.
  if (decision.evidence == UnitEvidence::EmptyMemory) return AdoptedRecords{};

  ArchiveDownload download = content.downloads.empty() ? ArchiveDownload() : content.downloads[0];
  // These two come from the decision just made and replace what the undecided file says.
  download.fill = decision.fill;
  download.unitInDoubt = decision.unitInDoubt;
  ArchiveError error;
  std::unique_ptr<ArchiveWriter> writer =
      openChosenUnit(folder, units, decision, facts.instrument, download, error, diskSync);
  if (!writer) {
    problem = error.text;
    return std::nullopt;
  }
  for (const ArchiveRecord& record : content.records) {
    const ByteText bytes(record.bytes.begin(), record.bytes.end());
    const bool isGood = record.bytes[record_offset::MARK] != SKIP_MARK;
    // The time stored with the record is passed on, so the unit gets the time of reading and not
    // that of the adoption.
    writer->addRecord({record.slot, record.dataset, bytes, isGood, 0}, record.readUtc);
  }
  for (const ArchiveBadReply& reply : content.badReplies) {
    writer->addBadReply({reply.slot, reply.dataset, reply.bytes, 0}, reply.readUtc);
  }
  // recordsAdded can be less than the number offered: slots 5 to 8 added to a unit that holds 1 to
  // 6 give 2.
  AdoptedRecords adopted{writer->unitName(), writer->path(), writer->recordsAdded()};
  if (!writer->finish()) {
    problem = writer->failure() ? writer->failure()->text : ByteText("can't write the archive");
    return std::nullopt;
  }
  return adopted;
}

}  // namespace

bool removeUndecidedFile(const ByteText& path) {
  std::error_code error;
  const std::filesystem::path place = filesystemPath(path, error);
  // remove returns false without an error when there is no such file, so a missing file gives
  // false as well.
  return !error && std::filesystem::remove(place, error) && !error;
}

std::vector<AdoptedRecords> adoptUndecidedRecords(const ByteText& folder,
                                                  const std::vector<KnownUnit>& units,
                                                  const DiskSync& diskSync,
                                                  std::vector<ByteText>& notes) {
  std::vector<AdoptedRecords> adopted;
  std::error_code listing;
  for (const FolderEntry& entry : listFolder(folder, listing)) {
    if (!entry.isRegularFile || !isUndecidedFileName(entry.name)) continue;
    const ByteText path = pathInFolder(folder, entry.name);
    LockedFile::Outcome outcome = LockedFile::Outcome::Failed;
    ByteText reason;
    // Held by a running kelvor: its records are that download's.
    std::unique_ptr<LockedFile> file =
        LockedFile::open(path, LockedFile::Opening::OpenExisting, outcome, reason);
    if (!file) continue;
    ByteText bytes;
    if (!readWhole(file->stream(), bytes)) {
      notes.push_back(formatMessage("%s: can't be read", path));
      // Leaving the round destroys `file`, which releases the lock and keeps the file on the disk.
      continue;
    }
    const ArchiveContent content = readArchive(bytes);
    if (!content.header) {
      // A file that is UNUSED_ARCHIVE has no header to adopt by and goes on to the removal below;
      // others without a header stay, with a note.
      if (content.notAnArchive != UNUSED_ARCHIVE) {
        notes.push_back(formatMessage("%s: %s", path, content.notAnArchive));
        continue;
      }
    } else {
      ByteText problem;
      const std::optional<AdoptedRecords> done = adopt(folder, content, units, diskSync, problem);
      if (!done) {
        notes.push_back(formatMessage("%s: its records are not yet in their unit: %s", path, problem));
        continue;
      }
      if (!done->unitName.empty()) adopted.push_back(*done);
    }
    // Closing has to come before the removal: on Windows LockedFile opens without sharing
    // deletion, so the file could not be removed while it is held.
    file->close(reason);
    removeUndecidedFile(path);
  }
  return adopted;
}

}  // namespace kelvor
