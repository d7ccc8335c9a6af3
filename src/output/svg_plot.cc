#include "output/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

#include "common/file.h"
#include "common/print_message.h"
#include "common/utc_time.h"
#include "instrument/models.h"
#include "output/curve_points.h"
#include "output/data_file.h"
#include "output/svg_text.h"

namespace kelvor {
namespace {

constexpr std::int64_t MINUTE_SECONDS = 60;
constexpr std::int64_t HOUR_SECONDS = 3600;
constexpr std::int64_t DAY_SECONDS = 86400;
constexpr std::int64_t MONDAY_OFFSET = 4 * DAY_SECONDS;  // 1970-01-05 was a Monday
constexpr int MAX_STEPS = 6;

// Each panel's plotting area within its half of the picture, below the
// title line and the legend.
constexpr double PANEL_WIDTH = PLOT_WIDTH / 2.0;
constexpr double MARGIN_LEFT = 72;
constexpr double MARGIN_RIGHT = 24;
constexpr double MARGIN_TOP = 64;
constexpr double MARGIN_BOTTOM = 64;
// The data keep off the frame of the time panel by INSET; segments of the
// time axis lie BREAK_GAP apart.
constexpr double INSET = 8;
constexpr double BREAK_GAP = 16;

// One colour per unit, told apart also by most with a colour vision
// deficiency; the first is that of a plot of one unit.
const char* const SERIES_COLOURS[] = {"#1f5fbf", "#e66100", "#1a9850", "#9b59b6", "#d62728",
                                      "#8c6d31", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};
constexpr std::size_t COLOUR_COUNT = sizeof SERIES_COLOURS / sizeof SERIES_COLOURS[0];
// Names beyond these are summed up as "and N more".
constexpr std::size_t LEGEND_NAMES = 20;

const char* seriesColour(std::size_t series) { return SERIES_COLOURS[series % COLOUR_COUNT]; }

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  return (value >= 0 ? value : value - divisor + 1) / divisor;
}

// "YYYY-MM-DD" of a moment.
ByteText dateText(std::int64_t seconds) {
  const CivilDate date = civilFromDays(floorDiv(seconds, DAY_SECONDS));
  char text[80];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(date.year),
                date.month, date.day);
  return text;
}

// A marker's coordinate, a multiple of half a pixel, as short as it goes.
ByteText markerCoordinate(double value) {
  ByteText text = decimalText(value, 1);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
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

// A round step of a time axis: a number of seconds (minutes, hours, days and
// weeks among them), of months or of years.
struct TimeStep {
  enum class Unit { Seconds, Months, Years } unit;
  std::int64_t count;
};

const TimeStep TIME_STEPS[] = {
    {TimeStep::Unit::Seconds, 1},
    {TimeStep::Unit::Seconds, 2},
    {TimeStep::Unit::Seconds, 5},
    {TimeStep::Unit::Seconds, 10},
    {TimeStep::Unit::Seconds, 15},
    {TimeStep::Unit::Seconds, 30},
    {TimeStep::Unit::Seconds, 60},
    {TimeStep::Unit::Seconds, 120},
    {TimeStep::Unit::Seconds, 300},
    {TimeStep::Unit::Seconds, 600},
    {TimeStep::Unit::Seconds, 900},
    {TimeStep::Unit::Seconds, 1800},
    {TimeStep::Unit::Seconds, 3600},
    {TimeStep::Unit::Seconds, 7200},
    {TimeStep::Unit::Seconds, 10800},
    {TimeStep::Unit::Seconds, 21600},
    {TimeStep::Unit::Seconds, 43200},
    {TimeStep::Unit::Seconds, DAY_SECONDS},
    {TimeStep::Unit::Seconds, 2 * DAY_SECONDS},
    {TimeStep::Unit::Seconds, 7 * DAY_SECONDS},
    {TimeStep::Unit::Seconds, 14 * DAY_SECONDS},
    {TimeStep::Unit::Months, 1},
    {TimeStep::Unit::Months, 2},
    {TimeStep::Unit::Months, 3},
    {TimeStep::Unit::Months, 6},
    {TimeStep::Unit::Years, 1},
    {TimeStep::Unit::Years, 2},
    {TimeStep::Unit::Years, 5},
    {TimeStep::Unit::Years, 10},
    {TimeStep::Unit::Years, 20},
    {TimeStep::Unit::Years, 50},
    {TimeStep::Unit::Years, 100},
    {TimeStep::Unit::Years, 1000},
};

// About how long a step is, to count its ticks before making them.
double approximateSeconds(const TimeStep& step) {
  const double count = static_cast<double>(step.count);
  switch (step.unit) {
    case TimeStep::Unit::Seconds:
      return count;
    case TimeStep::Unit::Months:
      return count * 30.44 * DAY_SECONDS;
    case TimeStep::Unit::Years:
      break;
  }
  return count * 365.25 * DAY_SECONDS;
}

ByteText tickLabel(std::int64_t seconds, const TimeStep& step) {
  const std::int64_t ofDay = seconds - floorDiv(seconds, DAY_SECONDS) * DAY_SECONDS;
  ByteText date = dateText(seconds);
  char text[80];
  if (step.unit == TimeStep::Unit::Years) return date.substr(0, 4);
  if (step.unit == TimeStep::Unit::Months) return date.substr(0, 7);
  if (step.count >= DAY_SECONDS || ofDay == 0) return date;
  if (step.count < MINUTE_SECONDS) {
    std::snprintf(
        text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(ofDay / HOUR_SECONDS),
        static_cast<long long>(ofDay / MINUTE_SECONDS % 60), static_cast<long long>(ofDay % 60));
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(ofDay / HOUR_SECONDS),
                  static_cast<long long>(ofDay / MINUTE_SECONDS % 60));
  }
  return text;
}

