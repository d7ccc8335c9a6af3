#pragma once

namespace kelvor {

// The texts the HTML report embeds, compiled in at build time
// (cmake/embed_report_assets.cmake), each ending in a NUL: the charting
// library uPlot (third_party/uplot, MIT license) and its style sheet, and the
// report's own script and style sheet (output/html_report.js, .css).
extern const char UPLOT_SCRIPT[];
extern const char UPLOT_STYLE[];
extern const char REPORT_SCRIPT[];
extern const char REPORT_STYLE[];

}  // namespace kelvor
