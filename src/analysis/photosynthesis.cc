/*
 * Computes the yield and the relative electron transport rate of a measurement, as doubles and as
 * rounded decimal texts, and reads the absorptance the rate needs. hasYield guards all of these
 * figures, so a measurement without a yield gives an empty result before anything is divided by
 * Fm'. The texts do not go through the doubles: roundedQuotient works them out in whole numbers
 * and scaledText sets the decimal point, so that ties round up exactly.
 */
#include "analysis/photosynthesis.h"

#include <string>

#include "common/digits.h"

namespace kelvor {
namespace {

constexpr std::int64_t MILLION = 1000000;
constexpr int MAX_ABSORPTANCE_DECIMALS = 6;

// numerator / denominator rounded half up; both positive or numerator 0.
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator) {
  // Adds a half before dividing, with everything doubled so that the half is whole even for an odd
  // denominator: 1 / 2 gives (2 + 2) / 4 = 1, and 1 / 3 gives (2 + 3) / 6 = 0.
  return (2 * numerator + denominator) / (2 * denominator);
}

// A non-negative whole number of 10^-decimals as a decimal text: 5386, 4
// gives "0.5386".
ByteText scaledText(std::int64_t value, int decimals) {
  ByteText digits = std::to_string(value);
  // All the decimals and one digit before the point: 5 with 4 decimals is padded to 00005 and
  // becomes 0.0005.
  const auto width = static_cast<std::size_t>(decimals) + 1;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
  return digits;
}

}  // namespace

std::optional<Absorptance> parseAbsorptance(const ByteText& text) {
  std::int64_t whole = 0;
  std::size_t at = 0;
  for (; at < text.size() && isDigit(text[at]); ++at) {
    whole = whole * 10 + (text[at] - '0');
    // Stopping as soon as the value passes 1 also keeps a long row of digits from overflowing.
    if (whole > 1) return std::nullopt;
  }
  const std::size_t wholeDigits = at;
  std::int64_t fraction = 0;
  int decimals = 0;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && isDigit(text[at]); ++at) {
      if (++decimals > MAX_ABSORPTANCE_DECIMALS) return std::nullopt;
      fraction = fraction * 10 + (text[at] - '0');
    }
  }
  if (at != text.size() || wholeDigits + static_cast<std::size_t>(decimals) == 0) {
    return std::nullopt;
  }
  // Brings the fraction to millionths: 84, read from two decimals, is multiplied by 10 four times
  // and gives 840000.
  for (int d = decimals; d < MAX_ABSORPTANCE_DECIMALS; ++d) fraction *= 10;
  const std::int64_t millionths = whole * MILLION + fraction;
  if (millionths <= 0 || millionths > MILLION) return std::nullopt;
  return Absorptance{millionths};
}

ByteText absorptanceError(const ByteText& text) {
  return "option '--absorptance' needs a number greater than 0 and at most 1, with at most " +
         std::to_string(MAX_ABSORPTANCE_DECIMALS) + " decimals, such as 0.84: '" + text + "'";
}

bool hasYield(std::uint16_t f, std::uint16_t fmPrime) { return fmPrime != 0 && f <= fmPrime; }

std::optional<double> effectiveYield(std::uint16_t f, std::uint16_t fmPrime) {
  if (!hasYield(f, fmPrime)) return std::nullopt;
  return static_cast<double>(fmPrime - f) / fmPrime;
}

std::optional<double> relativeEtr(std::uint16_t f, std::uint16_t fmPrime, std::uint16_t par,
                                  Absorptance absorptance) {
  const std::optional<double> yield = effectiveYield(f, fmPrime);
  if (!yield) return std::nullopt;
  return *yield * par * 0.5 * static_cast<double>(absorptance.millionths) / MILLION;
}

ByteText yieldText(std::uint16_t f, std::uint16_t fmPrime) {
  if (!hasYield(f, fmPrime)) return {};
  // For F 412 and Fm' 893 this is 4810000 / 893, about 5386.3, so the text is "0.5386".
  return scaledText(roundedQuotient(std::int64_t{fmPrime - f} * 10000, fmPrime), 4);
}

ByteText relativeEtrText(std::uint16_t f, std::uint16_t fmPrime, std::uint16_t par,
                         Absorptance absorptance) {
  if (!hasYield(f, fmPrime)) return {};
  // Tenths of rETR as the exact fraction (Fm' - F) x PAR x absorptance x 10
  // / (Fm' x 2): at most 65535 x 65535 x 10^6 x 10, well within 63 bits.
  const std::int64_t tenthsNumerator =
      std::int64_t{fmPrime - f} * par * absorptance.millionths * 10;
  const std::int64_t tenthsDenominator = std::int64_t{fmPrime} * 2 * MILLION;
  return scaledText(roundedQuotient(tenthsNumerator, tenthsDenominator), 1);
}

}  // namespace kelvor
