#include "archive/archive_index.h"

#include <algorithm>
#include <system_error>

#include "common/file.h"
#include "common/folder_listing.h"
#include "archive/archive_format.h"
#include "archive/data_folder.h"
#include "archive/unit_identity.h"

namespace kelvor {
namespace {

// How many damaged line numbers a note names.
constexpr std::size_t NAMED_DAMAGED_LINES = 5;

// The unit a folder entry's name names, when it is an archive's name.
std::optional<ByteText> unitNamed(const ByteText& fileName) {
  const std::size_t suffixLength = ARCHIVE_FILE_SUFFIX.size();
  if (fileName.size() <= suffixLength ||
      fileName.compare(fileName.size() - suffixLength, suffixLength, ARCHIVE_FILE_SUFFIX) != 0) {
    return std::nullopt;
  }
  const ByteText unit = fileName.substr(0, fileName.size() - suffixLength);
  if (!isUnitName(unit)) return std::nullopt;
  return unit;
}

// The figures of one unit, taken as its archive is read. A line of a higher
// fill than those before begins the figures of the present fill anew; the
// records of a fill kept apart (doubt=unit) count for none of them.
class UnitFigures final : public ArchiveVisitor {
 public:
  void header(const ArchiveHeader& header) override {
    header_ = header;
    unit_.modelName = header.modelName;
    unit_.versionText = header.versionText;
  }
  void download(const ArchiveDownload& download) override {
    unit_.highestFill = std::max(unit_.highestFill, download.fill);
    if (download.unitInDoubt) {
      fillsInDoubt_.push_back(download.fill);
      if (download.fill > unit_.keptApartFill) {
        unit_.keptApartFill = download.fill;
        unit_.keptApartDigests.clear();
      }
    } else {
      reachFill(download.fill);
    }
    unit_.lastDownloadUtc = std::max(unit_.lastDownloadUtc, download.startedUtc);
  }
  void record(const ArchiveRecord& record) override {
    unit_.highestFill = std::max(unit_.highestFill, record.fill);
    if (std::find(fillsInDoubt_.begin(), fillsInDoubt_.end(), record.fill) !=
        fillsInDoubt_.end()) {
      if (record.fill == unit_.keptApartFill) {
        unit_.keptApartDigests.push_back(recordDigest(record.slot, record.bytes));
      }
      return;
    }
    identityRecords_.add(record);
    reachFill(record.fill);
    if (record.fill != unit_.fill) return;
    unit_.heldRecordDigests.push_back(recordDigest(record.slot, record.bytes));
    if (record.dataset == 0) return;
    unit_.heldDatasets.push_back(record.dataset);
    if (record.bytes[record_offset::MARK] != SKIP_MARK &&
        (!newestGood_ || record.dataset >= newestGood_->dataset)) {
      newestGood_ = record;
    }
  }
  void damaged(std::size_t lineNumber) override { damagedLines_.push_back(lineNumber); }
  void notAnArchive(const ByteText& why) override { notAnArchive_ = why; }

  const ByteText& notAnArchiveBecause() const { return notAnArchive_; }
  const std::vector<std::size_t>& damagedLines() const { return damagedLines_; }

  KnownUnit unit(const UnitFile& file) {
    unit_.name = file.unitName;
    unit_.path = file.path;
    unit_.identityShort = identityShortForm(unitIdentity(header_, identityRecords_.kept()));
    // Downloads walk the ring oldest first and append what is new: the
    // numbers mostly come in order already.
    sortedOnce(unit_.heldDatasets);
    sortedOnce(unit_.heldRecordDigests);
    sortedOnce(unit_.keptApartDigests);
    if (newestGood_) {
      unit_.newestGood =
          ArchivedRecord{newestGood_->dataset, newestGood_->slot,
                         ByteText(newestGood_->bytes.begin(), newestGood_->bytes.end())};
    }
    return std::move(unit_);
  }

 private:
  template <typename Number>
  static void sortedOnce(std::vector<Number>& numbers) {
    if (!std::is_sorted(numbers.begin(), numbers.end())) std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  }

  void reachFill(int fill) {
    if (fill <= unit_.fill) return;
    unit_.fill = fill;
    unit_.heldDatasets.clear();
    unit_.heldRecordDigests.clear();
    newestGood_.reset();
  }

  ArchiveHeader header_;
  KnownUnit unit_;
  std::optional<ArchiveRecord> newestGood_;
  IdentityRecords identityRecords_;
  std::vector<int> fillsInDoubt_;  // a few at most
  std::vector<std::size_t> damagedLines_;
  ByteText notAnArchive_;
};

// Reads one archive file into the index.
void indexFile(const UnitFile& unitFile, const std::optional<InstrumentIdentity>& instrument,
               ArchiveIndex& index) {
  const ByteText& path = unitFile.path;
  ByteText reason;
  const File file = File::open(path, "rb", reason);
  UnitFigures figures;
  ArchiveReader reader(figures);
  if (!file || !reader.readToEnd(file.stream(), reason)) {
    index.notes.push_back({path, "can't be read: " + reason});
    return;
  }
  if (figures.notAnArchiveBecause() == UNUSED_ARCHIVE) return;
  if (!figures.notAnArchiveBecause().empty()) {
    index.notes.push_back({path, figures.notAnArchiveBecause()});
    return;
  }
  KnownUnit known = figures.unit(unitFile);
  if (instrument &&
      (known.modelName != instrument->modelName || known.versionText != instrument->versionText)) {
    return;
  }
  if (!figures.damagedLines().empty()) {
    index.notes.push_back({path, damagedLinesProblem(figures.damagedLines())});
  }
  index.units.push_back(std::move(known));
}

}  // namespace

ArchiveIndex loadArchiveIndex(const ByteText& folder,
                              const std::optional<InstrumentIdentity>& instrument) {
  ArchiveIndex index;
  for (const UnitFile& file : archiveFilesIn(folder, index.notes)) {
    indexFile(file, instrument, index);
  }
  return index;
}

std::vector<UnitFile> archiveFilesIn(const ByteText& folder, std::vector<ArchiveNote>& notes) {
  std::vector<UnitFile> files;
  std::error_code listing;
  const std::vector<FolderEntry> entries = listFolder(folder, listing);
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
  std::sort(files.begin(), files.end(),
            [](const UnitFile& a, const UnitFile& b) { return a.unitName < b.unitName; });
  return files;
}

ByteText damagedLinesProblem(const std::vector<std::size_t>& lineNumbers) {
  ByteText problem = "damaged lines passed over:";
  for (std::size_t i = 0; i < lineNumbers.size() && i < NAMED_DAMAGED_LINES; ++i) {
    problem += " " + std::to_string(lineNumbers[i]);
  }
  if (lineNumbers.size() > NAMED_DAMAGED_LINES) {
    problem += " and " + std::to_string(lineNumbers.size() - NAMED_DAMAGED_LINES) + " more";
  }
  return problem;
}

}  // namespace kelvor
