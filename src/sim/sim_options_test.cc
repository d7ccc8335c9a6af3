/*
 * Checks parseSimOptions through its result alone, with lists of words in and options or an error
 * text out, so no simulator has to run. Usable lines go through parsed, which reports an
 * unexpected error, and tests of bad lines read the error directly. parts makes faults comparable
 * as a whole. Most of the tests cover one group of options, and the last one collects lines that
 * must be refused.
 */
#include "sim/sim_options.h"
#include "support/known_models.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace kelvor::sim {
namespace {

using Kind = ReplyFault::Kind;
using Args = std::vector<std::string>;

// A tuple compares kind, amount and time in one step, and GoogleTest can print its parts when they
// differ.
std::tuple<Kind, int, int> parts(const ReplyFault& fault) {
  return {fault.kind, fault.amount, fault.millis};
}

// An error is reported by EXPECT and the options are still returned, because ASSERT cannot be used
// in a function that returns a value.
SimOptions parsed(const Args& args) {
  const SimOptionsResult result = parseSimOptions(args);
  EXPECT_EQ(result.error, "");
  return result.options;
}

TEST(SimOptions, DefaultsToAnAnsweringSolaKoraWithTwelveDatasets) {
  const SimOptions options = parsed({});
  const InstrumentConfig& config = options.instrument;
  EXPECT_EQ(config.version, "M2.04");
  EXPECT_EQ(config.countReply, "12");
  EXPECT_FALSE(config.wrapped);
  EXPECT_TRUE(config.records.empty());
  EXPECT_TRUE(config.slotFaults.empty());
  // This setting is an optional, so false means that no limit was given, not a limit of 0.
  EXPECT_FALSE(config.hangUpAfterRequests);
  EXPECT_FALSE(options.silent);
  EXPECT_EQ(options.linkPath, "");
  EXPECT_FALSE(options.showHelp);
  EXPECT_FALSE(options.showVersion);
  EXPECT_EQ(config.seed, 0);
}

TEST(SimOptions, ModelChoosesTheVersionUnlessOneIsGiven) {
  EXPECT_EQ(parsed({"--model", "vask"}).instrument.version, "D2.04");
  EXPECT_EQ(parsed({"--model", "sola"}).instrument.version, "M2.04");
  // The identification is given before the model to show that the later --model does not overwrite
  // it.
  EXPECT_EQ(parsed({"--ident", "Q1", "--model", "vask"}).instrument.version, "Q1");
}

TEST(SimOptions, WorkedExampleHoldsSlots17And18OfTheModel) {
  const InstrumentConfig config = parsed({"--worked-example", "--model", "vask"}).instrument;
  EXPECT_EQ(config.countReply, "18");
  EXPECT_EQ(config.records.at(17), workedExampleRecord17());
  EXPECT_EQ(config.records.at(18), workedExampleRecord18(knownModel(true)));
  // Without --model the second record is the one of the model without depth, so the record follows
  // the model and not just the flag.
  EXPECT_EQ(parsed({"--worked-example"}).instrument.records.at(18), workedExampleRecord18(knownModel(false)));
  // An explicit count wins even over the worked example, although its records are still in place.
  EXPECT_EQ(parsed({"--count", "0", "--worked-example"}).instrument.countReply, "0");
  const InstrumentConfig generated = parsed({}).instrument;
  EXPECT_TRUE(generated.records.empty());
  EXPECT_EQ(generated.countReply, "12");
}

TEST(SimOptions, FieldDaySheetAndClockReset) {
  // Day 0 is a valid day, so -1 stands for no reset. In rows with an error text only that text is
  // compared, and their other columns are not looked at.
  const struct {
    Args args;
    int samples;
    const char* sheet;
    int resetDay;       // -1: no reset
    std::int64_t resetSeconds;
    const char* error;
  } cases[] = {
      {{}, 0, "", -1, 0, ""},
      {{"--field-day", "3", "--field-sheet", "s.csv"}, 3, "s.csv", -1, 0, ""},
      {{"--field-day=6", "--clock-reset", "12:-3600"}, 6, "", 12, -3600, ""},
      {{"--clock-reset", "0:93600"}, 0, "", 0, 93600, ""},
      {{"--field-day", "1"}, 1, "", -1, 0, "--field-day takes 2 to 6 samples"},
      {{"--field-day", "7"}, 7, "", -1, 0, "--field-day takes 2 to 6 samples"},
      {{"--field-sheet", "s.csv"}, 0, "s.csv", -1, 0,
       "--field-sheet writes the sheet of a field day: give --field-day N"},
      {{"--clock-reset", "12"}, 0, "", -1, 0,
       "--clock-reset 12: give DAY:SECONDS, such as 10:-3600"},
      {{"--clock-reset", "1:x"}, 0, "", -1, 0,
       "--clock-reset 1:x: give DAY:SECONDS, whole numbers, SECONDS within a year"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const SimOptionsResult result = parseSimOptions(c.args);
    EXPECT_EQ(result.error, c.error);
    // The options of a refused line are not part of the promise, so nothing more is compared.
    if (!result.error.empty()) continue;
    EXPECT_EQ(result.options.instrument.fieldDaySamples, c.samples);
    EXPECT_EQ(result.options.fieldSheetPath, c.sheet);
    const std::optional<ClockReset>& reset = result.options.instrument.clockReset;
    // Maps a missing reset to the -1 and 0 of the table; reading through the empty optional would
    // be undefined.
    EXPECT_EQ(reset ? reset->day : -1, c.resetDay);
    EXPECT_EQ(reset ? reset->seconds : 0, c.resetSeconds);
  }
}

TEST(SimOptions, LightCurvesAndPrintUnitAreOffUnlessAsked) {
  EXPECT_FALSE(parsed({}).instrument.lightCurves);
  EXPECT_FALSE(parsed({}).printUnit);
  EXPECT_TRUE(parsed({"--light-curves"}).instrument.lightCurves);
  // The seed is still read next to --print-unit, as it chooses the unit whose parameters are
  // printed.
  const SimOptions printUnit = parsed({"--print-unit", "--seed", "9"});
  EXPECT_TRUE(printUnit.printUnit);
  EXPECT_EQ(printUnit.instrument.seed, 9);
}

TEST(SimOptions, SlotFaultTakesTheNumbersOfItsKind) {
  // The fault's fields are in the order kind, amount, milliseconds. Delay and trickle therefore
  // have a 0 in the middle: "1:delay:2500" must not put 2500 into the amount. Slots 1 and 4000 are
  // the two ends of the allowed range.
  const struct {
    std::string faultText;
    int slot;
    ReplyFault fault;
  } cases[] = {
      {"5:silent", 5, {Kind::Silent}},
      {"1:delay:2500", 1, {Kind::Delay, 0, 2500}},
      {"4000:truncate:20", 4000, {Kind::Truncate, 20}},
      {"7:extend:7", 7, {Kind::Extend, 7}},
      {"8:corrupt", 8, {Kind::Corrupt}},
      {"9:wrong-number", 9, {Kind::WrongNumber}},
      {"10:skip", 10, {Kind::SkipMark}},
      {"11:split:10:300", 11, {Kind::Split, 10, 300}},
      {"12:trickle:60", 12, {Kind::Trickle, 0, 60}},
      {"13:noise:3:700", 13, {Kind::Noise, 3, 700}},
      {"14:hang-up:10", 14, {Kind::HangUp, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faultText);
    const InstrumentConfig config = parsed({"--slot-fault", c.faultText}).instrument;
    // Exactly one entry, so the fault was not also filed under some other slot; at() below throws
    // if the slot is wrong.
    ASSERT_EQ(config.slotFaults.size(), 1U);
    EXPECT_EQ(parts(config.slotFaults.at(c.slot)), parts(c.fault));
  }
  // Repeating the option adds to the faults instead of replacing the first one.
  EXPECT_EQ(
      parsed({"--slot-fault", "1:skip", "--slot-fault", "2:corrupt"}).instrument.slotFaults.size(),
      2U);
}

TEST(SimOptions, RingStatusLengthCutsOrPadsTheReply) {
  // The untouched reply has 33 bytes, so 32 is the longest cut and 40 means 7 bytes more. Length 0
  // is allowed and keeps nothing.
  EXPECT_EQ(parts(parsed({"--ring-status-length", "32"}).instrument.ringStatusFault),
            parts({Kind::Truncate, 32}));
  EXPECT_EQ(parts(parsed({"--ring-status-length", "0"}).instrument.ringStatusFault),
            parts({Kind::Truncate, 0}));
  EXPECT_EQ(parts(parsed({"--ring-status-length", "40"}).instrument.ringStatusFault),
            parts({Kind::Extend, 7}));
}

TEST(SimOptions, FaultsOfIdentificationCountAndRingStatus) {
  // The number before the kind counts replies, so "3:noise:2:0" is three replies with amount 2 and
  // 0 ms. The ring-status value has no such count, and its 10 belongs to the hang-up.
  const InstrumentConfig config =
      parsed({"--identify-fault", "1:split:2:400", "--count-fault", "3:noise:2:0",
              "--ring-status-fault", "hang-up:10"})
          .instrument;
  EXPECT_EQ(parts(config.identifyFault), parts({Kind::Split, 2, 400}));
  EXPECT_EQ(config.identifyFaultReplies, 1);
  EXPECT_EQ(parts(config.countFault), parts({Kind::Noise, 2, 0}));
  EXPECT_EQ(config.countFaultReplies, 3);
  EXPECT_EQ(parts(config.ringStatusFault), parts({Kind::HangUp, 10}));
}

TEST(SimOptions, ReadsTheOtherOptions) {
  const SimOptions options = parsed(
      {"--wrapped", "--count", "0012", "--identify-failures", "2", "--count-failures", "3",
       "--hang-up-after", "5", "--latency-ms", "20", "--silent", "--link", "/tmp/kelvor-port"});
  const InstrumentConfig& config = options.instrument;
  EXPECT_TRUE(config.wrapped);
  // The count is kept as text, leading zeros included, because it is the reply itself and not a
  // number to be parsed.
  EXPECT_EQ(config.countReply, "0012");
  EXPECT_EQ(config.identifyFailures, 2);
  EXPECT_EQ(config.countFailures, 3);
  EXPECT_EQ(config.hangUpAfterRequests, 5);
  // Given in milliseconds and stored in microseconds: 20 * 1000.
  EXPECT_EQ(config.latencyMicros, 20'000);
  EXPECT_TRUE(options.silent);
  EXPECT_EQ(options.linkPath, "/tmp/kelvor-port");
}

TEST(SimOptions, HelpAndVersionNeedNothingElse) {
  // The unknown word comes after --help and must not be reported, so that help can be shown for a
  // line that is otherwise wrong.
  const SimOptionsResult help = parseSimOptions({"--help", "--no-such-option"});
  EXPECT_EQ(help.error, "");
  EXPECT_TRUE(help.options.showHelp);
  const SimOptionsResult version = parseSimOptions({"--version", "--no-such-option"});
  EXPECT_EQ(version.error, "");
  EXPECT_TRUE(version.options.showVersion);
  EXPECT_FALSE(version.options.showHelp);
}

// The words are read by the option table of kelvor and kelvor-export.
TEST(SimOptions, ReadsTheWordsAsTheOtherPrograms) {
  EXPECT_EQ(parsed({"--count=0012", "--seed=7"}).instrument.countReply, "0012");
  EXPECT_EQ(parseSimOptions({"--count"}).error, "option '--count' needs a value");
  // After "--" even a known option counts as a plain word, and kelvor-sim takes none.
  EXPECT_EQ(parseSimOptions({"--", "--wrapped"}).error,
            "'--wrapped' is no option; 'kelvor-sim --help' lists the options");
  // An option without a value is not recognised when one is attached, and the message names it
  // without the "=yes".
  EXPECT_EQ(parseSimOptions({"--wrapped=yes"}).error,
            "unknown option '--wrapped'; 'kelvor-sim --help' lists the options");
}

TEST(SimOptions, SeedChoosesTheUnit) {
  // The largest seed is accepted here, while one more is refused in the test of unusable lines.
  // When an option is repeated the last value holds.
  const struct {
    Args args;
    int seed;
  } cases[] = {
      {{}, 0},
      {{"--seed", "0"}, 0},
      {{"--seed", "7"}, 7},
      {{"--model", "vask", "--seed", "10000000"}, 10'000'000},
      {{"--seed", "3", "--seed", "4"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(parsed(c.args).instrument.seed, c.seed);
  }
}

TEST(SimOptions, RejectsUnusableCommandLines) {
  // The fault values fail for different reasons: slots 0 and 4001 lie just outside the ring, "5"
  // has no kind, "5:silent:3" has a number too many and "5:split:10" one too few. "silent" for
  // --identify-fault lacks its leading count, while "1:silent" for --ring-status-fault has a count
  // it does not take, so "1" is read as the kind.
  const Args cases[] = {
      {"--no-such-option"},
      {"--model", "other"},
      {"--count"},
      {"--latency-ms", "-1"},
      {"--latency-ms", "3ms"},
      {"--hang-up-after", "0"},
      {"--seed"},
      {"--seed", "-1"},
      {"--seed", "10000001"},
      {"--ident"},
      {"--identify-failures", "99999999999"},
      {"--slot-fault", "0:silent"},
      {"--slot-fault", "4001:silent"},
      {"--slot-fault", "5"},
      {"--slot-fault", "5:melt"},
      {"--slot-fault", "5:truncate"},
      {"--slot-fault", "5:silent:3"},
      {"--slot-fault", "5:split:10"},
      {"--slot-fault", "5:delay:x"},
      {"--identify-fault", "silent"},
      {"--identify-fault", "0:silent"},
      {"--count-fault", "1"},
      {"--ring-status-fault", "1:silent"},
      {"--ring-status-fault", "noise:3"},
  };
  for (const Args& args : cases) {
    const std::string line = args.front() + (args.size() > 1 ? " " + args[1] : "");
    // Only the presence of an error is checked, so messages can be reworded without touching this
    // list.
    EXPECT_NE(parseSimOptions(args).error, "") << line;
  }
}

}  // namespace
}  // namespace kelvor::sim
