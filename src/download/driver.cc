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
        rememberedState_(setup.rememberedState),
        interruption_(setup.interruption),
        observers_(observers),
        startedAtMs_(setup.clock.nowMilliseconds()) {}

  int run() {
    end_.status = identifyAndWalk();
    if (identified_ && !observers_.finish()) end_.status = EXIT_STOPPED;
    end_.elapsedMs = clock_.nowMilliseconds() - startedAtMs_;
    observers_.walkEnded(end_);
    return end_.status;
  }

 private:
  int identifyAndWalk() {
    std::optional<Instrument> instrument = identify();
    if (!instrument) return lastStatus_;
    identified_ = true;
    model_ = instrument->model;
    if (!observers_.identified(*instrument, clock_.nowMilliseconds())) return EXIT_STOPPED;

    WalkStart start;
    std::optional<std::uint16_t> datasetCount = askDatasetCount(start.countGuessed);
    if (!datasetCount) return interrupted() ? interruptedStatus() : connectionLost();
    if (interrupted()) return interruptedStatus();

    Reply ringStatus = queryBlock(port_, RING_STATUS_COMMAND, RECORD_LENGTH);
    if (ringStatus.deviceGone) return connectionLost();
    if (ringStatus.bytes.size() != RECORD_LENGTH) {
      return stop({LineTrouble::Kind::RingStatusShort});
    }

    end_.countGuessed = start.countGuessed;
    start.datasetCount = *datasetCount;
    start.ringWrapped = ringHasWrapped(ringStatus.bytes);
    newest_.modelName = instrument->model->name;
    newest_.versionText = instrument->versionText;
    newest_.datasetCount = start.datasetCount;
    newest_.ringWrapped = start.ringWrapped;
    const std::optional<WalkPlan> planned =
        rememberedState_ ? planNewDatasets(*instrument, start)
                         : std::optional<WalkPlan>(planWalk(start.datasetCount, start.ringWrapped));
    if (!planned) return connectionLost();
    const WalkPlan plan = *planned;
    if (plan.datasetTotal > 0) newest_.newestSlot = lastSlot(plan);
    start.datasetTotal = plan.datasetTotal;
    start.firstNumber = plan.firstNumber;
    return walk(plan, start);
  }

  // "--new-only": the walk over the slots written since the remembered
  // download, after the one request that checks its newest slot (printed
  // nowhere, reported to no observer); nothing when the line was lost.
  std::optional<WalkPlan> planNewDatasets(const Instrument& instrument, WalkStart& start) {
    const std::optional<Fingerprint> stored = rememberedState_(instrument);
    NewOnlyPlan plan = planNewOnly(stored, start.datasetCount, start.ringWrapped,
                                   start.countGuessed, std::nullopt);
    if (plan.checkSlot) {
      const int checkedSlot = *plan.checkSlot;
      Reply reply = queryBlock(port_, datasetRequest(checkedSlot), RECORD_LENGTH);
      if (reply.deviceGone) return std::nullopt;
      plan = planNewOnly(stored, start.datasetCount, start.ringWrapped, start.countGuessed,
                         reply.bytes);
      // Nothing new: the checked slot is still the newest one.
      if (plan.walk.datasetTotal == 0) rememberReply(checkedSlot, reply.bytes);
    }
    start.selectionNote = plan.note;
    return plan.walk;
  }

  // Keeps a complete reply of the newest slot as the fingerprint of this
  // download.
  void rememberReply(int slot, const ByteText& reply) {
    if (reply.size() != RECORD_LENGTH) return;
    end_.newest = newest_;
    end_.newest->newestSlot = slot;
    end_.newest->newestReply = reply;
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

  int connectionLost() {
    LineTrouble trouble{LineTrouble::Kind::ConnectionLost};
    trouble.writeHeld = port_.writeTimedOut();
    return stop(trouble);
  }

  bool interrupted() {
    if (signal_ == 0 && interruption_) signal_ = interruption_();
    return signal_ != 0;
  }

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
    guessed = true;
    return FALLBACK_COUNT;
  }

  int walk(const WalkPlan& plan, WalkStart& start) {
    const std::vector<int> slots = slotsInWalkOrder(plan);
    start.predictedCostMs.reserve(slots.size());
    for (int slot : slots) {
      start.predictedCostMs.push_back(
          exchangeMinimumMicros(datasetRequest(slot).size(), RECORD_LENGTH) / 1000);
    }
    start.atMs = clock_.nowMilliseconds();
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

  int fetchDataset(int slot) {
    ++end_.requested;
    Reply reply = queryBlock(port_, datasetRequest(slot), RECORD_LENGTH);
    if (reply.deviceGone) return connectionLost();
    if (slot == newest_.newestSlot) rememberReply(slot, reply.bytes);
    DecodeResult decoded = decodeDataset(reply.bytes, slot, *model_);
    const std::int64_t atMs = clock_.nowMilliseconds();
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
        if (!observers_.datasetGood(decoded.fields, atMs)) return EXIT_STOPPED;
        ++end_.good;
        break;
    }
    return EXIT_DONE;
  }

  SerialPort& port_;
  const ModelTable& models_;
  Clock& clock_;
  const std::function<std::optional<Fingerprint>(const Instrument&)>& rememberedState_;
  const std::function<int()>& interruption_;
  int signal_ = 0;
  WalkObservers& observers_;
  const std::int64_t startedAtMs_;
  bool identified_ = false;
  const ModelDescriptor* model_ = nullptr;
  int lastStatus_ = EXIT_DONE;
  Fingerprint newest_;  // the inventory, and the newest slot the walk requests
  WalkEnd end_;
};

}  // namespace

int downloadInstrument(SerialPort& port, const DownloadSetup& setup, WalkObservers& observers) {
  return Download(port, setup, observers).run();
}

}  // namespace kelvor
