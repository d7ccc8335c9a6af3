/*
 * Drives InstrumentModel one byte at a time in virtual time and checks the bytes it sends back,
 * when they leave and when the line drops. Command tests go through send(), which stamps the bytes
 * 50 ms apart and gathers the responses into one Exchange; tests of memory contents call
 * storedRecord() directly, with no command. Expected records come from the worked example, from
 * unwrittenRecord() or from pinned values. A model remembers its counters, whether a ring status
 * is due and whether it has hung up, so the order of sends within a test matters.
 */
#include "sim/instrument_model.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "instrument/record.h"
#include "support/known_models.h"

namespace kelvor::sim {
namespace {

using Kind = ReplyFault::Kind;

// The tool sends one byte every 50 ms.
constexpr std::int64_t PACE_MICROS = 50'000;
constexpr std::int64_t START_MICROS = 1'000'000;

// What the instrument sent back while one command went out.
struct Exchange {
  // Grows in step with `times`: the byte at an index left at the time of the same index.
  ByteText bytes;
  std::vector<std::int64_t> times;
  std::optional<std::int64_t> hangUpAt;
  std::int64_t carriageReturnAt = 0;  // of the command's last CR
};

// Feeds the whole command and collects what each byte sets off. The model uses the time only to
// schedule its reply and never compares it with earlier ones, so several sends may share the
// default start.
Exchange send(InstrumentModel& model, const ByteText& command,
              std::int64_t startMicros = START_MICROS) {
  Exchange exchange;
  for (std::size_t index = 0; index < command.size(); ++index) {
    const std::int64_t at = startMicros + static_cast<std::int64_t>(index) * PACE_MICROS;
    // A later CR overwrites an earlier one, because the reply is timed from the CR that ends the
    // command. In "\r\rver\r" that is index 5, at 1,000,000 + 5 * 50,000 = 1,250,000.
    if (command[index] == '\r') exchange.carriageReturnAt = at;
    const Response response = model.receive(command[index], at);
    for (const TimedByte& byte : response.bytes) {
      exchange.bytes.push_back(byte.value);
      exchange.times.push_back(byte.atMicros);
    }
    // Copied only when set, so that an LF after the CR, which gets an empty response, does not
    // erase the hang-up.
    if (response.hangUpAtMicros) exchange.hangUpAt = response.hangUpAtMicros;
  }
  return exchange;
}

// Goes through an unsigned type because char may be signed: 0x9C would otherwise read as a
// negative number.
std::uint8_t byteAt(const ByteText& bytes, int offset) {
  return static_cast<std::uint8_t>(bytes.at(static_cast<std::size_t>(offset)));
}

// The slot number is stored high byte first: 0x0F 0xA0 is 15 * 256 + 160 = 4000.
int numberIn(const ByteText& record) { return byteAt(record, 0) * 256 + byteAt(record, 1); }

// Takes the record by value, so the caller's copy stays as it was.
ByteText withByte(ByteText bytes, int offset, char value) {
  bytes.at(static_cast<std::size_t>(offset)) = value;
  return bytes;
}

// A record of a slot never written: its number, then zeros.
ByteText unwrittenRecord(int slot) {
  ByteText record(static_cast<std::size_t>(RECORD_LENGTH), '\0');
  record[0] = static_cast<char>(slot / 256);
  record[1] = static_cast<char>(slot % 256);
  return record;
}

// Slot 17 lies beyond the default count of 12, so without this entry it would read as never
// written.
InstrumentConfig workedExampleConfig() {
  InstrumentConfig config;
  config.records[17] = workedExampleRecord17();
  return config;
}

TEST(InstrumentModel, AnswersEachCommandByteForByteAtTheLinePace) {
  const struct {
    const char* command;
    ByteText commandText;
    ByteText reply;
  } cases[] = {
      {"ver", "\r\rver\r", "M2.04\r\n"},
      {"me", "me\r", "12\r\n"},
      {"ob4000", "ob4000\r\n", unwrittenRecord(4000)},
      {"ob17", "ob17\r", workedExampleRecord17()},
  };
  // Each case gets a new model, in which a ring status is still due; "ob4000" therefore takes the
  // ring-status path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const InstrumentConfig config = workedExampleConfig();
    InstrumentModel model(config);
    const Exchange exchange = send(model, c.commandText);
    EXPECT_EQ(exchange.bytes, c.reply);
    // For "me\r" the CR is at 1,100,000, so the first byte is due at 1,103,000 and the second at
    // 1,104,042.
    for (std::size_t index = 0; index < exchange.times.size(); ++index) {
      EXPECT_EQ(exchange.times[index], exchange.carriageReturnAt + config.latencyMicros +
                                           static_cast<std::int64_t>(index) * config.byteMicros)
          << "byte " << index;
    }
    // One command only: the empty ones made by leading CRs and the trailing LF leave no entry.
    EXPECT_EQ(model.commands(), std::vector<ByteText>{c.command});
  }
}

TEST(InstrumentModel, TellsTheRingStatusFromTheWalksRequestForSlot4000) {
  InstrumentConfig config;
  // Silence marks the ring-status path: without a fault both kinds of "ob4000" would return the
  // same record.
  config.ringStatusFault.kind = Kind::Silent;
  InstrumentModel model(config);
  send(model, "me\r");
  EXPECT_EQ(send(model, "ob4000\r\n").bytes, "");
  EXPECT_EQ(send(model, "ob3\r").bytes.size(), 33U);
  // The ring status was used up by the first "ob4000" and no "ver" or "me" came since, so this is
  // a dataset request, free of the fault and listed in requestedSlots().
  EXPECT_EQ(send(model, "ob4000\r").bytes, unwrittenRecord(4000));
  EXPECT_EQ(model.requestedSlots(), (std::vector<int>{3, 4000}));
  EXPECT_EQ(model.commands(), (std::vector<ByteText>{"me", "ob4000", "ob3", "ob4000"}));
}

TEST(InstrumentModel, AnswersNothingElse) {
  InstrumentModel model(InstrumentConfig{});
  // Each string breaks one rule: unknown word, upper case, no digits, leading zero, a number above
  // 4000 that still has four digits, a letter among the digits, or no command at all.
  for (const char* command :
       {"xyz\r", "VER\r", "ob\r", "ob0\r", "ob017\r", "ob4001\r", "ob12a\r", "\r\n\r"}) {
    EXPECT_EQ(send(model, command).bytes, "") << command;
  }
  EXPECT_TRUE(model.requestedSlots().empty());
}

// Covers both sides of the count (12 and 13), a wrapped ring that overrides the count, a count
// that is not a number and so claims nothing, and 70000, which is capped at the 4000 slots.
TEST(InstrumentModel, GeneratesDatasetsForWrittenSlotsOnly) {
  const struct {
    ByteText countReply;
    bool wrapped;
    int slot;
    bool written;
  } cases[] = {
      {"12", false, 1, true},     {"12", false, 12, true},      {"12", false, 13, false},
      {"12", false, 4000, false}, {"12", true, 4000, true},     {"0", true, 1, true},
      {"1a", false, 1, false},    {"70000", false, 4000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("count " + c.countReply + (c.wrapped ? " wrapped, slot " : ", slot ") +
                 std::to_string(c.slot));
    InstrumentConfig config;
    config.countReply = c.countReply;
    config.wrapped = c.wrapped;
    const ByteText record = InstrumentModel(config).storedRecord(c.slot);
    ASSERT_EQ(record.size(), 33U);
    EXPECT_EQ(numberIn(record), c.slot);
    if (!c.written) {
      EXPECT_EQ(record, unwrittenRecord(c.slot));
      // An unwritten record has a zero date, which the checks below would reject.
      continue;
    }
    EXPECT_NE(record[record_offset::MARK], SKIP_MARK);
    for (int offset : {record_offset::DAY, record_offset::MONTH, record_offset::YEAR}) {
      EXPECT_NE(byteAt(record, offset), 0) << "date byte " << offset;
      EXPECT_TRUE(isBcdByte(byteAt(record, offset))) << "date byte " << offset;
    }
  }
}

TEST(InstrumentModel, ShapesAndTimesTheReplyByTheSlotsFault) {
  const ByteText record = workedExampleRecord17();
  // Written out rather than read from the config, so it has to match the default byteMicros.
  constexpr std::int64_t LINE_TIME = 1042;
  // In the xon-xoff row the 15 spare bytes alternate across the gaps left by data bytes 17 to 20
  // and 24; as 15 is odd, the run both starts and ends with 0x13.
  const struct {
    const char* name;
    ReplyFault fault;
    ByteText reply;
    std::int64_t delayMicros = 0;
    std::int64_t spacingMicros = LINE_TIME;
    std::size_t pauseBefore = 0;  // index of the byte after a pause, 0: no pause
    std::int64_t pauseMicros = 0;
  } cases[] = {
      {"none", {}, record},
      {"silent", {Kind::Silent}, ""},
      {"truncate", {Kind::Truncate, 20}, record.substr(0, 20)},
      {"extend", {Kind::Extend, 7}, record + "xxxxxxx"},
      {"corrupt", {Kind::Corrupt}, withByte(record, record_offset::DAY, 0)},
      {"wrong number", {Kind::WrongNumber}, withByte(record, 1, 18)},
      {"skip mark", {Kind::SkipMark}, withByte(record, record_offset::MARK, '%')},
      {"delay", {Kind::Delay, 0, 2500}, record, 2'500'000},
      {"split", {Kind::Split, 10, 500}, record, 0, LINE_TIME, 10, 500'000},
      {"trickle", {Kind::Trickle, 0, 60}, record, 0, 60'000},
      {"noise", {Kind::Noise, 3, 700}, "\xff\xff\xff" + record, 700'000},
      {"hang-up", {Kind::HangUp, 10}, record.substr(0, 10)},
      {"xon-xoff", {Kind::XonXoff},
       record.substr(0, 13) + "\x13\x11\x13\x11" + record.substr(17, 4) + "\x13\x11\x13" +
           record.substr(24, 1) + "\x11\x13\x11\x13\x11\x13\x11\x13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstrumentConfig config = workedExampleConfig();
    config.slotFaults[17] = c.fault;
    InstrumentModel model(config);
    const Exchange exchange = send(model, "ob17\r");
    EXPECT_EQ(exchange.bytes, c.reply);
    for (std::size_t index = 0; index < exchange.times.size(); ++index) {
      // The pause shifts the byte at pauseBefore and all after it. In the split case byte 9 leaves
      // at 1,212,378 and byte 10 at 1,713,420, which is 500,000 plus one line time later.
      const std::int64_t pause = c.pauseBefore > 0 && index >= c.pauseBefore ? c.pauseMicros : 0;
      EXPECT_EQ(exchange.times[index],
                exchange.carriageReturnAt + config.latencyMicros + c.delayMicros +
                    static_cast<std::int64_t>(index) * c.spacingMicros + pause)
          << "byte " << index;
    }
  }
}

TEST(InstrumentModel, AppliesTheFaultsOfIdentificationCountAndRingStatus) {
  InstrumentConfig config;
  config.identifyFault = {Kind::Truncate, 3};
  config.countFault = {Kind::Extend, 2};
  // Cuts the last of the 33 bytes. The fault applies because "ob4000" directly follows the count
  // command.
  config.ringStatusFault = {Kind::Truncate, 32};
  InstrumentModel model(config);
  EXPECT_EQ(send(model, "\r\rver\r").bytes, "M2.");
  EXPECT_EQ(send(model, "me\r").bytes, "12\r\nxx");
  EXPECT_EQ(send(model, "ob4000\r\n").bytes, unwrittenRecord(4000).substr(0, 32));
}

// Identifications and counts are numbered separately, so the three "ver" commands do not use up
// the one faulted count reply.
TEST(InstrumentModel, ShapesOnlyTheFirstIdentificationAndCountRepliesWhenSoAsked) {
  InstrumentConfig config;
  config.identifyFault = {Kind::Noise, 2};
  config.identifyFaultReplies = 2;
  config.countFault = {Kind::Truncate, 1};
  config.countFaultReplies = 1;
  InstrumentModel model(config);
  EXPECT_EQ(send(model, "\r\rver\r").bytes, "\xff\xffM2.04\r\n");
  EXPECT_EQ(send(model, "\r\rver\r").bytes, "\xff\xffM2.04\r\n");
  EXPECT_EQ(send(model, "\r\rver\r").bytes, "M2.04\r\n");
  EXPECT_EQ(send(model, "me\r").bytes, "1");
  EXPECT_EQ(send(model, "me\r").bytes, "12\r\n");
}

TEST(InstrumentModel, HangsUpAfterPartOfAFaultedReplyWhateverTheCommand) {
  const struct {
    const char* name;
    ByteText command;
    // A plain function pointer suffices because the lambdas below capture nothing.
    void (*setFault)(InstrumentConfig&);
    ByteText reply;
  } cases[] = {
      {"identification", "\r\rver\r",
       [](InstrumentConfig& config) { config.identifyFault = {Kind::HangUp, 0}; }, ""},
      {"count", "me\r", [](InstrumentConfig& config) { config.countFault = {Kind::HangUp, 1}; },
       "1"},
      {"ring status", "ob4000\r\n",
       [](InstrumentConfig& config) { config.ringStatusFault = {Kind::HangUp, 10}; },
       unwrittenRecord(4000).substr(0, 10)},
      {"dataset", "ob3\r",
       [](InstrumentConfig& config) { config.slotFaults[3] = {Kind::HangUp, 40}; },
       InstrumentModel(InstrumentConfig{}).storedRecord(3)},
  };
  // Amount 0 sends nothing, so the hang-up is measured from the moment the first byte was due.
  // Amount 40 exceeds the 33-byte record, which goes out whole, and the line still drops.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstrumentConfig config;
    c.setFault(config);
    InstrumentModel model(config);
    const Exchange exchange = send(model, c.command);
    EXPECT_EQ(exchange.bytes, c.reply);
    ASSERT_TRUE(exchange.hangUpAt);
    const std::int64_t lastByteAt = exchange.times.empty()
                                        ? exchange.carriageReturnAt + config.latencyMicros
                                        : exchange.times.back();
    EXPECT_GT(*exchange.hangUpAt, lastByteAt);
    EXPECT_EQ(send(model, "\r\rver\r", 2 * START_MICROS).bytes, "") << "answered after hanging up";
  }
}

TEST(InstrumentModel, FailsTheFirstIdentificationsAndCounts) {
  InstrumentConfig config;
  config.identifyFailures = 2;
  config.countFailures = 1;
  InstrumentModel model(config);
  EXPECT_EQ(send(model, "\r\rver\r").bytes, "");
  EXPECT_EQ(send(model, "\r\rver\r").bytes, "");
  EXPECT_EQ(send(model, "\r\rver\r").bytes, "M2.04\r\n");

  const ByteText failedCount = send(model, "me\r").bytes;
  // At least one character has to come before the CR LF; the checks leave the exact wording of the
  // failure line open.
  ASSERT_GE(failedCount.size(), 3U);
  EXPECT_EQ(failedCount.substr(failedCount.size() - 2), "\r\n");
  EXPECT_EQ(failedCount.find_first_of("0123456789"), ByteText::npos) << failedCount;
  EXPECT_EQ(send(model, "me\r").bytes, "12\r\n");
}

TEST(InstrumentModel, HangsUpAfterAnsweringTheNthDatasetRequest) {
  InstrumentConfig config;
  config.hangUpAfterRequests = 2;
  InstrumentModel model(config);
  EXPECT_FALSE(send(model, "ob4000\r\n").hangUpAt);  // the ring status does not count
  EXPECT_FALSE(send(model, "ob1\r").hangUpAt);
  // The second dataset request reaches the limit; its record is still sent in full before the line
  // drops.
  const Exchange last = send(model, "ob2\r", 2 * START_MICROS);
  ASSERT_EQ(last.bytes.size(), 33U);
  ASSERT_TRUE(last.hangUpAt);
  EXPECT_GT(*last.hangUpAt, last.times.back());

  EXPECT_EQ(send(model, "\r\rver\r", 3 * START_MICROS).bytes, "");
  EXPECT_EQ(send(model, "ob3\r", 4 * START_MICROS).bytes, "");
  // Slot 3 is missing because a model that has hung up discards bytes before it records any
  // command.
  EXPECT_EQ(model.requestedSlots(), (std::vector<int>{1, 2}));
}

// The readings of a generated dataset, as the tool decodes them.
std::tuple<int, int, int, ByteText, ByteText> readingsOf(const ByteText& record, bool hasDepth) {
  const DecodeResult decoded = decodeDataset(record, numberIn(record), knownModel(hasDepth));
  // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros return without a value and cannot
  // be used in a function that returns one.
  EXPECT_EQ(decoded.outcome, DecodeOutcome::Good);
  const DatasetFields& fields = decoded.fields;
  return {fields.f, fields.fmPrime, fields.par, fields.temperatureText, fields.depthText};
}

// Leaves `model` null, so the first letter of the version chooses the record layout.
InstrumentConfig unitConfig(bool hasDepth, int seed) {
  InstrumentConfig config;
  config.version = hasDepth ? "D2.04" : "M2.04";
  config.seed = seed;
  return config;
}

// Pins exact values, so a change to the generated readings shows up here. The depth of -1.5 is
// kept as -15 tenths in 16 bits, 0xFF 0xF1, and has to decode as negative again.
TEST(InstrumentModel, SeedZeroAlwaysGeneratesTheSameMemory) {
  const struct {
    bool hasDepth;
    std::tuple<int, int, int, ByteText, ByteText> readings;
  } cases[] = {
      {false, {373, 1367, 0, "12.4", ""}},
      {true, {373, 1367, 0, "14", "-1.5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hasDepth ? "VASK-KORA" : "SOLA-KORA");
    const ByteText record = InstrumentModel(unitConfig(c.hasDepth, 0)).storedRecord(5);
    // Slot 5, mark, 00:40:35, then day, month and year in BCD. The literal is split before "A"
    // because the hex escape would swallow it as a digit, and the length is given because the
    // bytes include zeros.
    EXPECT_EQ(record.substr(0, 9), ByteText("\x00\x05" "A\x00\x40\x35\x01\x03\x24", 9));
    EXPECT_EQ(readingsOf(record, c.hasDepth), c.readings);
  }
}

TEST(InstrumentModel, AnotherSeedIsAnotherUnitWithTheSameSlotsAndTimes) {
  const int seeds[] = {1, 2, 4000, 10'000'000};
  for (const bool hasDepth : {false, true}) {
    for (const int seed : seeds) {
      SCOPED_TRACE(std::string(hasDepth ? "VASK-KORA" : "SOLA-KORA") + ", seed " +
                   std::to_string(seed));
      const InstrumentModel firstUnit(unitConfig(hasDepth, 0));
      const InstrumentModel otherUnit(unitConfig(hasDepth, seed));
      for (int slot = 1; slot <= 12; ++slot) {
        const ByteText first = firstUnit.storedRecord(slot);
        const ByteText other = otherUnit.storedRecord(slot);
        // Everything before the F reading, that is number, mark, time and date, must not depend on
        // the seed.
        EXPECT_EQ(other.substr(0, record_offset::F), first.substr(0, record_offset::F))
            << "slot " << slot;
        EXPECT_NE(readingsOf(other, hasDepth), readingsOf(first, hasDepth)) << "slot " << slot;
      }
      // The seed does not change how many slots are written: the count is still 12.
      EXPECT_EQ(otherUnit.storedRecord(13), unwrittenRecord(13));
    }
  }
  // Two nonzero seeds must also differ from each other, not just from seed 0.
  EXPECT_NE(InstrumentModel(unitConfig(false, 1)).storedRecord(1),
            InstrumentModel(unitConfig(false, 2)).storedRecord(1));
}

}  // namespace
}  // namespace kelvor::sim
