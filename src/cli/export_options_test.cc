#include "cli/export_options.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using Mode = ExportOptions::Mode;

TEST(ExportOptions, Table) {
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
      {{}, Mode::Export, {}, nullptr, nullptr, 840000, "no FILE given"},
      {{"a.kora"}, Mode::Export, {"a.kora"}, nullptr, nullptr, 840000,
       "nothing to write: give --csv OUT, --svg OUT or both"},
      {{"--csv"}, Mode::Export, {}, nullptr, nullptr, 840000, "option '--csv' needs a value"},
      {{"--svg=", "a"}, Mode::Export, {}, nullptr, nullptr, 840000, "option '--svg' needs a value"},
      {{"--csv", "o", "--verbose", "a"}, Mode::Export, {}, "o", nullptr, 840000,
       "unknown option '--verbose'; 'kelvor-export --help' lists the options"},
      {{"--csv", "o", "--absorptance", "1.2", "a"}, Mode::Export, {}, "o", nullptr, 840000,
       "option '--absorptance' needs a number greater than 0 and at most 1, with at most 6 "
       "decimals, such as 0.84: '1.2'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const ParsedExportArgs parsed = parseExportOptions(c.words);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.options.mode, c.mode);
    if (!parsed.error.empty()) continue;
    EXPECT_EQ(parsed.options.files, c.files);
    EXPECT_EQ(parsed.options.csv.value_or("(none)"), c.csv ? c.csv : "(none)");
    EXPECT_EQ(parsed.options.svg.value_or("(none)"), c.svg ? c.svg : "(none)");
    EXPECT_EQ(parsed.options.absorptance.millionths, c.absorptance);
  }
}

}  // namespace
}  // namespace kelvor
