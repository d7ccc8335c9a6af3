#include "archive/archive_keeper.h"

#include <algorithm>

#include "common/exit_status.h"
#include "common/file.h"
#include "common/print_message.h"
#include "instrument/ring.h"
#include "archive/data_folder.h"

namespace kelvor {
namespace {

RecordBytes recordBytes(const ByteText& bytes) {
  RecordBytes array{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), array.size()), array.begin());
  return array;
}

// Collects the records of one fill.
class FillCollector final : public ArchiveVisitor {
 public:
  explicit FillCollector(HeldRecords& held) : held_(held) {}
  void record(const ArchiveRecord& record) override {
    if (record.fill == held_.fill()) held_.add(record.slot, record.bytes);
  }

 private:
  HeldRecords& held_;
};

// The records that fill `fill` of the archive at `path` holds; none when it
// cannot be read.
HeldRecords heldRecordsOf(const ByteText& path, int fill) {
  HeldRecords held(fill);
  ByteText reason;
  File file = File::open(path, "rb", reason);
  if (!file) return held;
  FillCollector collector(held);
  ArchiveReader reader(collector);
  reader.readToEnd(file.stream(), reason);
  return held;
}

}  // namespace

bool ArchiveKeeper::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  instrument_ = InstrumentIdentity{instrument.model->name, instrument.versionText};
  return true;
}

const KnownUnit* ArchiveKeeper::unitNamed(const ByteText& name) const {
  for (const KnownUnit& unit : place_.units) {
    if (unit.name == name && unit.modelName == instrument_->modelName &&
        unit.versionText == instrument_->versionText) {
      return &unit;
    }
  }
  return nullptr;
}

void ArchiveKeeper::walkPlanned(const WalkStart& start) {
  if (!instrument_) return;
  walk_ = start;
  walk_->predictedCostMs.clear();
  using Reason = NewOnlyChoice::Reason;
  const bool unitFound = start.newOnly && (start.newOnly->reason == Reason::Matched ||
                                           start.newOnly->reason == Reason::Overwritten);
  if (start.newOnly && !unitFound && start.datasetTotal == 0) return;
  ArchiveDownload download;
  download.startedUtc = place_.wallClock();
  if (!start.countGuessed) download.datasetCount = start.datasetCount;
  download.ringWrapped = start.ringWrapped;
  download_ = download;

  if (unitFound) {
    const KnownUnit* unit = unitNamed(start.newOnly->unitName);
    open(unit, unit != nullptr ? unit->fill : 1);
    return;
  }
  if (start.newOnly && start.newOnly->reason != Reason::CheckUnreadable) {
    // No known unit's newest record is where it was: a new unit, or a new
    // fill of the one chosen.
    const KnownUnit* chosen = place_.chosenUnit.empty() ? nullptr : unitNamed(place_.chosenUnit);
    open(chosen, chosen != nullptr ? chosen->fill + 1 : 1);
    return;
  }
  // A full walk, asked for or after a "--new-only" check that could not be
  // read (which tells nothing): the records tell which unit they are from.
  const bool anyCandidate =
      std::any_of(place_.units.begin(), place_.units.end(), [this](const KnownUnit& unit) {
        return unit.modelName == instrument_->modelName &&
               unit.versionText == instrument_->versionText &&
               (place_.chosenUnit.empty() || unit.name == place_.chosenUnit);
      });
  if (anyCandidate) {
    deciding_ = true;
  } else {
    open(nullptr, 1);
  }
}

const KnownUnit* ArchiveKeeper::unitHolding(const RecordRead& record) const {
  const RecordBytes bytes = recordBytes(record.bytes);
  for (const KnownUnit& unit : place_.units) {
    if (unit.modelName != instrument_->modelName || unit.versionText != instrument_->versionText ||
        (!place_.chosenUnit.empty() && unit.name != place_.chosenUnit)) {
      continue;
    }
    const ByteText path = pathInFolder(place_.folder, archiveFileName(unit.name));
    if (heldRecordsOf(path, unit.fill).holds(record.slot, bytes)) return &unit;
  }
  return nullptr;
}

void ArchiveKeeper::decideBy(const RecordRead* record) {
  deciding_ = false;
  const KnownUnit* unit = record != nullptr ? unitHolding(*record) : nullptr;
  if (unit != nullptr) {
    open(unit, unit->fill);
    return;
  }
  const KnownUnit* chosen = place_.chosenUnit.empty() ? nullptr : unitNamed(place_.chosenUnit);
  open(chosen, chosen != nullptr ? chosen->fill + 1 : 1);
}

