#include "output/quality.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/utc_time.h"
#include "analysis/photosynthesis.h"

namespace kelvor {
namespace {

constexpr std::int64_t DAY_SECONDS = 86400;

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

}  // namespace

QualityFlags valueFlags(const DatasetFields& fields) {
  QualityFlags flags = 0;
  if (fields.fmPrime <= fields.f) flags |= FM_NOT_ABOVE_F;
  const std::optional<double> yield = effectiveYield(fields.f, fields.fmPrime);
  if (yield && *yield > YIELD_HIGH_LIMIT) flags |= YIELD_HIGH;
  return flags;
}

ByteText qualityText(QualityFlags flags) {
  static const struct {
    QualityFlag flag;
    const char* name;
  } NAMES[] = {{FM_NOT_ABOVE_F, "fm_not_above_f"},
               {YIELD_HIGH, "yield_high"},
               {TIME_BACKWARDS, "time_backwards"},
               {CLOCK_JUMP, "clock_jump"}};
  ByteText text;
  for (const auto& [flag, name] : NAMES) {
    if ((flags & flag) == 0) continue;
    if (!text.empty()) text += '|';
    text += name;
  }
  return text;
}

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

bool isClockJump(std::int64_t gap, std::int64_t usualSpacing) {
  return gap > DAY_SECONDS && gap > CLOCK_JUMP_FACTOR * usualSpacing;
}

QualityFlags ClockWatch::next(std::int64_t seconds) {
  const std::optional<std::int64_t> previous = std::exchange(previous_, seconds);
  if (!previous) return 0;
  const std::int64_t gap = seconds - *previous;
  if (gap < 0) return TIME_BACKWARDS;
  if (!spacings_.empty()) {
    // On the stack: kelvor-export judges a million datasets at a time.
    std::array<std::int64_t, SPACINGS_KEPT> sorted{};
    const auto end = std::copy(spacings_.begin(), spacings_.end(), sorted.begin());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(spacings_.size() / 2);
    std::nth_element(sorted.begin(), middle, end);
    if (isClockJump(gap, *middle)) return CLOCK_JUMP;
  }
  spacings_.push_back(gap);
  if (spacings_.size() > SPACINGS_KEPT) spacings_.pop_front();
  return 0;
}

}  // namespace kelvor
