/*
 * Checks misnamedOutput one output at a time against full messages, then with several outputs at
 * once to see which is reported. The rows cover both halves of the rule: names refused with a
 * suggested replacement, and names let through because the extension fits, is not in the table,
 * belongs to a folder or is absent.
 */
#include "cli/output_names.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(MisnamedOutput, ANameInAnotherFormatsExtensionIsRefusedWithTheRightName) {
  const struct {
    NamedOutput output;
    const char* refusal;  // null: accepted
  } cases[] = {
      {{"--svg", OutputFormat::Svg, "plot.png"},
       "--svg plot.png: the name ends in .png, but --svg writes SVG: name the file plot.svg, "
       "or convert it afterwards"},
      {{"--csv", OutputFormat::Csv, "dir.v2/x.SVG"},
       "--csv dir.v2/x.SVG: the name ends in .SVG, but --csv writes CSV: name the file "
       "dir.v2/x.csv, or convert it afterwards"},
      {{"--html", OutputFormat::Html, "x.csv"},
       "--html x.csv: the name ends in .csv, but --html writes HTML: name the file x.html, "
       "or convert it afterwards"},
      {{"--curves", OutputFormat::Csv, "c.xlsx"},
       "--curves c.xlsx: the name ends in .xlsx, but --curves writes CSV: name the file c.csv, "
       "or convert it afterwards"},
      {{"--kora", OutputFormat::Kora, "x.csv"},
       "--kora x.csv: the name ends in .csv, but --kora writes a data file: name the file "
       "x.kora, or convert it afterwards"},
      {{"--curves-svg", OutputFormat::Svg, "c.pdf"},
       "--curves-svg c.pdf: the name ends in .pdf, but --curves-svg writes SVG: name the file "
       "c.svg, or convert it afterwards"},
      // Its own extensions, in any case; others unknown here; none at all.
      {{"--html", OutputFormat::Html, "r.HTM"}, nullptr},
      {{"--svg", OutputFormat::Svg, "Plot.Svg"}, nullptr},
      {{"--csv", OutputFormat::Csv, "table.txt"}, nullptr},
      {{"--csv", OutputFormat::Csv, "table.dat"}, nullptr},
      {{"--csv", OutputFormat::Csv, "v1.png/table"}, nullptr},
      {{"--csv", OutputFormat::Csv, "table"}, nullptr},
      {{"--svg", OutputFormat::Svg, std::nullopt}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output.path.value_or("(none)"));
    // Each row goes in as a list of one, so no other output can be the cause of its result.
    const std::optional<ByteText> refusal = misnamedOutput({c.output});
    if (c.refusal == nullptr) {
      // Compared with nullopt and not with an empty text, since an empty message would still count
      // as a refusal to the caller.
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      EXPECT_EQ(refusal, ByteText(c.refusal));
    }
  }
}

TEST(MisnamedOutput, TheFirstMisnamedOutputIsTold) {
  // The first output is well named and the last two are not, so the result shows that a good name
  // does not end the search and that the later ".pdf" is not the one told. Ten characters, "--svg
  // b.jp", are enough to tell which output the message is about.
  EXPECT_EQ(misnamedOutput({{"--csv", OutputFormat::Csv, "a.csv"},
                            {"--svg", OutputFormat::Svg, "b.jpg"},
                            {"--html", OutputFormat::Html, "c.pdf"}})
                .value_or("")
                .substr(0, 10),
            "--svg b.jp");
}

}  // namespace
}  // namespace kelvor
