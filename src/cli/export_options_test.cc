/*
 * Runs parseExportOptions over tables of command lines and compares the options or the exact error
 * text that come out. Each test covers one group of options, and all of them go through
 * usableOptions, which checks error and mode for every row and hands back options only for a
 * usable line. The columns of values in a row with an error are therefore not compared, and mostly
 * just repeat defaults or null. No file is opened: the names in the rows need not exist.
 */
#include "cli/export_options.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelvor {
namespace {

using Mode = ExportOptions::Mode;

// The options `words` give when they are usable, after checking the error
// and the mode they give.
std::optional<ExportOptions> usableOptions(const std::vector<ByteText>& words, const char* error,
                                           Mode mode) {
  // EXPECT rather than ASSERT lets both checks report, and the caller's loop go on to the next
  // row. The mode is checked for refused lines too, as an error does not reset it.
  const ParsedExportArgs parsed = parseExportOptions(words);
  EXPECT_EQ(parsed.error, error);
  EXPECT_EQ(parsed.options.mode, mode);
  if (!parsed.error.empty()) return std::nullopt;
  return parsed.options;
}

TEST(ExportOptions, Table) {
  // Several rows pin down how words are split. After "--" even "--svg" and "-" are files, and a
  // lone "-" is a file while "-" after --csv is its value. "--bogus" passes unnoticed because
  // --help before it has ended the reading.
  const struct {
    std::vector<ByteText> words;
    Mode mode;
    std::vector<ByteText> files;
    const char* csv;  // null: none
    const char* svg;
    std::int64_t absorptance;
    const char* error;
  } cases[] = {
      {{"--csv", "out.csv", "a.kora"}, Mode::Export, {"a.kora"}, "out.csv", nullptr, 840000, ""},
      {{"a.kora", "--svg=p.svg", "b.kora", "--csv", "-"},
       Mode::Export, {"a.kora", "b.kora"}, "-", "p.svg", 840000, ""},
      {{"--absorptance", "0.5", "--csv=o", "a"}, Mode::Export, {"a"}, "o", nullptr, 500000, ""},
      {{"--csv", "o", "--", "--svg", "-"}, Mode::Export, {"--svg", "-"}, "o", nullptr, 840000, ""},
      {{"--csv", "o", "-"}, Mode::Export, {"-"}, "o", nullptr, 840000, ""},
      {{"a", "--help", "--bogus"}, Mode::Help, {"a"}, nullptr, nullptr, 840000, ""},
      {{"--version"}, Mode::Version, {}, nullptr, nullptr, 840000, ""},
      {{}, Mode::Export, {}, nullptr, nullptr, 840000,
       "nothing to write: give one or more of --csv, --svg, --kora, "
       "--curves, --curves-svg, --html and --daily OUT"},
      {{"a.kora"}, Mode::Export, {"a.kora"}, nullptr, nullptr, 840000,
       "nothing to write: give one or more of --csv, --svg, --kora, "
       "--curves, --curves-svg, --html and --daily OUT"},
      {{"--csv"}, Mode::Export, {}, nullptr, nullptr, 840000, "option '--csv' needs a value"},
      {{"--svg=", "a"}, Mode::Export, {}, nullptr, nullptr, 840000, "option '--svg' needs a value"},
      {{"--csv", "o", "--verbose", "a"}, Mode::Export, {}, "o", nullptr, 840000,
       "unknown option '--verbose'; 'kelvor-export --help' lists the options"},
      {{"--csv", "o", "--absorptance", "1.2", "a"}, Mode::Export, {}, "o", nullptr, 840000,
       "option '--absorptance' needs a number greater than 0 and at most 1, with at most 6 "
       "decimals, such as 0.84: '1.2'"},
  };
  for (const auto& c : cases) {
    // Prints the words of the row with a failure, since the checks below sit in a loop and would
    // not tell which row they belong to.
    SCOPED_TRACE(testing::PrintToString(c.words));
    const std::optional<ExportOptions> options = usableOptions(c.words, c.error, c.mode);
    if (!options) continue;
    EXPECT_EQ(options->files, c.files);
    EXPECT_EQ(options->csv.value_or("(none)"), c.csv ? c.csv : "(none)");
    EXPECT_EQ(options->svg.value_or("(none)"), c.svg ? c.svg : "(none)");
    // Absorptance is compared as a whole number of millionths, which avoids rounding: 0.84 is
    // 840000 and 0.5 is 500000.
    EXPECT_EQ(options->absorptance.millionths, c.absorptance);
  }
}

TEST(ExportOptions, ArchiveOptionsTable) {
  // The usable rows show B, A, B shrinking to B, A, a leap day being accepted and one day serving
  // as both bounds. Among the refused dates, 2023-02-29 fails on the calendar and 2021-6-23 on its
  // form. In the row where --since is after --until both dates are read, yet their columns are
  // null, because an error ends the row before they are compared.
  const struct {
    std::vector<ByteText> words;
    Mode mode;
    std::vector<ByteText> units;
    const char* since;  // null: none
    const char* until;
    const char* kora;
    const char* archiveDir;
    const char* error;
  } cases[] = {
      {{"--csv", "o"}, Mode::Export, {}, nullptr, nullptr, nullptr, "", ""},
      {{"--kora", "-", "--unit", "B", "--unit=A", "--unit", "B", "--archive-dir", "d"},
       Mode::Export, {"B", "A"}, nullptr, nullptr, "-", "d", ""},
      {{"--since", "2021-06-01", "--until=2024-02-29", "--csv", "-", "--kora", "k.kora"},
       Mode::Export, {}, "2021-06-01", "2024-02-29", "k.kora", "", ""},
      {{"--since", "2021-06-23", "--until", "2021-06-23", "--svg", "p"},
       Mode::Export, {}, "2021-06-23", "2021-06-23", nullptr, "", ""},
      {{"--list", "--unit", "SOLA-KORA-1", "a.kelvor-archive"},
       Mode::List, {"SOLA-KORA-1"}, nullptr, nullptr, nullptr, "", ""},
      {{"--list", "--archive-dir", "d"}, Mode::List, {}, nullptr, nullptr, nullptr, "d", ""},
      {{"--list", "--help"}, Mode::Help, {}, nullptr, nullptr, nullptr, "", ""},
      {{"--since", "2023-02-29", "--csv", "o"}, Mode::Export, {}, nullptr, nullptr, nullptr, "",
       "option '--since' needs a date YYYY-MM-DD: '2023-02-29'"},
      {{"--until", "2021-6-23", "--csv", "o"}, Mode::Export, {}, nullptr, nullptr, nullptr, "",
       "option '--until' needs a date YYYY-MM-DD: '2021-6-23'"},
      {{"--until=", "--csv", "o"}, Mode::Export, {}, nullptr, nullptr, nullptr, "",
       "option '--until' needs a value"},
      {{"--since", "2021-06-24", "--until", "2021-06-23", "--csv", "o"}, Mode::Export, {},
       nullptr, nullptr, nullptr, "", "--since 2021-06-24 is after --until 2021-06-23"},
      {{"--unit", "../x", "--csv", "o"}, Mode::Export, {}, nullptr, nullptr, nullptr, "",
       "option '--unit' needs the name of a unit (letters, digits, '.', '_' and '-'): '../x'"},
      {{"--archive-dir", "d", "--csv", "o", "a.kora"}, Mode::Export, {}, nullptr, nullptr,
       nullptr, "",
       "--archive-dir names the folder to read instead of FILEs: give one or the other"},
      {{"--list", "--csv", "o"}, Mode::List, {}, nullptr, nullptr, nullptr, "",
       "--list writes nothing else: leave out --csv, --svg, --kora, --since, --until and "
       "--time-zone"},
      {{"--list", "--since", "2021-01-01"}, Mode::List, {}, nullptr, nullptr, nullptr, "",
       "--list writes nothing else: leave out --csv, --svg, --kora, --since, --until and "
       "--time-zone"},
      {{"--csv", "-", "--kora", "-"}, Mode::Export, {}, nullptr, nullptr, nullptr, "",
       "--csv - and --kora - would both write to standard output"},
      {{"--unit", "A"}, Mode::Export, {}, nullptr, nullptr, nullptr, "",
       "nothing to write: give one or more of --csv, --svg, --kora, "
       "--curves, --curves-svg, --html and --daily OUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const std::optional<ExportOptions> options = usableOptions(c.words, c.error, c.mode);
    if (!options) continue;
    // Compares the order as well as the names, so it also shows that the first mention decides a
    // unit's place.
    EXPECT_EQ(options->units, c.units);
    EXPECT_EQ(options->since.value_or("(none)"), c.since ? c.since : "(none)");
    EXPECT_EQ(options->until.value_or("(none)"), c.until ? c.until : "(none)");
    EXPECT_EQ(options->kora.value_or("(none)"), c.kora ? c.kora : "(none)");
    // An empty text stands for the option not being given, so this column needs no null.
    EXPECT_EQ(options->archiveDir, c.archiveDir);
  }
}

TEST(ExportOptions, TimeZone) {
  // Offsets and a named zone come back exactly as typed, because parsing only stores them. The
  // zone is welcome with --csv or --html, while --svg alone is refused: a plot takes nothing from
  // it.
  const struct {
    std::vector<ByteText> words;
    const char* zone;  // null: none
    const char* error;
  } cases[] = {
      {{"--time-zone", "+10:00", "--csv", "o", "a"}, "+10:00", ""},
      {{"--csv=o", "--time-zone=Europe/Berlin"}, "Europe/Berlin", ""},
      {{"--csv=o"}, nullptr, ""},
      {{"--html=r", "--time-zone", "-03:30"}, "-03:30", ""},
      {{"--time-zone", "UTC", "--svg", "s", "a"}, nullptr,
       "--time-zone gives the CSV table its utc and time_flag columns, the report its UTC: give "
       "--csv OUT or --html OUT"},
      {{"--csv=o", "--time-zone="}, nullptr, "option '--time-zone' needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // All rows expect the export mode, even the refused ones, since none of their words sets
    // another.
    const std::optional<ExportOptions> options = usableOptions(c.words, c.error, Mode::Export);
    if (!options) continue;
    EXPECT_EQ(options->timeZone.value_or("(none)"), c.zone ? c.zone : "(none)");
  }
}

TEST(ExportOptions, DailySummaries) {
  // The second row shows that --daily on its own is enough to make --sheet and --curve-steps
  // useful. The third gives --daily before --curves, yet the message names --curves first,
  // following the fixed order in combinationError. The last row checks that a list refuses the
  // summaries.
  const struct {
    std::vector<ByteText> words;
    Mode mode;
    const char* daily;  // null: none
    const char* error;
  } cases[] = {
      {{"--daily", "days.csv", "a"}, Mode::Export, "days.csv", ""},
      {{"--daily=-", "--sheet", "s.csv", "--curve-steps", "6"}, Mode::Export, "-", ""},
      {{"--daily", "-", "--curves", "-"}, Mode::Export, nullptr,
       "--curves - and --daily - would both write to standard output"},
      {{"--daily="}, Mode::Export, nullptr, "option '--daily' needs a value"},
      {{"--list", "--daily", "d"}, Mode::List, nullptr,
       "--list writes nothing else: leave out --html, --daily and --sheet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const std::optional<ExportOptions> options = usableOptions(c.words, c.error, c.mode);
    if (!options) continue;
    EXPECT_EQ(options->daily.value_or("(none)"), c.daily ? c.daily : "(none)");
  }
}

TEST(ExportOptions, LightCurveOptions) {
  // The refused numbers lie just outside their ranges (2 steps where 3 is the least, a gap of 0
  // where 1 is), have a fraction, or are far too large, as 99999999999 would not fit in 32 bits.
  // The two rows with --curve-steps 7 and a single other output differ only in that: --csv uses
  // the rule for its kinds, --kora does not and is refused.
  const struct {
    std::vector<ByteText> words;
    const char* curves;  // null: none
    const char* curvesSvg;
    int steps;
    std::int64_t gap;
    const char* error;
  } cases[] = {
      {{"--curves", "c.csv", "a"}, "c.csv", nullptr, 5, 60, ""},
      {{"--curves-svg=p.svg", "--curve-steps", "7", "--curve-gap=30", "a"}, nullptr, "p.svg", 7,
       30, ""},
      {{"--curves", "-", "--csv", "o", "--kora", "k"}, "-", nullptr, 5, 60, ""},
      {{"--html", "r.html", "--curve-steps", "7", "a"}, nullptr, nullptr, 7, 60, ""},
      {{"--curve-steps", "7", "--csv", "o", "a"}, nullptr, nullptr, 7, 60, ""},  // its kinds
      {{"--curve-steps", "7", "--kora", "o", "a"}, nullptr, nullptr, 5, 60,
       "--curve-steps and --curve-gap shape the light curves: give --csv, --svg, --curves, "
       "--curves-svg, --html or --daily"},
      {{"--curves", "c", "--curve-steps", "2"}, nullptr, nullptr, 5, 60,
       "option '--curve-steps' needs a whole number from 3 to 1000: '2'"},
      {{"--curves", "c", "--curve-gap", "0"}, nullptr, nullptr, 5, 60,
       "option '--curve-gap' needs a whole number from 1 to 86400: '0'"},
      {{"--curves", "c", "--curve-gap", "1.5"}, nullptr, nullptr, 5, 60,
       "option '--curve-gap' needs a whole number from 1 to 86400: '1.5'"},
      {{"--curves", "c", "--curve-gap=99999999999"}, nullptr, nullptr, 5, 60,
       "option '--curve-gap' needs a whole number from 1 to 86400: '99999999999'"},
      {{"--curves", "-", "--csv", "-"}, nullptr, nullptr, 5, 60,
       "--csv - and --curves - would both write to standard output"},
      {{"--kora", "-", "--curves", "-"}, nullptr, nullptr, 5, 60,
       "--kora - and --curves - would both write to standard output"},
      {{"--list", "--curves-svg", "p"}, nullptr, nullptr, 5, 60,
       "--list writes nothing else: leave out --curves and --curves-svg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // The table has no column for the mode, so it is taken from the first word. A new row for a
    // list has to begin with --list, or it will be checked against the export mode.
    const bool list = c.words.front() == "--list";
    const std::optional<ExportOptions> options =
        usableOptions(c.words, c.error, list ? Mode::List : Mode::Export);
    if (!options) continue;
    EXPECT_EQ(options->curves.value_or("(none)"), c.curves ? c.curves : "(none)");
    EXPECT_EQ(options->curvesSvg.value_or("(none)"), c.curvesSvg ? c.curvesSvg : "(none)");
    // Both limits are compared in each usable row, so setting one of them is also shown to leave
    // the other at its default: --curve-steps 7 alone keeps the gap of 60.
    EXPECT_EQ(options->curveRule.minSteps, c.steps);
    EXPECT_EQ(options->curveRule.maxGapSeconds, c.gap);
  }
}

}  // namespace
}  // namespace kelvor
