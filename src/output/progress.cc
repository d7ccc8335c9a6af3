#include "output/progress.h"

#include <algorithm>
#include <numeric>

namespace kelvor {
namespace {

constexpr std::int64_t IN_PLACE_REDRAW_MS = 250;
constexpr std::int64_t PLAIN_LINE_MS = 30000;
constexpr int PLAIN_LINE_STEPS = 20;  // a line every 5 %

ByteText twoDigits(std::int64_t value) {
  return ByteText(value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

ByteText durationText(std::int64_t milliseconds) {
  const std::int64_t seconds = std::max<std::int64_t>(milliseconds, 0) / 1000;
  const std::int64_t hours = seconds / 3600;
  const std::int64_t minutes = seconds / 60 % 60;
  const ByteText rest = twoDigits(seconds % 60);
  if (hours == 0) return std::to_string(minutes) + ":" + rest;
  return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + rest;
}

namespace {

// Rounded to the nearest, but 100 only when all is done.
int percentDone(int done, int total) {
  if (total <= 0) return 100;
  const int rounded = static_cast<int>((std::int64_t{done} * 100 + total / 2) / total);
  return done < total ? std::min(rounded, 99) : rounded;
}

// How many of the plain-line steps the walk has passed.
int stepsDone(int done, int total) {
  if (total <= 0) return PLAIN_LINE_STEPS;
  return static_cast<int>(std::int64_t{done} * PLAIN_LINE_STEPS / total);
}

}  // namespace

ByteText progressText(const ProgressFigures& figures) {
  const int percent = percentDone(figures.done, figures.total);
  ByteText text = formatMessage("kelvor: %d/%d datasets (%d %%), %s elapsed",
                                {figures.done, figures.total, percent,
                                 durationText(figures.elapsedMs)});
  if (figures.leftMs) text += ", about " + durationText(*figures.leftMs) + " left";
  return text;
}

std::int64_t estimateLeftMs(const std::vector<std::int64_t>& predictedMs, int done,
                            std::int64_t elapsedMs) {
  const auto split = predictedMs.begin() + std::clamp<std::ptrdiff_t>(
                                               done, 0, static_cast<std::ptrdiff_t>(predictedMs.size()));
  const std::int64_t predictedDone = std::accumulate(predictedMs.begin(), split, std::int64_t{0});
  const std::int64_t predictedLeft = std::accumulate(split, predictedMs.end(), std::int64_t{0});
  if (predictedDone <= 0) return predictedLeft;
  // In whole milliseconds: a day of walking stays far inside 64 bits.
  return predictedLeft * std::max<std::int64_t>(elapsedMs, 0) / predictedDone;
}

TerminalStatusLine::TerminalStatusLine(int columns, bool consoleSharesTerminal)
    // The last column stays free: writing into it makes some terminals wrap.
    : width_(columns > 1 ? static_cast<std::size_t>(columns - 1) : 79) {
  setStatusLine(this, consoleSharesTerminal);
}

TerminalStatusLine::~TerminalStatusLine() { setStatusLine(nullptr, false); }

void TerminalStatusLine::show(const ByteText& text) {
  text_ = text.substr(0, width_);
  redraw();
}

void TerminalStatusLine::close() {
  if (closed_) return;
  closed_ = true;
  setStatusLine(nullptr, false);
  if (drawnLength_ > 0) writeStatus("\n");
}

void TerminalStatusLine::clear() {
  if (drawnLength_ == 0) return;
  writeStatus("\r" + ByteText(drawnLength_, ' ') + "\r");
  drawnLength_ = 0;
}

void TerminalStatusLine::redraw() {
  if (text_.empty() || closed_) return;
  const std::size_t cover = drawnLength_ > text_.size() ? drawnLength_ - text_.size() : 0;
  writeStatus("\r" + text_ + ByteText(cover, ' '));
  drawnLength_ = text_.size();
}

void PlainProgressLines::show(const ByteText& text) { writeStatus(text + "\n"); }

void ProgressObserver::walkPlanned(const WalkStart& start) {
  predictedMs_ = start.predictedCostMs;
  walkStartMs_ = start.atMs;
  lastEventMs_ = start.atMs;
  planned_ = true;
  draw(start.atMs);
}

bool ProgressObserver::datasetGood(const DatasetFields& /*fields*/, std::int64_t atMs) {
  requestDone(atMs);
  return true;
}

void ProgressObserver::passedOver(int /*slot*/, PassOver /*why*/, std::int64_t atMs) {
  requestDone(atMs);
}

void ProgressObserver::walkEnded(const WalkEnd& /*end*/) {
  if (!planned_) return;
  // The final figures, unless they are already shown.
  if (drawnDone_ != done_) draw(lastEventMs_);
  sink_.close();
}

void ProgressObserver::requestDone(std::int64_t atMs) {
  ++done_;
  lastEventMs_ = atMs;
  const int total = static_cast<int>(predictedMs_.size());
  const bool last = done_ >= total;
  if (inPlace_) {
    if (last || !lastDrawMs_ || atMs - *lastDrawMs_ >= IN_PLACE_REDRAW_MS) draw(atMs);
    return;
  }
  if (last || stepsDone(done_, total) > lastDrawnStep_ || atMs - *lastDrawMs_ >= PLAIN_LINE_MS) draw(atMs);
}

void ProgressObserver::draw(std::int64_t atMs) {
  const int total = static_cast<int>(predictedMs_.size());
  const std::int64_t elapsed = atMs - walkStartMs_;
  ProgressFigures figures{done_, total, elapsed, estimateLeftMs(predictedMs_, done_, elapsed)};
  sink_.show(progressText(figures));
  lastDrawMs_ = atMs;
  drawnDone_ = done_;
  lastDrawnStep_ = stepsDone(done_, total);
}

}  // namespace kelvor
