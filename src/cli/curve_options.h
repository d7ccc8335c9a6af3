#pragma once

#include <vector>

#include "analysis/light_curves.h"
#include "common/option_table.h"

namespace kelvor {

// The options that shape the light curves, the same in both programs:
// "--curve-steps N" (at least N steps, 3 to 1000) and "--curve-gap S" (at
// most S seconds between steps, 1 to 86400), applied to `rule`; `given` is
// set when either is.
std::vector<OptionRule> curveRuleOptions(CurveRule& rule, bool& given);

// Why the curve options go with none of the outputs they shape (`shaped`,
// e.g. "--csv, --svg, --curves or --html"); empty when `given` is false.
ByteText curveRuleUnused(bool given, const char* shaped);

}  // namespace kelvor
