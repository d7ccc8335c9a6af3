#pragma once

#include <cstdint>
#include <optional>

#include "common/byte_text.h"

namespace kelvor {

// The fraction of the incident light the leaf absorbs, in millionths (0.84
// is 840000): a whole number, so that every figure below is computed exactly.
struct Absorptance {
  std::int64_t millionths = 840000;
};

// A decimal number in (0, 1] with at most six decimals: "0.84", "1", ".5".
// Nothing for any other text.
std::optional<Absorptance> parseAbsorptance(const ByteText& text);

// Why parseAbsorptance refused `text`, for the command line.
ByteText absorptanceError(const ByteText& text);

// The effective quantum yield of photosystem II, Y(II) = (Fm' - F) / Fm'
// (Genty et al. 1989), and the relative electron transport rate,
// rETR = Y(II) x PAR x 0.5 x absorptance, computed from the exact Y(II).
// Neither exists where Fm' is 0 or F exceeds Fm'.
bool hasYield(std::uint16_t f, std::uint16_t fmPrime);
std::optional<double> effectiveYield(std::uint16_t f, std::uint16_t fmPrime);
std::optional<double> relativeEtr(std::uint16_t f, std::uint16_t fmPrime, std::uint16_t par,
                                  Absorptance absorptance);

// The same figures as decimal texts, rounded half up from the exact value:
// Y(II) with 4 decimals ("0.5386"), rETR with 1 ("117.6"). Empty where the
// figure does not exist.
ByteText yieldText(std::uint16_t f, std::uint16_t fmPrime);
ByteText relativeEtrText(std::uint16_t f, std::uint16_t fmPrime, std::uint16_t par,
                         Absorptance absorptance);

}  // namespace kelvor
