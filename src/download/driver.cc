#include "download/driver.h"

#include <memory>
#include <optional>
#include <utility>

#include "common/exit_status.h"
#include "common/print_message.h"
#include "download/dataset_record.h"
#include "download/digits.h"
#include "download/new_only_plan.h"
#include "download/slot_order.h"
#include "serial/device_queries.h"
#include "serial/instrument_commands.h"
#include "serial/port_list.h"

namespace kelvor {
namespace {

constexpr int IDENTIFY_ATTEMPTS = 6;
constexpr int IDENTIFY_PAUSE_MILLISECONDS = 500;
constexpr std::size_t VERSION_LENGTH = 5;
constexpr int COUNT_ATTEMPTS = 3;
constexpr int COUNT_PAUSE_MILLISECONDS = 300;
const ByteText FALLBACK_COUNT_TEXT = "100";

// Stops the run with one of the tool's console messages.
int stop(const char* message) {
  printMessage(message);
  return EXIT_STOPPED;
}

int connectionLost(const SerialPort& port) {
  const int status = stop("Connection to device lost.\r\n");
  if (port.writeTimedOut()) {
    writeDiagnostic(formatMessage(
        "kelvor: a command byte did not go out within %d s: the port's hardware flow control "
        "holds the line, and the cable does not give the signal it waits for (CTS or DSR)\n"
#ifdef _WIN32
        "hint: switch it off for the port, as 'mode COM3 octs=off odsr=off' does for COM3, or "
        "use a cable that connects CTS\n",
#else
        "hint: switch it off for the port, as 'stty -F /dev/ttyUSB0 -crtscts' does for "
        "/dev/ttyUSB0, or use a cable that connects CTS\n",
#endif
        {WRITE_TIMEOUT_MILLISECONDS / 1000}));
  }
  return status;
}

void explainOpenFailure(const ByteText& devicePath, const OsReason& reason) {
  ByteText diagnostic = formatMessage("kelvor: %s: %s\n", {devicePath, reason.text});
  switch (reason.kind) {
    case OsReason::Kind::PermissionDenied:
#ifdef __linux__
      diagnostic += "hint: your user is probably not in the 'dialout' group: "
                    "sudo usermod -aG dialout $USER, then log in again\n";
#else
      diagnostic += "hint: your user may not open this device; check its permissions\n";
#endif
      break;
    case OsReason::Kind::Busy:
      diagnostic += "hint: another program holds the port; close it and try again\n";
      break;
    case OsReason::Kind::NotFound:
      diagnostic += "hint: no such port here; 'kelvor --help' explains the port naming\n";
      break;
    case OsReason::Kind::NotASerialPort:
      diagnostic += "hint: this is not a serial port; give the port the instrument is on, as a "
                    "number or a device such as /dev/ttyUSB0\n";
      break;
    case OsReason::Kind::None:
    case OsReason::Kind::Other:
      break;
  }
  writeDiagnostic(diagnostic + LIST_PORTS_HINT);
}

// What to check when the instrument on `devicePath` never answered.
void explainNoAnswer(const ByteText& devicePath) {
  ByteText diagnostic = formatMessage(
      "kelvor: no instrument answered on %s\n"
      "hint: check that the instrument is switched on, that the cable is plugged in at both "
      "ends, and that this is the port the cable is on\n",
      {devicePath});
#ifndef _WIN32
  if (devicePath.rfind(NUMBERED_PORT_PREFIX, 0) == 0) {
    diagnostic += formatMessage(
        "hint: a port number N opens %sN-1, a built-in serial port, not a USB adapter; give a "
        "USB adapter by its device path, such as /dev/ttyUSB0 or /dev/serial/by-id/...\n",
        {NUMBERED_PORT_PREFIX});
  }
#endif
  writeDiagnostic(diagnostic + LIST_PORTS_HINT);
}

// Opens the port, printing the same messages as the Windows serial layer.
std::unique_ptr<SerialPort> openPort(const ByteText& devicePath, const DownloadSetup& setup,
                                     int& status) {
  OpenResult opened = setup.openPort(devicePath);
  if (opened.failure == OpenResult::Failure::CannotOpen) {
    status = stop("Can't open port.\n");
    explainOpenFailure(devicePath, opened.reason);
    return nullptr;
  }
  if (opened.settingsUnreadable) printMessage("Error comm state\n");
  if (opened.failure == OpenResult::Failure::CannotConfigure) {
    status = stop("Error set comm state\n");
    explainOpenFailure(devicePath, opened.reason);
    return nullptr;
  }
  if (opened.timeoutsRejected) printMessage("Error setting timeouts\n");
  return std::move(opened.port);
}

// One download over an open port: identification, memory inventory and the
// walk, each step reported to the observers.
class Download {
 public:
  Download(SerialPort& port, const ByteText& devicePath, const DownloadSetup& setup,
           WalkObservers& observers)
      : port_(port),
        devicePath_(devicePath),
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
    printMessage("Model / Version: %s / %s\r\n", instrument->modelName, instrument->versionText);
    hasDepth_ = instrument->hasDepth;
    if (!observers_.identified(*instrument, clock_.nowMilliseconds())) return EXIT_STOPPED;

