/*
 * Checks parseOptions and classicAnswer through direct calls, without a port, a file or a console.
 * Most tests run a table whose rows pair command-line words with the fields or the error expected
 * from them. Errors are compared as whole texts, so rewording a message in the options code or in
 * the helpers it calls means changing the rows here too.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

// Covers the ways to write a value (next word, after "=", joined to the short letter) before and
// after the port. The row with two --output options pins that the later one wins: c.kora is
// replaced by d.kora.
TEST(ParseOptions, OptionsMayStandAnywhere) {
  const struct {
    std::vector<ByteText> words;
    ByteText port;
    // An empty text expects the option to be absent, as parseOptions leaves the default file name
    // to its caller.
    ByteText dataFile;
    std::optional<ByteText> trace;
    Tristate progress;
    std::vector<ByteText> ignored;
  } cases[] = {
      {{"3"}, "3", "", std::nullopt, Tristate::Auto, {}},
      {{"3", "--trace", "t.txt"}, "3", "", "t.txt", Tristate::Auto, {}},
      {{"--trace=t.txt", "3"}, "3", "", "t.txt", Tristate::Auto, {}},
      {{"-o", "a.kora", "3", "--progress"}, "3", "a.kora", std::nullopt, Tristate::On, {}},
      {{"3", "-ob.kora", "--no-progress"}, "3", "b.kora", std::nullopt, Tristate::Off, {}},
      {{"--output=c.kora", "3", "--output", "d.kora"}, "3", "d.kora", std::nullopt,
       Tristate::Auto, {}},
      {{"3", "extra", "words"}, "3", "", std::nullopt, Tristate::Auto, {"extra", "words"}},
      // After "--" everything is a word, even what looks like an option.
      {{"--", "-7", "--trace"}, "-7", "", std::nullopt, Tristate::Auto, {"--trace"}},
      // A value is taken as it is, even when it starts with '-'.
      {{"-o", "-x.kora", "3"}, "3", "-x.kora", std::nullopt, Tristate::Auto, {}},
      // A lone "-" is a word.
      {{"-"}, "-", "", std::nullopt, Tristate::Auto, {}},
  };
  for (const auto& c : cases) {
    // Names the row by its first word, so every row needs at least one.
    SCOPED_TRACE(c.words.front());
    const ParsedArgs parsed = parseOptions(c.words);
    // ASSERT rather than EXPECT: after an error the fields may be half filled and comparing them
    // would mislead. It leaves the whole test, so later rows are not run either.
    ASSERT_EQ(parsed.error, "");
    // No row holds a mode option, so the default must survive, even for "-- -7 --trace", where the
    // last two are plain words.
    EXPECT_EQ(parsed.options.mode, Mode::Download);
    EXPECT_EQ(parsed.options.port, c.port);
    EXPECT_EQ(parsed.options.dataFile, c.dataFile);
    EXPECT_EQ(parsed.options.trace, c.trace);
    EXPECT_EQ(parsed.options.progress, c.progress);
    EXPECT_EQ(parsed.options.ignoredWords, c.ignored);
  }
}

// The pair of --help and --version stands in both orders because they take different paths in
// setMode: in one Help replaces Version, in the other it must resist being replaced.
TEST(ParseOptions, HelpAndVersionWhereverTheyStand) {
  const struct {
    std::vector<ByteText> words;
    Mode mode;
  } cases[] = {
      {{"3", "--help"}, Mode::Help},   {{"-h"}, Mode::Help},
      {{"--version", "3"}, Mode::Version}, {{"--version", "--help"}, Mode::Help},
      {{"--help", "--version"}, Mode::Help},
      {{"auto", "--list-ports"}, Mode::ListPorts}, {{"--list-ports", "--help"}, Mode::Help},
  };
  for (const auto& c : cases) {
    const ParsedArgs parsed = parseOptions(c.words);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.mode, c.mode) << c.words.front();
  }
}

// Two similar mistakes get different messages: "--trace" as the last word has no value at all,
// while "--output=" has an empty one, which reaches the option's own check and is told as a
// missing file name. "-hx" is reported whole, since -h takes no value that the x could be.
TEST(ParseOptions, UnusableCommandLinesSayWhy) {
  const struct {
    std::vector<ByteText> words;
    const char* error;
  } cases[] = {
      {{"-V"}, "unknown option '-V'; 'kelvor --help' lists the options"},
      {{"3", "--verbose"}, "unknown option '--verbose'; 'kelvor --help' lists the options"},
      {{"--verbose=2", "3"}, "unknown option '--verbose'; 'kelvor --help' lists the options"},
      {{"-hx"}, "unknown option '-hx'; 'kelvor --help' lists the options"},
      {{"3", "--trace"}, "option '--trace' needs a value"},
      {{"3", "-o"}, "option '-o' needs a value"},
      {{"3", "--output="}, "option '--output' needs a file name"},
      {{"--help=yes"}, "option '--help' takes no value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseOptions(c.words).error, c.error) << c.words.front();
  }
}

// Covers the output files, the absorptance and the curve options: first the defaults, then
// accepted values, then refused ones.
TEST(ParseOptions, CsvSvgAndAbsorptance) {
  const ParsedArgs defaults = parseOptions({"3"});
  EXPECT_FALSE(defaults.options.csv);
  EXPECT_FALSE(defaults.options.svg);
  // The factor is held as a whole number of millionths, so 0.84 is exactly 840000 and can be
  // compared without a tolerance.
  EXPECT_EQ(defaults.options.absorptance.millionths, 840000);

  const ParsedArgs all =
      parseOptions({"--csv", "a.csv", "3", "--svg=p.svg", "--absorptance", "0.5", "--html",
                    "r.html"});
  ASSERT_EQ(all.error, "");
  // Comparing the optional itself is deliberate in effect: an absent value is unequal to the text
  // and fails the check, where reading it would be undefined.
  EXPECT_EQ(all.options.csv, "a.csv");
  EXPECT_EQ(all.options.svg, "p.svg");
  EXPECT_EQ(all.options.html, "r.html");
  EXPECT_EQ(all.options.absorptance.millionths, 500000);
  // Must stay false here, as neither --curve-steps nor --curve-gap is among the words.
  EXPECT_FALSE(all.options.curveRuleGiven);

  const ParsedArgs shaped = parseOptions({"3", "--curves", "c.csv", "--curve-gap", "30"});
  ASSERT_EQ(shaped.error, "");
  EXPECT_TRUE(shaped.options.curveRuleGiven);
  EXPECT_EQ(shaped.options.curveRule.maxGapSeconds, 30);
  // Compared with a fresh CurveRule, so the test shows that setting the gap leaves the steps alone
  // without repeating their default.
  EXPECT_EQ(shaped.options.curveRule.minSteps, CurveRule{}.minSteps);

  // Several rows sit just outside a limit: a gap of 0 where 1 is the least, 2 steps where 3 are,
  // and an absorptance of 0, which is itself excluded while 1 is allowed.
  const struct {
    std::vector<ByteText> words;
    const char* error;
  } refused[] = {
      {{"3", "--csv", "-"},
       "option '--csv' needs a file name: standard output carries the console lines"},
      {{"3", "--curves", "-"},
       "option '--curves' needs a file name: standard output carries the console lines"},
      {{"3", "--svg="}, "option '--svg' needs a file name"},
      {{"3", "--curve-gap", "0"}, "option '--curve-gap' needs a whole number from 1 to 86400: '0'"},
      {{"3", "--curve-steps=2"},
       "option '--curve-steps' needs a whole number from 3 to 1000: '2'"},
      {{"3", "--absorptance=0"},
       "option '--absorptance' needs a number greater than 0 and at most 1, with at most 6 "
       "decimals, such as 0.84: '0'"},
      {{"--absorptance", "1.5", "3"},
       "option '--absorptance' needs a number greater than 0 and at most 1, with at most 6 "
       "decimals, such as 0.84: '1.5'"},
  };
  // The second word labels a failure, because the first is mostly just the port; each row
  // therefore needs two words or more.
  for (const auto& c : refused) EXPECT_EQ(parseOptions(c.words).error, c.error) << c.words[1];
}

// Covers the archive options, --new-only and --retries, again from defaults to refusals.
TEST(ParseOptions, NewOnlyRetriesAndTheArchive) {
  const ParsedArgs plain = parseOptions({"3"});
  EXPECT_FALSE(plain.options.newOnly);
  EXPECT_TRUE(plain.options.archive);
  // Empty is the value that stands for "not given", for the folder as for the unit below.
  EXPECT_EQ(plain.options.archiveDir, "");
  EXPECT_EQ(plain.options.unit, "");
  EXPECT_EQ(plain.options.retries, 0);
  const ParsedArgs parsed = parseOptions({"--archive-dir=/media/stick/kelvor", "3", "--new-only",
                                          "--unit", "pond-2", "--retries", "2"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.newOnly);
  EXPECT_EQ(parsed.options.archiveDir, "/media/stick/kelvor");
  EXPECT_EQ(parsed.options.unit, "pond-2");
  EXPECT_EQ(parsed.options.retries, 2);
  // Parsed on its own because `archive` starts out true: only this option can turn it to false.
  EXPECT_FALSE(parseOptions({"3", "--no-archive"}).options.archive);

  // 10 is the first count above the limit of 9, and "x" fails as no number. For --unit, "../home"
  // breaks the rule on the first character and "a/b" the one on allowed characters.
  const struct {
    std::vector<ByteText> words;
    const char* error;
  } refused[] = {
      {{"3", "--archive-dir="}, "option '--archive-dir' needs a folder name"},
      {{"3", "--new-only=yes"}, "option '--new-only' takes no value"},
      {{"3", "--retries", "x"}, "option '--retries' needs a whole number from 0 to 9: x"},
      {{"3", "--retries=10"}, "option '--retries' needs a whole number from 0 to 9: 10"},
      {{"3", "--unit", "../home"},
       "option '--unit' needs a name of 1 to 64 letters, digits, '.', '_' or '-', not starting "
       "with '.' or '-': ../home"},
      {{"3", "--unit=a/b"},
       "option '--unit' needs a name of 1 to 64 letters, digits, '.', '_' or '-', not starting "
       "with '.' or '-': a/b"},
  };
  for (const auto& c : refused) EXPECT_EQ(parseOptions(c.words).error, c.error) << c.words[1];
}

// The last two cases show that only the first word counts: a valid port after an option would not
// help, and an unknown option after a port does no harm.
TEST(ClassicAnswer, IsWhatAPlainPortArgumentWouldHaveGiven) {
  EXPECT_EQ(classicAnswer({}), "kelvor.exe <COM-NR>\r\n");
  EXPECT_EQ(classicAnswer({"-V"}), "Port must be a number\r\n");
  EXPECT_EQ(classicAnswer({"--trace", "t.txt"}), "Port must be a number\r\n");
  EXPECT_EQ(classicAnswer({"3", "--verbose"}), "");
}

}  // namespace
}  // namespace kelvor
