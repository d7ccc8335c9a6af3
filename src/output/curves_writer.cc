/*
 * Gathers curve points while a download runs and makes the table from them at its end. identified
 * and readyToWalk only record whether the files have fallen due; finish does the sorting,
 * searching, fitting and writing, and does nothing if they never did.
 */
#include "output/curves_writer.h"

#include <algorithm>
#include <optional>

#include "common/print_message.h"
#include "output/curve_points.h"
#include "output/curves_table.h"
#include "output/data_file.h"

namespace kelvor {

bool CurvesTableWriter::identified(const Instrument& /*instrument*/, std::int64_t /*atMs*/) {
  due_ = due_ || filesDue_.atIdentification();
  return true;
}

bool CurvesTableWriter::readyToWalk(const WalkStart& start) {
  due_ = due_ || filesDue_.atWalk(start);
  return true;
}

bool CurvesTableWriter::datasetGood(const DatasetFields& fields, std::int64_t /*atMs*/) {
  if (std::optional<CurvePoint> point = curvePoint(fields, ByteText(), absorptance_)) {
    points_.push_back(std::move(*point));
  }
  return true;
}

bool CurvesTableWriter::finish() {
  if (!due_) return true;
  const ByteText unit = unitOfRun_ ? unitOfRun_() : ByteText();
  // The points were collected with an empty unit, as the name is asked for only now; it must be
  // set before the search, which copies it into the curves.
  for (CurvePoint& point : points_) point.unit = unit;
  // The walk reads the ring in its own order; a curve's steps follow time.
  std::stable_sort(points_.begin(), points_.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return a.seconds < b.seconds; });
  const std::vector<LightCurve> curves = findLightCurves(points_, CurveRule{});
  if (curves.empty()) writeDiagnostic("kelvor: " + noLightCurveText(CurveRule{}, "") + "\n");
  // Must precede the writing, which empties the file on opening. With no curves the table is still
  // written, with its header alone.
  if (!keepEarlierOutput(path_, "the light curves' table", "kelvor")) return false;
  ByteText reason;
  if (writeCurvesTable(path_, fittedCurves(curves), reason)) return true;
  writeDiagnostic(
      formatMessage("kelvor: can't write the light curves' table %s: %s\n", {path_, reason}));
  return false;
}

}  // namespace kelvor
