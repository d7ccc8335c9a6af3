/*
 * Turns an archive file into datasets for export and separates units that share a name but come
 * from different instruments. The reader walks the file and calls the collector for each download,
 * record or damaged line; the collector counts them, gathers the records for the identity and
 * hands decoded datasets on one at a time. Telling units apart uses the same reading without a
 * model, just to get the identity, and then changes the inputs in place, so it has to run before
 * the datasets are read under their final unit names.
 */
#include "cli/archive_datasets.h"

#include <algorithm>

#include "common/file.h"
#include "instrument/record.h"
#include "archive/archive_format.h"
#include "archive/unit_identity.h"

namespace kelvor {
namespace {

class DatasetCollector final : public ArchiveVisitor {
 public:
  DatasetCollector(const ExportInput& input, const ModelDescriptor* model,
                   const std::function<void(StoredDataset&&)>& take, ArchiveReading& reading)
      : input_(input), model_(model), take_(take), reading_(reading) {}

  void download(const ArchiveDownload& download) override {
    // The first download supplies its own time as the starting value; after that the latest start
    // wins, whatever the order of the lines.
    reading_.lastDownloadUtc = std::max(reading_.lastDownloadUtc.value_or(download.startedUtc),
                                        download.startedUtc);
    FillReading& fill = reading_.fills[download.fill];
    ++fill.downloads;
    fill.unitInDoubt = fill.unitInDoubt || download.unitInDoubt;
  }
  void record(const ArchiveRecord& record) override {
    ++reading_.records;
    // Makes an entry for a fill that has records but no download line, leaving its download count
    // at 0.
    reading_.fills[record.fill];
    // Comes before the checks below, so that records are offered to the identity even when they
    // are marked or the model is null.
    identityRecords_.add(record);
    if (model_ == nullptr || record.bytes[record_offset::MARK] == SKIP_MARK) return;
    // One reply text for every record: no allocation per record.
    reply_.assign(record.bytes.data(), record.bytes.size());
    DecodeResult decoded = decodeDataset(reply_, record.slot, *model_);
    // A record that does not decode is counted and skipped; the reading goes on with the next one.
    if (decoded.outcome != DecodeOutcome::Good) {
      ++reading_.undecodable;
      return;
    }
    StoredDataset dataset;
    dataset.fields = std::move(decoded.fields);
    dataset.model = model_->name;
    // If fillUnits maps the file's fill 2 to the unit Reef and number 3, the dataset becomes
    // Reef's fill 3. A fill without an entry keeps the input's unit and the file's own number.
    const auto corrected = input_.fillUnits.find(record.fill);
    if (corrected == input_.fillUnits.end()) {
      dataset.unit = input_.unit;
      dataset.fill = record.fill;
    } else {
      dataset.unit = corrected->second.first;
      dataset.fill = corrected->second.second;
    }
    dataset.place = record.dataset;
    dataset.readUtc = record.readUtc;
    dataset.recordDigest = recordDigest(record.slot, record.bytes);
    take_(std::move(dataset));
  }
  void damaged(std::size_t lineNumber) override { reading_.damagedLines.push_back(lineNumber); }
  const IdentityRecords& identityRecords() const { return identityRecords_; }

 private:
  // These are references to the caller's objects, so the collector must not outlive the call that
  // made it.
  const ExportInput& input_;
  const ModelDescriptor* model_;
  const std::function<void(StoredDataset&&)>& take_;
  ArchiveReading& reading_;
  ByteText reply_;
  IdentityRecords identityRecords_;
};

}  // namespace

// The counts are added to what `reading` already holds, so pass a fresh one for each file. If the
// file cannot be opened, `reading` stays as it was.
bool readArchiveDatasets(const ExportInput& input, const ModelDescriptor* model,
                         const std::function<void(StoredDataset&&)>& take, ArchiveReading& reading,
                         ByteText& osReason) {
  File file = File::open(input.path, "rb", osReason);
  if (!file) return false;
  DatasetCollector collector(input, model, take, reading);
  ArchiveReader reader(collector);
  const bool read = reader.readToEnd(file.stream(), osReason);
  // Has to follow the reading, which is what fills the collector's records.
  reading.identity = unitIdentity(input.header, collector.identityRecords().kept());
  return read;
}

std::vector<ByteText> tellApartSameNamedUnits(std::vector<ExportInput>& inputs) {
  const auto isArchive = [](const ExportInput& input) {
    return input.kind == ExportInput::Kind::Archive;
  };
  std::vector<ByteText> warnings;
  std::vector<ByteText> namesDone;
  for (std::size_t first = 0; first < inputs.size(); ++first) {
    // A copy, because the unit it comes from is rewritten below while the old name is still
    // needed.
    const ByteText name = inputs[first].unit;
    if (!isArchive(inputs[first]) ||
        std::find(namesDone.begin(), namesDone.end(), name) != namesDone.end()) {
      continue;
    }
    namesDone.push_back(name);
    std::vector<std::size_t> named;
    // Starting at `first` is enough: an earlier archive of this name would have put it in
    // namesDone.
    for (std::size_t i = first; i < inputs.size(); ++i) {
      if (isArchive(inputs[i]) && inputs[i].unit == name) named.push_back(i);
    }
    // Archives of one folder named for one unit are one by its corrections.
    const bool oneFolder = std::all_of(named.begin(), named.end(), [&](std::size_t i) {
      return folderOfPath(inputs[i].path) == folderOfPath(inputs[named.front()].path);
    });
    if (named.size() < 2 || oneFolder) continue;
    std::vector<ByteText> identities;
    for (const std::size_t i : named) {
      ArchiveReading reading;
      ByteText unreadable;  // told when the datasets are read
      // An identity of 0 means the input brings none, so the file is read for it, with no model
      // and nothing done with datasets.
      if (inputs[i].unitIdentity == 0) {
        readArchiveDatasets(inputs[i], nullptr, [](StoredDataset&&) {}, reading, unreadable);
      }
      identities.push_back(identityShortForm(
          inputs[i].unitIdentity != 0 ? inputs[i].unitIdentity : reading.identity));
    }
    // The short forms are compared, as they are what the new names would show.
    if (std::all_of(identities.begin(), identities.end(),
                    [&](const ByteText& identity) { return identity == identities.front(); })) {
      continue;
    }
    ByteText files;
    for (std::size_t k = 0; k < named.size(); ++k) {
      ExportInput& input = inputs[named[k]];
      input.unit = name + "~" + identities[k];
      // The fills its folder's corrections gave the unit, from any of the
      // folder's files, are named with it.
      const ByteText folder = folderOfPath(input.path);
      for (ExportInput& other : inputs) {
        if (!isArchive(other) || folderOfPath(other.path) != folder) continue;
        // Only the unit's name changes here; the fill numbers the corrections gave stay.
        for (auto& fill : other.fillUnits) {
          if (fill.second.first == name) fill.second.first = input.unit;
        }
      }
      // Three files are listed as "a (..), b (..) and c (..)".
      files += (k == 0 ? "" : k + 1 == named.size() ? " and " : ", ") + input.path + " (" +
               input.unit + ")";
    }
    warnings.push_back("archives of different instruments are all named " + name + ": " + files +
                       "; each is its own unit, named with its identity");
  }
  return warnings;
}

}  // namespace kelvor