// The ticks of `step` from `low` to `high`.
std::vector<TimeTick> ticksOf(const TimeStep& step, std::int64_t low, std::int64_t high) {
  std::vector<TimeTick> made;
  if (step.unit == TimeStep::Unit::Seconds) {
    // Weeks start on Mondays; every shorter step divides a day.
    const std::int64_t offset = step.count % (7 * DAY_SECONDS) == 0 ? MONDAY_OFFSET : 0;
    for (std::int64_t at = (floorDiv(low - offset - 1, step.count) + 1) * step.count + offset;
         at <= high; at += step.count) {
      made.push_back({at, tickLabel(at, step)});
    }
    return made;
  }
  // Months counted from year 0, so that steps of months fall on the quarters
  // and halves of years.
  const CivilDate first = civilFromDays(floorDiv(low, DAY_SECONDS));
  const std::int64_t monthsPerStep =
      step.unit == TimeStep::Unit::Years ? 12 * step.count : step.count;
  std::int64_t month = (floorDiv(first.year * 12 + first.month - 1, monthsPerStep)) * monthsPerStep;
  for (;; month += monthsPerStep) {
    const std::int64_t year = floorDiv(month, 12);
    if (year > 9999) break;
    const std::int64_t at =
        daysFromCivil(year, static_cast<int>(month - year * 12 + 1), 1) * DAY_SECONDS;
    if (at > high) break;
    if (at >= low) made.push_back({at, tickLabel(at, step)});
  }
  return made;
}

// The ticks of `made` whose labels, centred on their ticks on an axis from
// `low` to `high` drawn `pixels` wide, stay within the room beyond its
// ends; nothing when two of those labels come closer than LABEL_GAP.
std::vector<TimeTick> fittingTicks(std::vector<TimeTick> made, std::int64_t low, std::int64_t high,
                                   double pixels, double leftRoom, double rightRoom) {
  std::vector<TimeTick> kept;
  double lastRight = 0;
  for (TimeTick& tick : made) {
    const double centre =
        static_cast<double>(tick.seconds - low) / static_cast<double>(high - low) * pixels;
    const double halfWidth = labelWidth(tick.label, TICK_FONT_SIZE) / 2;
    if (centre - halfWidth < -leftRoom || centre + halfWidth > pixels + rightRoom) continue;
    if (!kept.empty() && centre - halfWidth < lastRight + LABEL_GAP) return {};
    lastRight = centre + halfWidth;
    kept.push_back(std::move(tick));
  }
  return kept;
}

struct Area {
  double left, top, width, height;
};

Area plottingArea(int panelIndex, int legendRows) {
  const double top = MARGIN_TOP + legendRows * LEGEND_ROW_HEIGHT;
  return {panelIndex * PANEL_WIDTH + MARGIN_LEFT, top, PANEL_WIDTH - MARGIN_LEFT - MARGIN_RIGHT,
          PLOT_HEIGHT - MARGIN_TOP - MARGIN_BOTTOM};
}

