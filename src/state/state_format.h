#pragma once

#include <optional>

#include "common/byte_text.h"
#include "common/fingerprint.h"

namespace kelvor {

// The state file of one instrument, a short text of LF-ended lines, in this
// order and nothing else:
//
//   kelvor state 1
//   model SOLA-KORA
//   version M2.04
//   dataset-count 45
//   ring-wrapped no
//   newest-slot 45
//   newest-reply 002d41...        (the 33 bytes in 66 lower-case hex digits)
//
// The first line names the format's version. The version text is written
// with escapeNameBytes, as it also appears in the file's name; numbers are
// plain decimal without leading zeros.
inline constexpr int STATE_FORMAT_VERSION = 1;

// The state file's text for `state`.
ByteText formatState(const Fingerprint& state);

// Reads a state file's text. Anything that is not exactly the format above,
// or names no model or version the instrument has, gives nothing and says
// why in `problem`. Never reads beyond `text`, whatever it holds.
std::optional<Fingerprint> parseState(const ByteText& text, ByteText& problem);

// `bytes` with every byte outside A-Z, a-z, 0-9, '.' and '-' written as '%'
// and two upper-case hex digits: safe in a file name on every system, so
// that an instrument's reply can never change where a file goes.
ByteText escapeNameBytes(const ByteText& bytes);

// The state file's name for an instrument: "SOLA-KORA_M2.04.state".
ByteText stateFileName(const ByteText& modelName, const ByteText& versionText);

}  // namespace kelvor
