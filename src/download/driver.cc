/*
 * Runs one download as a single-use object, from identification to the closing report. run()
 * leaves the work to identifyAndWalk(), which identifies the instrument, reads the count and the
 * ring status, chooses the slots and hands them to walk(), which fetches them one at a time. A
 * step that fails yields the exit status that ends the run. The counters gather in end_ and reach
 * the observers last. The inventory has to be filled before slots are chosen or fetched, because
 * the unit checks and the dataset numbers are both worked out from it.
 */
#include "download/driver.h"

#include <memory>
#include <optional>
#include <utility>

#include "common/digits.h"
#include "common/exit_status.h"
#include "download/new_only_plan.h"
#include "instrument/commands.h"
#include "instrument/record.h"
#include "instrument/ring.h"
#include "serial/device_queries.h"

namespace kelvor {
namespace {

// An instrument that stays silent costs 6 x 500 = 3000 ms of pauses, besides the time spent
// waiting for its replies.
constexpr int IDENTIFY_ATTEMPTS = 6;
constexpr int IDENTIFY_PAUSE_MILLISECONDS = 500;
constexpr int COUNT_ATTEMPTS = 3;
constexpr int COUNT_PAUSE_MILLISECONDS = 300;
// The count that stands in when no count reply was usable.
constexpr std::uint16_t FALLBACK_COUNT = 100;

// One download over an open port: identification, memory inventory and the
// walk, each step reported to the observers.
class Download {
 public:
  Download(SerialPort& port, const DownloadSetup& setup, WalkObservers& observers)
      : port_(port),
        models_(*setup.models),
        clock_(setup.clock),
        newOnlyUnits_(setup.newOnlyUnits),
        retries_(setup.retries),
        interruption_(setup.interruption),
        observers_(observers),
        startedAtMs_(setup.clock.nowMilliseconds()) {}

  int run() {
    end_.status = identifyAndWalk();
    // finish() also follows a lost line, a refusal or an interruption, once the instrument is
    // identified. If it fails, its status replaces the earlier one: an interrupted run then
    // returns EXIT_STOPPED, though end_.interrupted stays set.
    if (identified_ && !observers_.finish()) end_.status = EXIT_STOPPED;
    end_.elapsedMs = clock_.nowMilliseconds() - startedAtMs_;
    observers_.walkEnded(end_);
    return end_.status;
  }

 private:
  int identifyAndWalk() {
    std::optional<Instrument> instrument = identify();
    if (!instrument) return lastStatus_;
    // Set before the observers are told, so that finish() is still called when one of them refuses
    // the identification.
    identified_ = true;
    model_ = instrument->model;
    if (!observers_.identified(*instrument, clock_.nowMilliseconds())) return EXIT_STOPPED;

    WalkStart start;
    std::optional<std::uint16_t> datasetCount = askDatasetCount(start.countGuessed);
    // An empty count means a signal or a lost line. The signal is looked at first, so it decides
    // the status when both happen together.
    if (!datasetCount) return interrupted() ? interruptedStatus() : connectionLost();
    if (interrupted()) return interruptedStatus();

    Reply ringStatus = queryBlock(port_, RING_STATUS_COMMAND, RECORD_LENGTH);
    if (ringStatus.deviceGone) return connectionLost();
    // There is no fallback as there is for the count: without this block nothing tells whether the
    // ring has wrapped, and so which dataset lies in which slot.
    if (ringStatus.bytes.size() != RECORD_LENGTH) {
      return stop({LineTrouble::Kind::RingStatusShort});
    }

    end_.countGuessed = start.countGuessed;
    start.datasetCount = *datasetCount;
    start.ringWrapped = ringHasWrapped(ringStatus.bytes);
    inventory_ = {start.datasetCount, start.ringWrapped, start.countGuessed};
    std::vector<int> slots;
    if (newOnlyUnits_ != nullptr) {
      std::optional<NewOnlyPlan> plan = planNewDatasets(*instrument);
      if (!plan) return connectionLost();
      slots = std::move(plan->slots);
      start.newOnly = plan->choice;
    } else {
      slots = slotsInWalkOrder(planWalk(start.datasetCount, start.ringWrapped));
    }
    start.datasetTotal = static_cast<int>(slots.size());
    return walk(slots, start);
  }

