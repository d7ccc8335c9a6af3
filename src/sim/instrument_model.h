#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "instrument/models.h"
#include "sim/leaf_model.h"

namespace kelvor::sim {

// One byte leaving the instrument, with the time its last bit is on the line.
struct TimedByte {
  std::int64_t atMicros;
  char value;
};

// What the instrument does in answer to one received byte.
struct Response {
  std::vector<TimedByte> bytes;  // in time order
  // The instrument drops the line at this time (after the bytes above).
  std::optional<std::int64_t> hangUpAtMicros;
};

// A fault applied to one reply.
struct ReplyFault {
  enum class Kind {
    None,
    Silent,       // no reply at all
    Delay,        // reply starts `millis` later than usual
    Truncate,     // only the first `amount` bytes
    Extend,       // `amount` extra bytes after the reply
    Corrupt,      // a record with an impossible date (day 0)
    WrongNumber,  // a record carrying the number of the next slot
    SkipMark,     // '%' in byte 2
    Split,        // a pause of `millis` after the first `amount` bytes
    Trickle,      // `millis` between consecutive bytes
    Noise,        // `amount` noise bytes before the reply, all of it `millis` late
    HangUp,       // only the first `amount` bytes, then the line drops
    XonXoff,      // the record's spare bytes are XON and XOFF; its data stays sound
  };
  Kind kind = Kind::None;
  int amount = 0;
  int millis = 0;
};

// The instrument's clock set anew: from the first dataset of `day` (0:
// 2024-03-01) on, it shows `seconds` more than before (fewer when negative).
struct ClockReset {
  int day = 0;
  std::int64_t seconds = 0;
};

struct InstrumentConfig {
  // The identification reply; its first byte names the model.
  ByteText version = "M2.04";
  // Where the generated datasets keep temperature and depth; null: the known
  // model that `version` names (a SOLA-KORA's layout when it names none).
  const ModelDescriptor* model = nullptr;
  // Digits sent in answer to the count command, before CR LF.
  ByteText countReply = "12";
  // Whether the memory ring has wrapped (slot 4000 then holds a dataset).
  bool wrapped = false;
  // Which unit of the model: its leaf (see leaf_model.h) gives the readings
  // of the generated datasets, not their slots or times.
  int seed = 0;
  // Each day's step at 11:00 holds a rapid light curve (see leaf_model.h).
  bool lightCurves = false;
  // 0, or the samples of a field day the unit measures in turn (leaf_model.h).
  int fieldDaySamples = 0;
  std::optional<ClockReset> clockReset;
  // Records that replace the generated ones, by slot (any length).
  std::map<int, ByteText> records;
  std::map<int, ReplyFault> slotFaults;
  // The slot faults shape only this many of the requests of their slot; later
  // ones are answered soundly.
  int slotFaultReplies = std::numeric_limits<int>::max();
  ReplyFault identifyFault;
  ReplyFault countFault;
  ReplyFault ringStatusFault;
  // The identification and count faults shape only the replies to this many
  // of the first identification and count commands; later replies are sound.
  int identifyFaultReplies = std::numeric_limits<int>::max();
  int countFaultReplies = std::numeric_limits<int>::max();
  // The first N identification commands go unanswered.
  int identifyFailures = 0;
  // The first N count commands are answered with a line that is not digits.
  int countFailures = 0;
  // After answering this many dataset requests the instrument hangs up.
  std::optional<int> hangUpAfterRequests;
  // Time from the command's last byte to the first reply byte.
  std::int64_t latencyMicros = 3000;
  // Line time of one byte: 10 bits at 9600 baud.
  std::int64_t byteMicros = 1042;
};

// The SOLA-KORA / VASK-KORA as seen from the serial line: takes command bytes
// one at a time and answers the identification, count, ring-status and
// dataset requests. Used both by the tests' in-memory port (virtual time) and
// by kelvor-sim (real time on a pseudo-terminal).
//
// "ob4000" is the ring-status command when it is the first "ob" command after
// an identification or count command (or the first of all): the trailing LF
// of "ob4000\r\n" comes only after the reply is due, so the order of the
// tool's run is what tells it from the walk's request for slot 4000.
class InstrumentModel {
 public:
  explicit InstrumentModel(InstrumentConfig config);

  // Feeds one byte that reached the instrument at `atMicros`.
  Response receive(char byte, std::int64_t atMicros);

  // Every complete command received, without its CR (and LF), in order.
  const std::vector<ByteText>& commands() const { return commands_; }
  // Slots requested with "ob<n>\r", in order (not the ring-status command).
  const std::vector<int>& requestedSlots() const { return requestedSlots_; }

  // The record held in `slot` (1..4000), before any fault: the one given in
  // config.records, else a generated one: a plausible dataset when the slot
  // has been written (the ring has wrapped, or `slot` is at most the count),
  // the slot number and zeros otherwise.
  ByteText storedRecord(int slot) const;

  const InstrumentConfig& config() const { return config_; }

 private:
  // The reply as `fault` shapes and times it; a HangUp fault also drops the
  // line after it.
  Response answer(const ByteText& bytes, const ReplyFault& fault, int slot,
                  std::int64_t commandEndMicros);

  InstrumentConfig config_;
  ByteText pending_;
  std::vector<ByteText> commands_;
  std::vector<int> requestedSlots_;
  std::map<int, int> requestsOfSlot_;
  int identifyCount_ = 0;
  int countCount_ = 0;
  bool hungUp_ = false;
  bool ringStatusDue_ = true;
};

// The time the instrument's clock shows at `moment`, in seconds since 1970
// as if it were UTC: slot 1 at 2024-03-01 00:00, moved by a clock reset.
std::int64_t shownClockSeconds(const DatasetMoment& moment,
                               const std::optional<ClockReset>& reset);

// The datasets the memory of `config` holds, from slot 1: every slot when the
// ring has wrapped, else as many as the count reply claims.
int heldDatasets(const InstrumentConfig& config);

// Adds one received byte to the command being assembled in `pending`; gives
// the command when the byte ends one. A CR ends a command; an LF and an empty
// command are ignored: "\r\rver\r" is the command "ver", "ob4000\r\n" the
// command "ob4000".
std::optional<ByteText> takeCommandByte(ByteText& pending, char byte);

// The worked example: the reply of slot 17 and its neighbour, slot 18.
ByteText workedExampleRecord17();
ByteText workedExampleRecord18(const ModelDescriptor& model);

}  // namespace kelvor::sim
