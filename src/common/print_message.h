#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "common/byte_text.h"

namespace kelvor {

// One value for a %s (text) or %d (signed decimal whole number) directive.
class MessageArg {
 public:
  // Implicit on purpose: printMessage("...%s...%d", text, number) reads best.
  MessageArg(const ByteText& text) : text_(text), isText_(true) {}  // NOLINT(google-explicit-constructor)
  MessageArg(const char* text) : text_(text), isText_(true) {}      // NOLINT(google-explicit-constructor)
  MessageArg(long long number) : number_(number) {}     // NOLINT(google-explicit-constructor)
  MessageArg(int number) : number_(number) {}           // NOLINT(google-explicit-constructor)
  MessageArg(unsigned number) : number_(number) {}      // NOLINT(google-explicit-constructor)

  // The bytes that stand in for a %s (texts as they are) or a %d (numbers in
  // plain decimal, a minus sign only when negative).
  void appendTo(ByteText& out) const;

 private:
  std::string_view text_;
  long long number_ = 0;
  bool isText_ = false;
};

// Replaces each %s and %d of `format`, in order, by the next argument; "%%"
// gives one '%'. Byte texts pass through unchanged, zero bytes included.
ByteText formatMessage(std::string_view format, std::initializer_list<MessageArg> args);

// Writes the bytes to the console stream (standard output unless a test has
// captured it) and flushes it. Adds no line end. When standard output has
// gone (a closed pipe, a full disk), one note says so on standard error and
// later console output is dropped: the download goes on.
void writeConsole(const ByteText& bytes);

// Writes an extra diagnostic (an OS reason, a hint) to standard error, or to a
// test's capture.
void writeDiagnostic(const ByteText& bytes);

// Writes bytes of the progress display to standard error as they are, or to
// a test's capture.
void writeStatus(const ByteText& bytes);

// A status line redrawn in place at the bottom of the terminal. While one is
// registered, diagnostics (and console output, when standard output is the
// same terminal) clear it first and draw it again after, so that every other
// line reads as if it were not there.
class StatusLine {
 public:
  virtual ~StatusLine() = default;
  virtual void clear() = 0;
  virtual void redraw() = 0;
};

// Registers the status line, or none with null. `consoleSharesTerminal`:
// standard output is the terminal the status line is on.
void setStatusLine(StatusLine* line, bool consoleSharesTerminal);

// All console text of the tool goes through here.
template <typename... Args>
void printMessage(std::string_view format, const Args&... args) {
  writeConsole(formatMessage(format, {MessageArg(args)...}));
}

// Redirects console and diagnostic output into strings while it lives; for
// tests that check the exact bytes a run prints.
class ScopedOutputCapture {
 public:
  ScopedOutputCapture();
  ~ScopedOutputCapture();
  ScopedOutputCapture(const ScopedOutputCapture&) = delete;
  ScopedOutputCapture& operator=(const ScopedOutputCapture&) = delete;

  const ByteText& console() const { return console_; }
  const ByteText& diagnostics() const { return diagnostics_; }
  const ByteText& status() const { return status_; }
  // Everything of the three in the order written, as one terminal shows it.
  const ByteText& terminal() const { return terminal_; }

 private:
  friend void writeConsole(const ByteText& bytes);
  friend void writeDiagnostic(const ByteText& bytes);
  friend void writeStatus(const ByteText& bytes);
  ScopedOutputCapture* previous_;
  ByteText console_;
  ByteText diagnostics_;
  ByteText status_;
  ByteText terminal_;
};

}  // namespace kelvor
