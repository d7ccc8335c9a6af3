#include "output/console_report.h"

#include "common/print_message.h"

namespace kelvor {

ByteText reportLine(const DatasetFields& fields, bool hasDepth) {
  ByteText line = formatMessage("Dataset %d: %s %s; F = %d, Fm' = %d, PAR = %d, Temp. = %s",
                                {fields.number, fields.dateText, fields.timeText, fields.f,
                                 fields.fmPrime, fields.par, fields.temperatureText});
  if (hasDepth) line += formatMessage(", Depth = %s", {fields.depthText});
  return line + "\r\n";
}

void reportDataset(const DatasetFields& fields, bool hasDepth) {
  writeConsole(reportLine(fields, hasDepth));
}

bool ConsoleReport::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  hasDepth_ = instrument.hasDepth;
  return true;
}

bool ConsoleReport::datasetGood(const DatasetFields& fields, std::int64_t /*atMs*/) {
  reportDataset(fields, hasDepth_);
  return true;
}

}  // namespace kelvor
