#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "instrument/models.h"

namespace kelvor {

// The instrument as its identification reply named it.
struct Instrument {
  const ModelDescriptor* model = nullptr;  // its row of the model table; never null
  ByteText versionText;                    // the whole accepted reply
};

// What the line or the instrument did that the console tells of.
struct LineTrouble {
  enum class Kind {
    NoAnswer,         // no identification reply: the run stops
    CountUnreadable,  // no usable count reply: `fallbackCount` stands in
    RingStatusShort,  // the ring-status reply came short: the run stops
    ConnectionLost,   // the line was lost: the run stops
  };
  Kind kind = Kind::ConnectionLost;
  // ConnectionLost: a command byte never went out, held by flow control.
  bool writeHeld = false;
  int fallbackCount = 0;
};

// How a "--new-only" run chose the slots it requests.
struct NewOnlyChoice {
  enum class Reason {
    Matched,          // the unit's newest archived dataset is where it was: the missing ones
    Overwritten,      // the unit's newest was overwritten since: every dataset, of that unit
    // Every dataset, of no known unit:
    CountGuessed,     // the count reply was unusable: no telling what is where
    NoUnit,           // no unit of this model and version is archived
    CountSmaller,     // fewer datasets than the unit's newest one: cleared, or another unit
    NoLongerWrapped,  // the unit's ring had wrapped, this one has not
    Mismatch,         // the unit's newest dataset is not in its slot
    CheckUnreadable,  // the reply of the unit's check stayed corrupt or missing: no telling
    BeyondTheRing,    // a count above 4000 while the ring has not wrapped
  };
  Reason reason = Reason::NoUnit;
  // Matched and Overwritten: the unit downloaded. Otherwise the unit tried
  // first, whose check failed (empty for none).
  ByteText unitName;
  int otherUnitsTried = 0;  // after `unitName`, none of them matching
  int newDatasets = 0;      // Matched: written since the unit's newest archived one
  int earlierMissing = 0;   // Matched: older ones the archive lacks (a corrupt slot, a cut run)
  int overwritten = 0;      // Overwritten: written since, and lost before this download
  int datasetCount = 0;     // the count reply
  int unitNewest = 0;       // the unit's newest archived dataset
  int checkedSlot = 0;      // Mismatch, CheckUnreadable: where it was looked for
};

// The walk, planned and about to send its first request.
struct WalkStart {
  std::uint16_t datasetCount = 0;  // the count the plan was made from
  bool countGuessed = false;       // no usable count reply: the fallback count
  bool ringWrapped = false;
  int datasetTotal = 0;  // requests the walk sends
  // What each request costs by the protocol (paced command bytes, the reply
  // on the line), in walk order, in milliseconds.
  std::vector<std::int64_t> predictedCostMs;
  // "--new-only": why the walk requests what it requests.
  std::optional<NewOnlyChoice> newOnly;
  std::int64_t atMs = 0;
};

// A whole record as the instrument sent it, good or marked to be passed over
// (corrupt replies are not records); reported before its datasetGood or
// passedOver event.
struct RecordRead {
  int slot = 0;
  // Its place in the memory's fill (the N-th dataset written since the memory
  // was cleared), from the count; 0 when the count was guessed.
  int dataset = 0;
  const ByteText& bytes;
  bool good = false;  // false: marked to be passed over
  std::int64_t atMs = 0;
};

// A reply to a dataset request that failed the checks, was cut short or
// never came (empty `bytes`); reported for every such reply, a request asked
// again included, before the slot's recordRead or passedOver event.
struct RejectedReply {
  int slot = 0;
  int dataset = 0;  // as in RecordRead
  const ByteText& bytes;
  std::int64_t atMs = 0;
};

// Why a slot gave no dataset.
enum class PassOver {
  Skipped,  // marked by the instrument to be passed over
  Corrupt,  // a reply that failed the checks, or none at all
};

// How the run ended; reported once, on every path after the port opened.
struct WalkEnd {
  int status = 0;            // the process exit status
  bool interrupted = false;  // Ctrl-C, SIGTERM or a closed console
  bool walkStarted = false;  // the counts below belong to a walk
  bool countGuessed = false;
  int requested = 0;
  int good = 0;
  int skipped = 0;
  int corrupt = 0;
  std::int64_t elapsedMs = 0;  // since the port was opened
  // Slots that gave their record (good or marked to be passed over) only
  // when asked for again.
  int retried = 0;
};

// Receives what happens during a download. Every event carries its time from
// the run's clock, so observers read no clock of their own. The defaults do
// nothing; an observer overrides what it shows or keeps.
class WalkObserver {
 public:
  virtual ~WalkObserver() = default;
  // False stops the run with status 1; the observer has said why.
  virtual bool identified(const Instrument& /*instrument*/, std::int64_t /*atMs*/) { return true; }
  // Stopping troubles come before `finish`; CountUnreadable lets the run go on.
  virtual void lineTrouble(const LineTrouble& /*trouble*/) {}
  // The walk is planned; nothing has been requested yet. False stops the run
  // with status 1 before the first request; the observer has said why.
  virtual bool readyToWalk(const WalkStart& /*start*/) { return true; }
  virtual void walkPlanned(const WalkStart& /*start*/) {}
  virtual void recordRead(const RecordRead& /*record*/) {}
  virtual void replyRejected(const RejectedReply& /*reply*/) {}
  // False stops the run with status 1; the observer has said why.
  virtual bool datasetGood(const DatasetFields& /*fields*/, std::int64_t /*atMs*/) { return true; }
  virtual void passedOver(int /*slot*/, PassOver /*why*/, std::int64_t /*atMs*/) {}
  // The run is over: close what is open. False: it failed, status 1; the
  // observer has said why. Called on every path after `identified`.
  virtual bool finish() { return true; }
  virtual void walkEnded(const WalkEnd& /*end*/) {}
};

// Hands each event to every observer in the order they were added. For the
// events that can fail, the first observer that fails ends the round: the
// data file comes before the console line, so a line that could not be
// written is not reported as downloaded.
class WalkObservers {
 public:
  void add(WalkObserver& observer) { observers_.push_back(&observer); }

  bool identified(const Instrument& instrument, std::int64_t atMs);
  void lineTrouble(const LineTrouble& trouble);
  bool readyToWalk(const WalkStart& start);
  void walkPlanned(const WalkStart& start);
  void recordRead(const RecordRead& record);
  void replyRejected(const RejectedReply& reply);
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs);
  void passedOver(int slot, PassOver why, std::int64_t atMs);
  // Every observer finishes, even after one has failed.
  bool finish();
  void walkEnded(const WalkEnd& end);

 private:
  std::vector<WalkObserver*> observers_;
};

}  // namespace kelvor
