#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "output/data_file.h"
#include "analysis/photosynthesis.h"
#include "output/dataset_kinds.h"
#include "output/quality.h"

namespace kelvor {

// A self-contained SVG picture of a download for a report: a title line, a
// legend when several units are shown, and two panels side by side, Y(II)
// over time (the instrument's clock) and rETR against PAR. Datasets without
// a yield (Fm' of 0, F above Fm') are left out, and the dark-adapted ones from
// the light response (at PAR 0 their rETR is 0 by definition). Each kind of
// dataset has its marker, named in the legend when there is more than one
// kind. It reads from one dataset to tens of thousands: the markers shrink
// and grow translucent as they crowd, and where the clock jumps
// (isClockJump) the time axis breaks.

// One dataset as the plot needs it.
struct PlotSample {
  std::int64_t seconds = 0;  // since 1970-01-01 00:00:00 on the instrument's clock
  double yield = 0;
  double par = 0;
  double etr = 0;
  std::size_t series = 0;  // its unit: the place of its name in PlotCaption::series
  DatasetKind kind = DatasetKind::Light;  // its marker: a dot, a curve's open square, a
                                          // dark-adapted measurement's triangle
  std::size_t curve = 0;  // a light curve's number, its steps joined by a line; 0: none
};

// What the title line and the legend name.
struct PlotCaption {
  ByteText subject;              // first in the title: "unit Kora-2", "10 units"; may be empty
  std::vector<ByteText> models;  // the instruments' models, each once
  // The units (or data files) the samples come from; with two or more, each
  // has its colour and the legend names them.
  std::vector<ByteText> series;
};

// The plot's figures of one dataset; nothing when it has no yield or no
// readable date and time.
std::optional<PlotSample> plotSample(const DatasetFields& fields, Absorptance absorptance);

// An axis: from `low` to `high`, a tick at every multiple of `step` between.
struct Axis {
  double low = 0;
  double high = 1;
  double step = 0.2;
};

// A value axis from 0 up to the first tick at or above `largest`, in steps of
// 1, 2 or 5 times a power of ten, with at most 6 steps.
Axis zeroBasedAxis(double largest);

// Maps values on an axis linearly to pixels: `low` to `pixelLow`, `high` to
// `pixelHigh` (for a vertical axis pixelLow is the bottom, the larger y).
struct Scale {
  Axis axis;
  double pixelLow = 0;
  double pixelHigh = 1;
  double pixel(double value) const;
};

// The width a label takes in the plot's font, estimated from its characters
// (UTF-8) and the font size: wide enough for DejaVu Sans' digits.
double labelWidth(const ByteText& label, double fontSize);

// A tick of a time axis and its label: "HH:MM:SS", "HH:MM", the date
// "YYYY-MM-DD" (also for a tick at midnight among ticks of hours), "YYYY-MM"
// or "YYYY".
struct TimeTick {
  std::int64_t seconds = 0;
  ByteText label;
};

// The ticks of a time axis from `low` to `high` drawn `pixels` wide: of the
// round steps (seconds, minutes, hours, days, weeks from Monday, months,
// years) the finest whose labels, centred on their ticks, keep LABEL_GAP
// between each other; a tick whose label would reach further than
// `leftRoom` or `rightRoom` pixels beyond the axis' ends is left out. When
// no step gives two ticks, one, of the coarsest step that has one that fits.
constexpr double TICK_FONT_SIZE = 12;
constexpr double LABEL_GAP = 10;  // pixels between neighbouring labels
std::vector<TimeTick> timeTicks(std::int64_t low, std::int64_t high, double pixels,
                                double leftRoom, double rightRoom);

// The stretches of time the time axis shows, from sorted moments: split where
// ClockWatch would see a clock jump, at most MAX_TIME_SEGMENTS (the largest
// jumps break the axis). Each spans its first moment to its last.
constexpr std::size_t MAX_TIME_SEGMENTS = 4;
std::vector<std::pair<std::int64_t, std::int64_t>> timeSpans(
    const std::vector<std::int64_t>& sortedSeconds);

// One stretch of the time axis: where it lies and its ticks.
struct TimeSegment {
  Scale x;
  std::vector<TimeTick> ticks;
};

// Where one panel's plotting area lies and how it maps its data.
struct Panel {
  Scale x;
  Scale y;
};

// The layout of the picture of `samples`: the legend names the series when
// there are two or more, and the kinds of dataset when there are two or more.
struct PlotLayout {
  int height = 0;           // of the picture; the width is PLOT_WIDTH
  int legendRows = 0;       // between the title and the panels
  double timeLeft = 0;      // the Y(II) panel's frame, left and right
  double timeRight = 0;
  std::vector<TimeSegment> timeSegments;  // left to right, a break between each
  Scale yield;                            // the Y(II) panel's vertical
  Panel etrAgainstPar;
  // The pixel of a moment on the time axis: on its segment (the nearest).
  double timePixel(std::int64_t seconds) const;
};
PlotLayout plotLayout(const std::vector<PlotSample>& samples, const PlotCaption& caption = {});

// The size of the picture in pixels, without a legend: each row of the
// legend adds LEGEND_ROW_HEIGHT.
constexpr int PLOT_WIDTH = 960;
constexpr int PLOT_HEIGHT = 420;
constexpr int LEGEND_ROW_HEIGHT = 18;

// How the markers are drawn for `count` samples: smaller and more translucent
// the more there are, so that dense data shows its density.
struct MarkerStyle {
  double radius = 3.5;
  double opacity = 0.9;
};
MarkerStyle markerStyle(std::size_t count);

// The whole SVG document.
ByteText svgPlot(const std::vector<PlotSample>& samples, const PlotCaption& caption = {});

// Writes the SVG document to `path`. False, with `osReason`, on failure.
bool writeSvgPlot(const ByteText& path, const std::vector<PlotSample>& samples,
                  const PlotCaption& caption, ByteText& osReason);

}  // namespace kelvor
