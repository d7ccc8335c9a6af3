/*
 * Exercises reading field sheets, matching their rows to datasets and correcting an instrument's
 * clock, all on CSV text written in the tests. Most tests pass such text through sheetOf, which
 * expects a parse without error, and then check the sheet itself or hand it to sheetColumns,
 * matchFieldSheets, sheetValues or clockCorrection. Texts that must be refused go straight to
 * parseFieldSheet, so that their error can be compared. Times are written as offsets from one
 * midnight, which keeps the expected seconds readable beside the clock times in the sheets.
 */
#include "analysis/field_sheet.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvor {
namespace {

// A parse error does not stop the test, as EXPECT_EQ only records it: the sheet is returned all
// the same. Tests that compare warnings pass a name of their own, because the name opens each
// message.
FieldSheet sheetOf(const ByteText& text, const ByteText& name = "day.csv") {
  const ParsedFieldSheet parsed = parseFieldSheet(text, name);
  EXPECT_EQ(parsed.error, "");
  return parsed.sheet;
}

// 2021-06-23 00:00:00 on the instrument's clock.
constexpr std::int64_t JUNE_23 = 1624406400;
constexpr std::int64_t HOUR = 3600;
constexpr std::int64_t MINUTE = 60;

TEST(FieldSheet, ReadsQuotedFieldsAndCarriesTheOtherColumns) {
  // One sheet puts several CSV cases together: a UTF-8 byte order mark before the header, CRLF and
  // plain LF line ends, a comma, doubled quotes and a line end inside quotes, a blank line, and a
  // last row of three fields under a header of six.
  const FieldSheet sheet = sheetOf(
      "\xEF\xBB\xBFunit,from,to,site,note,plot\r\n"
      "A1,2021-06-23 10:00,2021-06-23 11:30:15,\"Reef, north\",\"said \"\"ok\"\"\nthen left\",7\r\n"
      "\r\n"
      ",2021-06-23 12:00,2021-06-23 13:00\n");
  EXPECT_EQ(sheet.carried, (std::vector<ByteText>{"site", "note", "plot"}));
  ASSERT_EQ(sheet.rows.size(), 2U);
  EXPECT_EQ(sheet.rows[0].line, 2);
  EXPECT_EQ(sheet.rows[0].unit, "A1");
  EXPECT_EQ(sheet.rows[0].fromSeconds, JUNE_23 + 10 * HOUR);
  EXPECT_EQ(sheet.rows[0].toSeconds, JUNE_23 + 11 * HOUR + 30 * MINUTE + 15);
  EXPECT_EQ(sheet.rows[0].values,
            (std::vector<ByteText>{"Reef, north", "said \"ok\"\nthen left", "7"}));
  EXPECT_EQ(sheet.rows[1].line, 5);  // after the quoted line end and the blank line
  // A row shorter than the header is accepted and its absent fields read as empty; a longer one is
  // an error, as the table of errors below shows.
  EXPECT_EQ(sheet.rows[1].values, (std::vector<ByteText>{"", "", ""}));
}

TEST(FieldSheet, ClockChecksCorrectByTimeBetweenThemAndHoldBeyond) {
  // Unit A: 60 s behind at 10:00, 120 s behind at 12:00 (drift); set 1 h on
  // at 14:00 (two checks a moment apart). Unit B: one check of its own.
  const FieldSheet sheet = sheetOf(
      "unit,from,to,clock_true,clock_shown,site\n"
      "A,,,2021-06-23 10:00,2021-06-23 09:59,\n"
      "A,,,2021-06-23 12:00,2021-06-23 11:58,\n"
      "A,,,2021-06-23 14:00,2021-06-23 13:58,\n"
      "A,,,2021-06-23 14:00:01,2021-06-23 15:00:01,\n"
      "B,,,2021-06-23 10:00,2021-06-23 10:00:30,\n"
      "A,2021-06-23 09:00,2021-06-23 16:00,,,reef\n");
  // The five rows with clock_true and clock_shown become clock checks; only the last row, which
  // has a window, is kept as one that can claim datasets.
  ASSERT_EQ(sheet.clockChecks.size(), 5U);
  EXPECT_EQ(sheet.clockChecks[1].line, 3);
  ASSERT_EQ(sheet.rows.size(), 1U);
  EXPECT_EQ(sheet.carried, std::vector<ByteText>{"site"});
  const std::vector<FieldSheet> sheets = {sheet};
  // A correction is true minus shown, so a clock that is behind gives a positive number. The
  // middle between the times shown, 09:59 and 11:58, is 10:58:30, where the offset is midway
  // between 60 and 120, so 90. After the reset the nearest check showed 15:00:01 at 14:00:01,
  // which gives -3600.
  const struct {
    const char* unit;
    std::int64_t shown;
    double correction;
  } cases[] = {
      {"A", JUNE_23 + 8 * HOUR, 60},                  // before the first check: its offset
      {"A", JUNE_23 + 9 * HOUR + 59 * MINUTE, 60},
      {"A", JUNE_23 + 10 * HOUR + 58 * MINUTE + 30, 90},  // half way: half the drift
      {"A", JUNE_23 + 13 * HOUR, 120},
      {"A", JUNE_23 + 15 * HOUR + 30 * MINUTE, -3600},  // after the reset
      {"B", JUNE_23 + 8 * HOUR, -30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.shown - JUNE_23));
    const std::optional<double> correction = clockCorrection(sheets, c.unit, c.shown);
    // This has to be an assertion, because the next line dereferences the optional.
    ASSERT_TRUE(correction);
    EXPECT_DOUBLE_EQ(*correction, c.correction);
  }
  // Unit C has no check of its own, and each check in this sheet names another unit, so there is
  // nothing to correct by.
  EXPECT_FALSE(clockCorrection(sheets, "C", JUNE_23));
  EXPECT_TRUE(hasClockChecks(sheets));
}

