#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_text.h"
#include "sim/instrument_model.h"

namespace kelvor::sim {

// One command of a recorded session and what the instrument did after it.
// Times are microseconds after the CR that ended the command.
struct RecordedExchange {
  ByteText command;  // as the instrument sees it: without CR and LF
  // The bytes the tool read: a read that got all it asked for at the time it
  // ended, the bytes of a read that timed out at the time it began (they were
  // there before its time-out).
  std::vector<TimedByte> reply;
  // The line was lost: when a read found it gone, or, when a byte could not
  // be sent, halfway between the event before and that byte.
  std::optional<std::int64_t> hangUpAfterMicros;
};

struct RecordedSession {
  std::vector<RecordedExchange> exchanges;  // in the order of the trace
  // The line was lost before the first command had gone out.
  bool hungUpAtStart = false;
};

struct TraceParseResult {
  RecordedSession session;
  std::string error;  // "line N: ..." or empty when the trace is usable
};

// Reads a session trace written by "kelvor --trace" (see serial/session_trace.h).
TraceParseResult parseTrace(const std::string& text);
// The same for the trace in the file at `path`.
TraceParseResult readTraceFile(const std::string& path);

// The instrument as it was in a recorded session: each command is answered
// with the reply recorded after the next unused occurrence of the same
// command, at the same times after its CR; a command with no recorded
// occurrence left gets no answer. Splits the received bytes into commands as
// the instrument does: a CR ends a command, an LF and an empty command are
// ignored. Offers the same receive() as InstrumentModel.
class TraceReplay {
 public:
  explicit TraceReplay(const RecordedSession& session);

  Response receive(char byte, std::int64_t atMicros);

 private:
  std::map<ByteText, std::deque<RecordedExchange>> unused_;
  ByteText pending_;
  bool hangUpPending_;
  bool hungUp_ = false;
};

}  // namespace kelvor::sim
