#pragma once

#include <vector>

#include "common/byte_text.h"
#include "output/curves_table.h"

namespace kelvor {

// A self-contained SVG page of light curves as small multiples: one panel
// per curve (rETR against PAR, its points and the lines of the models that
// could be fitted; those that could not are named below it), a legend
// above them. A page without curves says so.
ByteText curvesPlot(const std::vector<FittedCurve>& curves);

// Writes the page to `path`. False, with `osReason`, on failure.
bool writeCurvesPlot(const ByteText& path, const std::vector<FittedCurve>& curves,
                     ByteText& osReason);

}  // namespace kelvor
