#include "output/html_report.h"

#include <gtest/gtest.h>

#include <cctype>

#include "analysis/curve_fits.h"
#include "common/print_message.h"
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

ReportDataset dataset(const DatasetFields& fields, const ByteText& model, std::size_t unit,
                      QualityFlags flags) {
  ReportDataset made;
  made.fields = fields;
  made.model = model;
  made.unit = unit;
  made.flags = flags;
  return made;
}

ReportContent hostileContent() {
  ReportContent content;
  content.subject = "unit " + HOSTILE;
  content.units = {{HOSTILE, HOSTILE}, {"b.kora", ""}};
  content.datasets = {
      dataset(fields(17, "2021-06-23", "14:05:09.000", 412, 893, 520), "SOLA-KORA", 0, 0),
      dataset(fields(18, "2021-06-23", "14:06:09.000", 900, 893, 0), "SOLA-KORA", 1,
              FM_NOT_ABOVE_F),
      dataset(fields(19, "2021-13-40", "14:07:09.000", 398, 1020, 1250), HOSTILE, 0, 0),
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
        "\"temperature\":[24.3,24.3,24.3]", "\"depth\":null", "\"flags\":[0,1,0]",
        "\"utc_offset\":null"}) {
    EXPECT_NE(page.find(column), ByteText::npos) << column;
  }
}

TEST(HtmlReport, ReadingsThatAreNoNumberAreNull) {
  ReportContent content;
  content.units = {{"u", ""}};
  const char* const depths[] = {"-0.5", "12", "abc", "1.", "-", "1e3", "0.50"};
  for (const char* depth : depths) {
    content.datasets.push_back(
        dataset(fields(1, "2021-06-23", "14:05:09.000", 412, 893, 520, depth), "VASK-KORA", 0, 0));
  }
  EXPECT_NE(htmlReport(content).find("\"depth\":[-0.5,12,null,null,null,null,0.5]"),
            ByteText::npos);
}

// A light curve of five steps between a dark and a light dataset: the page
// learns each dataset's kind, the curve's rows among the datasets, and the
// model the AICc prefers.
TEST(HtmlReport, CurvesKnowTheirDatasetsAndBestModel) {
  ReportContent content;
  content.units = {{"u", ""}};
  const std::uint16_t pars[] = {0, 50, 150, 300, 600, 1000, 900};
  const std::uint16_t fs[] = {400, 500, 620, 760, 900, 1010, 700};
  std::vector<CurvePoint> points;
  for (int i = 0; i < 7; ++i) {
    const DatasetFields made = fields(i + 1, "2021-06-23", "12:00:00.000", fs[i], 2000, pars[i]);
    ReportDataset& shown = content.datasets.emplace_back(dataset(made, "SOLA-KORA", 0, 0));
    shown.fields.timeText = formatMessage("12:00:%d.000", 10LL * (i + 1));
    shown.place = placeOutsideCurves(pars[i]);
    const double par = pars[i];
    points.push_back({1624449610 + 10 * i, par, 0.84 * 0.5 * par * (2000 - fs[i]) / 2000.0, "u"});
  }
  points[6].seconds += 3600;  // no longer a step of the curve
  LightCurve curve;
  curve.steps.assign(points.begin() + 1, points.begin() + 6);
  curve.first = 1;
  content.curves = fittedCurves({curve});
  for (std::size_t step = 1; step <= 5; ++step) {
    content.datasets[step].place = {DatasetKind::Curve, 1, step};
  }
  const std::optional<ModelChoice> choice = chooseModel(content.curves[0].fits);
  ASSERT_TRUE(choice);
  const ByteText page = htmlReport(content);
  for (const ByteText& part :
       {ByteText("\"kinds\":\"dcccccl\""), ByteText("\"rows\":[1,2,3,4,5]"),
        "\"best\":" + jsonString(lightModelName(choice->best)), ByteText("\"aicc\":")}) {
    EXPECT_NE(page.find(part), ByteText::npos) << part;
  }
}

// The field sheets' values go to the page once per distinct row, each
// dataset pointing at its own; a declared zone gives each dataset its
// offset to UTC; a further table is shown as text.
TEST(HtmlReport, SheetValuesZonesAndTablesReachThePage) {
  ReportContent content = hostileContent();
  content.timeZone = "Europe/Berlin";
  content.sheetColumns = {"site", "note"};
  content.datasets[0].sheetValues = {"A", HOSTILE};
  content.datasets[1].sheetValues = {"A", HOSTILE};
  content.datasets[0].utcOffsetSeconds = -7200;
  content.tables.push_back({"Days", {"day", HOSTILE}, {{"2021-06-23", "1"}}});
  const ByteText page = htmlReport(content);
  for (const ByteText& part :
       {"\"sheet\":{\"columns\":[\"site\",\"note\"],\"rows\":[[\"A\"," + jsonString(HOSTILE) +
            "]],\"of\":[0,0,null]}",
        ByteText("\"utc_offset\":[-7200,null,null]"), ByteText("time zone Europe/Berlin"),
        "<h2>Days</h2>\n<table class=\"summary\">\n<thead><tr><th>day</th><th>" +
            htmlEscaped(HOSTILE) + "</th></tr></thead>"}) {
    EXPECT_NE(page.find(part), ByteText::npos) << part;
  }
  EXPECT_EQ(page.find("<img"), ByteText::npos);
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
