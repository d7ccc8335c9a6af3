#include "output/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/file.h"
#include "common/print_message.h"
#include "common/utc_time.h"

namespace kelvor {
namespace {

constexpr std::int64_t DAY_SECONDS = 86400;
constexpr int MAX_STEPS = 6;

// Each panel's plotting area within its half of the picture.
constexpr double PANEL_WIDTH = PLOT_WIDTH / 2.0;
constexpr double MARGIN_LEFT = 72;
constexpr double MARGIN_RIGHT = 24;
constexpr double MARGIN_TOP = 44;
constexpr double MARGIN_BOTTOM = 64;

const char* const POINT_COLOUR = "#1f5fbf";

// "YYYY-MM-DD" of a day since 1970-01-01.
ByteText dateText(std::int64_t days) {
  const CivilDate date = civilFromDays(days);
  char text[80];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(date.year),
                date.month, date.day);
  return text;
}

// The number of `length` digits at `at`, or -1.
int digitsAt(const ByteText& text, std::size_t at, std::size_t length) {
  if (text.size() < at + length) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

ByteText decimalText(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Coordinates with two decimals: precise enough for any screen or print.
ByteText coordinate(double value) { return decimalText(value, 2); }

ByteText escapedXml(const ByteText& text) {
  ByteText escaped;
  for (const char c : text) {
    if (c == '&') escaped += "&amp;";
    else if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else escaped += c;
  }
  return escaped;
}

// The smallest of 1, 2, 5 times a power of ten that is at least `least`.
double niceStep(double least) {
  double power = std::pow(10.0, std::floor(std::log10(least)));
  for (;;) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      if (factor * power >= least * (1 - 1e-9)) return factor * power;
    }
    power *= 10;
  }
}

// Decimals enough to tell the ticks of `step` apart.
int tickDecimals(double step) {
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

// The tick values of an axis, from low to high.
std::vector<double> ticks(const Axis& axis) {
  std::vector<double> values;
  const auto count = static_cast<int>(std::lround((axis.high - axis.low) / axis.step));
  for (int i = 0; i <= count; ++i) values.push_back(axis.low + i * axis.step);
  return values;
}

struct Area {
  double left, top, width, height;
};

Area plottingArea(int panelIndex) {
  return {panelIndex * PANEL_WIDTH + MARGIN_LEFT, MARGIN_TOP,
          PANEL_WIDTH - MARGIN_LEFT - MARGIN_RIGHT, PLOT_HEIGHT - MARGIN_TOP - MARGIN_BOTTOM};
}

Panel panelIn(const Area& area, const Axis& x, const Axis& y) {
  return {Scale{x, area.left, area.left + area.width},
          Scale{y, area.top + area.height, area.top}};
}

// A time tick as "HH:MM" (steps of seconds: "HH:MM:SS"), or its date for
// steps of whole days.
ByteText timeLabel(double seconds, double step) {
  const auto whole = static_cast<std::int64_t>(std::llround(seconds));
  const std::int64_t days = (whole >= 0 ? whole : whole - DAY_SECONDS + 1) / DAY_SECONDS;
  if (step >= DAY_SECONDS) return dateText(days);
  const std::int64_t ofDay = whole - days * DAY_SECONDS;
  char text[80];
  if (step < 60) {
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(ofDay / 3600),
                  static_cast<long long>(ofDay / 60 % 60), static_cast<long long>(ofDay % 60));
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(ofDay / 3600),
                  static_cast<long long>(ofDay / 60 % 60));
  }
  return text;
}