  // "--new-only": the slots of the memory that the instrument's unit has not
  // archived yet, after the requests that tell which unit it is (reported to
  // no observer); nothing when the line was lost.
  std::optional<NewOnlyPlan> planNewDatasets(const Instrument& instrument) {
    // check.unit, `matched` and `unreadableChecks` are indices into this filtered list, not into
    // newOnlyUnits_, so the same list has to go to fingerprintChecks and planNewOnly.
    std::vector<KnownUnit> candidates;
    for (const KnownUnit& unit : *newOnlyUnits_) {
      if (unit.modelName == instrument.model->name && unit.versionText == instrument.versionText) {
        candidates.push_back(unit);
      }
    }
    std::optional<std::size_t> matched;
    std::vector<std::size_t> unreadableChecks;
    for (const FingerprintCheck& check : fingerprintChecks(candidates, inventory_)) {
      // Asked again like a dataset: a corrupt or missing reply tells nothing
      // about which unit this is.
      Reply reply;
      bool unreadable = true;
      for (int attempt = 0; attempt <= retries_ && unreadable; ++attempt) {
        reply = queryBlock(port_, datasetRequest(check.slot), RECORD_LENGTH);
        if (reply.deviceGone) return std::nullopt;
        unreadable = decodeDataset(reply.bytes, check.slot, *instrument.model).outcome ==
                     DecodeOutcome::Corrupt;
      }
      // The whole record must agree byte for byte. A readable reply that differs rules the unit
      // out, while an unreadable one is noted so that the plan can give that as its reason.
      if (reply.bytes == check.expected) {
        matched = check.unit;
        break;
      }
      if (unreadable) unreadableChecks.push_back(check.unit);
    }
    return planNewOnly(candidates, inventory_, matched, unreadableChecks);
  }

  // The accepted identification, or nothing with `lastStatus_` set.
  std::optional<Instrument> identify() {
    for (int attempt = 0; attempt < IDENTIFY_ATTEMPTS; ++attempt) {
      if (interrupted()) {
        lastStatus_ = interruptedStatus();
        return std::nullopt;
      }
      clock_.sleep(IDENTIFY_PAUSE_MILLISECONDS);
      Reply reply = queryLine(port_, IDENTIFY_COMMAND);
      if (reply.deviceGone) {
        lastStatus_ = connectionLost();
        return std::nullopt;
      }
      // A reply that names no known model is treated like silence and leads to the next attempt.
      if (const ModelDescriptor* model = modelIdentifiedBy(reply.bytes, models_)) {
        return Instrument{model, std::move(reply.bytes)};
      }
    }
    lastStatus_ = stop({LineTrouble::Kind::NoAnswer});
    return std::nullopt;
  }

  // Stops the run: the observers tell why.
  int stop(const LineTrouble& trouble) {
    observers_.lineTrouble(trouble);
    return EXIT_STOPPED;
  }

  // `writeHeld` lets the observers tell a write that timed out from other ways of losing the line.
  int connectionLost() {
    LineTrouble trouble{LineTrouble::Kind::ConnectionLost};
    trouble.writeHeld = port_.writeTimedOut();
    return stop(trouble);
  }

  // The first signal sticks: once signal_ is set, interruption_ is not asked again, so later calls
  // agree and the exit status keeps that number. Without a callback this stays false.
  bool interrupted() {
    if (signal_ == 0 && interruption_) signal_ = interruption_();
    return signal_ != 0;
  }

  // Call only after interrupted() returned true, since signal_ is part of the status: signal 2
  // gives 130.
  int interruptedStatus() {
    end_.interrupted = true;
    return EXIT_INTERRUPTED_BASE + signal_;
  }

  // The dataset count, or nothing when the line was lost or the run was
  // interrupted. `guessed` tells
  // that no reply was usable and the fallback count stands in.
  std::optional<std::uint16_t> askDatasetCount(bool& guessed) {
    ByteText countText;
    for (int attempt = 0; attempt < COUNT_ATTEMPTS; ++attempt) {
      if (interrupted()) return std::nullopt;
      clock_.sleep(COUNT_PAUSE_MILLISECONDS);
      Reply reply = queryLine(port_, COUNT_COMMAND);
      if (reply.deviceGone) return std::nullopt;
      countText = std::move(reply.bytes);
      if (!countText.empty() && isAllDigits(countText)) return parseDigits16(countText);
    }
    LineTrouble trouble{LineTrouble::Kind::CountUnreadable};
    trouble.fallbackCount = FALLBACK_COUNT;
    observers_.lineTrouble(trouble);
    // The run goes on with 100 datasets assumed, but fetchDataset() then reports dataset 0, and a
    // walk that gets through all its slots ends with EXIT_INCOMPLETE.
    guessed = true;
    return FALLBACK_COUNT;
  }

