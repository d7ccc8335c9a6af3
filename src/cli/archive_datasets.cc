#include "cli/archive_datasets.h"

#include <algorithm>

#include "common/file.h"
#include "instrument/record.h"
#include "archive/archive_format.h"

namespace kelvor {
namespace {

class DatasetCollector final : public ArchiveVisitor {
 public:
  DatasetCollector(const ExportInput& input, const ModelDescriptor* model,
                   const std::function<void(StoredDataset&&)>& take, ArchiveReading& reading)
      : unit_(input.unit), model_(model), take_(take), reading_(reading) {}

  void download(const ArchiveDownload& download) override {
    reading_.lastDownloadUtc = std::max(reading_.lastDownloadUtc.value_or(download.startedUtc),
                                        download.startedUtc);
  }
  void record(const ArchiveRecord& record) override {
    ++reading_.records;
    if (model_ == nullptr || record.bytes[record_offset::MARK] == SKIP_MARK) return;
    // One reply text for every record: no allocation per record.
    reply_.assign(record.bytes.data(), record.bytes.size());
    DecodeResult decoded = decodeDataset(reply_, record.slot, *model_);
    if (decoded.outcome != DecodeOutcome::Good) {
      ++reading_.undecodable;
      return;
    }
    StoredDataset dataset;
    dataset.fields = std::move(decoded.fields);
    dataset.model = model_->name;
    dataset.unit = unit_;
    dataset.fill = record.fill;
    dataset.place = record.dataset;
    dataset.readUtc = record.readUtc;
    take_(std::move(dataset));
  }
  void damaged(std::size_t lineNumber) override { reading_.damagedLines.push_back(lineNumber); }

 private:
  const ByteText& unit_;
  const ModelDescriptor* model_;
  const std::function<void(StoredDataset&&)>& take_;
  ArchiveReading& reading_;
  ByteText reply_;
};

}  // namespace

bool readArchiveDatasets(const ExportInput& input, const ModelDescriptor* model,
                         const std::function<void(StoredDataset&&)>& take, ArchiveReading& reading,
                         ByteText& osReason) {
  File file = File::open(input.path, "rb", osReason);
  if (!file) return false;
  DatasetCollector collector(input, model, take, reading);
  ArchiveReader reader(collector);
  return reader.readToEnd(file.stream(), osReason);
}

}  // namespace kelvor
