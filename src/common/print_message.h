#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "common/byte_text.h"

namespace kelvor {

// Message formatting whose arguments the compiler checks.
//
//   formatMessage("Dataset %d: %s\r\n", number, text)   -> ByteText
//   printMessage("Dataset %d: %s\r\n", number, text)    -> to the console
//
// The format is a string literal (or a constexpr character array): %s stands
// for a text (ByteText or const char*, any bytes, zero bytes included), %d for
// a whole number (written in plain decimal, a minus sign only when negative),
// %% for one '%'. Any other '%' is refused. The build fails when the
// directives and the arguments differ in count or kind. Both are macros
// because C++17 can read a literal's characters at compile time only when it
// is wrapped in a type at the call site; the macros do that wrapping.
//
// One-line rule for older calls: drop the braces around the values,
// formatMessage("...", {a, b}) becomes formatMessage("...", a, b).
#define formatMessage(...) \
  ::kelvor::message_format::format(KELVOR_MESSAGE_FORMAT_TYPE(__VA_ARGS__, ~), __VA_ARGS__)
#define printMessage(...) ::kelvor::writeConsole(formatMessage(__VA_ARGS__))

// The first macro argument (the format) as an object whose type carries the
// literal, so that a static_assert can read it.
#define KELVOR_MESSAGE_FORMAT_TYPE(FORMAT, ...)                                     \
  [] {                                                                              \
    struct LiteralFormat {                                                          \
      static constexpr std::string_view text() { return std::string_view(FORMAT); } \
    };                                                                              \
    return LiteralFormat{};                                                         \
  }()

namespace message_format {

// The directive that stands for a value of type T: 's' for texts, 'd' for
// whole numbers, 0 for a type no directive writes.
template <typename T>
constexpr char directiveFor() {
  using Value = std::decay_t<T>;
  if constexpr (std::is_same_v<Value, ByteText> || std::is_same_v<Value, const char*> ||
                std::is_same_v<Value, char*>) {
    return 's';
  } else if constexpr (std::is_integral_v<Value> && !std::is_same_v<Value, bool> &&
                       !std::is_same_v<Value, char>) {
    return 'd';
  } else {
    return 0;
  }
}

// Whether `format` holds exactly the directives `expected` in that order,
// with no '%' that is neither a directive nor "%%".
constexpr bool fits(std::string_view format, std::string_view expected) {
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i == format.size()) return false;
    const char directive = format[i];
    if (directive == '%') continue;
    if (directive != 's' && directive != 'd') return false;
    if (next == expected.size() || expected[next] != directive) return false;
    ++next;
  }
  return next == expected.size();
}

template <typename Format, typename... Args>
ByteText format(Format literal, std::string_view sameLiteral, const Args&... args);

// One value for a %s or %d directive.
class Value {
 public:
  explicit Value(const ByteText& text) : text_(text), isText_(true) {}
  explicit Value(const char* text) : text_(text), isText_(true) {}
  explicit Value(long long number) : number_(number) {}

 private:
  // Only a checked format is filled in.
  template <typename Format, typename... Args>
  friend ByteText format(Format literal, std::string_view sameLiteral, const Args&... args);

  // Replaces each %s and %d of a format that fits() its values, in order, by
  // the next value; "%%" gives one '%'. Called by the friend format() above,
  // which cppcheck does not see through.
  // cppcheck-suppress unusedPrivateFunction
  static ByteText substitute(std::string_view checkedFormat, std::initializer_list<Value> values);

  // The bytes that stand in for the directive.
  void appendTo(ByteText& out) const;

  std::string_view text_;
  long long number_ = 0;
  bool isText_ = false;
};

template <typename T>
Value valueOf(const T& value) {
  if constexpr (directiveFor<T>() == 's') {
    return Value(value);
  } else {
    static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(long long),
                  "a %d value must fit a long long");
    return Value(static_cast<long long>(value));
  }
}

// What formatMessage() expands to: `literal` carries the format in its type,
// `sameLiteral` is the format again, as the macro hands it over.
template <typename Format, typename... Args>
ByteText format(Format /*literal*/, std::string_view /*sameLiteral*/, const Args&... args) {
  static_assert(((directiveFor<Args>() != 0) && ...),
                "a message value is a text (ByteText, const char*) or a whole number");
  constexpr char expected[] = {directiveFor<Args>()..., '\0'};
  static_assert(fits(Format::text(), std::string_view(expected, sizeof...(Args))),
                "the message format's %s and %d directives do not match the values given");
  return Value::substitute(Format::text(), {valueOf(args)...});
}

}  // namespace message_format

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