// Where each legend entry starts (x) and its row, and the names it shows:
// the units', the last perhaps "and N more"; then the kinds of dataset.
struct LegendEntry {
  ByteText name;                      // escaped for the document
  std::optional<std::size_t> series;  // its colour; none for "and N more" and kinds
  std::optional<DatasetKind> kind;    // a kind of dataset, shown by its marker
  double x;
  int row;
};

// The kinds in the order the legend names them, and what it calls them.
constexpr DatasetKind LEGEND_KINDS[] = {DatasetKind::Light, DatasetKind::Curve,
                                        DatasetKind::Dark};
const char* kindLegendName(DatasetKind kind) {
  switch (kind) {
    case DatasetKind::Light:
      return "in the light";
    case DatasetKind::Curve:
      return "light curve step";
    case DatasetKind::Dark:
      return "dark-adapted (Fv/Fm)";
  }
  return "";
}

constexpr double LEGEND_SWATCH = 10;
constexpr double LEGEND_FONT_SIZE = 12;

std::vector<LegendEntry> legendEntries(const PlotCaption& caption,
                                      const std::vector<PlotSample>& samples) {
  std::vector<LegendEntry> entries;
  const double left = MARGIN_LEFT;
  const double right = PLOT_WIDTH - MARGIN_RIGHT;
  double x = left;
  int row = 0;
  const auto place = [&](ByteText name, std::optional<std::size_t> series,
                         std::optional<DatasetKind> kind, bool swatch) {
    const double width = (swatch ? LEGEND_SWATCH + 5 : 0) + labelWidth(name, LEGEND_FONT_SIZE);
    if (x > left && x + width > right) {
      x = left;
      ++row;
    }
    entries.push_back({std::move(name), series, kind, x, row});
    x += width + 18;
  };
  const std::vector<ByteText>& names = caption.series;
  for (std::size_t i = 0; names.size() >= 2 && i < names.size() && i <= LEGEND_NAMES; ++i) {
    if (i == LEGEND_NAMES) {
      place(formatMessage("and %d more", static_cast<long long>(names.size() - i)),
            std::nullopt, std::nullopt, false);
    } else {
      place(escapedXml(names[i]), i, std::nullopt, true);
    }
  }
  std::vector<DatasetKind> kinds;
  for (const DatasetKind kind : LEGEND_KINDS) {
    if (std::any_of(samples.begin(), samples.end(),
                    [kind](const PlotSample& sample) { return sample.kind == kind; })) {
      kinds.push_back(kind);
    }
  }
  if (kinds.size() < 2) return entries;
  if (!entries.empty()) x += 12;  // the kinds apart from the units
  for (const DatasetKind kind : kinds) place(kindLegendName(kind), std::nullopt, kind, true);
  return entries;
}

int legendRows(const PlotCaption& caption, const std::vector<PlotSample>& samples) {
  const std::vector<LegendEntry> entries = legendEntries(caption, samples);
  return entries.empty() ? 0 : entries.back().row + 1;
}

// Lays the segments of the time axis out from `left` to `right`: each gets a
// share of the width, half of it evenly, the rest by its length of time, so
// that a short stretch still shows its points apart and has room for a date.
std::vector<TimeSegment> timeSegments(const std::vector<PlotSample>& samples, double left,
                                      double right) {
  std::vector<std::int64_t> seconds;
  seconds.reserve(samples.size());
  for (const PlotSample& sample : samples) seconds.push_back(sample.seconds);
  std::sort(seconds.begin(), seconds.end());
  std::vector<TimeSegment> segments;
  if (seconds.empty()) return segments;
  std::vector<std::pair<std::int64_t, std::int64_t>> spans = timeSpans(seconds);
  double totalSeconds = 0;
  for (auto& [low, high] : spans) {
    // A single moment in the middle of a minute.
    if (low == high) {
      low -= 30;
      high += 30;
    }
    totalSeconds += static_cast<double>(high - low);
  }
  const double count = static_cast<double>(spans.size());
  const double width = right - left - 2 * INSET - (count - 1) * BREAK_GAP;
  const double evenShare = width / 2 / count;
  double x = left + INSET;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto [low, high] = spans[i];
    const double pixels =
        evenShare + (width - evenShare * count) * static_cast<double>(high - low) / totalSeconds;
    const double leftRoom = i == 0 ? INSET + MARGIN_LEFT / 2 : INSET + BREAK_GAP / 2;
    const double rightRoom = i + 1 == spans.size() ? INSET + MARGIN_RIGHT : BREAK_GAP / 2;
    segments.push_back(
        {Scale{Axis{static_cast<double>(low), static_cast<double>(high), 0}, x, x + pixels},
         timeTicks(low, high, pixels, leftRoom, rightRoom)});
    x += pixels + BREAK_GAP;
  }
  return segments;
}

