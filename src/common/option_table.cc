/*
 * Reads a command line in one pass from left to right. A word either goes to the table's operand
 * or is taken apart into a name and an attached value, matched to a rule and applied. The first
 * error ends the pass, but what earlier words have applied stays applied.
 */
#include "common/option_table.h"

#include <optional>

namespace kelvor {
namespace {

// An option word taken apart.
struct OptionWord {
  ByteText name;  // as the user wrote it, for messages: "--output", "-o"
  // Empty but present for "--output="; absent for "--output", and only then is the next word taken
  // as the value.
  std::optional<ByteText> attachedValue;
  bool joinedShort = false;  // "-oVALUE": the name is the first two bytes
};

// Needs a word of at least two bytes, which the caller ensures. With joined short values '=' is no
// separator: "-o=x" gives "-o" and "=x". Otherwise the first '=' splits, so "--value=x=y" keeps
// "x=y" as its value.
OptionWord takeApart(const ByteText& word, OptionWords words) {
  OptionWord option;
  if (words == OptionWords::ShortValuesJoined && word[1] != '-') {
    option.name = word.substr(0, 2);
    if (word.size() > 2) option.attachedValue = word.substr(2);
    option.joinedShort = true;
    return option;
  }
  const std::size_t equals = word.find('=');
  option.name = word.substr(0, equals);
  if (equals != ByteText::npos) option.attachedValue = word.substr(equals + 1);
  return option;
}

// The rule that `name` ("--output", "-o") names; null for none.
const OptionRule* findRule(const std::vector<OptionRule>& rules, const ByteText& name) {
  const bool isLong = name.compare(0, 2, "--") == 0;
  for (const OptionRule& rule : rules) {
    // The size check keeps "-vx", named whole, from matching 'v'; a shortName of 0 matches
    // nothing.
    if (isLong ? name.substr(2) == rule.longName
               : name.size() == 2 && rule.shortName != 0 && name[1] == rule.shortName) {
      return &rule;
    }
  }
  return nullptr;
}

}  // namespace

ByteText optionNeedsValue(const ByteText& name) { return "option '" + name + "' needs a value"; }

ByteText readOptionWords(const std::vector<ByteText>& words, const OptionTable& table) {
  const auto unknownOption = [&table](const ByteText& name) {
    return "unknown option '" + name + "'; '" + table.program + " --help' lists the options";
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const ByteText& word = words[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      table.operand(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionWord option = takeApart(word, table.words);
    const OptionRule* rule = findRule(table.rules, option.name);
    if (rule == nullptr) return unknownOption(option.name);
    if (!rule->takesValue && option.attachedValue) {
      if (table.words == OptionWords::NamedWhole) return unknownOption(option.name);
      // Flags run together ("-hx") are not supported.
      if (option.joinedShort) return unknownOption(word);
      return "option '" + option.name + "' takes no value";
    }
    ByteText value;
    if (rule->takesValue) {
      if (option.attachedValue) {
        value = *option.attachedValue;
      } else if (i + 1 < words.size()) {
        // Moving `i` on keeps the value from being read again as a word of its own; even "--" is
        // consumed here without ending the options.
        value = words[++i];
      } else {
        return optionNeedsValue(option.name);
      }
    }
    ByteText error = rule->apply(value);
    // A rule that ends the reading returns here even on success, with an empty text.
    if (!error.empty() || rule->endsReading) return error;
  }
  return ByteText();
}

}  // namespace kelvor
