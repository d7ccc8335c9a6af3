/*
 * Takes the events of one download's walk and carries its records and bad replies into a unit's
 * archive. identified() and then walkPlanned() must come first: they fill facts_ and download_,
 * without which later events are dropped. Until choose() reaches a decision, what is read goes
 * through wait(); open() then replays it into writer_, and later events go straight there.
 * finish() closes the writer and takes the count that walkEnded() reports, so it has to run before
 * walkEnded().
 */
#include "archive/archive_keeper.h"

#include <algorithm>

#include "common/exit_status.h"
#include "instrument/ring.h"
#include "archive/undecided_records.h"

namespace kelvor {

bool ArchiveKeeper::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  UnitChoiceFacts facts;
  facts.instrument = InstrumentIdentity{instrument.model->name, instrument.versionText};
  facts.namedUnit = place_.chosenUnit;
  facts_ = facts;
  return true;
}

void ArchiveKeeper::walkPlanned(const WalkStart& start) {
  if (!facts_) return;
  walk_ = start;
  walk_->predictedCostMs.clear();
  facts_->newOnly = start.newOnly;
  facts_->datasetTotal = start.datasetTotal;
  ArchiveDownload download;
  download.startedUtc = place_.wallClock();
  // A guessed count is left out of the archive's download entry, so that it can't be taken for a
  // known one.
  if (!start.countGuessed) download.datasetCount = start.datasetCount;
  download.ringWrapped = start.ringWrapped;
  download_ = download;
  choose();
}

// Runs when the walk is planned, at the first good record and at the end of the walk. opened_ and
// told_ let each half happen once: a later call can still tell the listener, but never opens a
// second archive.
void ArchiveKeeper::choose() {
  const UnitDecision decision = chooseUnit(place_.units, *facts_);
  if (decision.evidence == UnitEvidence::Undecided) return;
  if (!opened_) {
    // Set before open() is tried, so a failed opening isn't tried again; later records then reach
    // add(), which drops them for want of a writer.
    opened_ = true;
    if (decision.evidence == UnitEvidence::EmptyMemory) {
      // Without download_, recordRead() and replyRejected() return at once, and no unit is
      // announced.
      download_.reset();
      return;
    }
    open(decision);
  }
  // A contradicted name waits for the first good record to tell which unit
  // the memory is.
  const bool evidenceComplete = decision.evidence != UnitEvidence::Contradicted ||
                                facts_->firstGood || facts_->walkOver;
  if (told_ || !evidenceComplete || !writer_) return;
  told_ = true;
  listener_.unitChosen({decision, unitName_, path_});
}

void ArchiveKeeper::open(const UnitDecision& decision) {
  download_->fill = decision.fill;
  download_->unitInDoubt = decision.unitInDoubt;
  ArchiveError error;
  writer_ = openChosenUnit(place_.folder, place_.units, decision, facts_->instrument, *download_,
                           error, place_.diskSync);
  if (!writer_) {
    warn(error);
    // Only the copies in memory go. undecided_ stays open, and finish() closes its file without
    // removing it.
    waiting_.clear();
    return;
  }
  unitName_ = writer_->unitName();
  path_ = writer_->path();
  // Only a fill that continues in a known unit has earlier datasets to count; for a new unit or a
  // new fill unitHeld_ stays empty.
  for (const KnownUnit& unit : place_.units) {
    if (!decision.newUnit && unit.name == unitName_ && unit.fill == decision.fill) {
      unitHeld_ = unit.heldDatasets;
    }
  }
  // Replayed in the order they came, with the times they were read at rather than the present one.
  for (const WaitingRecord& waiting : waiting_) {
    if (waiting.rejected) {
      addBadReply({waiting.slot, waiting.dataset, waiting.bytes, waiting.atMs}, waiting.readUtc);
    } else {
      add({waiting.slot, waiting.dataset, waiting.bytes, waiting.good, waiting.atMs},
          waiting.readUtc);
    }
  }
  waiting_.clear();
  if (!undecided_) return;
  // The undecided file goes once its records are on the disk in their unit;
  // until then, a kill leaves them for the next download to add.
  const ByteText undecidedPath = undecided_->path();
  undecided_->finish();
  undecided_.reset();
  if (writer_ && writer_->syncNow(lastEventMs_)) removeUndecidedFile(undecidedPath);
}

void ArchiveKeeper::wait(const WaitingRecord& waiting) {
  waiting_.push_back(waiting);
  // Tried for the first waiting entry only, so a folder that can't be written isn't tried again at
  // each record; the entries still wait in memory.
  if (!undecided_ && waiting_.size() == 1) {
    ArchiveError error;
    undecided_ = ArchiveWriter::createUndecided(place_.folder, facts_->instrument, *download_,
                                                error, place_.diskSync);
    if (!undecided_) warn(error);
  }
  if (!undecided_) return;
  const bool written =
      waiting.rejected
          ? undecided_->addBadReply({waiting.slot, waiting.dataset, waiting.bytes, waiting.atMs},
                                    waiting.readUtc)
          : undecided_->addRecord(
                {waiting.slot, waiting.dataset, waiting.bytes, waiting.good, waiting.atMs},
                waiting.readUtc);
  if (!written && undecided_->failure()) warn(*undecided_->failure());
}

