/*
 * Checks formatState and parseState as a pair, and the escaping that stateFileName uses. One
 * sample state and one hand-written text are the fixed points: the state must print as exactly
 * that text, and the text must read back as that state. The rejection table makes most of its
 * damaged texts from the sample by a single change, so that the reason parseState gives can be
 * tied to that change.
 */
#include "state/state_format.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

Fingerprint sampleState() {
  // The bytes must agree with the last line of SAMPLE_TEXT: byte 1 is 45, hex 2d, and byte 2 is
  // 'A', hex 41, so the digits start 002d41. Bytes 3 to 31 stay zero, which is 29 bytes or 58
  // digits, and byte 32 gives the closing ff.
  ByteText reply(33, '\0');
  reply[1] = 45;
  reply[2] = 'A';
  reply[32] = '\xff';
  return Fingerprint{"VASK-KORA", "D2.04", 45, false, 45, reply};
}

const ByteText SAMPLE_TEXT =
    "kelvor state 1\n"
    "model VASK-KORA\n"
    "version D2.04\n"
    "dataset-count 45\n"
    "ring-wrapped no\n"
    "newest-slot 45\n"
    "newest-reply 002d41" +
    ByteText(58, '0') + "ff\n";

TEST(StateFormat, WritesTheDocumentedTextAndReadsItBack) {
  EXPECT_EQ(formatState(sampleState()), SAMPLE_TEXT);
  ByteText problem;
  const std::optional<Fingerprint> read = parseState(SAMPLE_TEXT, problem);
  ASSERT_TRUE(read) << problem;
  EXPECT_EQ(*read, sampleState());
}

TEST(StateFormat, VersionTextsOfAnyBytesSurviveTheRoundTrip) {
  Fingerprint state = sampleState();
  state.modelName = "SOLA-KORA";
  state.ringWrapped = true;
  // The largest count that may be read back: the table of damaged files below has 65536 refused.
  state.datasetCount = 65535;
  state.newestSlot = 1535;
  // The explicit length 5 is needed for the text with a NUL, which would otherwise end at "M". It
  // also keeps each text as long as "D2.04"; a sixth character is refused below.
  for (const ByteText& version :
       {ByteText("M\n\r %", 5), ByteText("M\0/..", 5), ByteText("M\\:\xff\x80", 5)}) {
    state.versionText = version;
    ByteText problem;
    const std::optional<Fingerprint> read = parseState(formatState(state), problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(*read, state);
  }
}

TEST(StateFormat, DamagedFilesAreRejectedWithTheirReason) {
  // Changes the first place where `from` occurs. `from` must occur in SAMPLE_TEXT: otherwise find
  // gives npos and replace throws.
  const auto replaced = [](const ByteText& from, const ByteText& to) {
    ByteText text = SAMPLE_TEXT;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each reason is only a part of the message. For the reply, 66 digits are right: "00ff" cut to
  // "ff" leaves 64 digits, a whole 32 bytes, and "0ff" leaves 65, which is no whole number of
  // bytes.
  const struct {
    const char* name;
    ByteText text;
    const char* problem;
  } cases[] = {
      {"Empty", "", "not a kelvor state file"},
      {"OtherFile", "[section]\nkey=value\n", "not a kelvor state file"},
      {"LaterFormat", replaced("state 1", "state 2"), "state format '2' is not 1"},
      {"CutShort", SAMPLE_TEXT.substr(0, 100), "not the 7 lines"},
      {"LastLineEndMissing", SAMPLE_TEXT.substr(0, SAMPLE_TEXT.size() - 1), "not the 7 lines"},
      {"LineAdded", SAMPLE_TEXT + "extra 1\n", "not the 7 lines"},
      {"WindowsLineEnds", replaced("model VASK-KORA\n", "model VASK-KORA\r\n"), "unknown model"},
      {"LinesSwapped",
       replaced("dataset-count 45\nring-wrapped no", "ring-wrapped no\ndataset-count 45"),
       "line 4 is not 'dataset-count ...'"},
      {"UnknownModel", replaced("VASK-KORA", "KORA"), "unknown model"},
      {"VersionOfTheOtherModel", replaced("D2.04", "M2.04"), "no version of this model"},
      {"VersionTooLong", replaced("D2.04", "D2.045"), "no version of this model"},
      {"VersionBadEscape", replaced("D2.04", "D2%2G4"), "no version of this model"},
      {"VersionNeedlessEscape", replaced("D2.04", "D%322.04"), "no version of this model"},
      {"VersionCutEscape", replaced("D2.04", "D2.0%3"), "no version of this model"},
      {"CountNegative", replaced("count 45", "count -45"), "dataset count"},
      {"CountLeadingZero", replaced("count 45", "count 045"), "dataset count"},
      {"CountTooLarge", replaced("count 45", "count 65536"), "dataset count"},
      {"CountHuge", replaced("count 45", "count 99999999999999999999"), "dataset count"},
      {"CountEmpty", replaced("count 45", "count "), "dataset count"},
      {"WrappedTrue", replaced("wrapped no", "wrapped true"), "neither yes nor no"},
      {"SlotZero", replaced("slot 45", "slot 0"), "newest slot"},
      {"Slot4001", replaced("slot 45", "slot 4001"), "newest slot"},
      {"ReplyShort", replaced("00ff\n", "ff\n"), "not 33 bytes"},
      {"ReplyOddDigits", replaced("00ff\n", "0ff\n"), "not 33 bytes"},
      {"ReplyUpperCase", replaced("00ff\n", "00FF\n"), "not 33 bytes"},
      {"ReplyNotHex", replaced("00ff\n", "00fg\n"), "not 33 bytes"},
      {"NulInside", replaced("ring-wrapped", ByteText("ring\0wrapped", 12)), "line 5"},
      {"Enormous", SAMPLE_TEXT + ByteText(5000, '\n'), "longer than any state file"},
  };
  for (const auto& c : cases) {
    ByteText problem;
    EXPECT_FALSE(parseState(c.text, problem)) << c.name;
    EXPECT_NE(problem.find(c.problem), ByteText::npos) << c.name << ": " << problem;
  }
}

TEST(StateFormat, FileNamesHoldOnlySafeBytes) {
  EXPECT_EQ(stateFileName("SOLA-KORA", "M2.04"), "SOLA-KORA_M2.04.state");
  // Dots stay as they are, but '/' becomes %2F and the backslash %5C, so the ".." cannot stand as
  // a path component of its own.
  EXPECT_EQ(stateFileName("VASK-KORA", ByteText("D/..\\", 5)), "VASK-KORA_D%2F..%5C.state");
  EXPECT_EQ(escapeNameBytes(ByteText("\0 %:\xff", 5)), "%00%20%25%3A%FF");
}

}  // namespace
}  // namespace kelvor
