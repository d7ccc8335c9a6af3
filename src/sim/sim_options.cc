#include "sim/sim_options.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "common/digits.h"
#include "instrument/record.h"
#include "instrument/ring.h"

namespace kelvor::sim {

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

struct FaultKindName {
  const char* name;
  Kind kind;
  bool takesAmount;
  bool takesMillis;
};

constexpr FaultKindName FAULT_KINDS[] = {
    {"silent", Kind::Silent, false, false},    {"delay", Kind::Delay, false, true},
    {"truncate", Kind::Truncate, true, false}, {"extend", Kind::Extend, true, false},
    {"corrupt", Kind::Corrupt, false, false},  {"wrong-number", Kind::WrongNumber, false, false},
    {"skip", Kind::SkipMark, false, false},    {"split", Kind::Split, true, true},
    {"trickle", Kind::Trickle, false, true},   {"noise", Kind::Noise, true, true},
    {"hang-up", Kind::HangUp, true, false},    {"xon-xoff", Kind::XonXoff, false, false},
};

std::optional<int> parseNumber(const std::string& text) {
  if (text.empty() || !isAllDigits(text)) return std::nullopt;
  const std::optional<std::int32_t> value = parseDecimal32(text);
  if (!value || *value > LARGEST_NUMBER) return std::nullopt;
  return *value;
}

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
  const std::size_t taken = (known->takesAmount ? 1U : 0U) + (known->takesMillis ? 1U : 0U);
  if (numbers.size() != taken) {
    return bad + known->name + " takes " + std::to_string(taken) + " number(s)";
  }
  fault = ReplyFault{};
  fault.kind = known->kind;
  if (known->takesAmount) fault.amount = numbers.front();
  if (known->takesMillis) fault.millis = numbers.back();
  return "";
}

// Adds the fault of a --slot-fault value to `config`; an error text, or empty.
std::string addSlotFault(const std::string& faultText, InstrumentConfig& config) {
  const std::vector<std::string> fields = splitAtColons(faultText);
  const std::string bad = "--slot-fault " + faultText + ": ";
  const std::optional<int> slot = parseNumber(fields[0]);
  if (!slot || *slot < 1 || *slot > RING_SLOTS) return bad + "the slot must be 1 to 4000";
  ReplyFault fault;
  std::string error = parseFault(fields, 1, bad, fault);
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
  replies = *count;
  return parseFault(fields, 1, bad, fault);
}

// `text` in lower case (ASCII).
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The model of "--model WORD": the one whose name is WORD, a dash and more,
// in any case ("vask" for the VASK-KORA); null for none.
const ModelDescriptor* modelForOption(const std::string& word) {
  const std::string prefix = lowerCase(word) + "-";
  for (const ModelDescriptor& model : knownModels()) {
    if (lowerCase(model.name).compare(0, prefix.size(), prefix) == 0) return &model;
  }
  return nullptr;
}

}  // namespace

SimOptionsResult parseSimOptions(const std::vector<std::string>& args) {
  SimOptionsResult result;
  SimOptions& options = result.options;
  InstrumentConfig& config = options.instrument;
  const ModelDescriptor* model = &knownModels().front();
  std::optional<std::string> ident;
  std::optional<std::string> count;
  bool workedExample = false;

  for (std::size_t index = 0; index < args.size() && result.error.empty(); ++index) {
    const std::string& option = args[index];
    if (option == "--help") {
      options.showHelp = true;
      return result;
    }
    if (option == "--version") {
      options.showVersion = true;
      return result;
    }
    if (option == "--wrapped") {
      config.wrapped = true;
      continue;
    }
    if (option == "--worked-example") {
      workedExample = true;
      continue;
    }
    if (option == "--light-curves") {
      config.lightCurves = true;
      continue;
    }
    if (option == "--print-unit") {
      options.printUnit = true;
      continue;
    }
    if (option == "--silent") {
      options.silent = true;
      continue;
    }

    const bool takesValue = option == "--model" || option == "--ident" || option == "--count" ||
                            option == "--link" || option == "--replay" ||
                            option == "--slot-fault" || option == "--identify-fault" ||
                            option == "--count-fault" || option == "--ring-status-fault" ||
                            option == "--identify-failures" || option == "--count-failures" ||
                            option == "--ring-status-length" || option == "--hang-up-after" ||
                            option == "--latency-ms" || option == "--seed";
    if (!takesValue) {
      result.error = "unknown option " + option;
      break;
    }
    if (index + 1 == args.size()) {
      result.error = option + " needs a value";
      break;
    }
    const std::string& value = args[++index];

    if (option == "--model") {
      const ModelDescriptor* named = modelForOption(value);
      if (named == nullptr) result.error = "--model must be sola or vask";
      if (named != nullptr) model = named;
    } else if (option == "--ident") {
      ident = value;
    } else if (option == "--count") {
      count = value;
    } else if (option == "--link") {
      options.linkPath = value;
    } else if (option == "--replay") {
      options.replayPath = value;
    } else if (option == "--slot-fault") {
      result.error = addSlotFault(value, config);
    } else if (option == "--identify-fault") {
      result.error = readFirstRepliesFault(option, value, config.identifyFault,
                                           config.identifyFaultReplies);
    } else if (option == "--count-fault") {
      result.error =
          readFirstRepliesFault(option, value, config.countFault, config.countFaultReplies);
    } else if (option == "--ring-status-fault") {
      result.error = parseFault(splitAtColons(value), 0, option + " " + value + ": ",
                                config.ringStatusFault);
    } else {
      const std::optional<int> number = parseNumber(value);
      if (!number) {
        result.error = option + ": not a whole number: " + value;
      } else if (option == "--identify-failures") {
        config.identifyFailures = *number;
      } else if (option == "--count-failures") {
        config.countFailures = *number;
      } else if (option == "--ring-status-length") {
        const int excess = *number - RECORD_LENGTH;
        config.ringStatusFault.kind = excess < 0 ? Kind::Truncate : Kind::Extend;
        config.ringStatusFault.amount = excess < 0 ? *number : excess;
      } else if (option == "--seed") {
        config.seed = *number;
      } else if (option == "--hang-up-after") {
        if (*number < 1) result.error = "--hang-up-after must be at least 1";
        config.hangUpAfterRequests = *number;
      } else {
        config.latencyMicros = std::int64_t{*number} * 1000;
      }
    }
  }

  config.version = ident.value_or(model->simulatedVersion);
  if (workedExample) {
    config.records[17] = workedExampleRecord17();
    config.records[18] = workedExampleRecord18(*model);
  }
  config.countReply = count.value_or(workedExample ? "18" : config.countReply);
  return result;
}

}  // namespace kelvor::sim
