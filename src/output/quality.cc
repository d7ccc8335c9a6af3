/*
 * Turns doubts about a dataset into flag bits and those bits into text. valueFlags needs only the
 * dataset itself, while ClockWatch keeps state between calls, so its result depends on call order.
 * clockSeconds gives seconds in the form ClockWatch::next takes, and both flag sources use
 * distinct bits, so their results can be joined with | for qualityText.
 */
#include "output/quality.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "common/utc_time.h"
#include "analysis/photosynthesis.h"

namespace kelvor {
namespace {

constexpr std::int64_t DAY_SECONDS = 86400;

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
  // What follows the seconds (".000") is not read.
  if (timeText.size() < 8) return std::nullopt;
  const std::optional<ClockFields> fields =
      readClockFields(dateText, std::string_view(timeText).substr(0, 8));
  // The instrument checks no day against its month: 30 February counts on
  // into March.
  if (!fields || fields->month < 1 || fields->month > 12 || fields->day < 1 || fields->day > 31) {
    return std::nullopt;
  }
  return fields->secondsSince1970();
}

bool isClockJump(std::int64_t gap, std::int64_t usualSpacing) {
  // With a usual spacing of 60 s the day decides, as 20 * 60 is only 1200 s; with two days, the
  // gap must exceed 40 days.
  return gap > DAY_SECONDS && gap > CLOCK_JUMP_FACTOR * usualSpacing;
}

QualityFlags ClockWatch::next(std::int64_t seconds) {
  // Stored before any return, so after a jump or step back the next gap counts from the new time.
  const std::optional<std::int64_t> previous = std::exchange(previous_, seconds);
  if (!previous) return 0;
  const std::int64_t gap = seconds - *previous;
  if (gap < 0) return TIME_BACKWARDS;
  if (!spacings_.empty()) {
    // On the stack: kelvor-export judges a million datasets at a time.
    std::array<std::int64_t, SPACINGS_KEPT> sorted{};
    const auto end = std::copy(spacings_.begin(), spacings_.end(), sorted.begin());
    // For an even count this is the upper middle: index 2 of 4.
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(spacings_.size() / 2);
    // Stops at end, since the unused zeros behind it would lower the median.
    std::nth_element(sorted.begin(), middle, end);
    if (isClockJump(gap, *middle)) return CLOCK_JUMP;
  }
  spacings_.push_back(gap);
  if (spacings_.size() > SPACINGS_KEPT) spacings_.pop_front();
  return 0;
}

}  // namespace kelvor
