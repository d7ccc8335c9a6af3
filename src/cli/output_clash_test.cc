/*
 * Runs outputClash over a table of file lists with one fixed refusal rule and compares the whole
 * message, which pins the wording and also which finding wins when a list holds several. Each row
 * says where its outputs begin, so the same names can serve as inputs in one row and outputs in
 * another.
 */
#include "cli/output_clash.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

// Names only, none of them on disk: a path is the same file as another when
// both resolve to the same place.
TEST(OutputClash, TheFirstOutputThatMeetsAnEarlierFileIsTold) {
  // Refuses any path with ".kora" in it and reads the path without a check, which holds because
  // outputClash passes over entries without a path before it calls the rule.
  const OutputRefusal refuseKora = [](const RunFile& output) -> std::optional<ByteText> {
    if (output.path->find(".kora") == ByteText::npos) return std::nullopt;
    return ByteText(output.name) + " is refused";
  };
  const struct {
    const char* what;
    std::vector<RunFile> files;
    std::size_t firstOutput;
    const char* clash;  // null: none
  } cases[] = {
      {"each its own",
       {{"the input", "in"}, {"the CSV file", "out.csv"}, {"the SVG file", "out.svg"}},
       1,
       nullptr},
      {"an output on an input",
       {{"the input", "in"}, {"the CSV file", "./in"}},
       1,
       "the CSV file ./in is the input; give it another name"},
      {"inputs are not compared with each other",
       {{"the input", "in"}, {"the other input", "./in"}, {"the CSV file", "out.csv"}},
       2,
       nullptr},
      {"the first output told first",
       {{"the input", "in"}, {"the CSV file", "in"}, {"the SVG file", "in"}},
       1,
       "the CSV file in is the input; give it another name"},
      {"an output on an earlier output",
       {{"the input", "in"}, {"the CSV file", "out"}, {"the SVG file", "out"}},
       1,
       "the SVG file out is the CSV file; give it another name"},
      {"files without a path are passed over",
       {{"the input", std::nullopt}, {"the CSV file", "out"}, {"the SVG file", std::nullopt}},
       1,
       nullptr},
      {"a refusal comes before the comparison",
       {{"the input", "a.kora"}, {"the CSV file", "a.kora"}},
       1,
       "the CSV file is refused"},
      {"an earlier output's clash before a later one's refusal",
       {{"the input", "in"}, {"the CSV file", "in"}, {"the SVG file", "b.kora"}},
       1,
       "the CSV file in is the input; give it another name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ByteText> clash = outputClash(c.files, c.firstOutput, refuseKora);
    // Both sides fall back to "(none)", so a missing clash and an unexpected one each show as a
    // plain text difference. The fallback also keeps a null c.clash from being compared as a
    // string.
    EXPECT_EQ(clash.value_or("(none)"), c.clash != nullptr ? c.clash : "(none)");
  }
}

}  // namespace
}  // namespace kelvor
