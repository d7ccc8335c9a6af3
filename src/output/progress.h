#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "common/print_message.h"
#include "download/walk_observer.h"

namespace kelvor {

// What one progress line shows.
struct ProgressFigures {
  int done = 0;
  int total = 0;
  std::int64_t elapsedMs = 0;
  std::optional<std::int64_t> leftMs;  // nothing: not known yet
};

// "kelvor: 1234/4000 datasets (31 %), 5:21 elapsed, about 12:02 left"; where
// that is longer than `width` bytes, the first shorter form that fits: fewer
// words ("kelvor: 1234/4000 (31 %), 5:21 elapsed, 12:02 left"), then fewer
// figures ("1234/4000 (31 %), 12:02 left", ..., "1234/4000", "31 %"). A figure
// is shown whole or not at all; empty when not even the percentage fits.
ByteText progressText(const ProgressFigures& figures,
                      std::size_t width = std::numeric_limits<std::size_t>::max());

// A duration as m:ss, or h:mm:ss from an hour on; whole seconds, cut.
ByteText durationText(std::int64_t milliseconds);

// The time the walk still needs: the protocol's cost of the requests not yet
// sent, scaled by how the time taken so far compares with the cost of the
// requests already done (silent slots, a slow instrument). `predictedMs` holds
// every request's cost in walk order; `done` of them are over.
std::int64_t estimateLeftMs(const std::vector<std::int64_t>& predictedMs, int done,
                            std::int64_t elapsedMs);

// Draws progress lines somewhere: in place on a terminal, or line by line.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void show(const ProgressFigures& figures) = 0;
  // The walk is over: the last text stays, later output starts on a new line.
  virtual void close() = 0;
};

// One status line redrawn in place on standard error. It writes no line end
// while it lives: "\r", the text, and spaces over what is left of a longer
// earlier text. `columns` gives the terminal's width at each drawing (0 when
// unknown: 80 is taken), so that the line follows a window that is resized:
// nothing is written into the last column, where some terminals wrap, and a
// narrow terminal gets a shorter text. Registered with the console so that
// other output clears it and draws it again.
class TerminalStatusLine final : public ProgressSink, public StatusLine {
 public:
  TerminalStatusLine(std::function<int()> columns, bool consoleSharesTerminal);
  ~TerminalStatusLine() override;
  TerminalStatusLine(const TerminalStatusLine&) = delete;
  TerminalStatusLine& operator=(const TerminalStatusLine&) = delete;

  void show(const ProgressFigures& figures) override;
  void close() override;
  void clear() override;
  void redraw() override;

 private:
  // At most this many bytes fit on the line now.
  std::size_t width() const;

  const std::function<int()> columns_;
  std::optional<ProgressFigures> figures_;
  std::size_t drawnLength_ = 0;
  bool closed_ = false;
};

// Plain lines on standard error, for a file or a pipe.
class PlainProgressLines final : public ProgressSink {
 public:
  void show(const ProgressFigures& figures) override;
  void close() override {}
};

// Shows the walk's progress: on a terminal at most four times a second, as
// plain lines every 5 % or 30 s; and once more when the walk ends.
class ProgressObserver final : public WalkObserver {
 public:
  ProgressObserver(ProgressSink& sink, bool redrawsInPlace) : sink_(sink), inPlace_(redrawsInPlace) {}

  void walkPlanned(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  void passedOver(int slot, PassOver why, std::int64_t atMs) override;
  void walkEnded(const WalkEnd& end) override;

 private:
  void requestDone(std::int64_t atMs);
  void draw(std::int64_t atMs);

  ProgressSink& sink_;
  const bool inPlace_;
  std::vector<std::int64_t> predictedMs_;
  std::int64_t walkStartMs_ = 0;
  int done_ = 0;
  bool planned_ = false;
  std::optional<std::int64_t> lastDrawMs_;
  int drawnDone_ = -1;
  int lastDrawnStep_ = 0;
  std::int64_t lastEventMs_ = 0;
};

}  // namespace kelvor