// Draws one panel: frame, grid, ticks with labels, axis titles, points.
void drawPanel(ByteText& svg, const Panel& panel, const ByteText& title, const ByteText& xTitle,
               const ByteText& yTitle, const std::vector<ByteText>& xLabels,
               const std::vector<std::pair<double, double>>& points) {
  const double left = panel.x.pixelLow;
  const double right = panel.x.pixelHigh;
  const double top = panel.y.pixelHigh;
  const double bottom = panel.y.pixelLow;
  const double middleX = (left + right) / 2;
  const double middleY = (top + bottom) / 2;
  svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" font-size=\"15\" "
                       "font-weight=\"bold\">%s</text>\n",
                       {coordinate(middleX), coordinate(top - 16), title});

  const std::vector<double> xTicks = ticks(panel.x.axis);
  for (std::size_t i = 0; i < xTicks.size(); ++i) {
    const ByteText x = coordinate(panel.x.pixel(xTicks[i]));
    svg += formatMessage("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#dddddd\"/>\n",
                         {x, coordinate(top), x, coordinate(bottom)});
    svg += formatMessage("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"black\"/>\n",
                         {x, coordinate(bottom), x, coordinate(bottom + 5)});
    svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text>\n",
                         {x, coordinate(bottom + 19), xLabels[i]});
  }
  const int yDecimals = tickDecimals(panel.y.axis.step);
  for (const double tick : ticks(panel.y.axis)) {
    const ByteText y = coordinate(panel.y.pixel(tick));
    svg += formatMessage("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#dddddd\"/>\n",
                         {coordinate(left), y, coordinate(right), y});
    svg += formatMessage("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"black\"/>\n",
                         {coordinate(left - 5), y, coordinate(left), y});
    svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"end\">%s</text>\n",
                         {coordinate(left - 8), coordinate(panel.y.pixel(tick) + 4),
                          decimalText(tick, yDecimals)});
  }
  svg += formatMessage("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" "
                       "stroke=\"black\"/>\n",
                       {coordinate(left), coordinate(top), coordinate(right - left),
                        coordinate(bottom - top)});
  svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text>\n",
                       {coordinate(middleX), coordinate(bottom + 44), xTitle});
  svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
                       "transform=\"rotate(-90 %s %s)\">%s</text>\n",
                       {coordinate(left - 52), coordinate(middleY), coordinate(left - 52),
                        coordinate(middleY), yTitle});
  if (points.empty()) {
    svg += formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" fill=\"#666666\">"
                         "no dataset with a yield</text>\n",
                         {coordinate(middleX), coordinate(middleY)});
  }
  svg += formatMessage("<g fill=\"%s\">\n", {POINT_COLOUR});
  // Points that fall on the same half pixel are drawn once: a full ring
  // stays a picture of a few hundred kilobytes.
  std::vector<std::pair<long, long>> drawn;
  drawn.reserve(points.size());
  for (const auto& [x, y] : points) {
    drawn.emplace_back(std::lround(panel.x.pixel(x) * 2), std::lround(panel.y.pixel(y) * 2));
  }
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  for (const auto& [x, y] : drawn) {
    char circle[96];
    std::snprintf(circle, sizeof circle, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\"/>\n",
                  static_cast<double>(x) / 2, static_cast<double>(y) / 2);
    svg += circle;
  }
  svg += "</g>\n";
}

}  // namespace

std::optional<std::int64_t> clockSeconds(const ByteText& dateText, const ByteText& timeText) {
  const int year = digitsAt(dateText, 0, 4);
  const int month = digitsAt(dateText, 5, 2);
  const int day = digitsAt(dateText, 8, 2);
  const int hours = digitsAt(timeText, 0, 2);
  const int minutes = digitsAt(timeText, 3, 2);
  const int seconds = digitsAt(timeText, 6, 2);
  if (dateText.size() != 10 || dateText[4] != '-' || dateText[7] != '-' || year < 0 ||
      month < 1 || month > 12 || day < 1 || day > 31 || timeText.size() < 8 ||
      timeText[2] != ':' || timeText[5] != ':' || hours < 0 || minutes < 0 || seconds < 0) {
    return std::nullopt;
  }
  return daysFromCivil(year, month, day) * DAY_SECONDS + std::int64_t{hours} * 3600 +
         std::int64_t{minutes} * 60 + seconds;
}

std::optional<PlotSample> plotSample(const DatasetFields& fields, Absorptance absorptance) {
  const std::optional<std::int64_t> seconds = clockSeconds(fields.dateText, fields.timeText);
  const std::optional<double> yield = effectiveYield(fields.f, fields.fmPrime);
  const std::optional<double> etr = relativeEtr(fields.f, fields.fmPrime, fields.par, absorptance);
  if (!seconds || !yield || !etr) return std::nullopt;
  return PlotSample{*seconds, *yield, static_cast<double>(fields.par), *etr};
}

Axis zeroBasedAxis(double largest) {
  if (!(largest > 0)) return Axis{0, 1, 0.2};
  const double step = niceStep(largest / MAX_STEPS);
  return Axis{0, std::ceil(largest / step - 1e-9) * step, step};
}

Axis timeAxis(std::int64_t first, std::int64_t last) {
  static const std::int64_t STEPS[] = {1,    2,    5,    10,    15,    30,    60,   120,
                                       300,  600,  900,  1800,  3600,  7200,  10800, 21600,
                                       43200, DAY_SECONDS};
  // A minute at least: a single moment gets steps of 10 s.
  const std::int64_t span = std::max<std::int64_t>(last - first, 60);
  std::int64_t step = 0;
  for (const std::int64_t candidate : STEPS) {
    if (span <= candidate * MAX_STEPS) {
      step = candidate;
      break;
    }
  }
  if (step == 0) {
    step = static_cast<std::int64_t>(niceStep(static_cast<double>(span) / DAY_SECONDS / MAX_STEPS)) *
           DAY_SECONDS;
  }
  // Whole multiples of the step, below and above; a single moment gets one
  // step on either side.
  const auto floorTo = [step](std::int64_t value) {
    return (value >= 0 ? value : value - step + 1) / step * step;
  };
  std::int64_t low = floorTo(first);
  std::int64_t high = floorTo(last) == last ? last : floorTo(last) + step;
  if (low == high) {
    low -= step;
    high += step;
  }
  return Axis{static_cast<double>(low), static_cast<double>(high), static_cast<double>(step)};
}

