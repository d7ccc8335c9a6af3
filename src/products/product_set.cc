#include "products/product_set.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "common/file.h"
#include "common/print_message.h"
#include "common/utc_time.h"
#include "instrument/models.h"
#include "output/csv_file.h"
#include "output/curve_points.h"
#include "output/curves_plot.h"
#include "output/curves_table.h"
#include "output/data_file.h"
#include "output/dataset_kinds.h"
#include "output/html_report.h"
#include "output/quality.h"
#include "output/svg_plot.h"
#include "products/dataset_order.h"

namespace kelvor {
namespace {

// How many bytes of CSV rows go to the system at once.
constexpr std::size_t CSV_PIECE = std::size_t{1} << 20;

// Says `message` on standard error in the name of the request's program.
void tell(const ProductRequest& request, const ByteText& message) {
  writeDiagnostic(ByteText(request.program) + ": " + message + "\n");
}

// The source of the dataset at `index`.
std::size_t sourceOf(const std::vector<DatasetSource>& sources, std::size_t index) {
  const auto after = std::upper_bound(
      sources.begin(), sources.end(), index,
      [](std::size_t at, const DatasetSource& source) { return at < source.begin; });
  return static_cast<std::size_t>(after - sources.begin()) - 1;
}

bool countsAsUnit(const DatasetSource& source) {
  return source.kind != DatasetSource::Kind::DataFile;
}

// The quality flags of every dataset: its values', and its clock's judged
// in the order each source holds them as written: a data file's as its lines
// come, a download's as the walk read them, an archive's as the instrument
// wrote them.
std::vector<QualityFlags> qualityFlags(const ProductSet& set) {
  const std::vector<StoredDataset>& datasets = set.datasets;
  std::vector<QualityFlags> flags(datasets.size());
  std::vector<ClockWatch> clocks(set.sources.size());
  const auto watch = [&](std::size_t index, ClockWatch& clock) {
    const DatasetFields& fields = datasets[index].fields;
    flags[index] = valueFlags(fields);
    if (const std::optional<std::int64_t> seconds =
            clockSeconds(fields.dateText, fields.timeText)) {
      flags[index] |= clock.next(*seconds);
    }
  };
  const auto isArchive = [](const DatasetSource& source) {
    return source.kind == DatasetSource::Kind::Archive;
  };
  for (std::size_t i = 0; i < set.sources.size(); ++i) {
    if (isArchive(set.sources[i])) continue;
    for (std::size_t index = set.sources[i].begin; index < set.sources[i].end; ++index) {
      watch(index, clocks[i]);
    }
  }
  if (std::none_of(set.sources.begin(), set.sources.end(), isArchive)) return flags;
  for (const std::size_t index : writtenOrder(datasets)) {
    const std::size_t source = sourceOf(set.sources, index);
    if (isArchive(set.sources[source])) watch(index, clocks[source]);
  }
  return flags;
}

// The light curves among the datasets and the place of every dataset.
struct CurvesFound {
  std::vector<LightCurve> curves;
  std::vector<DatasetPlace> places;  // by the datasets' index
};

// Finds the light curves among `datasets` in each unit's datasets in time
// order (those of data files, of no unit, first), by the request's rule.
CurvesFound findCurves(const std::vector<StoredDataset>& datasets, const DatasetOrder& order,
                       const ProductRequest& request) {
  std::vector<CurvePoint> series;
  std::vector<std::size_t> seriesDatasets;  // the index of each point's dataset
  series.reserve(order.size());
  seriesDatasets.reserve(order.size());
  for (const std::size_t index : order) {
    const StoredDataset& dataset = datasets[index];
    if (std::optional<CurvePoint> point =
            curvePoint(dataset.fields, dataset.unit, request.absorptance)) {
      series.push_back(std::move(*point));
      seriesDatasets.push_back(index);
    }
  }
  std::vector<std::size_t> byUnit(series.size());
  for (std::size_t i = 0; i < byUnit.size(); ++i) byUnit[i] = i;
  std::stable_sort(byUnit.begin(), byUnit.end(), [&series](std::size_t a, std::size_t b) {
    return series[a].unit < series[b].unit;
  });
  std::vector<CurvePoint> unitSeries;
  unitSeries.reserve(series.size());
  for (const std::size_t at : byUnit) unitSeries.push_back(std::move(series[at]));
  CurvesFound found;
  found.curves = findLightCurves(unitSeries, request.curveRule);
  found.places.reserve(datasets.size());
  for (const StoredDataset& dataset : datasets) {
    found.places.push_back(placeOutsideCurves(dataset.fields.par));
  }
  const std::vector<DatasetPlace> places = seriesPlaces(unitSeries, found.curves);
  for (std::size_t i = 0; i < places.size(); ++i) {
    found.places[seriesDatasets[byUnit[i]]] = places[i];
  }
  return found;
}

// The utc and time_flag fields of a dataset whose clock keeps `zone`: the
// moment in UTC when the local time stands for one; else empty, and why.
ByteText zoneFields(const DatasetFields& fields, const TimeZone& zone) {
  const std::optional<std::int64_t> local = clockSeconds(fields.dateText, fields.timeText);
  if (!local) return ",,";
  const TimeZone::LocalTime resolved = zone.resolve(*local);
  switch (resolved.kind) {
    case TimeZone::LocalTime::Kind::Unique:
      return "," + utcTimeText(resolved.utcSeconds) + ",";
    case TimeZone::LocalTime::Kind::Ambiguous:
      return ",,ambiguous";
    case TimeZone::LocalTime::Kind::Nonexistent:
      return ",,nonexistent";
  }
  return ",,";
}

// The fields of `values`, each with a comma before it, quoted as needed.
ByteText commaJoined(const std::vector<ByteText>& values) {
  ByteText text;
  for (const ByteText& value : values) text += "," + csvField(value);
  return text;
}

// What the field sheets give each dataset.
struct SheetFields {
  std::vector<ByteText> columns;              // none: no sheet, or one without carried columns
  std::vector<std::vector<ByteText>> values;  // by the datasets' index
};

// Gives every dataset the values of the sheet row that claims it, telling
// on standard error of rows that clash or claim nothing.
SheetFields matchSheets(const ProductSet& set, const ProductRequest& request) {
  SheetFields sheet;
  if (request.sheets.empty()) return sheet;
  std::vector<SheetDataset> described;
  described.reserve(set.datasets.size());
  for (std::size_t i = 0; i < set.datasets.size(); ++i) {
    const DatasetFields& fields = set.datasets[i].fields;
    described.push_back({set.sources[sourceOf(set.sources, i)].name, fields.number,
                         clockSeconds(fields.dateText, fields.timeText)});
  }
  const SheetMatch match = matchFieldSheets(request.sheets, described);
  for (const ByteText& warning : match.warnings) tell(request, warning);
  sheet.columns = sheetColumns(request.sheets);
  sheet.values.reserve(set.datasets.size());
  for (const std::optional<SheetRowRef>& row : match.rows) {
    sheet.values.push_back(sheetValues(request.sheets, sheet.columns, row));
  }
  return sheet;
}

// What the products have worked out of the set, each asked for once.
struct Worked {
  DatasetOrder order;  // time order
  std::vector<QualityFlags> quality;
  CurvesFound found;
  SheetFields sheet;
  std::vector<FittedCurve> curves;  // the light curves found, fitted
};

bool writeCsv(const ByteText& path, const ProductSet& set, const Worked& worked,
              const ProductRequest& request) {
  if (!keepEarlierOutput(path, "the CSV file", request.program)) return false;
  const std::vector<StoredDataset>& datasets = set.datasets;
  const DatasetOrder& order = worked.order;
  const SheetFields& sheet = worked.sheet;
  const CsvColumns columns = request.csvColumns;
  const std::optional<TimeZone>& zone = request.zone;
  ByteText reason;
  std::unique_ptr<CsvFile> csv = CsvFile::create(
      path, reason, columns, (zone ? ",utc,time_flag" : "") + commaJoined(sheet.columns));
  bool written = csv != nullptr;
  ByteText rows;
  for (std::size_t i = 0; written && i < order.size(); ++i) {
    const StoredDataset& dataset = datasets[order[i]];
    appendCsvRow(rows, dataset.fields, dataset.model, request.absorptance, worked.quality[order[i]],
                 worked.found.places[order[i]],
                 columns == CsvColumns::DownloadAndUnit ? &dataset.unit : nullptr,
                 (zone ? zoneFields(dataset.fields, *zone) : ByteText()) +
                     (sheet.columns.empty() ? ByteText() : commaJoined(sheet.values[order[i]])));
    if (rows.size() >= CSV_PIECE || i + 1 == order.size()) {
      written = csv->writeRows(rows, reason);
      rows.clear();
    }
  }
  if (csv) written = csv->close(reason) && written;
  if (!written) tell(request, formatMessage("can't write CSV file %s: %s", path, reason));
  return written;
}

// What the plot's title and legend name: the units and data files read
// (sources of the same name are one), and the models of `plotted`, else
// the one a download names.
PlotCaption plotCaption(const ProductSet& set, const std::vector<std::size_t>& plotted) {
  PlotCaption caption;
  const auto addModel = [&caption](const ByteText& model) {
    if (!model.empty() &&
        std::find(caption.models.begin(), caption.models.end(), model) == caption.models.end()) {
      caption.models.push_back(model);
    }
  };
  for (const std::size_t index : plotted) addModel(set.datasets[index].model);
  if (caption.models.empty()) {
    for (const DatasetSource& source : set.sources) addModel(source.model);
  }
  long long units = 0;
  long long files = 0;
  for (const DatasetSource& source : set.sources) {
    if (std::find(caption.series.begin(), caption.series.end(), source.name) !=
        caption.series.end()) {
      continue;
    }
    caption.series.push_back(source.name);
    ++(countsAsUnit(source) ? units : files);
  }
  const auto counted = [](long long count, const char* noun) {
    return count == 1 ? formatMessage("%d %s", count, noun) : formatMessage("%d %ss", count, noun);
  };
  if (units + files == 1) {
    // A download of a unit the archive did not name names none.
    if (!caption.series.front().empty()) {
      caption.subject = (units == 1 ? "unit " : "") + caption.series.front();
    }
  } else if (files == 0) {
    caption.subject = counted(units, "unit");
  } else if (units == 0) {
    caption.subject = counted(files, "data file");
  } else {
    caption.subject = counted(units, "unit") + " and " + counted(files, "data file");
  }
  return caption;
}

bool writeSvg(const ByteText& path, const ProductSet& set, const Worked& worked,
              const ProductRequest& request) {
  std::vector<PlotSample> samples;
  std::vector<std::size_t> plotted;
  for (const std::size_t index : worked.order) {
    if (std::optional<PlotSample> sample =
            plotSample(set.datasets[index].fields, request.absorptance)) {
      sample->kind = worked.found.places[index].kind;
      sample->curve = worked.found.places[index].curve;
      samples.push_back(*sample);
      plotted.push_back(index);
    }
  }
  const PlotCaption caption = plotCaption(set, plotted);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const ByteText& name = set.sources[sourceOf(set.sources, plotted[i])].name;
    samples[i].series = static_cast<std::size_t>(
        std::find(caption.series.begin(), caption.series.end(), name) - caption.series.begin());
  }
  if (!keepEarlierOutput(path, "the SVG file", request.program)) return false;
  ByteText reason;
  if (writeSvgPlot(path, samples, caption, reason)) return true;
  tell(request, formatMessage("can't write SVG file %s: %s", path, reason));
  return false;
}

// The data file a download of archived datasets of one model writes, in the
// instrument's order: what the desktop application reads.
bool writeKora(const ByteText& path, const ProductSet& set, const ProductRequest& request) {
  const std::vector<StoredDataset>& datasets = set.datasets;
  const DatasetOrder order = instrumentOrder(datasets);
  ByteText lines;
  if (!order.empty()) {
    const StoredDataset& first = datasets[order.front()];
    const ModelDescriptor* model = modelNamed(first.model);
    if (model == nullptr) {
      tell(request, formatMessage("can't write data file %s: this kelvor does not know the "
                                  "model %s",
                                  path, first.model));
      return false;
    }
    lines = headerBlock(first.fields, *model);
    for (const std::size_t index : order) lines += datasetLine(datasets[index].fields);
  }
  ByteText reason;
  File file = path == "-" ? File::standardOutput() : File::open(path, "wb", reason);
  bool written = file && file.write(lines, reason);
  if (file) written = file.close(reason) && written;
  if (!written) tell(request, formatMessage("can't write data file %s: %s", path, reason));
  return written;
}

// The report of the datasets in time order: the units (and data files) as
// the plot names them, each once.
bool writeReport(const ByteText& path, const ProductSet& set, const Worked& worked,
                 const ProductRequest& request) {
  ReportContent content;
  content.subject = plotCaption(set, worked.order).subject;
  content.absorptance = request.absorptance;
  content.curves = worked.curves;
  std::vector<std::size_t> unitOfSource;
  for (const DatasetSource& source : set.sources) {
    const auto same =
        std::find_if(content.units.begin(), content.units.end(),
                     [&](const ReportUnit& unit) { return unit.name == source.name; });
    unitOfSource.push_back(static_cast<std::size_t>(same - content.units.begin()));
    if (same == content.units.end()) content.units.push_back({source.name, source.version});
  }
  content.datasets.reserve(worked.order.size());
  for (const std::size_t index : worked.order) {
    const StoredDataset& dataset = set.datasets[index];
    content.datasets.push_back({dataset.fields, dataset.model,
                                unitOfSource[sourceOf(set.sources, index)], worked.quality[index]});
  }
  if (!keepEarlierOutput(path, "the report", request.program)) return false;
  ByteText reason;
  if (writeHtmlReport(path, content, reason)) return true;
  tell(request, formatMessage("can't write the report %s: %s", path, reason));
  return false;
}

bool writeCurves(const Worked& worked, const ProductRequest& request) {
  bool written = true;
  ByteText reason;
  const SheetFields& sheet = worked.sheet;
  // A curve takes the sheet's values of its first step.
  std::vector<std::vector<ByteText>> curveValues(sheet.columns.empty() ? 0 : worked.curves.size());
  const std::vector<DatasetPlace>& places = worked.found.places;
  for (std::size_t i = 0; i < places.size() && !curveValues.empty(); ++i) {
    const DatasetPlace& place = places[i];
    if (place.kind == DatasetKind::Curve && place.step == 1 && place.curve >= 1 &&
        place.curve <= curveValues.size()) {
      curveValues[place.curve - 1] = sheet.values[i];
    }
  }
  if (request.curves) {
    if (!keepEarlierOutput(*request.curves, "the light curves' table", request.program)) {
      written = false;
    } else if (!writeCurvesTable(*request.curves, worked.curves, reason, sheet.columns,
                                 curveValues)) {
      tell(request,
           formatMessage("can't write the light curves' table %s: %s", *request.curves, reason));
      written = false;
    }
  }
  if (request.curvesSvg) {
    if (!keepEarlierOutput(*request.curvesSvg, "the light curves' plot", request.program)) {
      written = false;
    } else if (!writeCurvesPlot(*request.curvesSvg, worked.curves, reason)) {
      tell(request,
           formatMessage("can't write the light curves' plot %s: %s", *request.curvesSvg, reason));
      written = false;
    }
  }
  return written;
}

}  // namespace

bool asksForProducts(const ProductRequest& request) {
  return request.csv || request.svg || request.curves || request.curvesSvg || request.html;
}

bool writeProducts(const ProductSet& set, const ProductRequest& request) {
  bool written = true;
  if (request.kora && !writeKora(*request.kora, set, request)) written = false;
  if (!asksForProducts(request)) return written;
  Worked worked;
  worked.order = timeOrder(set.datasets);
  if (request.csv || request.html) worked.quality = qualityFlags(set);
  worked.found = findCurves(set.datasets, worked.order, request);
  worked.sheet = matchSheets(set, request);
  if (request.csv && !writeCsv(*request.csv, set, worked, request)) written = false;
  if (request.svg && !writeSvg(*request.svg, set, worked, request)) written = false;
  if (request.curves || request.curvesSvg || request.html) {
    if (worked.found.curves.empty()) {
      tell(request, noLightCurveText(request.curveRule, request.curveRuleHint));
    }
    worked.curves = fittedCurves(worked.found.curves);
  }
  if ((request.curves || request.curvesSvg) && !writeCurves(worked, request)) written = false;
  if (request.html && !writeReport(*request.html, set, worked, request)) written = false;
  return written;
}

}  // namespace kelvor