ByteText line(double x1, double y1, double x2, double y2, const char* stroke) {
  return formatMessage(
      "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\"/>\n", svgCoordinate(x1), svgCoordinate(y1), svgCoordinate(x2), svgCoordinate(y2), stroke);
}

ByteText textElement(double x, double y, const char* anchor, const ByteText& content) {
  return formatMessage("<text x=\"%s\" y=\"%s\" text-anchor=\"%s\">%s</text>\n", svgCoordinate(x), svgCoordinate(y), anchor, content);
}

// A vertical tick at `x` below the frame, its grid line and its label.
void drawXTick(ByteText& svg, double x, double top, double bottom, const ByteText& label) {
  svg += line(x, top, x, bottom, "#dddddd");
  svg += line(x, bottom, x, bottom + 5, "black");
  svg += textElement(x, bottom + 19, "middle", label);
}

// Frame, horizontal grid, value ticks, titles of a panel.
void drawFrame(ByteText& svg, double left, double right, const Scale& y, const ByteText& title,
               const ByteText& xTitle, const ByteText& yTitle) {
  const double top = y.pixelHigh;
  const double bottom = y.pixelLow;
  const double middleX = (left + right) / 2;
  const double middleY = (top + bottom) / 2;
  svg += formatMessage(
      "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" font-size=\"14\" "
      "font-weight=\"bold\">%s</text>\n", svgCoordinate(middleX), svgCoordinate(top - 10), title);
  const int yDecimals = tickDecimals(y.axis.step);
  for (const double tick : axisTicks(y.axis)) {
    const double at = y.pixel(tick);
    svg += line(left, at, right, at, "#dddddd");
    svg += line(left - 5, at, left, at, "black");
    svg += textElement(left - 8, at + 4, "end", decimalText(tick, yDecimals));
  }
  svg += formatMessage(
      "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" "
      "stroke=\"black\"/>\n", svgCoordinate(left), svgCoordinate(top), svgCoordinate(right - left),
       svgCoordinate(bottom - top));
  svg += textElement(middleX, bottom + 44, "middle", xTitle);
  svg += formatMessage(
      "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" "
      "transform=\"rotate(-90 %s %s)\">%s</text>\n", svgCoordinate(left - 52), svgCoordinate(middleY), svgCoordinate(left - 52),
       svgCoordinate(middleY), yTitle);
}

// The mark of a break in the time axis, centred on `x`: the frame cut and
// two slanted strokes on either side, at top and bottom.
void drawBreak(ByteText& svg, double x, double top, double bottom) {
  svg += formatMessage("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"white\"/>\n", svgCoordinate(x - BREAK_GAP / 2 + 3), svgCoordinate(top - 1),
                        svgCoordinate(BREAK_GAP - 6), svgCoordinate(bottom - top + 2));
  for (const double edge : {top, bottom}) {
    for (const double side : {-1.0, 1.0}) {
      const double at = x + side * (BREAK_GAP / 2 - 3);
      svg += line(at - 3, edge + 5, at + 3, edge - 5, "black");
    }
  }
}

// Whether the unit of `series` draws its measurements in the light as rings,
// not dots: every other unit, so that two units apart in colour are apart
// in shape too, and a ring drawn over a dot leaves the dot in sight.
bool ringsForLight(std::size_t series) { return series % 2 == 1; }

