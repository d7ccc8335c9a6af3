/*
 * Builds the sheet by walking the held slots in order and joining neighbours of the same day and
 * sample into one row. The grouping uses the moments of measurement, while the written times go
 * through shownClockSeconds, so a clock reset shifts the windows but not the turns.
 */
#include "sim/field_day_sheet.h"

#include <cstdint>
#include <cstdio>

#include "common/utc_time.h"
#include "sim/leaf_model.h"

namespace kelvor::sim {
namespace {

// "2024-03-01 00:00:07" of seconds on the instrument's clock.
std::string sheetTime(std::int64_t seconds) {
  // The second modulo handles times before day 0: -1 gives 86399, and the division below is then
  // exact, giving day -1.
  const std::int64_t secondOfDay = (seconds % 86400 + 86400) % 86400;
  const CivilDate date = civilFromDays((seconds - secondOfDay) / 86400);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<long long>(secondOfDay / 3600),
                static_cast<long long>(secondOfDay / 60 % 60),
                static_cast<long long>(secondOfDay % 60));
  return text;
}

}  // namespace

std::string fieldDaySheet(const InstrumentConfig& config) {
  const int samples = config.fieldDaySamples;
  if (samples <= 0) return std::string();
  std::string sheet = "from,to,sample\n";
  const int held = heldDatasets(config);
  int first = 1;
  while (first <= held) {
    const DatasetMoment start = momentOfSlot(first, config.lightCurves);
    const int sample = sampleAt(start.day, start.secondOfDay, samples);
    int last = first;
    while (last < held) {
      const DatasetMoment next = momentOfSlot(last + 1, config.lightCurves);
      // The day is compared too, so a sample that ends one day and begins the next gets two rows.
      if (next.day != start.day || sampleAt(next.day, next.secondOfDay, samples) != sample) break;
      ++last;
    }
    const std::int64_t from = shownClockSeconds(start, config.clockReset);
    // The end is exclusive: a turn of a single dataset still has a window of one second.
    const std::int64_t to =
        shownClockSeconds(momentOfSlot(last, config.lightCurves), config.clockReset) + 1;
    sheet += sheetTime(from) + "," + sheetTime(to) + "," + sampleName(sample) + "\n";
    first = last + 1;
  }
  return sheet;
}

}  // namespace kelvor::sim
