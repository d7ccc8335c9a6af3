/*
 * Draws fitted light curves as one SVG text, built by appending elements. curvesPlot chooses the
 * grid and draws the legend first, because the legend's height moves the panels down and enters
 * the page's height. drawPanel then adds each curve at its place in the grid, and writeCurvesPlot
 * puts the finished text into a file. SVG paints elements in the order they are written, so the
 * order of appending decides what lies on top: grid, frame, fitted lines, then points.
 */
#include "output/curves_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "analysis/curve_fits.h"
#include "common/file.h"
#include "common/print_message.h"
#include "output/svg_plot.h"
#include "output/svg_text.h"

namespace kelvor {
namespace {

// Each panel and its plotting area within it.
constexpr double PANEL_WIDTH = 320;
constexpr double PANEL_HEIGHT = 286;
// The margins leave a plotting area 320 - 66 - 26 = 228 wide and 286 - 34 - 82 = 170 high. Tick
// labels, axis titles and the lines about the fits are placed in them by fixed offsets, so a
// smaller margin can push text out of the panel.
constexpr double MARGIN_LEFT = 66;
constexpr double MARGIN_RIGHT = 26;
constexpr double MARGIN_TOP = 34;
// Below the axis title: a line for each model that could not be fitted.
constexpr double MARGIN_BOTTOM = 82;
constexpr double LEGEND_HEIGHT = 40;  // of a legend on one row
// Reached at ten curves. Beyond sixteen the page grows only downwards.
constexpr int MAX_COLUMNS = 4;
// Points along each fitted line: smooth at any size the page is shown.
constexpr int LINE_POINTS = 120;

const char* const POINT_COLOUR = "#222222";

// How a model's line looks. Legend and panels both take it from styleOf, so they cannot disagree.
struct LineStyle {
  const char* name;
  const char* colour;
  const char* dashes;  // empty: solid
};

// The switch has no default, which lets a compiler warn when a model is added without a style. The
// plain black line is returned only for a value outside the enumeration.
LineStyle styleOf(LightModel model) {
  switch (model) {
    case LightModel::JassbyPlatt:
      return {lightModelName(model), "#d95f02", ""};
    case LightModel::Platt:
      return {lightModelName(model), "#1b9e77", "7 4"};
    case LightModel::EilersPeeters:
      return {lightModelName(model), "#7570b3", "2.5 3"};
  }
  return {"", "black", ""};
}

// "2021-06-23 14:05:09" and the unit, when known.
ByteText panelTitle(const LightCurve& curve) {
  ByteText text = clockTimeText(curve.steps.front().seconds);
  // Index 10 is the character after the ten of the date "2021-06-23". The curve needs at least one
  // step, as its first one gives both time and unit.
  text[10] = ' ';
  const ByteText& unit = curve.steps.front().unit;
  return unit.empty() ? text : text + "  " + unit;
}

// The model AICc prefers, when it has a line.
const CurveFit* bestFit(const std::vector<CurveFit>& fits, const std::optional<ModelChoice>& choice) {
  // Null when no model was chosen or the chosen one has a problem. The pointer leads into `fits`
  // and is valid only as long as that vector is unchanged.
  if (!choice) return nullptr;
  for (const CurveFit& fit : fits) {
    if (fit.model == choice->best && fit.problem.empty()) return &fit;
  }
  return nullptr;
}

// The best model's line first, widest, under the others; the dotted
// Eilers-Peeters line last, so that no line hides another.
std::vector<CurveFit> linesInDrawingOrder(const std::vector<CurveFit>& fits,
                                          const std::optional<ModelChoice>& choice) {
  std::vector<CurveFit> ordered = fits;
  // Only the best fit compares as less than another, so it moves to the front. The rest count as
  // equal, and the stable sort keeps them in the order they came.
  std::stable_sort(ordered.begin(), ordered.end(), [&](const CurveFit& a, const CurveFit& b) {
    const bool aBest = choice && a.model == choice->best;
    const bool bBest = choice && b.model == choice->best;
    return aBest && !bBest;
  });
  return ordered;
}

// A figure in three significant digits: 0.301, 367, 1.2e+03.
ByteText significantText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// The legend across the top of a page `width` wide, in as many rows as it
// takes; returns its height.
double drawLegend(ByteText& svg, double width) {
  double x = 16;
  double y = 20;
  svg += formatMessage("<circle cx=\"%s\" cy=\"%s\" r=\"3.5\" fill=\"%s\"/>\n", svgCoordinate(x + 6), svgCoordinate(y), POINT_COLOUR);
  svg += formatMessage("<text x=\"%s\" y=\"%s\">rETR of a step</text>\n", svgCoordinate(x + 16), svgCoordinate(y + 4));
  x += 130;
  for (const LightModel model : LIGHT_MODELS) {
    const LineStyle style = styleOf(model);
    // Text cannot be measured here, so a letter counts as 8 wide. The 60 are the 32 of the sample
    // line, 8 before the name and 20 before the next item.
    const double itemWidth = 60 + 8.0 * static_cast<double>(ByteText(style.name).size());
    // The gap after an item may run over the edge. On a page 320 wide, a ten-letter name at x =
    // 146 ends at 266 and stays; another such name at 286 would end at 406 and starts a new row.
    if (x + itemWidth - 20 > width) {
      x = 16;
      y += 20;
    }
    svg += formatMessage("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" "
                         "stroke-width=\"2.5\" stroke-dasharray=\"%s\"/>\n", svgCoordinate(x), svgCoordinate(y), svgCoordinate(x + 32), svgCoordinate(y),
                          style.colour, *style.dashes ? style.dashes : "none");
    svg += formatMessage("<text x=\"%s\" y=\"%s\">%s</text>\n", svgCoordinate(x + 40), svgCoordinate(y + 4), escapedXml(style.name));
    x += itemWidth;
  }
  // Each further row adds 20, so two rows take 60.
  return LEGEND_HEIGHT + (y - 20);
}

// The panel of one curve with its top left corner at (left, top).
void drawPanel(ByteText& svg, const FittedCurve& fitted, double panelLeft, double panelTop,
               int index) {
  // Steps without a yield have no rETR and do not count towards the axis.
  double highestEtr = 0;
  for (const CurvePoint& step : fitted.curve.steps) {
    if (step.etr) highestEtr = std::max(highestEtr, *step.etr);
  }
  // The last step's PAR sets the end of the axis, which relies on the steps coming in rising PAR.
  // A higher PAR earlier in the curve could lie outside the panel.
  const Scale x{zeroBasedAxis(fitted.curve.steps.back().par), panelLeft + MARGIN_LEFT,
                panelLeft + PANEL_WIDTH - MARGIN_RIGHT};
  // A tenth of headroom keeps the highest point off the frame. SVG's y grows downwards, so the low
  // end of the axis gets the larger pixel value, the bottom.
  const Scale y{zeroBasedAxis(highestEtr * 1.1), panelTop + PANEL_HEIGHT - MARGIN_BOTTOM,
                panelTop + MARGIN_TOP};
  const double left = x.pixelLow, right = x.pixelHigh, top = y.pixelHigh, bottom = y.pixelLow;

  svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" font-weight=\"bold\">"
                       "%s</text>\n", svgCoordinate((left + right) / 2), svgCoordinate(top - 12),
                        escapedXml(panelTitle(fitted.curve)));
  for (const double tick : axisTicks(x.axis)) {
    const ByteText at = svgCoordinate(x.pixel(tick));
    svg += formatMessage("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#e4e4e4\"/>\n", at, svgCoordinate(top), at, svgCoordinate(bottom));
    svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text>\n", at, svgCoordinate(bottom + 15), decimalText(tick, tickDecimals(x.axis.step)));
  }
  for (const double tick : axisTicks(y.axis)) {
    const ByteText at = svgCoordinate(y.pixel(tick));
    svg += formatMessage("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#e4e4e4\"/>\n", svgCoordinate(left), at, svgCoordinate(right), at);
    svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"end\">%s</text>\n", svgCoordinate(left - 5), svgCoordinate(y.pixel(tick) + 4),
                          decimalText(tick, tickDecimals(y.axis.step)));
  }
  svg += formatMessage("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" "
                       "stroke=\"black\"/>\n", svgCoordinate(left), svgCoordinate(top), svgCoordinate(right - left),
                        svgCoordinate(bottom - top));
  svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\">PAR (µmol photons "
                       "m⁻² s⁻¹)</text>\n", svgCoordinate((left + right) / 2), svgCoordinate(bottom + 34));
  const ByteText middleY = svgCoordinate((top + bottom) / 2);
  const ByteText titleX = svgCoordinate(left - 52);
  // The rotation is about the text's own anchor, so the title turns in place.
  svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
                       "transform=\"rotate(-90 %s %s)\">rETR</text>\n", titleX, middleY, titleX, middleY);

  // The lines stay within the plotting area.
  const ByteText clip = "curve" + std::to_string(index);
  // The index makes the id unique on the page. With a shared id, each panel's lines would be
  // clipped to the same rectangle and vanish from the others.
  svg += formatMessage("<clipPath id=\"%s\"><rect x=\"%s\" y=\"%s\" width=\"%s\" "
                       "height=\"%s\"/></clipPath>\n", clip, svgCoordinate(left), svgCoordinate(top), svgCoordinate(right - left),
                        svgCoordinate(bottom - top));
  svg += formatMessage("<g clip-path=\"url(#%s)\" fill=\"none\" stroke-width=\"2\" "
                       "stroke-linecap=\"round\">\n", clip);
  const std::optional<ModelChoice> choice = chooseModel(fitted.fits);
  ByteText missing;
  for (const CurveFit& fit : linesInDrawingOrder(fitted.fits, choice)) {
    const LineStyle style = styleOf(fit.model);
    const bool best = choice && choice->best == fit.model;
    if (!fit.problem.empty()) {
      // The reason is in the table: a panel has no room for it.
      missing += formatMessage("<tspan x=\"%s\" dy=\"12\">%s: not fitted (see the "
                               "table)</tspan>", svgCoordinate(left), escapedXml(style.name));
      continue;
    }
    std::vector<double> parameters;
    for (const Estimate& estimate : fit.parameters) parameters.push_back(estimate.value);
    ByteText points;
    // LINE_POINTS intervals need one point more, hence <=. On an axis to 1200 the points lie 10
    // PAR apart.
    for (int i = 0; i <= LINE_POINTS; ++i) {
      const double par = x.axis.high * i / LINE_POINTS;
      // The limit keeps a runaway model from writing huge coordinates. What lies beyond the axis
      // is clipped anyway.
      const double etr = std::clamp(modelEtr(fit.model, parameters, par), -1e6, 1e6);
      points += (i == 0 ? "" : " ") + svgCoordinate(x.pixel(par)) + "," + svgCoordinate(y.pixel(etr));
    }
    // The best line's own width overrides the 2 it would inherit from the group.
    svg += formatMessage("<polyline points=\"%s\" stroke=\"%s\" stroke-dasharray=\"%s\"%s/>\n", points, style.colour, *style.dashes ? style.dashes : "none",
                          best ? " stroke-width=\"3.5\" stroke-opacity=\"0.8\"" : "");
  }
  svg += "</g>\n";
  // The points stand outside the clipped group, so a step at PAR 0, on the left edge, is drawn as
  // a whole circle.
  svg += formatMessage("<g fill=\"%s\">\n", POINT_COLOUR);
  for (const CurvePoint& step : fitted.curve.steps) {
    if (!step.etr) continue;
    svg += formatMessage("<circle cx=\"%s\" cy=\"%s\" r=\"3.5\"/>\n", svgCoordinate(x.pixel(step.par)), svgCoordinate(y.pixel(*step.etr)));
  }
  svg += "</g>\n";
  if (const CurveFit* best = bestFit(fitted.fits, choice)) {
    svg += formatMessage(
        "<text x=\"%s\" y=\"%s\" font-size=\"11\">Best: %s, α %s, Ek %s, rETRmax %s</text>\n", svgCoordinate(left - 44), svgCoordinate(bottom + 52), escapedXml(styleOf(best->model).name),
         significantText(best->alpha), significantText(best->ek), significantText(best->etrMax));
  }
  // Each tspan first moves down 12, so these lines begin below the "Best" line even though both
  // texts start at the same y.
  if (!missing.empty()) {
    svg += formatMessage("<text y=\"%s\" font-size=\"11\" fill=\"#666666\">%s</text>\n", svgCoordinate(bottom + 52), missing);
  }
}

}  // namespace

