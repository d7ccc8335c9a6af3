#include "common/option_table.h"

#include <gtest/gtest.h>

#include <utility>

namespace kelvor {
namespace {

// Reads `words` with a small table: a flag "--flag"/"-f", an option with a
// value "--value"/"-v" that refuses "bad", and "--stop", which ends the
// reading. Returns what was read, in order, and the error.
std::pair<ByteText, ByteText> read(OptionWords style, const std::vector<ByteText>& words) {
  ByteText log;
  const auto note = [&log](const ByteText& what) {
    log += what + " ";
    return ByteText();
  };
  std::vector<OptionRule> rules = {
      {"flag", 'f', false, [&](const ByteText&) { return note("flag"); }},
      {"value", 'v', true,
       [&](const ByteText& v) {
         return v == "bad" ? ByteText("refused '" + v + "'") : note("value=" + v);
       }},
      {"stop", 0, false, [&](const ByteText&) { return note("stop"); }, /*endsReading=*/true},
  };
  const OptionTable table{"prog", style, std::move(rules),
                          [&](const ByteText& word) { note("word=" + word); }};
  const ByteText error = readOptionWords(words, table);
  return {log, error};
}

TEST(ReadOptionWords, BothSpellings) {
  constexpr OptionWords JOINED = OptionWords::ShortValuesJoined;
  constexpr OptionWords WHOLE = OptionWords::NamedWhole;
  const struct {
    OptionWords style;
    std::vector<ByteText> words;
    ByteText log;
    ByteText error;
  } cases[] = {
      // Options anywhere; "--" ends them; a lone "-" is a word.
      {JOINED,
       {"a", "--flag", "b", "--", "--flag", "-"},
       "word=a flag word=b word=--flag word=- ",
       ""},
      {WHOLE, {"-", "-f", "a"}, "word=- flag word=a ", ""},
      // A value attached with '=', or the next word, even one that starts with '-'.
      {JOINED, {"--value=x=y", "-v", "-f"}, "value=x=y value=-f ", ""},
      {WHOLE, {"--value", "--flag", "--value="}, "value=--flag value= ", ""},
      // A one-letter option joined to its value, where the spelling allows it.
      {JOINED, {"-vx"}, "value=x ", ""},
      {WHOLE, {"-vx"}, "", "unknown option '-vx'; 'prog --help' lists the options"},
      {WHOLE, {"-v=x"}, "value=x ", ""},
      // A missing value.
      {JOINED, {"a", "--value"}, "word=a ", "option '--value' needs a value"},
      {WHOLE, {"-v"}, "", "option '-v' needs a value"},
      // Unknown options, named as written up to the value.
      {JOINED,
       {"--other=1", "--flag"},
       "",
       "unknown option '--other'; 'prog --help' lists the options"},
      {JOINED, {"-xyz"}, "", "unknown option '-x'; 'prog --help' lists the options"},
      {WHOLE, {"-xyz=1"}, "", "unknown option '-xyz'; 'prog --help' lists the options"},
      // A flag given a value.
      {JOINED, {"--flag=1"}, "", "option '--flag' takes no value"},
      {JOINED, {"-fx"}, "", "unknown option '-fx'; 'prog --help' lists the options"},
      {WHOLE, {"--flag=1"}, "", "unknown option '--flag'; 'prog --help' lists the options"},
      {WHOLE, {"-f=1"}, "", "unknown option '-f'; 'prog --help' lists the options"},
      // The rule's own error stops the reading.
      {JOINED, {"--value", "bad", "--other"}, "", "refused 'bad'"},
      // After an option that ends the reading, nothing is looked at.
      {WHOLE, {"a", "--stop", "b", "--other"}, "word=a stop ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto [log, error] = read(c.style, c.words);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace kelvor
