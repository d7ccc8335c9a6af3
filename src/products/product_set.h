#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "analysis/field_sheet.h"
#include "analysis/light_curves.h"
#include "analysis/photosynthesis.h"
#include "common/byte_text.h"
#include "common/time_zone.h"
#include "output/csv_file.h"
#include "output/data_file_reader.h"

namespace kelvor {

// The products made of a set of datasets at the end of a run, the same for
// a download (kelvor) and for files read back (kelvor-export): the CSV
// table, the plot, the data file, the light curves' table and plot, and the
// report. They show the datasets in time order, each exact duplicate once;
// the light curves are found in each unit's datasets in that order.

// Where a stretch of ProductSet::datasets came from.
struct DatasetSource {
  enum class Kind {
    DataFile,  // a data file read back: its datasets as its lines come
    Archive,   // an archive: its datasets as the archive keeps them
    Download,  // a download: its datasets in the order the walk read them
  };
  Kind kind = Kind::DataFile;
  ByteText name;     // its unit's, or the data file's; empty: a download of no known unit
  ByteText version;  // the identification reply, when known
  // A download's model: the plot names it though no dataset shows it.
  ByteText model;
  std::size_t begin = 0;  // its datasets: [begin, end) of ProductSet::datasets
  std::size_t end = 0;
};

// The datasets to make products of, source by source.
struct ProductSet {
  std::vector<StoredDataset> datasets;
  // In the order of their datasets; a download's may hold none.
  std::vector<DatasetSource> sources;
};

// Which products to make, and how.
struct ProductRequest {
  const char* program = "kelvor";  // names the messages on standard error
  std::optional<ByteText> csv;     // "-": standard output
  // The CSV table's columns: with the unit's when archives were read, though
  // the datasets chosen may all come from data files.
  CsvColumns csvColumns = CsvColumns::Download;
  std::optional<ByteText> svg;
  // A data file of one model's archived datasets; "-": standard output.
  std::optional<ByteText> kora;
  std::optional<ByteText> curves;  // the light curves' table; "-": standard output
  std::optional<ByteText> curvesSvg;
  std::optional<ByteText> html;
  std::optional<ByteText> daily;  // the daily summaries; "-": standard output
  Absorptance absorptance;
  CurveRule curveRule;
  // Where the light curves' rule is changed, for the note that none was
  // found ("see --curve-steps and --curve-gap"); empty: not said.
  ByteText curveRuleHint;
  // The zone the instrument's clock keeps: the CSV table gains its utc and
  // time_flag columns.
  std::optional<TimeZone> zone;
  ByteText zoneName;  // as given: the report names it
  // Field sheets whose columns the CSV table, the light curves' table and
  // the daily summaries gain; their clock checks correct the clock.
  std::vector<FieldSheet> sheets;
  // The zones the sheets' time_zone column names (readSheetZones): a dataset
  // a row claims keeps its row's zone, before `zone`.
  std::map<ByteText, TimeZone> sheetZones;
};

// The zones that the time_zone column of `sheets` names, read from the zone
// files under `zoneinfo`; nothing after telling on standard error, in the
// name of `program`, which row names one that cannot be read.
std::optional<std::map<ByteText, TimeZone>> readSheetZones(const std::vector<FieldSheet>& sheets,
                                                           const ByteText& zoneinfo,
                                                           const char* program);

// Whether `request` asks for a product besides the data file.
bool asksForProducts(const ProductRequest& request);

// Makes the products `request` asks for of `set` (of an empty set too),
// each output that replaces a file keeping the earlier one (keepEarlierOutput).
// Everything else it has to say goes to standard error, each line begun with
// the program's name: outputs it could not write, sheet rows that claim
// nothing, that no light curve was found. False when an output could not be
// written.
bool writeProducts(const ProductSet& set, const ProductRequest& request);

}  // namespace kelvor
