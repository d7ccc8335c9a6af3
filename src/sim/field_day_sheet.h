#pragma once

#include <string>

#include "sim/instrument_model.h"

namespace kelvor::sim {

// The field sheet of a field day (config.fieldDaySamples samples): a CSV
// table that kelvor-export --sheet reads, "from,to,sample" and one row per
// turn of a sample, its window on the instrument's clock as the datasets of
// the memory show it (a clock reset included) from the turn's first dataset
// to one second after its last. Empty without a field day.
std::string fieldDaySheet(const InstrumentConfig& config);

}  // namespace kelvor::sim
