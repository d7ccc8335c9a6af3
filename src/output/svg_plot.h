#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/byte_text.h"
#include "common/dataset.h"
#include "common/files_due.h"
#include "common/walk_observer.h"
#include "output/data_file.h"
#include "output/photosynthesis.h"

namespace kelvor {

// A self-contained SVG picture of a download for a report: two panels side
// by side, Y(II) over time (the instrument's clock) and rETR against PAR.
// Datasets without a yield (Fm' of 0, F above Fm') are left out.

// One dataset as the plot needs it.
struct PlotSample {
  std::int64_t seconds = 0;  // since 1970-01-01 00:00:00 on the instrument's clock
  double yield = 0;
  double par = 0;
  double etr = 0;
};

// The seconds since 1970-01-01 00:00:00 of "YYYY-MM-DD" and "HH:MM:SS[.mmm]";
// nothing for texts of another form.
std::optional<std::int64_t> clockSeconds(const ByteText& dateText, const ByteText& timeText);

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

// A time axis (seconds on the instrument's clock) covering [first, last] in
// round steps (1 s to 30 min, 1 h to 12 h, days), with at most 6 steps.
Axis timeAxis(std::int64_t first, std::int64_t last);

// Maps values on an axis linearly to pixels: `low` to `pixelLow`, `high` to
// `pixelHigh` (for a vertical axis pixelLow is the bottom, the larger y).
struct Scale {
  Axis axis;
  double pixelLow = 0;
  double pixelHigh = 1;
  double pixel(double value) const;
};

// Where one panel's plotting area lies and how it maps its data.
struct Panel {
  Scale x;
  Scale y;
};

// The two panels of the plot of `samples`.
struct PlotLayout {
  Panel yieldOverTime;
  Panel etrAgainstPar;
};
PlotLayout plotLayout(const std::vector<PlotSample>& samples);

// The size of the picture in pixels.
constexpr int PLOT_WIDTH = 960;
constexpr int PLOT_HEIGHT = 420;

// The whole SVG document.
ByteText svgPlot(const std::vector<PlotSample>& samples);

// Writes the SVG document to `path`. False, with `osReason`, on failure.
bool writeSvgPlot(const ByteText& path, const std::vector<PlotSample>& samples,
                  ByteText& osReason);

// The plot of a download: collects the good datasets and writes the picture
// at the end of the run, whatever ended it, once the run's files fall due
// (`filesDue`): a "--new-only" run with nothing new leaves an earlier plot as
// it was. A failure is told on standard error and makes the run's status 1.
class SvgPlotWriter final : public WalkObserver {
 public:
  SvgPlotWriter(ByteText path, Absorptance absorptance,
                FilesDue filesDue = FilesDue())
      : path_(std::move(path)), absorptance_(absorptance), filesDue_(filesDue) {}

  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool readyToWalk(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  bool finish() override;

 private:
  const ByteText path_;
  const Absorptance absorptance_;
  const FilesDue filesDue_;
  bool due_ = false;  // the run has reached the point where its files are made
  std::vector<PlotSample> samples_;
};

}  // namespace kelvor