// The group that draws markers of `kind` in `colour`: a dot (a round cap
// of a path of no length) or a ring (ringsForLight), a curve step's open
// square, a dark-adapted measurement's triangle.
ByteText markerGroup(DatasetKind kind, const char* colour, bool ring, const MarkerStyle& style) {
  const ByteText opacity = decimalText(style.opacity, 2);
  switch (kind) {
    case DatasetKind::Light:
      if (ring) {
        return formatMessage(
            "<g fill=\"none\" stroke=\"%s\" stroke-width=\"%s\" stroke-opacity=\"%s\">\n", colour, decimalText(std::max(0.8, style.radius / 2.5), 2), opacity);
      }
      break;
    case DatasetKind::Curve:
      return formatMessage(
          "<g fill=\"none\" stroke=\"%s\" stroke-width=\"%s\" stroke-opacity=\"%s\">\n", colour, decimalText(std::max(1.0, style.radius / 2.5), 2), opacity);
    case DatasetKind::Dark:
      return formatMessage("<g fill=\"%s\" fill-opacity=\"%s\">\n", colour, opacity);
  }
  return formatMessage(
      "<g stroke=\"%s\" stroke-width=\"%s\" stroke-opacity=\"%s\" "
      "stroke-linecap=\"round\">\n", colour, decimalText(2 * style.radius, 2), opacity);
}

// The path of one marker of `kind` (a ring or a dot in the light) centred
// on (x, y), within a group of markerGroup.
ByteText markerPath(DatasetKind kind, bool ring, double x, double y, double radius) {
  switch (kind) {
    case DatasetKind::Light:
      if (ring) {
        // Two half circles; a ring a little wider than a dot encloses it.
        const double ringRadius = 1.15 * radius;
        const ByteText r = markerCoordinate(ringRadius);
        const ByteText across = markerCoordinate(2 * ringRadius);
        return "<path d=\"M" + markerCoordinate(x - ringRadius) + ' ' + markerCoordinate(y) + 'a' +
               r + ' ' + r + " 0 1 0 " + across + " 0a" + r + ' ' + r + " 0 1 0 -" + across +
               " 0\"/>\n";
      }
      break;
    case DatasetKind::Curve: {
      const ByteText side = markerCoordinate(2 * radius);
      return "<path d=\"M" + markerCoordinate(x - radius) + ' ' +
             markerCoordinate(y - radius) + 'h' + side + 'v' + side + 'h' + '-' + side +
             "z\"/>\n";
    }
    case DatasetKind::Dark: {
      const ByteText half = markerCoordinate(1.1 * radius);
      return "<path d=\"M" + markerCoordinate(x) + ' ' + markerCoordinate(y - 1.2 * radius) +
             'l' + half + ' ' + markerCoordinate(2 * radius) + 'h' + '-' +
             markerCoordinate(2.2 * radius) + "z\"/>\n";
    }
  }
  return "<path d=\"M" + markerCoordinate(x) + ' ' + markerCoordinate(y) + "h0\"/>\n";
}

// A thin line through each light curve's steps, in the order they were
// measured, under the markers: the curve stands out from the scatter.
void drawCurveLines(ByteText& svg, const std::vector<PlotSample>& samples,
                    const std::vector<std::pair<double, double>>& pixels,
                    const MarkerStyle& style) {
  std::map<std::size_t, std::pair<std::size_t, ByteText>> lines;  // by curve: series, points
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].curve == 0) continue;
    auto& [series, points] = lines[samples[i].curve];
    series = samples[i].series;
    points += (points.empty() ? "" : " ") + markerCoordinate(pixels[i].first) + ',' +
              markerCoordinate(pixels[i].second);
  }
  for (const auto& [curve, polyline] : lines) {
    svg += formatMessage(
        "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1\" stroke-opacity=\"%s\" "
        "points=\"%s\"/>\n", seriesColour(polyline.first), decimalText(std::min(0.6, style.opacity), 2),
         polyline.second);
  }
}

// The markers of one panel, unit by unit and kind by kind (the dots first,
// the open squares and triangles over them); markers of a kind that fall on
// the same spot (half a pixel, a pixel when they crowd) are drawn once.
void drawMarkers(ByteText& svg, const std::vector<PlotSample>& samples,
                 const std::vector<std::pair<double, double>>& pixels, const MarkerStyle& style) {
  const double grid = style.radius < 2 ? 1 : 0.5;
  std::map<std::pair<DatasetKind, std::size_t>, std::vector<std::pair<long, long>>> spots;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    spots[{samples[i].kind, samples[i].series}].emplace_back(
        std::lround(pixels[i].first / grid), std::lround(pixels[i].second / grid));
  }
  for (auto& [group, drawn] : spots) {
    const auto [kind, series] = group;
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    // Each marker a path of its own: a single path would not let the
    // translucent markers darken where they overlap.
    const bool ring = ringsForLight(series);
    svg += markerGroup(kind, seriesColour(series), ring, style);
    for (const auto& [x, y] : drawn) {
      svg += markerPath(kind, ring, static_cast<double>(x) * grid,
                        static_cast<double>(y) * grid, style.radius);
    }
    svg += "</g>\n";
  }
}