  int walk(const std::vector<int>& slots, WalkStart& start) {
    start.predictedCostMs.reserve(slots.size());
    // One prediction for each slot, in walk order; the list must be complete before the observers
    // receive `start`.
    for (int slot : slots) {
      start.predictedCostMs.push_back(
          exchangeMinimumMicros(datasetRequest(slot).size(), RECORD_LENGTH) / 1000);
    }
    start.atMs = clock_.nowMilliseconds();
    // A refusal here comes before any dataset of the walk is requested, and leaves
    // end_.walkStarted false.
    if (!observers_.readyToWalk(start)) return EXIT_STOPPED;
    end_.walkStarted = true;
    observers_.walkPlanned(start);
    for (int slot : slots) {
      if (interrupted()) return interruptedStatus();
      const int status = fetchDataset(slot);
      if (status != EXIT_DONE) return status;
    }
    // Every good dataset is in the file, but the instrument may hold more
    // than the walk could fetch.
    return start.countGuessed || end_.corrupt > 0 ? EXIT_INCOMPLETE : EXIT_DONE;
  }

  // Requests `slot`, again after a corrupt or missing reply as long as
  // retries are left, and reports what came.
  int fetchDataset(int slot) {
    // Counts slots, not attempts: three slots, one of them asked for twice, give 3 here and 1 in
    // `retried`.
    ++end_.requested;
    const int dataset =
        inventory_.countGuessed
            ? 0
            : datasetInSlot(slot, inventory_.datasetCount, inventory_.ringWrapped);
    DecodeResult decoded;
    Reply reply;
    for (int attempt = 0; attempt <= retries_; ++attempt) {
      // The first attempt needs no check because walk() has just made it. With retries_ = 2 a slot
      // is requested at most three times.
      if (attempt > 0 && interrupted()) return interruptedStatus();
      reply = queryBlock(port_, datasetRequest(slot), RECORD_LENGTH);
      if (reply.deviceGone) return connectionLost();
      decoded = decodeDataset(reply.bytes, slot, *model_);
      if (decoded.outcome != DecodeOutcome::Corrupt) {
        // Only a slot that a later attempt rescued counts as retried; one that stays corrupt adds
        // to `corrupt` alone.
        if (attempt > 0) ++end_.retried;
        break;
      }
      // The last attempt is reported too, so a slot that stays corrupt with two retries gives
      // three rejections and then one passedOver.
      observers_.replyRejected({slot, dataset, reply.bytes, clock_.nowMilliseconds()});
    }
    const std::int64_t atMs = clock_.nowMilliseconds();
    // Marked records are passed on as well, with `good` false. This event precedes the verdict on
    // the slot, so observers have the raw bytes before the fields.
    if (decoded.outcome != DecodeOutcome::Corrupt && reply.bytes.size() == RECORD_LENGTH) {
      observers_.recordRead(
          {slot, dataset, reply.bytes, decoded.outcome == DecodeOutcome::Good, atMs});
    }
    switch (decoded.outcome) {
      case DecodeOutcome::Skipped:
        ++end_.skipped;
        observers_.passedOver(slot, PassOver::Skipped, atMs);
        break;
      case DecodeOutcome::Corrupt:
        ++end_.corrupt;
        observers_.passedOver(slot, PassOver::Corrupt, atMs);
        break;
      case DecodeOutcome::Good:
        // A refused dataset is not counted as good, although its record has already been reported.
        if (!observers_.datasetGood(decoded.fields, atMs)) return EXIT_STOPPED;
        ++end_.good;
        break;
    }
    // A corrupt slot does not stop the walk; walk() turns the `corrupt` counter into
    // EXIT_INCOMPLETE at the end.
    return EXIT_DONE;
  }

  SerialPort& port_;
  const ModelTable& models_;
  MonotonicClock& clock_;
  const std::vector<KnownUnit>* newOnlyUnits_;
  const int retries_;
  const std::function<int()>& interruption_;
  int signal_ = 0;
  WalkObservers& observers_;
  const std::int64_t startedAtMs_;
  bool identified_ = false;
  // Set once identification succeeds; fetchDataset() dereferences it without a check.
  const ModelDescriptor* model_ = nullptr;
  // Holds a meaningful status only after identify() has returned nothing.
  int lastStatus_ = EXIT_DONE;
  Inventory inventory_;
  WalkEnd end_;
};

}  // namespace

// Download keeps references to the port, the observers and parts of `setup`, which is sound
// because the object lives only for this call.
int downloadInstrument(SerialPort& port, const DownloadSetup& setup, WalkObservers& observers) {
  return Download(port, setup, observers).run();
}

}  // namespace kelvor
