#include "sim/instrument_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

#include "common/digits.h"
#include "common/utc_time.h"
#include "instrument/record.h"
#include "instrument/ring.h"
#include "sim/leaf_model.h"

namespace kelvor::sim {
namespace {

constexpr std::int64_t MICROS_PER_MILLISECOND = 1000;

// The line drops this long after the last byte of the reply that precedes a
// hang-up: time enough for the other side to have read that reply.
constexpr std::int64_t HANG_UP_DELAY_MICROS = 100 * MICROS_PER_MILLISECOND;

const ByteText IDENTIFY = "ver";
const ByteText COUNT = "me";
const ByteText DATASET_PREFIX = "ob";
const ByteText LINE_END = "\r\n";
// The answer to a count command that fails: a line that is not digits.
const ByteText FAILED_COUNT_LINE = "E?\r\n";
// What an Extend fault appends.
constexpr char EXTRA_BYTE = 'x';
// What a Noise fault puts before the reply: line noise, neither a digit, a
// letter nor a line end.
constexpr char NOISE_BYTE = '\xff';
// The bytes of a record that carry no data, and what an XonXoff fault puts
// there: XON and XOFF by turns, XOFF last, so that a line with software flow
// control is left stopped.
constexpr int SPARE_BYTES[] = {13, 14, 15, 16, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32};
// Byte 2 of every generated dataset.
constexpr char GENERATED_MARK = 'A';

void putByte(ByteText& record, int offset, int value) {
  record[static_cast<std::size_t>(offset)] = static_cast<char>(value & 0xFF);
}

void putNumber16(ByteText& record, int offset, int value) {
  putByte(record, offset, value >> 8);
  putByte(record, offset + 1, value);
}

// 0..99 as packed BCD.
int bcd(int value) { return (value / 10) * 16 + value % 10; }

void putDate(ByteText& record, int year, int month, int day) {
  putByte(record, record_offset::YEAR, bcd(year));
  putByte(record, record_offset::MONTH, bcd(month));
  putByte(record, record_offset::DAY, bcd(day));
}

void putTime(ByteText& record, int hours, int minutes, int seconds) {
  putByte(record, record_offset::HOURS, bcd(hours));
  putByte(record, record_offset::MINUTES, bcd(minutes));
  putByte(record, record_offset::SECONDS, bcd(seconds));
}

// A reading as `reading` keeps it: `value` in tenths or whole units.
void putReading(ByteText& record, const RecordedReading& reading, int value) {
  if (reading.encoding == RecordedReading::Encoding::Whole8) {
    putByte(record, reading.offset, value);
  } else {
    putNumber16(record, reading.offset, value);
  }
}

// The model whose datasets `config` generates.
const ModelDescriptor& modelOf(const InstrumentConfig& config) {
  if (config.model != nullptr) return *config.model;
  const ModelDescriptor* named =
      config.version.empty() ? nullptr : modelWithVersionLetter(config.version[0]);
  return named != nullptr ? *named : knownModels().front();
}

// The slot of a dataset request: "ob", then 1..4000 in decimal without
// leading zeros.
std::optional<int> requestedSlot(const ByteText& command) {
  if (command.compare(0, DATASET_PREFIX.size(), DATASET_PREFIX) != 0) return std::nullopt;
  const ByteText digits = command.substr(DATASET_PREFIX.size());
  if (digits.empty() || digits.size() > 4 || digits[0] == '0' || !isAllDigits(digits)) {
    return std::nullopt;
  }
  const std::optional<std::int32_t> slot = parseDecimal32(digits);
  if (!slot || *slot > RING_SLOTS) return std::nullopt;
  return *slot;
}

// How many datasets the count reply claims: its decimal value when it is all
// digits (beyond the ring: every slot), 0 when it is not a number.
int claimedCount(const ByteText& countReply) {
  if (countReply.empty() || !isAllDigits(countReply)) return 0;
  return parseDecimal32(countReply).value_or(RING_SLOTS);
}

// `value` in the units `reading` keeps: tenths or whole units.
int inUnitsOf(const RecordedReading& reading, double value) {
  const double units = reading.encoding == RecordedReading::Encoding::Whole8 ? value : value * 10;
  return static_cast<int>(std::lround(units));
}

// The dataset of `slot` as the unit's leaf gives it (see leaf_model.h):
// slot 1 stamped 2024-03-01 00:00, each later slot 10 minutes on (slot 4000
// falls on 2024-03-28), unless light curves put 8 datasets in one step a day;
// the stamp moved by a clock reset.
ByteText generatedDataset(int slot, const ModelDescriptor& model, const InstrumentConfig& config) {
  ByteText record(static_cast<std::size_t>(RECORD_LENGTH), '\0');
  putNumber16(record, record_offset::NUMBER, slot);
  putByte(record, record_offset::MARK, GENERATED_MARK);
  const DatasetMoment moment = momentOfSlot(slot, config.lightCurves);
  const std::int64_t shown = shownClockSeconds(moment, config.clockReset);
  const std::int64_t secondOfDay = (shown % 86400 + 86400) % 86400;
  putTime(record, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
          static_cast<int>(secondOfDay % 60));
  const CivilDate date = civilFromDays((shown - secondOfDay) / 86400);
  putDate(record, static_cast<int>(date.year % 100), date.month, date.day);
  const LeafReadings readings =
      leafReadings(moment, config.seed, model.hasDepth, config.fieldDaySamples);
  putNumber16(record, record_offset::F, readings.f);
  putNumber16(record, record_offset::FM_PRIME, readings.fmPrime);
  putNumber16(record, record_offset::PAR, readings.par);
  if (model.hasDepth) putReading(record, model.depth, inUnitsOf(model.depth, readings.depth));
  putReading(record, model.temperature, inUnitsOf(model.temperature, readings.temperature));
  return record;
}

// The reply's bytes as the fault shapes them. `slot` is the slot whose record
// the reply carries (0 for a line reply).
ByteText shapeReply(ByteText bytes, const ReplyFault& fault, int slot) {
  using Kind = ReplyFault::Kind;
  switch (fault.kind) {
    case Kind::Silent:
      bytes.clear();
      break;
    case Kind::Truncate:
    case Kind::HangUp:
      if (fault.amount < static_cast<int>(bytes.size())) {
        bytes.resize(static_cast<std::size_t>(fault.amount));
      }
      break;
    case Kind::Extend:
      bytes.append(static_cast<std::size_t>(fault.amount), EXTRA_BYTE);
      break;
    case Kind::Noise:
      bytes.insert(0, static_cast<std::size_t>(fault.amount), NOISE_BYTE);
      break;
    case Kind::Corrupt:
      if (static_cast<int>(bytes.size()) > record_offset::DAY)
        putByte(bytes, record_offset::DAY, 0);
      break;
    case Kind::WrongNumber:
      if (static_cast<int>(bytes.size()) > record_offset::NUMBER + 1) {
        putNumber16(bytes, record_offset::NUMBER, ringSlot(slot + 1));
      }
      break;
    case Kind::SkipMark:
      if (static_cast<int>(bytes.size()) > record_offset::MARK) {
        putByte(bytes, record_offset::MARK, SKIP_MARK);
      }
      break;
    case Kind::XonXoff:
      for (std::size_t i = 0; i < std::size(SPARE_BYTES); ++i) {
        if (SPARE_BYTES[i] >= static_cast<int>(bytes.size())) break;
        putByte(bytes, SPARE_BYTES[i], (std::size(SPARE_BYTES) - i) % 2 == 1 ? 0x13 : 0x11);
      }
      break;
    case Kind::None:
    case Kind::Delay:
    case Kind::Split:
    case Kind::Trickle:
      break;
  }
  return bytes;
}

// When each byte of the reply is complete: the first `latencyMicros` after
// the command's CR, the others one line time apart, unless the fault moves
// them.
std::vector<TimedByte> scheduleReply(const ByteText& bytes, const ReplyFault& fault,
                                     std::int64_t commandEndMicros,
                                     const InstrumentConfig& config) {
  using Kind = ReplyFault::Kind;
  const std::int64_t faultMicros = std::int64_t{fault.millis} * MICROS_PER_MILLISECOND;
  const std::int64_t spacing = fault.kind == Kind::Trickle ? faultMicros : config.byteMicros;
  std::int64_t at = commandEndMicros + config.latencyMicros;
  if (fault.kind == Kind::Delay || fault.kind == Kind::Noise) at += faultMicros;
  std::vector<TimedByte> timed;
  timed.reserve(bytes.size());
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    if (index > 0) at += spacing;
    if (fault.kind == Kind::Split && index == static_cast<std::size_t>(fault.amount)) {
      at += faultMicros;
    }
    timed.push_back({at, bytes[index]});
  }
  return timed;
}

// When the line drops after `response`: HANG_UP_DELAY_MICROS after its last
// byte, or after the moment its first byte would have come.
std::int64_t hangUpTime(const Response& response, std::int64_t commandEndMicros,
                        const InstrumentConfig& config) {
  const std::int64_t replyEnd = response.bytes.empty() ? commandEndMicros + config.latencyMicros
                                                       : response.bytes.back().atMicros;
  return replyEnd + HANG_UP_DELAY_MICROS;
}

}  // namespace

