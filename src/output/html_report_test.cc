#include "output/html_report.h"

#include <gtest/gtest.h>

#include <cctype>

#include "output/report_assets.h"

namespace kelvor {
namespace {

const ByteText HOSTILE = "</script><img src=x onerror=alert(1)>";

TEST(HtmlReport, JsonStringsCannotEndTheScript) {
  const struct {
    ByteText text;
    ByteText json;
  } cases[] = {
      {"SOLA-KORA-1", "\"SOLA-KORA-1\""},
      {HOSTILE, "\"\\u003c/script\\u003e\\u003cimg src=x onerror=alert(1)\\u003e\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"&\n\x01", "\"\\u0026\\u000a\\u0001\""},
      // U+2028 and U+2029 end a line of script; other letters stay as they are.
      {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA6M\xC3\xBCller", "\"\\u2028\\u2029\xE2\x80\xA6M\xC3\xBCller\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(jsonString(c.text), c.json);
  }
}

TEST(HtmlReport, HtmlEscapesTextAndAttributeAlike) {
  EXPECT_EQ(htmlEscaped(HOSTILE), "&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;");
  EXPECT_EQ(htmlEscaped("a&b \"c\" 'd'"), "a&amp;b &quot;c&quot; &#39;d&#39;");
}

DatasetFields fields(int number, const char* date, const char* time, std::uint16_t f,
                     std::uint16_t fmPrime, std::uint16_t par, const char* depth = "") {
  DatasetFields made;
  made.number = number;
  made.dateText = date;
  made.timeText = time;
  made.mark = 'A';
  made.f = f;
  made.fmPrime = fmPrime;
  made.par = par;
  made.temperatureText = "24.3";
  made.depthText = depth;
  return made;
}

ReportContent hostileContent() {
  ReportContent content;
  content.subject = "unit " + HOSTILE;
  content.units = {{HOSTILE, HOSTILE}, {"b.kora", ""}};
  content.datasets = {
      {fields(17, "2021-06-23", "14:05:09.000", 412, 893, 520), "SOLA-KORA", 0, 0},
      {fields(18, "2021-06-23", "14:06:09.000", 900, 893, 0), "SOLA-KORA", 1, FM_NOT_ABOVE_F},
      {fields(19, "2021-13-40", "14:07:09.000", 398, 1020, 1250), HOSTILE, 0, 0},
  };
  return content;
}

// Wherever a unit's name, its version or a model from a file goes, the page
// shows it as text: no element, no end of a script, comes of it.
TEST(HtmlReport, TextsFromFilesStayText) {
  const ByteText page = htmlReport(hostileContent());
  EXPECT_EQ(page.find("<img"), ByteText::npos);
  // Only the page's own three scripts end.
  std::size_t ends = 0;
  for (std::size_t at = page.find("</script"); at != ByteText::npos;
       at = page.find("</script", at + 1)) {
    ++ends;
  }
  EXPECT_EQ(ends, 3u);
  EXPECT_NE(page.find("<title>kelvor report: unit &lt;/script&gt;&lt;img"), ByteText::npos);
}

// One array per column, a dataset at the same place in each: the time as
// steps from the one before (null where the date is no date), the figures
// as the CSV table rounds them, a column without a value as one null.
TEST(HtmlReport, DatasetsGoToThePageAsColumns) {
  const ByteText page = htmlReport(hostileContent());
  for (const char* column :
       {"\"unit\":[0,1,0]", "\"number\":[17,18,19]", "\"seconds_step\":[1624457109,60,null]",
        "\"yield\":[0.5386,null,0.6098]", "\"etr\":[117.6,null,320.1]", "\"par\":[520,0,1250]",
        "\"temperature\":[24.3,24.3,24.3]", "\"depth\":null", "\"flags\":[0,1,0]"}) {
    EXPECT_NE(page.find(column), ByteText::npos) << column;
  }
}

TEST(HtmlReport, ReadingsThatAreNoNumberAreNull) {
  ReportContent content;
  content.units = {{"u", ""}};
  const char* const depths[] = {"-0.5", "12", "abc", "1.", "-", "1e3", "0.50"};
  for (const char* depth : depths) {
    content.datasets.push_back(
        {fields(1, "2021-06-23", "14:05:09.000", 412, 893, 520, depth), "VASK-KORA", 0, 0});
  }
  EXPECT_NE(htmlReport(content).find("\"depth\":[-0.5,12,null,null,null,null,0.5]"),
            ByteText::npos);
}

TEST(HtmlReport, EmbeddedScriptsEndNowhereButAtTheirTags) {
  for (const char* text : {UPLOT_SCRIPT, REPORT_SCRIPT, UPLOT_STYLE, REPORT_STYLE}) {
    ByteText lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_GT(lower.size(), 100u);
    EXPECT_EQ(lower.find("</script"), ByteText::npos);
    EXPECT_EQ(lower.find("</style"), ByteText::npos);
    EXPECT_EQ(lower.find("<!--"), ByteText::npos);
  }
}

}  // namespace
}  // namespace kelvor
