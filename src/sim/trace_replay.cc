/*
 * Turns the text of a recorded serial session into commands with their replies, and plays these
 * back to a sender of the same commands. parseTrace hands each line of events to a SessionBuilder,
 * which joins the sent bytes into commands and attaches the bytes read, and a loss of the line, to
 * the latest command, with times counted from its CR. TraceReplay queues the exchanges by command
 * and uses one up each time that command is completed again. Parsing stops at the first bad line
 * and returns no session then.
 */
#include "sim/trace_replay.h"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <utility>

#include "common/digits.h"
#include "common/file.h"
#include "common/hex_text.h"
#include "serial/session_trace.h"

namespace kelvor::sim {
namespace {

constexpr std::int64_t MICROS_PER_MILLISECOND = 1000;

// "1234.567" (milliseconds, up to three decimals) in microseconds.
std::optional<std::int64_t> parseMilliseconds(const std::string& text) {
  // Without a point, find gives npos and substr takes the whole text, so "12" has an empty
  // fraction.
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (whole.empty() || !isAllDigits(whole) || fraction.size() > 3 || !isAllDigits(fraction)) {
    return std::nullopt;
  }
  const std::optional<std::int32_t> milliseconds = parseDecimal32(whole);
  if (!milliseconds) return std::nullopt;
  // The fraction is padded to whole microseconds: "1.5" has the fraction "5", which becomes "500",
  // and 1 * 1000 + 500 gives 1500. Unpadded, it would count as 5 microseconds.
  fraction.append(3 - fraction.size(), '0');
  // The product needs 64 bits: 2147484 ms in microseconds already exceeds a 32-bit integer.
  return std::int64_t{*milliseconds} * MICROS_PER_MILLISECOND + *parseDecimal32(fraction);
}

// "0d" as the byte 0x0D.
std::optional<char> parseHexByte(const std::string& text) {
  if (text.size() != 2 || hexDigitValue(text[0]) < 0 || hexDigitValue(text[1]) < 0) {
    return std::nullopt;
  }
  return static_cast<char>(hexDigitValue(text[0]) * 16 + hexDigitValue(text[1]));
}

// Builds the session from the trace's events, line by line.
class SessionBuilder {
 public:
  // An error text, or empty.
  std::string addLine(const std::string& line) {
    std::istringstream words(line);
    std::string timeText;
    std::string event;
    words >> timeText >> event;
    const std::optional<std::int64_t> at = parseMilliseconds(timeText);
    if (!at) return "bad time " + timeText;
    if (event == trace_word::SENT || event == trace_word::SEND_FAILED) {
      std::string hex;
      words >> hex;
      const std::optional<char> byte = parseHexByte(hex);
      if (!byte) return "bad byte " + hex;
      if (event == trace_word::SENT) {
        commandSent(*byte, *at);
      } else {
        // Gone at some time after the last event that went well: halfway
        // there keeps clear of both on a real line.
        lineLost(lastEventMicros_ + (*at - lastEventMicros_) / 2);
      }
      lastEventMicros_ = *at;
      return "";
    }
    if (event == trace_word::READ) return readEnded(words, *at);
    // These events leave lastEventMicros_ alone, so the halfway point of a later failed send is
    // reckoned from the last sent byte or read.
    if (event == trace_word::OPEN || event == trace_word::PURGE || event == trace_word::TIMEOUT ||
        event == trace_word::EXIT) {
      return "";
    }
    return "unknown event " + event;
  }

  RecordedSession take() { return std::move(session_); }

 private:
  void commandSent(char byte, std::int64_t atMicros) {
    // Nothing comes back until a CR completes the command, so commandEndMicros_ takes the time of
    // that CR and not of the letters before it.
    std::optional<ByteText> command = takeCommandByte(pending_, byte);
    if (!command) return;
    session_.exchanges.push_back({std::move(*command), {}, std::nullopt});
    commandEndMicros_ = atMicros;
  }