void drawNoData(ByteText& svg, double left, double right, const Scale& y) {
  svg += formatMessage(
      "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" fill=\"#666666\">"
      "no dataset with a yield</text>\n", svgCoordinate((left + right) / 2), svgCoordinate((y.pixelLow + y.pixelHigh) / 2));
}

// "SOLA-KORA  ·  2024-02-01 .. 2024-02-28  ·  4000 datasets".
ByteText titleLine(const std::vector<PlotSample>& samples, const PlotCaption& caption) {
  std::vector<ByteText> parts;
  if (!caption.subject.empty()) parts.push_back(escapedXml(caption.subject));
  ByteText models;
  for (const ByteText& model : caption.models) {
    models += (models.empty() ? "" : " and ") + escapedXml(model);
  }
  if (!models.empty()) parts.push_back(models);
  if (!samples.empty()) {
    const auto [first, last] = std::minmax_element(
        samples.begin(), samples.end(),
        [](const PlotSample& a, const PlotSample& b) { return a.seconds < b.seconds; });
    const ByteText firstDate = dateText(first->seconds);
    const ByteText lastDate = dateText(last->seconds);
    parts.push_back(firstDate == lastDate ? firstDate : firstDate + " .. " + lastDate);
  }
  parts.push_back(samples.size() == 1
                      ? ByteText("1 dataset")
                      : formatMessage("%d datasets", static_cast<long long>(samples.size())));
  ByteText title;
  for (const ByteText& part : parts) title += (title.empty() ? "" : "  \u00b7  ") + part;
  return title;
}

}  // namespace

std::optional<PlotSample> plotSample(const DatasetFields& fields, Absorptance absorptance) {
  const std::optional<std::int64_t> seconds = clockSeconds(fields.dateText, fields.timeText);
  const std::optional<double> yield = effectiveYield(fields.f, fields.fmPrime);
  const std::optional<double> etr = relativeEtr(fields.f, fields.fmPrime, fields.par, absorptance);
  if (!seconds || !yield || !etr) return std::nullopt;
  const double par = fields.par;
  return PlotSample{*seconds, *yield, par, *etr, 0, placeOutsideCurves(par).kind};
}

Axis zeroBasedAxis(double largest) {
  if (!(largest > 0)) return Axis{0, 1, 0.2};
  const double step = niceStep(largest / MAX_STEPS);
  return Axis{0, std::ceil(largest / step - 1e-9) * step, step};
}

double Scale::pixel(double value) const {
  return pixelLow + (value - axis.low) / (axis.high - axis.low) * (pixelHigh - pixelLow);
}

double labelWidth(const ByteText& label, double fontSize) {
  std::size_t characters = 0;
  for (const char c : label) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;  // not a continuation byte
  }
  // DejaVu Sans' digits are 0.636 of the font size wide; most letters less.
  return static_cast<double>(characters) * 0.64 * fontSize;
}

std::vector<TimeTick> timeTicks(std::int64_t low, std::int64_t high, double pixels, double leftRoom,
                                double rightRoom) {
  if (high <= low || !(pixels > 0)) return {};
  const double span = static_cast<double>(high - low);
  // At most a tick every 20 pixels: no label is narrower.
  const double mostTicks = pixels / 20 + 1;
  for (const TimeStep& step : TIME_STEPS) {
    if (span / approximateSeconds(step) > mostTicks) continue;
    std::vector<TimeTick> made =
        fittingTicks(ticksOf(step, low, high), low, high, pixels, leftRoom, rightRoom);
    if (made.size() >= 2) return made;
  }
  // Too narrow for two: the tick nearest the middle, of the coarsest step
  // that has one that fits, as a date tells more than a time of day.
  const auto middle = low + (high - low) / 2;
  for (auto step = std::rbegin(TIME_STEPS); step != std::rend(TIME_STEPS); ++step) {
    if (span / approximateSeconds(*step) > 1000) break;  // and every finer step
    std::vector<TimeTick> made = ticksOf(*step, low, high);
    if (made.empty()) continue;
    const auto nearest =
        std::min_element(made.begin(), made.end(), [middle](const TimeTick& a, const TimeTick& b) {
          return std::llabs(a.seconds - middle) < std::llabs(b.seconds - middle);
        });
    std::vector<TimeTick> one = fittingTicks({*nearest}, low, high, pixels, leftRoom, rightRoom);
    if (!one.empty()) return one;
  }
  return {};
}

