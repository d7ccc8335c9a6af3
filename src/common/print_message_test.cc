/*
 * Checks formatMessage() and the capture class against exact bytes, and the compile-time format
 * check against lists that match and lists that don't. Expected texts with a zero byte are written
 * as ""s literals, because a plain literal taken as const char* would end at the first zero. The
 * capture tests write through the public functions and read the result back from the capture.
 */
#include "common/print_message.h"

#include <gtest/gtest.h>

#include <climits>

namespace kelvor {
namespace {

using namespace std::string_literals;

TEST(FormatMessage, FillsDirectivesInOrder) {
  EXPECT_EQ(formatMessage("Model / Version: %s / %s\r\n", "SOLA-KORA", "2.04"),
            "Model / Version: SOLA-KORA / 2.04\r\n");
  EXPECT_EQ(formatMessage("Dataset %d: %s", 17, "2021-06-23"), "Dataset 17: 2021-06-23");
}

TEST(FormatMessage, WritesWholeNumbersInPlainDecimal) {
  // LLONG_MIN has no positive counterpart in long long, so digits made by negating the value first
  // would overflow on it.
  const struct {
    long long value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {4000, "4000"},
      {LLONG_MAX, "9223372036854775807"},
      {LLONG_MIN, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(formatMessage("[%d]", c.value), "["s + c.expected + "]");
  }
  // Every whole number type is written the same way.
  EXPECT_EQ(formatMessage("%d %d %d", 65535u, static_cast<short>(-3), INT_MIN),
            "65535 -3 -2147483648");
}

TEST(FormatMessage, PassesTextBytesThroughUnchanged) {
  const ByteText text = "a\0b\xff\r\n"s;
  EXPECT_EQ(formatMessage("<%s>", text), "<" + text + ">");
  // A directive inside a value is not expanded.
  EXPECT_EQ(formatMessage("%s", "100%d"), "100%d");
  // An array decays to char*, which directiveFor() counts as a text like const char*.
  char editable[] = "x";
  EXPECT_EQ(formatMessage("%s|%s", editable, ""), "x|");
}

TEST(FormatMessage, PercentSigns) {
  EXPECT_EQ(formatMessage("100%%"), "100%");
  // "%%d" takes no value: the pair gives one '%' and the d is plain text, so 3 goes to the later
  // %d.
  EXPECT_EQ(formatMessage("%%d %d%%%%", 3), "%d 3%%");
  EXPECT_EQ(formatMessage("%%"), "%");
}

TEST(FormatMessage, FormatCheckIsAConstantExpression) {
  // The same check the build runs on every call (tests/build/ shows the
  // build refusing calls that fail it).
  static_assert(message_format::fits("a %s b %d %%", "sd"));
  static_assert(!message_format::fits("%s", ""));
  static_assert(!message_format::fits("%s", "ss"));
  static_assert(!message_format::fits("%s", "d"));
  static_assert(!message_format::fits("%d", "s"));
  static_assert(!message_format::fits("100%", ""));
  static_assert(!message_format::fits("%x", ""));
  // The first two signs form a pair; the third stands at the end with nothing after it.
  static_assert(!message_format::fits("%%%", ""));
  SUCCEED();
}

TEST(ScopedOutputCapture, CapturesConsoleAndDiagnosticsSeparately) {
  ScopedOutputCapture capture;
  printMessage("Corrupt dataset at %d, skipping.\r\n", 17);
  writeConsole("\0x"s);
  writeDiagnostic("reason\n");
  EXPECT_EQ(capture.console(), "Corrupt dataset at 17, skipping.\r\n\0x"s);
  EXPECT_EQ(capture.diagnostics(), "reason\n");
}

TEST(ScopedOutputCapture, InnerCaptureHandsBackToTheOuterOne) {
  ScopedOutputCapture outer;
  writeConsole("a");
  {
    ScopedOutputCapture inner;
    writeConsole("b");
    writeDiagnostic("c");
    EXPECT_EQ(inner.console(), "b");
    EXPECT_EQ(inner.diagnostics(), "c");
  }
  // `inner` is gone by now, so this reaches `outer` again, which never saw "b" or "c".
  writeConsole("d");
  EXPECT_EQ(outer.console(), "ad");
  EXPECT_EQ(outer.diagnostics(), "");
}

}  // namespace
}  // namespace kelvor
