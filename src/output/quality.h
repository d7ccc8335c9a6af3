#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "common/byte_text.h"
#include "instrument/dataset.h"

namespace kelvor {

// Doubts about a dataset, shown in the CSV's qc column and by the plot. A
// flag never drops a dataset: it tells the reader where to look.
enum QualityFlag : unsigned {
  FM_NOT_ABOVE_F = 1u << 0,  // Fm' is not above F: no yield worth the name
  YIELD_HIGH = 1u << 1,      // Y(II) above YIELD_HIGH_LIMIT
  TIME_BACKWARDS = 1u << 2,  // earlier on the clock than the dataset written before it
  CLOCK_JUMP = 1u << 3,      // far later than the dataset before it (isClockJump)
};
using QualityFlags = unsigned;

// Above the highest Fv/Fm of healthy leaves (about 0.83, Björkman & Demmig
// 1987): no yield, dark-adapted or in the light, is that high.
constexpr double YIELD_HIGH_LIMIT = 0.85;

// The flags a dataset earns by its own values (not its place in time). PAR 0
// is no fault: its yield is the dark-adapted Fv/Fm, the most telling figure
// of a leaf's state; only Fm' not above F makes a yield impossible, at any
// light.
QualityFlags valueFlags(const DatasetFields& fields);

// The flags' names separated by '|' in the order of QualityFlag
// ("yield_high|clock_jump"); empty for none. Neither a comma nor a quote:
// the text is a CSV field as it is.
ByteText qualityText(QualityFlags flags);

// The seconds since 1970-01-01 00:00:00 of "YYYY-MM-DD" and "HH:MM:SS[.mmm]";
// nothing for texts of another form.
std::optional<std::int64_t> clockSeconds(const ByteText& dateText, const ByteText& timeText);

// Whether a step of `gap` seconds between datasets is far beyond the usual
// spacing of those before (`usualSpacing`, their median): more than
// CLOCK_JUMP_FACTOR times it and more than a day. Such a gap is most likely
// the instrument's clock set anew; the plot breaks its time axis there.
constexpr std::int64_t CLOCK_JUMP_FACTOR = 20;
bool isClockJump(std::int64_t gap, std::int64_t usualSpacing);

// Follows the instrument's clock through datasets in the order they were
// written and flags each step back in time (TIME_BACKWARDS) or far forward
// (CLOCK_JUMP). The usual spacing is the median of the last
// SPACINGS_KEPT forward steps that were no jump, so a download can be judged
// as it arrives; the first step has none and is never a jump.
class ClockWatch {
 public:
  static constexpr std::size_t SPACINGS_KEPT = 15;

  QualityFlags next(std::int64_t seconds);

 private:
  std::optional<std::int64_t> previous_;
  std::deque<std::int64_t> spacings_;  // the most recent last
};

}  // namespace kelvor