ByteText curvesPlot(const std::vector<FittedCurve>& curves) {
  const int count = static_cast<int>(curves.size());
  // Near a square: six curves in two rows of three.
  const int columns = std::clamp(
      static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))), 1, MAX_COLUMNS);
  // Division rounded up: seven curves in three columns take (7 + 2) / 3 = 3 rows. Without curves,
  // one column and one row remain as room for the message.
  const int rows = std::max(1, (count + columns - 1) / columns);
  const double width = columns * PANEL_WIDTH;
  ByteText legend;
  const double legendHeight = drawLegend(legend, width);
  const double height = legendHeight + rows * PANEL_HEIGHT;
  // The text is a format, so a literal percent sign is written twice.
  ByteText svg = formatMessage(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%s\" height=\"%s\" "
      "viewBox=\"0 0 %s %s\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n", decimalText(width, 0), decimalText(height, 0), decimalText(width, 0),
       decimalText(height, 0));
  svg += legend;
  if (curves.empty()) {
    svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" fill=\"#666666\">"
                         "no light curve found</text>\n", svgCoordinate(width / 2), svgCoordinate(legendHeight + PANEL_HEIGHT / 2));
  }
  // Panels fill row by row: with three columns, index 5 goes to column 2 of row 1.
  for (int i = 0; i < count; ++i) {
    const int column = i % columns;
    const int row = i / columns;
    drawPanel(svg, curves[static_cast<std::size_t>(i)], column * PANEL_WIDTH,
              legendHeight + row * PANEL_HEIGHT, i);
  }
  return svg + "</svg>\n";
}

bool writeCurvesPlot(const ByteText& path, const std::vector<FittedCurve>& curves,
                     ByteText& osReason) {
  File file = File::open(path, "wb", osReason);
  bool written = file && file.write(curvesPlot(curves), osReason);
  // close stands before && so that the file is closed even after a failed write. Its result counts
  // as well, since buffered data may fail only then.
  if (file) written = file.close(osReason) && written;
  return written;
}

}  // namespace kelvor