InstrumentModel::InstrumentModel(InstrumentConfig config) : config_(std::move(config)) {}

std::optional<ByteText> takeCommandByte(ByteText& pending, char byte) {
  if (byte == '\n') return std::nullopt;
  if (byte != '\r') {
    pending.push_back(byte);
    return std::nullopt;
  }
  if (pending.empty()) return std::nullopt;
  return std::exchange(pending, ByteText());
}

Response InstrumentModel::receive(char byte, std::int64_t atMicros) {
  if (hungUp_) return {};
  const std::optional<ByteText> taken = takeCommandByte(pending_, byte);
  if (!taken) return {};
  const ByteText& command = *taken;
  commands_.push_back(command);

  if (command == IDENTIFY) {
    ringStatusDue_ = true;
    const int index = identifyCount_++;
    if (index < config_.identifyFailures) return {};
    return answer(config_.version + LINE_END,
                  index < config_.identifyFaultReplies ? config_.identifyFault : ReplyFault{}, 0,
                  atMicros);
  }
  if (command == COUNT) {
    ringStatusDue_ = true;
    const int index = countCount_++;
    return answer(index < config_.countFailures ? FAILED_COUNT_LINE : config_.countReply + LINE_END,
                  index < config_.countFaultReplies ? config_.countFault : ReplyFault{}, 0,
                  atMicros);
  }
  const std::optional<int> slot = requestedSlot(command);
  if (!slot) return {};
  if (*slot == RING_SLOTS && ringStatusDue_) {
    ringStatusDue_ = false;
    return answer(storedRecord(RING_SLOTS), config_.ringStatusFault, RING_SLOTS, atMicros);
  }
  ringStatusDue_ = false;
  requestedSlots_.push_back(*slot);
  const auto fault = config_.slotFaults.find(*slot);
  const bool faulty = fault != config_.slotFaults.end() &&
                      requestsOfSlot_[*slot]++ < config_.slotFaultReplies;
  Response response =
      answer(storedRecord(*slot), faulty ? fault->second : ReplyFault{}, *slot, atMicros);
  if (!hungUp_ && config_.hangUpAfterRequests &&
      static_cast<int>(requestedSlots_.size()) >= *config_.hangUpAfterRequests) {
    hungUp_ = true;
    response.hangUpAtMicros = hangUpTime(response, atMicros, config_);
  }
  return response;
}

