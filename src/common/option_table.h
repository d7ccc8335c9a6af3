#pragma once

#include <functional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// One option of a program's table: how it is named and what it does.
struct OptionRule {
  const char* longName;  // without the leading "--"
  char shortName;        // 0: none
  bool takesValue;
  // Applies the option to the options being read; returns an error text,
  // empty when the value is usable.
  std::function<ByteText(const ByteText& value)> apply;
  // The words after it are not read, not even for errors.
  bool endsReading = false;
};

// How a program spells its option words.
enum class OptionWords {
  // kelvor: a one-letter option takes the rest of its word as its value
  // ("-oFILE"); a flag given "=VALUE" takes no value.
  ShortValuesJoined,
  // kelvor-export: an option word is named whole up to its '=' ("-hx" is no
  // "-h"); a flag given "=VALUE" is no option of the table.
  NamedWhole,
};

// A program's command line: its options and what becomes of the other words.
struct OptionTable {
  const char* program;  // for "'PROGRAM --help' lists the options"
  OptionWords words;
  std::vector<OptionRule> rules;
  // Takes each word that is no option, in order.
  std::function<void(const ByteText& word)> operand;
};

// Reads the command-line words (without the program's name). Options may
// stand before, between or after the other words, as "--name VALUE",
// "--name=VALUE" or "-n VALUE"; a value is taken as it is, even when it
// starts with '-'. "--" ends the options; a lone "-" is a word. Stops at the
// first error and returns it: "unknown option 'NAME'; 'PROGRAM --help' lists
// the options", "option 'NAME' needs a value", "option 'NAME' takes no value"
// or the rule's own; empty when the words are usable.
ByteText readOptionWords(const std::vector<ByteText>& words, const OptionTable& table);

// "option 'NAME' needs a value": what a missing value is told, for rules
// that refuse an empty one alike.
ByteText optionNeedsValue(const ByteText& name);

}  // namespace kelvor
