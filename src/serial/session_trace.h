#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "common/byte_text.h"
#include "serial/serial_port.h"

namespace kelvor {

// The session trace: a line-oriented text log of everything that passed
// through the serial port, written as it happens. Every line after the
// header lines is
//
//   TIME EVENT [DETAILS]
//
// TIME is the time since the trace began in milliseconds with three decimals,
// right-aligned. Bytes are written in hex ("4d 0d") and then, between two '|',
// as text with '.' for every byte outside 0x20..0x7e. The events:
//
//   open PATH                          the port is about to be opened
//   purge                              received bytes not yet read discarded
//   timeout MS                         read time-out set
//   sent XX |T|                        one byte sent; TIME is when it was
//                                      handed to the port, before its pause
//   send-failed XX |T|                 the device was gone; nothing more of
//                                      the command went out
//   read N after MS OUTCOME [XX.. |T|] one read of up to N bytes ended at TIME
//                                      after waiting MS; OUTCOME is complete
//                                      (N bytes), timeout (fewer) or gone (the
//                                      device was lost); the bytes it got
//   exit STATUS                        the run ended with this exit status
//
// Lines starting with '#' are comments; the first line is TRACE_HEADER.
inline const ByteText TRACE_HEADER = "# kelvor session trace, format 1";

namespace trace_word {
inline const ByteText OPEN = "open";
inline const ByteText PURGE = "purge";
inline const ByteText TIMEOUT = "timeout";
inline const ByteText SENT = "sent";
inline const ByteText SEND_FAILED = "send-failed";
inline const ByteText READ = "read";
inline const ByteText AFTER = "after";
inline const ByteText COMPLETE = "complete";
inline const ByteText GONE = "gone";
inline const ByteText EXIT = "exit";
}  // namespace trace_word

// Writes trace lines. Each line is handed to its sink complete, so that a run
// that is interrupted keeps every line written so far.
class SessionTrace {
 public:
  // Takes one line, LF included, and keeps it before returning.
  using LineSink = std::function<void(const ByteText& line)>;
  // The time since the trace began, in microseconds.
  using ElapsedMicros = std::function<std::int64_t()>;

  // Writes the header lines.
  SessionTrace(LineSink sink, ElapsedMicros elapsed);

  // A trace into the file at `path` (created or emptied), timed by the steady
  // clock from now on, each line flushed to the operating system when written.
  // Null with `osReason` when the file cannot be opened. A later write failure
  // does not stop the run: the trace is an aid, the download comes first.
  static std::unique_ptr<SessionTrace> createFile(const ByteText& path, ByteText& osReason);

  std::int64_t elapsedMicros() const { return elapsed_(); }

  // A comment line: "# " and the text.
  void comment(const ByteText& text);
  void portOpening(const ByteText& devicePath);
  void inputPurged();
  void readTimeoutSet(int milliseconds);
  // `atMicros` is when the byte was handed to the port.
  void byteSent(char byte, std::int64_t atMicros, bool deviceGone);
  // A read of up to `count` bytes that began at `startMicros` and ends now.
  void readEnded(int count, std::int64_t startMicros, const ReadResult& result);
  void runEnded(int exitStatus);

 private:
  void writeEvent(std::int64_t atMicros, const ByteText& event);

  LineSink sink_;
  ElapsedMicros elapsed_;
};

// A SerialPort that passes every call on to `port` unchanged and records it
// in `trace`. Each trace line is written after the call it records has
// returned, so the trace never delays a byte: it adds microseconds of file
// output after a pause, never inside one.
class TracingSerialPort final : public SerialPort {
 public:
  TracingSerialPort(std::unique_ptr<SerialPort> port, SessionTrace& trace)
      : port_(std::move(port)), trace_(trace) {}

  void setReadTimeout(int milliseconds) override;
  void purgeInput() override;
  // Hands the bytes to the port one at a time, each with its own pause, so
  // that every byte is recorded with the time it went out.
  bool writePaced(const ByteText& bytes) override;
  bool writeTimedOut() const override { return port_->writeTimedOut(); }
  ReadResult readBytes(int count) override;

 private:
  std::unique_ptr<SerialPort> port_;
  SessionTrace& trace_;
};

}  // namespace kelvor