double Scale::pixel(double value) const {
  return pixelLow + (value - axis.low) / (axis.high - axis.low) * (pixelHigh - pixelLow);
}

PlotLayout plotLayout(const std::vector<PlotSample>& samples) {
  std::int64_t first = 0;
  std::int64_t last = 0;
  double largestPar = 0;
  double largestEtr = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const PlotSample& sample = samples[i];
    first = i == 0 ? sample.seconds : std::min(first, sample.seconds);
    last = i == 0 ? sample.seconds : std::max(last, sample.seconds);
    largestPar = std::max(largestPar, sample.par);
    largestEtr = std::max(largestEtr, sample.etr);
  }
  return {panelIn(plottingArea(0), timeAxis(first, last), Axis{0, 1, 0.2}),
          panelIn(plottingArea(1), zeroBasedAxis(largestPar), zeroBasedAxis(largestEtr))};
}

ByteText svgPlot(const std::vector<PlotSample>& samples) {
  const PlotLayout layout = plotLayout(samples);
  ByteText svg = formatMessage(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" "
      "font-size=\"12\">\n"
      "<title>Y(II) over time and rETR against PAR</title>\n"
      "<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n",
      {PLOT_WIDTH, PLOT_HEIGHT, PLOT_WIDTH, PLOT_HEIGHT, PLOT_WIDTH, PLOT_HEIGHT});

  const Panel& time = layout.yieldOverTime;
  std::vector<ByteText> timeLabels;
  for (const double tick : ticks(time.x.axis)) timeLabels.push_back(timeLabel(tick, time.x.axis.step));
  const ByteText timeTitle =
      time.x.axis.step >= DAY_SECONDS
          ? ByteText("Date (instrument clock)")
          : "Time (instrument clock), from " +
                escapedXml(dateText(static_cast<std::int64_t>(time.x.axis.low) / DAY_SECONDS));
  std::vector<std::pair<double, double>> yieldPoints;
  yieldPoints.reserve(samples.size());
  for (const PlotSample& sample : samples) {
    yieldPoints.emplace_back(static_cast<double>(sample.seconds), sample.yield);
  }
  drawPanel(svg, time, "Effective quantum yield", timeTitle, "Y(II)", timeLabels, yieldPoints);

  const Panel& light = layout.etrAgainstPar;
  std::vector<ByteText> parLabels;
  for (const double tick : ticks(light.x.axis)) {
    parLabels.push_back(decimalText(tick, tickDecimals(light.x.axis.step)));
  }
  std::vector<std::pair<double, double>> etrPoints;
  etrPoints.reserve(samples.size());
  for (const PlotSample& sample : samples) etrPoints.emplace_back(sample.par, sample.etr);
  drawPanel(svg, light, "Light response", "PAR (µmol photons m⁻² s⁻¹)", "rETR (relative units)",
            parLabels, etrPoints);
  return svg + "</svg>\n";
}

bool writeSvgPlot(const ByteText& path, const std::vector<PlotSample>& samples,
                  ByteText& osReason) {
  const ByteText document = svgPlot(samples);
  File file = File::open(path, "wb", osReason);
  // The first failure gives the reason.
  return file && file.write(document, osReason) && file.close(osReason);
}

bool SvgPlotWriter::identified(const Instrument& /*instrument*/, std::int64_t /*atMs*/) {
  due_ = due_ || filesDue_.atIdentification();
  return true;
}

bool SvgPlotWriter::readyToWalk(const WalkStart& start) {
  due_ = due_ || filesDue_.atWalk(start);
  return true;
}

bool SvgPlotWriter::datasetGood(const DatasetFields& fields, std::int64_t /*atMs*/) {
  if (std::optional<PlotSample> sample = plotSample(fields, absorptance_)) {
    samples_.push_back(*sample);
  }
  return true;
}

bool SvgPlotWriter::finish() {
  if (!due_) return true;
  ByteText reason;
  if (writeSvgPlot(path_, samples_, reason)) return true;
  writeDiagnostic(formatMessage("kelvor: can't write SVG file %s: %s\n", {path_, reason}));
  return false;
}

}  // namespace kelvor