std::vector<std::pair<std::int64_t, std::int64_t>> timeSpans(
    const std::vector<std::int64_t>& sortedSeconds) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  if (sortedSeconds.empty()) return spans;
  // The places where a new span starts, with the gap before them.
  std::vector<std::pair<std::int64_t, std::size_t>> jumps;
  ClockWatch watch;
  for (std::size_t i = 0; i < sortedSeconds.size(); ++i) {
    if (watch.next(sortedSeconds[i]) & CLOCK_JUMP) {
      jumps.emplace_back(sortedSeconds[i] - sortedSeconds[i - 1], i);
    }
  }
  if (jumps.size() >= MAX_TIME_SEGMENTS) {
    std::sort(jumps.begin(), jumps.end(), [](const auto& a, const auto& b) { return a > b; });
    jumps.resize(MAX_TIME_SEGMENTS - 1);
  }
  std::vector<std::size_t> starts{0};
  for (const auto& jump : jumps) starts.push_back(jump.second);
  std::sort(starts.begin(), starts.end());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : sortedSeconds.size();
    spans.emplace_back(sortedSeconds[starts[i]], sortedSeconds[end - 1]);
  }
  return spans;
}

double PlotLayout::timePixel(std::int64_t seconds) const {
  const TimeSegment* nearest = nullptr;
  double distance = 0;
  for (const TimeSegment& segment : timeSegments) {
    const double value = static_cast<double>(seconds);
    const double away = std::max({segment.x.axis.low - value, value - segment.x.axis.high, 0.0});
    if (nearest == nullptr || away < distance) {
      nearest = &segment;
      distance = away;
    }
  }
  return nearest == nullptr ? timeLeft : nearest->x.pixel(static_cast<double>(seconds));
}

PlotLayout plotLayout(const std::vector<PlotSample>& samples, const PlotCaption& caption) {
  double largestPar = 0;
  double largestEtr = 0;
  for (const PlotSample& sample : samples) {
    largestPar = std::max(largestPar, sample.par);
    largestEtr = std::max(largestEtr, sample.etr);
  }
  PlotLayout layout;
  layout.legendRows = legendRows(caption, samples);
  layout.height = PLOT_HEIGHT + layout.legendRows * LEGEND_ROW_HEIGHT;
  const Area time = plottingArea(0, layout.legendRows);
  const Area light = plottingArea(1, layout.legendRows);
  layout.timeLeft = time.left;
  layout.timeRight = time.left + time.width;
  layout.timeSegments = timeSegments(samples, layout.timeLeft, layout.timeRight);
  layout.yield = Scale{Axis{0, 1, 0.2}, time.top + time.height, time.top};
  layout.etrAgainstPar = {Scale{zeroBasedAxis(largestPar), light.left, light.left + light.width},
                          Scale{zeroBasedAxis(largestEtr), light.top + light.height, light.top}};
  return layout;
}

MarkerStyle markerStyle(std::size_t count) {
  // Full size up to 50 points; a quarter less for every tenfold beyond.
  const double crowd = std::max(1.0, static_cast<double>(count) / 50);
  return {std::max(1.1, 3.5 * std::pow(crowd, -0.25)), std::max(0.25, 0.9 * std::pow(crowd, -0.3))};
}