void ArchiveKeeper::recordRead(const RecordRead& record) {
  if (!download_) return;
  lastEventMs_ = record.atMs;
  if (record.dataset > 0) datasetsRead_.push_back(record.dataset);
  const std::int64_t readUtc = place_.wallClock();
  // Only a record of full length can serve as evidence for the choice; one of another length is
  // still kept below.
  if (record.bytes.size() == RECORD_LENGTH) {
    ReadRecord read;
    read.slot = record.slot;
    read.dataset = record.dataset;
    std::copy(record.bytes.begin(), record.bytes.end(), read.bytes.begin());
    if (!facts_->firstRead) facts_->firstRead = read;
    if (record.good && !facts_->firstGood) {
      facts_->firstGood = read;
      choose();
    }
  }
  // Tested after choose(), which may just have opened the unit: the earlier records are then
  // already replayed, and this one follows them through add().
  if (!opened_) {
    wait({record.slot, record.dataset, record.bytes, record.good, false, record.atMs, readUtc});
    return;
  }
  add(record, readUtc);
}

void ArchiveKeeper::replyRejected(const RejectedReply& reply) {
  if (!download_) return;
  lastEventMs_ = reply.atMs;
  const std::int64_t readUtc = place_.wallClock();
  if (!opened_) {
    wait({reply.slot, reply.dataset, reply.bytes, false, true, reply.atMs, readUtc});
    return;
  }
  addBadReply(reply, readUtc);
}

void ArchiveKeeper::add(const RecordRead& record, std::int64_t readUtc) {
  if (!writer_) return;
  // A false return without a failure is no reason to warn.
  if (!writer_->addRecord(record, readUtc) && writer_->failure()) warn(*writer_->failure());
}

void ArchiveKeeper::addBadReply(const RejectedReply& reply, std::int64_t readUtc) {
  if (!writer_) return;
  if (!writer_->addBadReply(reply, readUtc) && writer_->failure()) warn(*writer_->failure());
}

void ArchiveKeeper::passedOver(int /*slot*/, PassOver /*why*/, std::int64_t atMs) {
  lastEventMs_ = atMs;
  if (writer_) writer_->timePassed(atMs);
  if (undecided_) undecided_->timePassed(atMs);
}

bool ArchiveKeeper::finish() {
  if (download_ && facts_ && !facts_->walkOver) {
    // Completes the evidence for a contradicted name, and keeps a second finish() from choosing
    // again.
    facts_->walkOver = true;
    // Records read and none good: the unit is told without one.
    if (opened_ || !waiting_.empty()) choose();
  }
  if (writer_) {
    if (!writer_->finish() && writer_->failure()) warn(*writer_->failure());
    added_ = writer_->recordsAdded();
  }
  writer_.reset();
  // The unit could not be opened: the records stay in the undecided file.
  if (undecided_) undecided_->finish();
  undecided_.reset();
  return true;
}

// Needs walk_ to be set, which walkEnded() checks. With a ring of 100 slots, say, a wrapped memory
// counting 250 datasets holds 151 to 250; if 151 to 240 are archived, 10 are lacking.
std::optional<int> ArchiveKeeper::datasetsLacking() const {
  if (walk_->countGuessed) return std::nullopt;
  const int count = walk_->datasetCount;
  const int first = walk_->ringWrapped ? std::max(1, count - RING_SLOTS + 1) : 1;
  const int last = walk_->ringWrapped ? count : std::min(count, RING_SLOTS);
  std::vector<int> held = unitHeld_;
  held.insert(held.end(), datasetsRead_.begin(), datasetsRead_.end());
  std::sort(held.begin(), held.end());
  // A dataset held before and read again in this run must count once, or too few would seem to be
  // lacking.
  held.erase(std::unique(held.begin(), held.end()), held.end());
  // Counts the held numbers from first to last, leaving out archived datasets that the ring no
  // longer holds.
  const auto heldInMemory = std::upper_bound(held.begin(), held.end(), last) -
                            std::lower_bound(held.begin(), held.end(), first);
  return std::max(0, last - first + 1 - static_cast<int>(heldInMemory));
}

void ArchiveKeeper::walkEnded(const WalkEnd& end) {
  ArchiveEnd archived;
  archived.unitName = unitName_;
  archived.path = path_;
  archived.recordsAdded = added_;
  // The way forward after a walk that stopped early or left slots out.
  if (end.walkStarted && end.status != EXIT_DONE && !unitName_.empty() && walk_) {
    archived.lacking = datasetsLacking();
    // An unknown number is told as well; only a known 0 is not.
    archived.tellsLacking = !archived.lacking || *archived.lacking > 0;
  }
  listener_.archiveEnded(archived);
}

void ArchiveKeeper::warn(const ArchiveError& error) {
  if (warned_) return;
  warned_ = true;
  listener_.notArchived(error.text);
}

}  // namespace kelvor
