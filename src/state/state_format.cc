/*
 * Writes a Fingerprint as a short text of one version line and six "key value" lines, and reads it
 * back strictly. Both directions share KEYS and firstLine, so layout and order stay in step. The
 * decoders encode their result again and compare it with the input, which leaves one accepted
 * spelling per value. parseState checks size, version line, line count and keys before it looks at
 * values.
 */
#include "state/state_format.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvor {
namespace {

// Far more than a state file ever needs; a longer text is no state file.
constexpr std::size_t MAX_STATE_LENGTH = 1024;
constexpr std::size_t REPLY_LENGTH = 33;
// Slots run from 1 to this number. The messages in parseState spell out 4000 and 33 themselves, so
// they must change along with these constants.
constexpr int RING_SLOTS = 4000;
const char HEX_DIGITS[] = "0123456789abcdef";
const char UPPER_HEX_DIGITS[] = "0123456789ABCDEF";

// '_' and '%' are left out on purpose: '_' separates the two parts of a file name and '%' starts
// an escape.
bool isNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of an escapeNameBytes text; nothing unless `text` is exactly
// what escapeNameBytes gives for them.
std::optional<ByteText> unescapeNameBytes(const ByteText& text) {
  ByteText bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // An escape needs two more characters: in "%4" the index 0 + 2 reaches the size 2, so it is
    // refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Refuses other spellings of the same bytes: "%41" decodes to "A", which needs no escape, and
  // "%2f" would be written "%2F".
  if (escapeNameBytes(bytes) != text) return std::nullopt;
  return bytes;
}

// A plain decimal number from 0 to `maximum`, without sign or leading zeros.
std::optional<int> parseNumber(const ByteText& text, int maximum) {
  // At most five digits keep the value at or below 99999, so the int cannot overflow before the
  // check against the maximum.
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > maximum) return std::nullopt;
  return value;
}

ByteText hexText(const ByteText& bytes) {
  ByteText text;
  for (char c : bytes) {
    // A char may be signed; without the cast, a byte such as 0xE9 could give a negative index.
    const auto byte = static_cast<std::uint8_t>(c);
    text += HEX_DIGITS[byte >> 4];
    text += HEX_DIGITS[byte & 0x0F];
  }
  return text;
}

std::optional<ByteText> parseHexBytes(const ByteText& text) {
  ByteText bytes;
  // Stops before a lone last digit, which the size check below then refuses.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = hexValue(text[i]);
    const int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  // Lower case only: one spelling per state.
  if (text.size() % 2 != 0 || hexText(bytes) != text) return std::nullopt;
  return bytes;
}

// The order here is the order of the lines, and of the values by index in formatState and
// parseState.
const char* const KEYS[] = {"model",        "version",     "dataset-count",
                            "ring-wrapped", "newest-slot", "newest-reply"};
constexpr std::size_t KEY_COUNT = sizeof(KEYS) / sizeof(KEYS[0]);

ByteText firstLine() { return "kelvor state " + std::to_string(STATE_FORMAT_VERSION); }

}  // namespace

ByteText escapeNameBytes(const ByteText& bytes) {
  ByteText text;
  for (char c : bytes) {
    if (isNameByte(c)) {
      text += c;
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(c);
    text += '%';
    text += UPPER_HEX_DIGITS[byte >> 4];
    text += UPPER_HEX_DIGITS[byte & 0x0F];
  }
  return text;
}

// Since escaping removes '_' from both parts, different pairs of name and version cannot give the
// same file name.
ByteText stateFileName(const ByteText& modelName, const ByteText& versionText) {
  return escapeNameBytes(modelName) + "_" + escapeNameBytes(versionText) + ".state";
}

ByteText formatState(const Fingerprint& state) {
  const ByteText values[KEY_COUNT] = {
      state.modelName,
      escapeNameBytes(state.versionText),
      std::to_string(state.datasetCount),
      state.ringWrapped ? "yes" : "no",
      std::to_string(state.newestSlot),
      hexText(state.newestReply),
  };
  ByteText text = firstLine() + "\n";
  for (std::size_t i = 0; i < KEY_COUNT; ++i) text += ByteText(KEYS[i]) + " " + values[i] + "\n";
  return text;
}

std::optional<Fingerprint> parseState(const ByteText& text, ByteText& problem) {
  if (text.size() > MAX_STATE_LENGTH) {
    problem = "longer than any state file";
    return std::nullopt;
  }
  std::vector<ByteText> lines;
  std::size_t start = 0;
  // Only text ended by a newline counts as a line; afterwards start stands behind the last
  // newline.
  for (std::size_t end; (end = text.find('\n', start)) != ByteText::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (lines.empty() || lines[0].rfind("kelvor state ", 0) != 0) {
    problem = "not a kelvor state file";
    return std::nullopt;
  }
  if (lines[0] != firstLine()) {
    // 13 is the length of "kelvor state ". The rest comes from the file, so it is escaped before
    // it goes into a message.
    problem = "state format '" + escapeNameBytes(lines[0].substr(13)) + "' is not " +
              std::to_string(STATE_FORMAT_VERSION);
    return std::nullopt;
  }
  // Refuses text after the last newline as well as missing or extra lines.
  if (start != text.size() || lines.size() != KEY_COUNT + 1) {
    problem = "not the " + std::to_string(KEY_COUNT + 1) + " lines of a state file";
    return std::nullopt;
  }
  ByteText values[KEY_COUNT];
  for (std::size_t i = 0; i < KEY_COUNT; ++i) {
    const ByteText prefix = ByteText(KEYS[i]) + " ";
    if (lines[i + 1].rfind(prefix, 0) != 0) {
      problem = "line " + std::to_string(i + 2) + " is not '" + KEYS[i] + " ...'";
      return std::nullopt;
    }
    values[i] = lines[i + 1].substr(prefix.size());
  }

  Fingerprint state;
  state.modelName = values[0];
  const std::optional<ByteText> version = unescapeNameBytes(values[1]);
  const std::optional<int> count = parseNumber(values[2], 65535);
  const std::optional<int> slot = parseNumber(values[4], RING_SLOTS);
  const std::optional<ByteText> reply = parseHexBytes(values[5]);
  // The model decides the first byte of the version: "M2.04" fits SOLA-KORA but not VASK-KORA. The
  // zero byte marks an unknown model.
  const char expectedFirst = state.modelName == "SOLA-KORA"   ? 'M'
                             : state.modelName == "VASK-KORA" ? 'D'
                                                              : '\0';
  if (expectedFirst == 0) {
    problem = "unknown model";
  } else if (!version || version->size() != 5 || (*version)[0] != expectedFirst) {
    problem = "no version of this model";
  } else if (!count) {
    problem = "dataset count not a number from 0 to 65535";
  } else if (values[3] != "yes" && values[3] != "no") {
    problem = "ring-wrapped neither yes nor no";
  } else if (!slot || *slot < 1) {
    problem = "newest slot not a number from 1 to 4000";
  } else if (!reply || reply->size() != REPLY_LENGTH) {
    problem = "newest reply not 33 bytes in hex";
  } else {
    // Reached only after the checks above have passed, so the optionals hold values and the count
    // fits 16 bits.
    state.versionText = *version;
    state.datasetCount = static_cast<std::uint16_t>(*count);
    state.ringWrapped = values[3] == "yes";
    state.newestSlot = *slot;
    state.newestReply = *reply;
    return state;
  }
  return std::nullopt;
}

}  // namespace kelvor