Response InstrumentModel::answer(const ByteText& bytes, const ReplyFault& fault, int slot,
                                 std::int64_t commandEndMicros) {
  Response response;
  response.bytes = scheduleReply(shapeReply(bytes, fault, slot), fault, commandEndMicros, config_);
  if (fault.kind == ReplyFault::Kind::HangUp) {
    hungUp_ = true;
    response.hangUpAtMicros = hangUpTime(response, commandEndMicros, config_);
  }
  return response;
}

ByteText InstrumentModel::storedRecord(int slot) const {
  const auto given = config_.records.find(slot);
  if (given != config_.records.end()) return given->second;
  if (slot <= heldDatasets(config_)) return generatedDataset(slot, modelOf(config_), config_);
  ByteText never(static_cast<std::size_t>(RECORD_LENGTH), '\0');
  putNumber16(never, record_offset::NUMBER, slot);
  return never;
}

std::int64_t shownClockSeconds(const DatasetMoment& moment,
                               const std::optional<ClockReset>& reset) {
  const std::int64_t seconds =
      (daysFromCivil(2024, 3, 1) + moment.day) * 86400 + moment.secondOfDay;
  return reset && moment.day >= reset->day ? seconds + reset->seconds : seconds;
}

int heldDatasets(const InstrumentConfig& config) {
  return config.wrapped ? RING_SLOTS : std::min(claimedCount(config.countReply), RING_SLOTS);
}

ByteText workedExampleRecord17() {
  const std::uint8_t bytes[] = {
      0x00, 0x11, 0x41, 0x14, 0x05, 0x09, 0x23, 0x06, 0x21, 0x01, 0x9C,  //
      0x03, 0x7D, 0x12, 0x34, 0x56, 0x78, 0x02, 0x08, 0x00, 0xF3, 0x00,  //
      0x00, 0x00, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  return ByteText(std::begin(bytes), std::end(bytes));
}

ByteText workedExampleRecord18(const ModelDescriptor& model) {
  ByteText record(static_cast<std::size_t>(RECORD_LENGTH), '\0');
  putNumber16(record, record_offset::NUMBER, 18);
  putByte(record, record_offset::MARK, 'B');
  putTime(record, 14, 7, 41);
  putDate(record, 21, 6, 23);
  putNumber16(record, record_offset::F, 398);
  putNumber16(record, record_offset::FM_PRIME, 1020);
  putNumber16(record, record_offset::PAR, 1250);
  // Temperature 24.8 on a SOLA-KORA; depth 3.7 and temperature 20 on a
  // VASK-KORA.
  putNumber16(record, record_offset::TENTHS, model.hasDepth ? 37 : 248);
  putByte(record, record_offset::WHOLE_TEMPERATURE, 20);
  return record;
}

}  // namespace kelvor::sim
