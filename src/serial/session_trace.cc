/*
 * Turns the calls made on a serial port into lines of a text log. TracingSerialPort forwards a
 * call to the port it owns and then reports it to SessionTrace, which formats the event and hands
 * the finished line to its sink. The start of a read or of a sent byte is read from the trace's
 * own clock before the call goes out, so all times in the log share one origin.
 */
#include "serial/session_trace.h"

#include <chrono>
#include <string>
#include <utility>

#include "common/file.h"

namespace kelvor {
namespace {

// Keeps the times of a run of up to a day aligned.
constexpr std::size_t TIME_WIDTH = 12;

// Milliseconds with three decimals: 1234567 us gives "1234.567".
ByteText millisecondsText(std::int64_t micros) {
  // The remainder has one to three digits, so at most two zeros are added: 50 us gives "0.050".
  // The time must not be negative, or the minus sign would land in the fraction.
  ByteText fraction = std::to_string(micros % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(micros / 1000) + "." + fraction;
}

// The bytes as text, '.' standing for each byte outside 0x20..0x7e.
ByteText printableText(const ByteText& bytes) {
  ByteText shown;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    shown += value >= 0x20 && value <= 0x7E ? byte : '.';
  }
  return shown;
}

// "4d 32 |M2|": hex, then the printable text.
ByteText bytesText(const ByteText& bytes) {
  static const char HEX_DIGITS[] = "0123456789abcdef";
  ByteText hex;
  for (const char byte : bytes) {
    // Where char is signed, 0xa0 would be negative and index outside the table; as unsigned it
    // gives the digits 10 and 0, "a0".
    const auto value = static_cast<unsigned char>(byte);
    hex += HEX_DIGITS[value >> 4];
    hex += HEX_DIGITS[value & 0x0F];
    hex += ' ';
  }
  return hex + "|" + printableText(bytes) + "|";
}

}  // namespace

SessionTrace::SessionTrace(LineSink sink, ElapsedMicros elapsed)
    : sink_(std::move(sink)), elapsed_(std::move(elapsed)) {
  // The parameters have been moved from, so the body must use the members; the sink has to accept
  // lines from here on.
  sink_(TRACE_HEADER + "\n");
  comment("times in ms since the trace began; bytes in hex, then as text ('.' for the rest)");
}

void SessionTrace::comment(const ByteText& text) { sink_("# " + printableText(text) + "\n"); }

std::unique_ptr<SessionTrace> SessionTrace::createFile(const ByteText& path, ByteText& osReason) {
  // Binary: the lines end in LF on every platform.
  // Shared: the sink is a copyable function.
  const auto file = std::make_shared<File>(File::open(path, "wb", osReason));
  if (!*file) return nullptr;
  const auto start = std::chrono::steady_clock::now();
  return std::make_unique<SessionTrace>(
      [file](const ByteText& line) {
        ByteText ignored;  // the trace is an aid: a failed line does not stop the run
        file->write(line, ignored);
      },
      [start] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
      });
}

void SessionTrace::writeEvent(std::int64_t atMicros, const ByteText& event) {
  ByteText time = millisecondsText(atMicros);
  // "150.000" gets five spaces. The check also keeps the unsigned subtraction from wrapping: a
  // longer time is written in full and shifts its line to the right.
  if (time.size() < TIME_WIDTH) time.insert(0, TIME_WIDTH - time.size(), ' ');
  sink_(time + " " + event + "\n");
}

void SessionTrace::portOpening(const ByteText& devicePath) {
  // As printable text, so that no byte of the path can break the line.
  writeEvent(elapsedMicros(), trace_word::OPEN + " " + printableText(devicePath));
}

void SessionTrace::inputPurged() { writeEvent(elapsedMicros(), trace_word::PURGE); }

void SessionTrace::readTimeoutSet(int milliseconds) {
  writeEvent(elapsedMicros(), trace_word::TIMEOUT + " " + std::to_string(milliseconds));
}

void SessionTrace::byteSent(char byte, std::int64_t atMicros, bool deviceGone) {
  writeEvent(atMicros, (deviceGone ? trace_word::SEND_FAILED : trace_word::SENT) + " " +
                           bytesText(ByteText(1, byte)));
}

void SessionTrace::readEnded(int count, std::int64_t startMicros, const ReadResult& result) {
  // Read once, so that the line's TIME and its wait end at the same instant.
  const std::int64_t end = elapsedMicros();
  // A lost device outranks the byte count, so a full read that ends in a loss still says gone; 3
  // bytes of 33 without a loss say timeout.
  const ByteText& outcome = result.deviceGone                                ? trace_word::GONE
                            : static_cast<int>(result.bytes.size()) >= count ? trace_word::COMPLETE
                                                                             : trace_word::TIMEOUT;
  ByteText event = trace_word::READ + " " + std::to_string(count) + " " + trace_word::AFTER + " " +
                   millisecondsText(end - startMicros) + " " + outcome;
  if (!result.bytes.empty()) event += " " + bytesText(result.bytes);
  writeEvent(end, event);
}

void SessionTrace::runEnded(int exitStatus) {
  writeEvent(elapsedMicros(), trace_word::EXIT + " " + std::to_string(exitStatus));
}

void TracingSerialPort::setReadTimeout(int milliseconds) {
  port_->setReadTimeout(milliseconds);
  trace_.readTimeoutSet(milliseconds);
}

void TracingSerialPort::purgeInput() {
  port_->purgeInput();
  trace_.inputPurged();
}

bool TracingSerialPort::writePaced(const ByteText& bytes) {
  for (const char byte : bytes) {
    // Taken before the call, since the call includes the pause: three bytes sent from 0 ms are
    // stamped 0, 50 and 100, not 50, 100 and 150.
    const std::int64_t at = trace_.elapsedMicros();
    const bool sent = port_->writePaced(ByteText(1, byte));
    // The failed byte is recorded before the return. A false result covers a write time-out as
    // well as a lost device, and both appear as send-failed.
    trace_.byteSent(byte, at, !sent);
    if (!sent) return false;
  }
  return true;
}

ReadResult TracingSerialPort::readBytes(int count) {
  const std::int64_t start = trace_.elapsedMicros();
  ReadResult result = port_->readBytes(count);
  trace_.readEnded(count, start, result);
  return result;
}

}  // namespace kelvor
