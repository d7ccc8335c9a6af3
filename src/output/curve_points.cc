/*
 * Turns one dataset into a point of a light curve, reading its clock first so that an unreadable
 * date or time ends the work before rETR is computed.
 */
#include "output/curve_points.h"

#include <cstdint>

#include "output/svg_plot.h"

namespace kelvor {

std::optional<CurvePoint> curvePoint(const DatasetFields& fields, const ByteText& unit,
                                     Absorptance absorptance) {
  const std::optional<std::int64_t> seconds = clockSeconds(fields.dateText, fields.timeText);
  if (!seconds) return std::nullopt;
  return CurvePoint{*seconds, static_cast<double>(fields.par),
                    relativeEtr(fields.f, fields.fmPrime, fields.par, absorptance), unit};
}

}  // namespace kelvor