    WalkStart start;
    std::optional<std::uint16_t> datasetCount = askDatasetCount(start.countGuessed);
    if (!datasetCount) return interrupted() ? interruptedStatus() : connectionLost(port_);
    if (interrupted()) return interruptedStatus();

    Reply ringStatus = queryBlock(port_, RING_STATUS_COMMAND, RECORD_LENGTH);
    if (ringStatus.deviceGone) return connectionLost(port_);
    if (ringStatus.bytes.size() != RECORD_LENGTH) return stop("Data transfer error.\r\n");

    end_.countGuessed = start.countGuessed;
    start.datasetCount = *datasetCount;
    start.ringWrapped = ringHasWrapped(ringStatus.bytes);
    newest_.modelName = instrument->modelName;
    newest_.versionText = instrument->versionText;
    newest_.datasetCount = start.datasetCount;
    newest_.ringWrapped = start.ringWrapped;
    const std::optional<WalkPlan> planned =
        rememberedState_ ? planNewDatasets(*instrument, start)
                         : std::optional<WalkPlan>(planWalk(start.datasetCount, start.ringWrapped));
    if (!planned) return connectionLost(port_);
    const WalkPlan plan = *planned;
    if (plan.datasetTotal > 0) newest_.newestSlot = lastSlot(plan);
    start.datasetTotal = plan.datasetTotal;
    start.firstNumber = plan.firstNumber;
    printMessage("Total number of memory datasets: %d\r\n", plan.datasetTotal);
    return walk(plan, start);
  }

  // "--new-only": the walk over the slots written since the remembered
  // download, after the one request that checks its newest slot (printed
  // nowhere, reported to no observer); nothing when the line was lost.
  std::optional<WalkPlan> planNewDatasets(const Instrument& instrument, const WalkStart& start) {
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
    writeDiagnostic(plan.note);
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
        lastStatus_ = connectionLost(port_);
        return std::nullopt;
      }
      if (reply.bytes.size() == VERSION_LENGTH &&
          (reply.bytes[0] == 'M' || reply.bytes[0] == 'D')) {
        const bool hasDepth = reply.bytes[0] == 'D';
        return Instrument{hasDepth ? "VASK-KORA" : "SOLA-KORA", std::move(reply.bytes), hasDepth};
      }
    }
    lastStatus_ = stop("Can't connect to device.\r\n");
    explainNoAnswer(devicePath_);
    return std::nullopt;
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
    printMessage("Communication error, please try again. <%s>\r\n", FALLBACK_COUNT_TEXT);
    guessed = true;
    return parseDigits16(FALLBACK_COUNT_TEXT);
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
    if (reply.deviceGone) return connectionLost(port_);
    if (slot == newest_.newestSlot) rememberReply(slot, reply.bytes);
    DecodeResult decoded = decodeDataset(reply.bytes, slot, hasDepth_);
    const std::int64_t atMs = clock_.nowMilliseconds();
    switch (decoded.outcome) {
      case DecodeOutcome::Skipped:
        ++end_.skipped;
        observers_.passedOver(slot, PassOver::Skipped, atMs);
        break;
      case DecodeOutcome::Corrupt:
        ++end_.corrupt;
        printMessage("Corrupt dataset at %d, skipping.\r\n", slot);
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
  const ByteText& devicePath_;
  Clock& clock_;
  const std::function<std::optional<Fingerprint>(const Instrument&)>& rememberedState_;
  const std::function<int()>& interruption_;
  int signal_ = 0;
  WalkObservers& observers_;
  const std::int64_t startedAtMs_;
  bool identified_ = false;
  bool hasDepth_ = false;
  int lastStatus_ = EXIT_DONE;
  Fingerprint newest_;  // the inventory, and the newest slot the walk requests
  WalkEnd end_;
};

}  // namespace

int downloadInstrument(const ByteText& devicePath, const DownloadSetup& setup,
                       WalkObservers& observers) {
  int status = EXIT_DONE;
  std::unique_ptr<SerialPort> port = openPort(devicePath, setup, status);
  if (!port) return status;
  if (setup.trace != nullptr) {
    port = std::make_unique<TracingSerialPort>(std::move(port), *setup.trace);
  }
  return Download(*port, devicePath, setup, observers).run();
}

}  // namespace kelvor
