#pragma once

#include <vector>

#include "common/byte_text.h"
#include "output/svg_plot.h"

namespace kelvor {

// The texts of SVG pictures.

// `value` with `decimals` decimals ("12.50").
ByteText decimalText(double value, int decimals);

// A coordinate with two decimals: precise enough for any screen or print.
ByteText svgCoordinate(double value);

// `text` for an SVG text element: &, < and > escaped, and every byte outside
// printable ASCII (a file name's, say) shown as '?', so that the document
// stays valid UTF-8 whatever the names hold.
ByteText escapedXml(const ByteText& text);

// Decimals enough to tell apart the ticks of an axis of `step`.
int tickDecimals(double step);

// The tick values of `axis`, from low to high.
std::vector<double> axisTicks(const Axis& axis);

}  // namespace kelvor