void ArchiveKeeper::open(const KnownUnit* unit, int fill) {
  download_->fill = fill;
  ArchiveError error;
  if (unit != nullptr) {
    writer_ = ArchiveWriter::openUnit(place_.folder, unit->name, *instrument_, *download_, error,
                                      place_.diskSync);
  } else if (!place_.chosenUnit.empty()) {
    writer_ = ArchiveWriter::openUnit(place_.folder, place_.chosenUnit, *instrument_, *download_,
                                      error, place_.diskSync);
  } else {
    writer_ = ArchiveWriter::createUnit(place_.folder, *instrument_, *download_, error,
                                        place_.diskSync);
  }
  if (!writer_) {
    warn(error);
    waiting_.clear();
    return;
  }
  unitName_ = writer_->unitName();
  path_ = writer_->path();
  if (unit != nullptr && unit->fill == fill) unitHeld_ = unit->heldDatasets;
  for (const WaitingRecord& waiting : waiting_) {
    if (waiting.rejected) {
      addBadReply({waiting.slot, waiting.dataset, waiting.bytes, waiting.atMs}, waiting.readUtc);
    } else {
      add({waiting.slot, waiting.dataset, waiting.bytes, waiting.good, waiting.atMs},
          waiting.readUtc);
    }
  }
  waiting_.clear();
}

void ArchiveKeeper::recordRead(const RecordRead& record) {
  if (!download_) return;
  if (record.dataset > 0) datasetsRead_.push_back(record.dataset);
  const std::int64_t readUtc = place_.wallClock();
  if (deciding_ && record.good) decideBy(&record);
  if (deciding_) {
    waiting_.push_back(
        {record.slot, record.dataset, record.bytes, record.good, false, record.atMs, readUtc});
    return;
  }
  add(record, readUtc);
}

void ArchiveKeeper::replyRejected(const RejectedReply& reply) {
  if (!download_) return;
  const std::int64_t readUtc = place_.wallClock();
  if (deciding_) {
    waiting_.push_back({reply.slot, reply.dataset, reply.bytes, false, true, reply.atMs, readUtc});
    return;
  }
  addBadReply(reply, readUtc);
}

void ArchiveKeeper::add(const RecordRead& record, std::int64_t readUtc) {
  if (!writer_) return;
  if (!writer_->addRecord(record, readUtc) && writer_->failure()) warn(*writer_->failure());
}

void ArchiveKeeper::addBadReply(const RejectedReply& reply, std::int64_t readUtc) {
  if (!writer_) return;
  if (!writer_->addBadReply(reply, readUtc) && writer_->failure()) warn(*writer_->failure());
}

void ArchiveKeeper::passedOver(int /*slot*/, PassOver /*why*/, std::int64_t atMs) {
  if (writer_) writer_->timePassed(atMs);
}

bool ArchiveKeeper::finish() {
  if (deciding_ && !waiting_.empty()) decideBy(nullptr);
  deciding_ = false;
  if (writer_) {
    if (!writer_->finish() && writer_->failure()) warn(*writer_->failure());
    added_ = writer_->recordsAdded();
  }
  writer_.reset();
  return true;
}

std::optional<int> ArchiveKeeper::datasetsLacking() const {
  if (walk_->countGuessed) return std::nullopt;
  const int count = walk_->datasetCount;
  const int first = walk_->ringWrapped ? std::max(1, count - RING_SLOTS + 1) : 1;
  const int last = walk_->ringWrapped ? count : std::min(count, RING_SLOTS);
  std::vector<int> held = unitHeld_;
  held.insert(held.end(), datasetsRead_.begin(), datasetsRead_.end());
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  const auto heldInMemory = std::upper_bound(held.begin(), held.end(), last) -
                            std::lower_bound(held.begin(), held.end(), first);
  return std::max(0, last - first + 1 - static_cast<int>(heldInMemory));
}

void ArchiveKeeper::walkEnded(const WalkEnd& end) {
  if (place_.tellsWhere && !unitName_.empty()) {
    writeDiagnostic(formatMessage("kelvor: archive: %d record%s added to unit %s, %s\n", added_,
                                  added_ == 1 ? "" : "s", unitName_, path_));
  }
  // The way forward after a walk that stopped early or left slots out.
  if (!end.walkStarted || end.status == EXIT_DONE || unitName_.empty() || !walk_) return;
  const std::optional<int> lacking = datasetsLacking();
  if (lacking && *lacking == 0) return;
  const ByteText what =
      lacking ? formatMessage("%d dataset%s of the memory", *lacking, *lacking == 1 ? "" : "s")
              : ByteText("datasets of the memory");
  writeDiagnostic(formatMessage("kelvor: the archive of unit %s still lacks %s; '%s' takes %s\n",
                                unitName_, what, place_.resumeCommand,
                                lacking && *lacking == 1 ? "it" : "them"));
}

void ArchiveKeeper::warn(const ArchiveError& error) {
  if (warned_) return;
  warned_ = true;
  writeDiagnostic("kelvor: warning: this download is not archived: " + error.text + "\n");
}

}  // namespace kelvor