  // "read N after MS OUTCOME [XX ... |TEXT|]" ending at `endMicros`.
  std::string readEnded(std::istringstream& words, std::int64_t endMicros) {
    std::string count;
    std::string after;
    std::string waitText;
    std::string outcome;
    words >> count >> after >> waitText >> outcome;
    const std::optional<std::int64_t> wait = parseMilliseconds(waitText);
    if (count.empty() || !isAllDigits(count) || after != trace_word::AFTER || !wait) {
      return "bad read";
    }
    if (outcome != trace_word::COMPLETE && outcome != trace_word::TIMEOUT &&
        outcome != trace_word::GONE) {
      return "unknown read outcome " + outcome;
    }
    // With a command ended at 400 ms, a read that timed out at 2450 ms after 2000 ms puts its
    // bytes at 2450 - 2000 - 400 = 50 ms.
    const std::int64_t arrivedAt =
        (outcome == trace_word::COMPLETE ? endMicros : endMicros - *wait) - commandEndMicros_;
    // Hex bytes up to the text rendering, which starts with '|'.
    for (std::string hex; words >> hex && hex[0] != '|';) {
      const std::optional<char> byte = parseHexByte(hex);
      if (!byte) return "bad byte " + hex;
      // Bytes read before the first command belong to no exchange: they are checked, then dropped.
      // Several reads after one command add to the same reply.
      if (!session_.exchanges.empty())
        session_.exchanges.back().reply.push_back({arrivedAt, *byte});
    }
    lastEventMicros_ = endMicros;
    if (outcome == trace_word::GONE) lineLost(endMicros);
    return "";
  }

  // The line was lost by `atMicros`: the replay hangs up then, after the
  // latest command (the first loss counts).
  void lineLost(std::int64_t atMicros) {
    if (session_.exchanges.empty()) {
      session_.hungUpAtStart = true;
      return;
    }
    std::optional<std::int64_t>& hangUp = session_.exchanges.back().hangUpAfterMicros;
    // The order of times in a trace is not checked, so a loss dated before the CR is clamped to 0.
    if (!hangUp) hangUp = std::max<std::int64_t>(atMicros - commandEndMicros_, 0);
  }

  RecordedSession session_;
  ByteText pending_;
  std::int64_t commandEndMicros_ = 0;
  std::int64_t lastEventMicros_ = 0;
};

}  // namespace

TraceParseResult parseTrace(const std::string& text) {
  TraceParseResult result;
  SessionBuilder builder;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1 && line != TRACE_HEADER) {
      result.error = "line 1: not a kelvor session trace";
      return result;
    }
    if (line.empty() || line[0] == '#') continue;
    const std::string error = builder.addLine(line);
    if (!error.empty()) {
      result.error = "line " + std::to_string(number) + ": " + error;
      return result;
    }
  }
  // An empty text yields no line at all, so the header check inside the loop never ran.
  if (text.empty()) result.error = "line 1: not a kelvor session trace";
  result.session = builder.take();
  return result;
}

TraceParseResult readTraceFile(const std::string& path) {
  ByteText reason;  // not told: kelvor-sim's message names the file only
  const std::optional<ByteText> text = readWholeFile(path, reason);
  if (!text) {
    TraceParseResult result;
    result.error = "cannot read " + path;
    return result;
  }
  return parseTrace(*text);
}

TraceReplay::TraceReplay(const RecordedSession& session) : hangUpPending_(session.hungUpAtStart) {
  for (const RecordedExchange& exchange : session.exchanges) {
    // The order of the trace is kept among equal commands only; different commands may be replayed
    // in another order than recorded.
    unused_[exchange.command].push_back(exchange);
  }
}

Response TraceReplay::receive(char byte, std::int64_t atMicros) {
  if (hungUp_) return {};
  // A line lost before the first command hangs up at the first byte received, whatever it is.
  if (hangUpPending_) {
    hungUp_ = true;
    return {{}, atMicros};
  }
  const std::optional<ByteText> command = takeCommandByte(pending_, byte);
  if (!command) return {};
  const auto recorded = unused_.find(*command);
  if (recorded == unused_.end() || recorded->second.empty()) return {};
  // Taken out before pop_front destroys the element. The emptied queue stays in the map, hence the
  // check for empty above.
  const RecordedExchange exchange = std::move(recorded->second.front());
  recorded->second.pop_front();

  Response response;
  for (const TimedByte& reply : exchange.reply) {
    response.bytes.push_back({atMicros + reply.atMicros, reply.value});
  }
  if (exchange.hangUpAfterMicros) {
    response.hangUpAtMicros = atMicros + *exchange.hangUpAfterMicros;
    // Set at once although the hang-up time may lie ahead: bytes that arrive in between get no
    // answer either.
    hungUp_ = true;
  }
  return response;
}

}  // namespace kelvor::sim