ByteText svgPlot(const std::vector<PlotSample>& samples, const PlotCaption& caption) {
  const PlotLayout layout = plotLayout(samples, caption);
  ByteText svg = formatMessage(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" "
      "font-size=\"12\">\n"
      "<title>Y(II) over time and rETR against PAR</title>\n"
      "<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n", PLOT_WIDTH, layout.height, PLOT_WIDTH, layout.height, PLOT_WIDTH, layout.height);
  svg += formatMessage(
      "<text x=\"%d\" y=\"24\" text-anchor=\"middle\" font-size=\"15\" "
      "font-weight=\"bold\">%s</text>\n", PLOT_WIDTH / 2, titleLine(samples, caption));
  for (const LegendEntry& entry : legendEntries(caption, samples)) {
    const double y = 42 + entry.row * LEGEND_ROW_HEIGHT;
    if (entry.kind) {
      // Full size and opaque; in the units' colour, or grey when they have many.
      const MarkerStyle legendStyle{3.5, 1};
      const char* const colour = caption.series.size() < 2 ? seriesColour(0) : "#555555";
      svg += markerGroup(*entry.kind, colour, false, legendStyle) +
             markerPath(*entry.kind, false, entry.x + LEGEND_SWATCH / 2, y - 4,
                        legendStyle.radius) +
             "</g>\n";
      svg += textElement(entry.x + LEGEND_SWATCH + 5, y, "start", entry.name);
      continue;
    }
    if (!entry.series) {
      svg += textElement(entry.x, y, "start", entry.name);
      continue;
    }
    // The unit's marker in the light, dot or ring, full size and opaque.
    const bool ring = ringsForLight(*entry.series);
    svg += markerGroup(DatasetKind::Light, seriesColour(*entry.series), ring, {4.5, 1}) +
           markerPath(DatasetKind::Light, ring, entry.x + 5, y - 4, 4.5) + "</g>\n";
    svg += textElement(entry.x + LEGEND_SWATCH + 5, y, "start", entry.name);
  }

  // Y(II) over time, stretch by stretch of the clock.
  const Scale& yield = layout.yield;
  bool subDaySteps = false;
  for (const TimeSegment& segment : layout.timeSegments) {
    for (const TimeTick& tick : segment.ticks) {
      drawXTick(svg, segment.x.pixel(static_cast<double>(tick.seconds)), yield.pixelHigh,
                yield.pixelLow, tick.label);
      subDaySteps = subDaySteps || tick.label.find(':') != ByteText::npos;
    }
  }
  ByteText timeTitle = subDaySteps ? "Date and time (instrument clock)" : "Date (instrument clock)";
  if (!samples.empty()) {
    const auto [first, last] = std::minmax_element(
        samples.begin(), samples.end(),
        [](const PlotSample& a, const PlotSample& b) { return a.seconds < b.seconds; });
    if (dateText(first->seconds) == dateText(last->seconds)) {
      timeTitle = "Time (instrument clock), from " + dateText(first->seconds);
    }
  }
  drawFrame(svg, layout.timeLeft, layout.timeRight, yield, "Effective quantum yield", timeTitle,
            "Y(II)");
  for (std::size_t i = 1; i < layout.timeSegments.size(); ++i) {
    drawBreak(svg, layout.timeSegments[i].x.pixelLow - BREAK_GAP / 2, yield.pixelHigh,
              yield.pixelLow);
  }
  std::vector<std::pair<double, double>> pixels;
  pixels.reserve(samples.size());
  for (const PlotSample& sample : samples) {
    pixels.emplace_back(layout.timePixel(sample.seconds), yield.pixel(sample.yield));
  }
  if (samples.empty()) drawNoData(svg, layout.timeLeft, layout.timeRight, yield);
  const MarkerStyle style = markerStyle(samples.size());
  drawMarkers(svg, samples, pixels, style);

  // rETR against PAR.
  const Panel& light = layout.etrAgainstPar;
  for (const double tick : axisTicks(light.x.axis)) {
    drawXTick(svg, light.x.pixel(tick), light.y.pixelHigh, light.y.pixelLow,
              decimalText(tick, tickDecimals(light.x.axis.step)));
  }
  drawFrame(svg, light.x.pixelLow, light.x.pixelHigh, light.y, "Light response",
            "PAR (µmol photons m⁻² s⁻¹)", "rETR (relative units)");
  pixels.clear();
  std::vector<PlotSample> inLight;
  for (const PlotSample& sample : samples) {
    if (sample.kind == DatasetKind::Dark) continue;
    inLight.push_back(sample);
    pixels.emplace_back(light.x.pixel(sample.par), light.y.pixel(sample.etr));
  }
  if (samples.empty()) drawNoData(svg, light.x.pixelLow, light.x.pixelHigh, light.y);
  drawCurveLines(svg, inLight, pixels, style);
  drawMarkers(svg, inLight, pixels, style);
  return svg + "</svg>\n";
}

bool writeSvgPlot(const ByteText& path, const std::vector<PlotSample>& samples,
                  const PlotCaption& caption, ByteText& osReason) {
  const ByteText document = svgPlot(samples, caption);
  File file = File::open(path, "wb", osReason);
  // The first failure gives the reason.
  return file && file.write(document, osReason) && file.close(osReason);
}

}  // namespace kelvor
