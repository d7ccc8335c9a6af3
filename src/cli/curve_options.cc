#include "cli/curve_options.h"

#include <cstdint>
#include <optional>

#include "common/digits.h"
#include "common/print_message.h"

namespace kelvor {
namespace {

// The light-curve rule's bounds: fewer steps than 3 leave no model a
// residual to judge it by; more than a day between steps is no rapid curve.
constexpr std::int64_t MIN_CURVE_STEPS = 3;
constexpr std::int64_t MAX_CURVE_STEPS = 1000;
constexpr std::int64_t MAX_CURVE_GAP = 86400;

// A whole number from `least` to `most`.
ByteText setCount(const char* option, const ByteText& value, std::int64_t least, std::int64_t most,
                  std::int64_t& target) {
  if (value.empty()) return optionNeedsValue(option);
  const std::optional<std::int32_t> number =
      isAllDigits(value) ? parseDecimal32(value) : std::nullopt;
  if (!number || *number < least || *number > most) {
    return formatMessage("option '%s' needs a whole number from %d to %d: '%s'", option,
                         static_cast<long long>(least), static_cast<long long>(most), value);
  }
  target = *number;
  return ByteText();
}

}  // namespace

std::vector<OptionRule> curveRuleOptions(CurveRule& rule, bool& given) {
  return {
      {"curve-steps", 0, true,
       [&rule, &given](const ByteText& v) {
         std::int64_t steps = 0;
         ByteText error = setCount("--curve-steps", v, MIN_CURVE_STEPS, MAX_CURVE_STEPS, steps);
         rule.minSteps = static_cast<int>(steps);
         given = true;
         return error;
       }},
      {"curve-gap", 0, true,
       [&rule, &given](const ByteText& v) {
         given = true;
         return setCount("--curve-gap", v, 1, MAX_CURVE_GAP, rule.maxGapSeconds);
       }},
  };
}

ByteText curveRuleUnused(bool given, const char* shaped) {
  if (!given) return ByteText();
  return ByteText("--curve-steps and --curve-gap shape the light curves: give ") + shaped;
}

}  // namespace kelvor
