/*
 * Turns the words of the command line into a SimOptions, or into an error text for the user.
 * parseSimOptions builds a table of options whose handlers write straight into the result and
 * return an error text, empty when the value is good. Values with colons go through splitAtColons
 * and parseNumber, and fault descriptions on to parseFault. Settings that depend on several
 * options, such as the version and the worked example, are settled only after all words are read,
 * so that the order of the words does not matter for them.
 */
#include "sim/sim_options.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "common/digits.h"
#include "common/option_table.h"
#include "instrument/record.h"
#include "instrument/ring.h"

namespace kelvor::sim {

// The extern declaration in the header gives this array external linkage; a const at namespace
// scope would otherwise be local to this file. The limits and defaults in the text are typed out,
// so a change to a constant such as RING_SLOTS has to be repeated here.
const char SIM_HELP_TEXT[] =
    "Usage: kelvor-sim [OPTION]...\n"
    "Simulates a SOLA-KORA or VASK-KORA on a pseudo-terminal: prints the device path\n"
    "to give to kelvor, then answers its commands until stopped (SIGINT, SIGTERM).\n"
    "\n"
    "The instrument:\n"
    "  --model sola|vask     instrument model (default sola)\n"
    "  --ident TEXT          identification reply (default M2.04, D2.04 for vask)\n"
    "  --count TEXT          dataset count reply (default 12); any text\n"
    "  --wrapped             the ring has wrapped: all 4000 slots hold data\n"
    "  --seed N              another unit of the model: other readings (default 0)\n"
    "  --worked-example      slots 17 and 18 hold two fixed datasets of 2021\n"
    "  --light-curves        each day a rapid light curve of 8 datasets at 11:00\n"
    "  --print-unit          print the unit's true light response and exit\n"
    "  --field-day N         N samples (2-6) in turn, 20 min each; a midday dip\n"
    "  --field-sheet FILE    write the field day's sheet of samples to FILE\n"
    "  --clock-reset DAY:S   from day DAY (0: the first) the clock shows S s more\n"
    "  --latency-ms N        time from a command's CR to the first reply byte (3)\n"
    "Faults (KIND: silent, delay:MS, truncate:N, extend:N, corrupt, wrong-number,\n"
    "skip, split:N:MS, trickle:MS, noise:N:MS, hang-up:N, xon-xoff; man kelvor-sim):\n"
    "  --silent              answer nothing at all\n"
    "  --identify-failures N leave the first N identification commands unanswered\n"
    "  --count-failures N    answer the first N count commands with \"E?\"\n"
    "  --ring-status-length N  cut or pad the ring-status reply to N bytes\n"
    "  --slot-fault SLOT:KIND[:N][:MS]     a fault in the reply to SLOT; repeatable\n"
    "  --identify-fault N:KIND[:N][:MS]    a fault in the first N identifications\n"
    "  --count-fault N:KIND[:N][:MS]       a fault in the first N count replies\n"
    "  --ring-status-fault KIND[:N][:MS]   a fault in the ring-status reply\n"
    "  --hang-up-after N     drop the line after N dataset requests, then exit\n"
    "Other:\n"
    "  --replay FILE         answer as the instrument did in FILE, a kelvor --trace\n"
    "  --link PATH           also reach the device as PATH (a symbolic link)\n"
    "  --help                show this text\n"
    "  --version             show the version of kelvor-sim\n"
    "\n"
    "Exit status: 0 when stopped or after a hang-up, 1 when the pseudo-terminal\n"
    "fails, 2 for an unusable command line. The details: man kelvor-sim.\n";

namespace {

using Kind = ReplyFault::Kind;

// Upper bound of every count and time option: far beyond any useful value,
// well within int.
constexpr std::int32_t LARGEST_NUMBER = 10'000'000;

// Ties the word used on the command line to a fault kind and says which numbers must follow it.
// When both are taken, the amount comes before the milliseconds.
struct FaultKindName {
  const char* name;
  Kind kind;
  bool takesAmount;
  bool takesMillis;
};

// parseFault takes both the lookup and the count of numbers from this table, so a new kind needs
// just a row here to be readable: "split" takes two numbers, "delay" only milliseconds, "silent"
// none.
constexpr FaultKindName FAULT_KINDS[] = {
    {"silent", Kind::Silent, false, false},    {"delay", Kind::Delay, false, true},
    {"truncate", Kind::Truncate, true, false}, {"extend", Kind::Extend, true, false},
    {"corrupt", Kind::Corrupt, false, false},  {"wrong-number", Kind::WrongNumber, false, false},
    {"skip", Kind::SkipMark, false, false},    {"split", Kind::Split, true, true},
    {"trickle", Kind::Trickle, false, true},   {"noise", Kind::Noise, true, true},
    {"hang-up", Kind::HangUp, true, false},    {"xon-xoff", Kind::XonXoff, false, false},
};

// Accepts plain digits from 0 to LARGEST_NUMBER: 10000000 passes, 10000001 does not. A sign is
// refused because it is no digit, so options with a lower limit above 0 need only check that
// limit, and readClockReset has to remove a minus itself.
std::optional<int> parseNumber(const std::string& text) {
  if (text.empty() || !isAllDigits(text)) return std::nullopt;
  const std::optional<std::int32_t> value = parseDecimal32(text);
  if (!value || *value > LARGEST_NUMBER) return std::nullopt;
  return *value;
}

// Keeps empty fields and returns at least one field even for empty text, so callers may read
// fields[0] without a check. "5:split:10:300" gives four fields, and "5:" gives "5" and an empty
// one.
std::vector<std::string> splitAtColons(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t colon = text.find(':'); colon != std::string::npos;
       colon = text.find(':', start)) {
    fields.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

// Reads KIND[:AMOUNT][:MILLIS] from `fields`, starting at `first`, into
// `fault`; an error text after `bad`, or empty.
std::string parseFault(const std::vector<std::string>& fields, std::size_t first,
                       const std::string& bad, ReplyFault& fault) {
  // A value such as "5" for --slot-fault has only the field before the kind, and fields[first]
  // would lie past the end.
  if (fields.size() <= first) return bad + "no fault kind";
  const auto known =
      std::find_if(std::begin(FAULT_KINDS), std::end(FAULT_KINDS),
                   [&](const FaultKindName& kind) { return fields[first] == kind.name; });
  if (known == std::end(FAULT_KINDS)) return bad + "unknown fault kind " + fields[first];

  std::vector<int> numbers;
  for (std::size_t index = first + 1; index < fields.size(); ++index) {
    const std::optional<int> number = parseNumber(fields[index]);
    if (!number) return bad + "not a whole number: " + fields[index];
    numbers.push_back(*number);
  }
  // The count must match exactly, neither fewer nor more. This also guarantees that front() and
  // back() below are not called on an empty list.
  const std::size_t taken = (known->takesAmount ? 1U : 0U) + (known->takesMillis ? 1U : 0U);
  if (numbers.size() != taken) {
    return bad + known->name + " takes " + std::to_string(taken) + " number(s)";
  }
  // Starts from a fresh fault, so that an amount or time from an earlier use of the same option
  // does not linger. It happens only after all checks, so a bad value leaves `fault` as it was.
  fault = ReplyFault{};
  fault.kind = known->kind;
  // The amount is the first number and the time the last. "split:10:300" gives amount 10 and 300
  // ms; for "delay:2500" the only number is the last one, so it becomes the time.
  if (known->takesAmount) fault.amount = numbers.front();
  if (known->takesMillis) fault.millis = numbers.back();
  return "";
}

// Adds the fault of a --slot-fault value to `config`; an error text, or empty.
std::string addSlotFault(const std::string& faultText, InstrumentConfig& config) {
  const std::vector<std::string> fields = splitAtColons(faultText);
  // The errors quote the whole value, as in "--slot-fault 5:melt: unknown fault kind melt".
  const std::string bad = "--slot-fault " + faultText + ": ";
  const std::optional<int> slot = parseNumber(fields[0]);
  // parseNumber lets 0 through, but slots count from 1.
  if (!slot || *slot < 1 || *slot > RING_SLOTS) return bad + "the slot must be 1 to 4000";
  ReplyFault fault;
  std::string error = parseFault(fields, 1, bad, fault);
  // Stored by slot and only when the fault was read without an error. Different slots add up,
  // while a second fault for the same slot replaces the first.
  if (error.empty()) config.slotFaults[*slot] = fault;
  return error;
}

// Reads the N:KIND[:AMOUNT][:MILLIS] value of `option`: the fault of the
// replies to the first N commands. An error text, or empty.
std::string readFirstRepliesFault(const std::string& option, const std::string& faultText,
                                  ReplyFault& fault, int& replies) {
  const std::vector<std::string> fields = splitAtColons(faultText);
  const std::string bad = option + " " + faultText + ": ";
  const std::optional<int> count = parseNumber(fields[0]);
  if (!count || *count < 1) return bad + "the number of replies must be at least 1";
  // Set before the fault itself is read, so after an error the count may be new while the fault is
  // still the old one; the error text marks such options as unusable.
  replies = *count;
  return parseFault(fields, 1, bad, fault);
}

// Reads the DAY:SECONDS of --clock-reset (SECONDS may be negative, within
// a year). An error text, or empty.
std::string readClockReset(const std::string& text, InstrumentConfig& config) {
  const std::vector<std::string> fields = splitAtColons(text);
  const std::string bad = "--clock-reset " + text + ": ";
  if (fields.size() != 2) return bad + "give DAY:SECONDS, such as 10:-3600";
  const std::optional<int> day = parseNumber(fields[0]);
  // The minus is taken off before parseNumber sees the digits and put back at the end: "12:-3600"
  // gives day 12 and -3600 seconds. A second minus stays in the text and is refused.
  const bool negative = !fields[1].empty() && fields[1][0] == '-';
  const std::optional<int> seconds = parseNumber(negative ? fields[1].substr(1) : fields[1]);
  constexpr int YEAR_SECONDS = 366 * 86400;
  if (!day || !seconds || *seconds > YEAR_SECONDS) {
    return bad + "give DAY:SECONDS, whole numbers, SECONDS within a year";
  }
  config.clockReset = ClockReset{*day, negative ? -std::int64_t{*seconds} : *seconds};
  return "";
}

// `text` in lower case (ASCII).
std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char may hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The model of "--model WORD": the one whose name is WORD, a dash and more,
// in any case ("vask" for the VASK-KORA); null for none.
const ModelDescriptor* modelForOption(const std::string& word) {
  // The added dash makes the word match up to the dash in the name: "vask" becomes "vask-" and
  // fits "vask-kora", while "vas" becomes "vas-" and does not.
  const std::string prefix = lowerCase(word) + "-";
  for (const ModelDescriptor& model : knownModels()) {
    // The returned pointer refers to an entry of knownModels(), so that list must stay in place
    // while the options are read.
    if (lowerCase(model.name).compare(0, prefix.size(), prefix) == 0) return &model;
  }
  return nullptr;
}

}  // namespace

SimOptionsResult parseSimOptions(const std::vector<std::string>& args) {
  SimOptionsResult result;
  SimOptions& options = result.options;
  InstrumentConfig& config = options.instrument;
  // Without --model the first known model is used, so the order of that list decides the default.
  const ModelDescriptor* model = &knownModels().front();
  // Empty optionals mean "not given", which differs from an empty text. The defaults depend on
  // --model and --worked-example, which may come later on the line.
  std::optional<std::string> ident;
  std::optional<std::string> count;
  bool workedExample = false;
  std::string stray;  // the first word that is no option: kelvor-sim takes none

  // These small functions make the handlers of the table. `target` is a reference to a variable of
  // parseSimOptions, so the returned handler writes to that variable even though the function that
  // made it has returned.
  const auto flag = [](bool& target) {
    return [&target](const std::string& /*value*/) {
      target = true;
      return std::string();
    };
  };
  // The generic parameter lets one function serve both std::string and std::optional<std::string>
  // targets.
  const auto text = [](auto& target) {
    return [&target](const std::string& value) {
      target = value;
      return std::string();
    };
  };
  // A whole number from 0 to LARGEST_NUMBER, handed to `use`.
  const auto number = [](const char* option, std::function<std::string(int)> use) {
    // Only the pointer to the option's name is kept, so it must outlive the handler; the table
    // passes string literals, written without the dashes that the error text adds.
    return [option, use = std::move(use)](const std::string& value) {
      const std::optional<int> parsed = parseNumber(value);
      return parsed ? use(*parsed) : std::string("--") + option + ": not a whole number: " + value;
    };
  };
  // Adapts a plain int to the `use` function that `number` expects, for options with no limit of
  // their own.
  const auto setNumber = [](int& target) {
    return [&target](int value) {
      target = value;
      return std::string();
    };
  };
  // The third column says whether the option takes a value. The handlers refer to locals of this
  // function, so the table must not outlive it. Help and version carry an extra true: an unknown
  // word after either of them does not make the line unusable.
  const OptionTable table{
      "kelvor-sim",
      OptionWords::NamedWhole,
      {
          {"help", 0, false, flag(options.showHelp), true},
          {"version", 0, false, flag(options.showVersion), true},
          {"wrapped", 0, false, flag(config.wrapped)},
          {"worked-example", 0, false, flag(workedExample)},
          {"light-curves", 0, false, flag(config.lightCurves)},
          {"print-unit", 0, false, flag(options.printUnit)},
          {"silent", 0, false, flag(options.silent)},
          {"model", 0, true,
           [&model](const std::string& value) {
             const ModelDescriptor* named = modelForOption(value);
             if (named == nullptr) return std::string("--model must be sola or vask");
             model = named;
             return std::string();
           }},
          {"ident", 0, true, text(ident)},
          {"count", 0, true, text(count)},
          {"link", 0, true, text(options.linkPath)},
          {"replay", 0, true, text(options.replayPath)},
          {"slot-fault", 0, true,
           [&config](const std::string& value) { return addSlotFault(value, config); }},
          {"identify-fault", 0, true,
           [&config](const std::string& value) {
             return readFirstRepliesFault("--identify-fault", value, config.identifyFault,
                                          config.identifyFaultReplies);
           }},
          {"count-fault", 0, true,
           [&config](const std::string& value) {
             return readFirstRepliesFault("--count-fault", value, config.countFault,
                                          config.countFaultReplies);
           }},
          {"ring-status-fault", 0, true,
           [&config](const std::string& value) {
             // Starts at field 0, since this value has no leading slot or count: "hang-up:10"
             // begins with the kind.
             return parseFault(splitAtColons(value), 0, "--ring-status-fault " + value + ": ",
                               config.ringStatusFault);
           }},
          {"identify-failures", 0, true, number("identify-failures", setNumber(config.identifyFailures))},
          {"count-failures", 0, true, number("count-failures", setNumber(config.countFailures))},
          {"ring-status-length", 0, true,
           number("ring-status-length",
                  [&config](int length) {
                    // Expresses a wanted length as a fault. With records of 33 bytes, 40 becomes
                    // Extend by 7 and 32 becomes Truncate to 32, so the amount is the extra bytes
                    // in one case and the bytes kept in the other. It writes the same fault as
                    // --ring-status-fault, where the later option decides the kind and amount.
                    const int excess = length - RECORD_LENGTH;
                    config.ringStatusFault.kind = excess < 0 ? Kind::Truncate : Kind::Extend;
                    config.ringStatusFault.amount = excess < 0 ? length : excess;
                    return std::string();
                  })},
          {"seed", 0, true, number("seed", setNumber(config.seed))},
          {"field-day", 0, true,
           number("field-day",
                  [&config](int samples) {
                    config.fieldDaySamples = samples;
                    // The number is stored even when it is refused. Zero must be refused here,
                    // because the check of --field-sheet reads 0 as no field day.
                    return std::string(samples < 2 || samples > MAX_FIELD_DAY_SAMPLES
                                           ? "--field-day takes 2 to 6 samples"
                                           : "");
                  })},
          {"field-sheet", 0, true, text(options.fieldSheetPath)},
          {"clock-reset", 0, true,
           [&config](const std::string& value) { return readClockReset(value, config); }},
          {"hang-up-after", 0, true,
           number("hang-up-after",
                  [&config](int requests) {
                    config.hangUpAfterRequests = requests;
                    return std::string(requests < 1 ? "--hang-up-after must be at least 1" : "");
                  })},
          {"latency-ms", 0, true,
           number("latency-ms",
                  [&config](int milliseconds) {
                    // Widened before multiplying: the largest accepted value, 10,000,000 ms, is
                    // 10,000,000,000 microseconds and does not fit in 32 bits.
                    config.latencyMicros = std::int64_t{milliseconds} * 1000;
                    return std::string();
                  })},
      },
      [&stray](const std::string& word) {
        // Only the first stray word is kept for the message. Words after "--" arrive here too,
        // even when they look like options.
        if (stray.empty()) stray = word;
      }};
  result.error = readOptionWords(args, table);
  // An error in an option is reported ahead of a stray word.
  if (result.error.empty() && !stray.empty()) {
    result.error = "'" + stray + "' is no option; 'kelvor-sim --help' lists the options";
  }
  // With help or version the instrument is left without its version and worked records, so callers
  // have to look at these two flags first.
  if (options.showHelp || options.showVersion) return result;

  // An explicit --ident wins over the model's version wherever it stands on the line.
  config.version = ident.value_or(model->simulatedVersion);
  // The second record depends on the model, so it can be made only now. The count of 18 below
  // makes these two slots the last of the memory, unless --count says otherwise: "--count 0
  // --worked-example" answers "0".
  if (workedExample) {
    config.records[17] = workedExampleRecord17();
    config.records[18] = workedExampleRecord18(*model);
  }
  config.countReply = count.value_or(workedExample ? "18" : config.countReply);
  // Checked after all words, so --field-sheet may come before --field-day. An earlier error is
  // kept and not overwritten.
  if (result.error.empty() && !options.fieldSheetPath.empty() && config.fieldDaySamples == 0) {
    result.error = "--field-sheet writes the sheet of a field day: give --field-day N";
  }
  return result;
}

}  // namespace kelvor::sim
