/*
 * Prints one console line for each good dataset, with the depth added only for a model that has
 * one; identified must come before datasetGood, which needs the model.
 */
#include "output/console_report.h"

#include "common/print_message.h"

namespace kelvor {

ByteText reportLine(const DatasetFields& fields, const ModelDescriptor& model) {
  ByteText line = formatMessage("Dataset %d: %s %s; F = %d, Fm' = %d, PAR = %d, Temp. = %s",
                                fields.number, fields.dateText, fields.timeText, fields.f,
                                fields.fmPrime, fields.par, fields.temperatureText);
  if (model.hasDepth) line += formatMessage(", Depth = %s", fields.depthText);
  return line + "\r\n";
}

void reportDataset(const DatasetFields& fields, const ModelDescriptor& model) {
  writeConsole(reportLine(fields, model));
}

bool ConsoleReport::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  // Keeps a pointer, not a copy, so the descriptor must outlive this report.
  model_ = instrument.model;
  return true;
}

bool ConsoleReport::datasetGood(const DatasetFields& fields, std::int64_t /*atMs*/) {
  reportDataset(fields, *model_);
  return true;
}

}  // namespace kelvor
