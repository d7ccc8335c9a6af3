#include "output/progress.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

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

namespace {

// The forms of a progress line, the widest first: a narrower terminal gets
// fewer words, then fewer figures. {C} stands for the datasets done and
// planned, {P} the percentage, {E} the time elapsed, {L} the time left.
constexpr std::string_view FORMS_WITH_TIME_LEFT[] = {
    "kelvor: {C} datasets ({P}), {E} elapsed, about {L} left",
    "kelvor: {C} ({P}), {E} elapsed, {L} left",
    "{C} ({P}), {E} elapsed, {L} left",
    "kelvor: {C} ({P}), {L} left",
    "{C} ({P}), {L} left",
    "{C}, {L} left",
    "{C} ({P})",
    "{C}",
    "{P}",
};
constexpr std::string_view FORMS_WITHOUT_TIME_LEFT[] = {
    "kelvor: {C} datasets ({P}), {E} elapsed",
    "kelvor: {C} ({P}), {E} elapsed",
    "{C} ({P}), {E} elapsed",
    "{C} ({P})",
    "{C}",
    "{P}",
};

struct FigureTexts {
  ByteText count;
  ByteText percent;
  ByteText elapsed;
  ByteText left;
};

ByteText filledIn(std::string_view form, const FigureTexts& figures) {
  ByteText text;
  for (std::size_t at = 0; at < form.size(); ++at) {
    if (form[at] != '{') {
      text.push_back(form[at]);
      continue;
    }
    switch (form[at + 1]) {
      case 'C':
        text += figures.count;
        break;
      case 'P':
        text += figures.percent;
        break;
      case 'E':
        text += figures.elapsed;
        break;
      default:
        text += figures.left;
        break;
    }
    at += 2;  // the letter and the '}'
  }
  return text;
}

}  // namespace

ByteText progressText(const ProgressFigures& figures, std::size_t width) {
  const FigureTexts texts{formatMessage("%d/%d", figures.done, figures.total),
                          formatMessage("%d %%", percentDone(figures.done, figures.total)),
                          durationText(figures.elapsedMs),
                          figures.leftMs ? durationText(*figures.leftMs) : ""};
  const auto tryForms = [&](const auto& forms) {
    for (const std::string_view form : forms) {
      ByteText text = filledIn(form, texts);
      if (text.size() <= width) return text;
    }
    return ByteText();
  };
  return figures.leftMs ? tryForms(FORMS_WITH_TIME_LEFT) : tryForms(FORMS_WITHOUT_TIME_LEFT);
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

TerminalStatusLine::TerminalStatusLine(std::function<int()> columns, bool consoleSharesTerminal)
    : columns_(std::move(columns)) {
  setStatusLine(this, consoleSharesTerminal);
}

TerminalStatusLine::~TerminalStatusLine() { setStatusLine(nullptr, false); }

std::size_t TerminalStatusLine::width() const {
  const int columns = columns_();
  // The last column stays free: writing into it makes some terminals wrap.
  return columns > 1 ? static_cast<std::size_t>(columns - 1) : 79;
}

void TerminalStatusLine::show(const ProgressFigures& figures) {
  figures_ = figures;
  redraw();
}

void TerminalStatusLine::close() {
  if (closed_) return;
  closed_ = true;
  setStatusLine(nullptr, false);
  if (drawnLength_ > 0) writeStatus("\n");
}

// Covers no more than the line now holds: spaces beyond it would wrap after
// the window was made narrower.
void TerminalStatusLine::clear() {
  if (drawnLength_ == 0) return;
  writeStatus("\r" + ByteText(std::min(drawnLength_, width()), ' ') + "\r");
  drawnLength_ = 0;
}

void TerminalStatusLine::redraw() {
  if (!figures_ || closed_) return;
  const std::size_t fits = width();
  const ByteText text = progressText(*figures_, fits);
  if (text.empty()) {
    clear();  // a terminal too narrow for any figure
    return;
  }
  const std::size_t covered = std::min(drawnLength_, fits);
  writeStatus("\r" + text + ByteText(covered > text.size() ? covered - text.size() : 0, ' '));
  drawnLength_ = text.size();
}

void PlainProgressLines::show(const ProgressFigures& figures) {
  writeStatus(progressText(figures) + "\n");
}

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
  sink_.show({done_, total, elapsed, estimateLeftMs(predictedMs_, done_, elapsed)});
  lastDrawMs_ = atMs;
  drawnDone_ = done_;
  lastDrawnStep_ = stepsDone(done_, total);
}

}  // namespace kelvor
