#pragma once

#include <optional>

#include "analysis/light_curves.h"
#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "analysis/photosynthesis.h"

namespace kelvor {

// A dataset of unit `unit` (empty: unknown) as a point of a light curve:
// its time on the instrument's clock, PAR and rETR (none without a yield).
// Nothing when its date and time cannot be read.
std::optional<CurvePoint> curvePoint(const DatasetFields& fields, const ByteText& unit,
                                     Absorptance absorptance);

}  // namespace kelvor