TEST(FieldSheet, TellsTheLineOfWhatIsWrong) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "s.csv:1: no header row"},
      {"unit,site\nA1,x\n", "s.csv:1: no columns from, to or first, last"},
      {"unit,from,site\n", "s.csv:1: a time window needs both columns"},
      {"first,last,first\n", "s.csv:1: the column first is named twice"},
      {"first,,last\n", "s.csv:1: column 2 has no name"},
      {"first,last\n1,2\n\"3,4\n", "s.csv:3: a quoted field is not closed"},
      {"first,last\n\"1\"x,2\n", "s.csv:2: text after a quoted field's closing quote"},
      {"first,last,site\n1,2,a,b\n", "s.csv:2: the row has 4 fields, the header 3"},
      {"unit,first,last,site\nA1,,,x\n", "s.csv:2: the row gives neither"},
      {"from,to,first,last\n2021-06-23 10:00,2021-06-23 11:00,1,2\n", "s.csv:2: give a time"},
      {"from,to\n2021-06-23 10:00,2021-06-23\n", "s.csv:2: to needs a time"},
      {"from,to\n2021-02-30 10:00,2021-03-01 11:00\n", "s.csv:2: from needs a time"},
      {"from,to\n2021-06-23 10:00,2021-06-23 10:00\n",
       "s.csv:2: from 2021-06-23 10:00 is not before"},
      {"first,last\n1,x\n", "s.csv:2: last needs a dataset number"},
      {"first,last\n9,3\n", "s.csv:2: first 9 is after last 3"},
      {"clock_true,site\n", "s.csv:1: a time window needs both columns"},
      {"from,to,clock_true,clock_shown\n2021-06-23 10:00,2021-06-23 11:00,2021-06-23 10:00,"
       "2021-06-23 10:01\n",
       "s.csv:2: a clock check (clock_true, clock_shown) claims no datasets"},
      {"clock_true,clock_shown\n2021-06-23 10:00,\n", "s.csv:2: clock_shown needs a time"},
      {"clock_true,clock_shown\n2021-02-30 10:00,2021-06-23 10:00\n",
       "s.csv:2: clock_true needs a time"},
  };
  for (const auto& c : cases) {
    const ByteText error = parseFieldSheet(c.text, "s.csv").error;
    // Only as much of the message is compared as the expected text is long, so the table holds the
    // beginnings of messages. A message shorter than the expected text fails.
    EXPECT_EQ(error.substr(0, ByteText(c.error).size()), c.error) << c.text << " gave " << error;
  }
}

TEST(FieldSheet, ColumnsKnownFirstThenOthersAsFirstSeen) {
  // These sheets have a header and no rows, which parses without error. depth_station comes before
  // note although only the second sheet has it, because the known columns keep their own order;
  // plot, which both sheets have, is listed once.
  const std::vector<FieldSheet> sheets = {sheetOf("first,last,plot,note,site\n"),
                                          sheetOf("first,last,depth_station,colour,plot\n")};
  EXPECT_EQ(sheetColumns(sheets),
            (std::vector<ByteText>{"site", "depth_station", "note", "plot", "colour"}));
  EXPECT_TRUE(sheetColumns({}).empty());
}

TEST(FieldSheet, MatchesByUnitWindowAndRangeFirstRowWinning) {
  const std::vector<FieldSheet> sheets = {
      sheetOf("unit,from,to,site\n"
              "A1,2021-06-23 10:00,2021-06-23 10:10,reef\n"   // line 2
              ",2021-06-23 10:05,2021-06-23 10:20,any\n"      // line 3
              "A1,2021-06-24 10:00,2021-06-24 10:10,none\n",  // line 4
              "a.csv"),
      sheetOf("unit,first,last,note\nB2,3,4,range\n", "b.csv")};
  const std::vector<SheetDataset> datasets = {
      {"A1", 1, JUNE_23 + 10 * HOUR},                // from is inclusive
      {"A1", 2, JUNE_23 + 10 * HOUR + 6 * MINUTE},   // both rows: the first wins
      {"A1", 3, JUNE_23 + 10 * HOUR + 7 * MINUTE},   // both rows again
      {"A1", 4, JUNE_23 + 10 * HOUR + 10 * MINUTE},  // to is exclusive: row 3's
      {"B2", 3, std::nullopt},                       // no time: the range still claims it
      {"B2", 5, JUNE_23 + 11 * HOUR},
  };
  const SheetMatch match = matchFieldSheets(sheets, datasets);
  const std::vector<ByteText> columns = sheetColumns(sheets);
  ASSERT_EQ(columns, (std::vector<ByteText>{"site", "note"}));
  // One entry per dataset, each in the order of `columns`. The last dataset stays empty: its
  // number 5 is outside the range 3 to 4, and 11:00 is past the end of the window for any unit.
  const std::vector<std::vector<ByteText>> expected = {{"reef", ""}, {"reef", ""},  {"reef", ""},
                                                       {"any", ""},  {"", "range"}, {"", ""}};
  for (std::size_t i = 0; i < datasets.size(); ++i) {
    EXPECT_EQ(sheetValues(sheets, columns, match.rows[i]), expected[i]) << "dataset " << i;
  }
  EXPECT_EQ(match.warnings,
            (std::vector<ByteText>{
                "a.csv:4: the row claims no dataset",
                "a.csv:3: dataset 2 of A1 is claimed by a.csv:2 too, which wins (and 1 more "
                "datasets)"}));
}

}  // namespace
}  // namespace kelvor
