#include "products/product_set.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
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
#include "output/daily_table.h"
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
  // The datasets of `order` grouped by unit, in the order of the units'
  // names, each unit's as `order` has them: a count of each unit's, not a
  // sort of a million, and the points made once, where they belong.
  std::map<ByteText, std::size_t> unitCounts;
  std::vector<std::size_t> byUnit(order.size());
  {
    const ByteText* lastUnit = nullptr;
    std::size_t* lastCount = nullptr;
    std::vector<std::size_t*> counts;  // by the order's place
    counts.reserve(order.size());
    for (const std::size_t index : order) {
      const ByteText& unit = datasets[index].unit;
      if (lastUnit == nullptr || unit != *lastUnit) {
        lastUnit = &unit;
        lastCount = &unitCounts[unit];
      }
      ++*lastCount;
      counts.push_back(lastCount);
    }
    std::size_t start = 0;
    for (auto& [unit, count] : unitCounts) start += std::exchange(count, start);
    // Each unit's count is its start now; a place taken moves it on.
    for (std::size_t i = 0; i < order.size(); ++i) byUnit[(*counts[i])++] = order[i];
  }
  std::vector<CurvePoint> unitSeries;
  std::vector<std::size_t> seriesDatasets;  // the index of each point's dataset
  unitSeries.reserve(byUnit.size());
  seriesDatasets.reserve(byUnit.size());
  for (const std::size_t index : byUnit) {
    const StoredDataset& dataset = datasets[index];
    if (std::optional<CurvePoint> point =
            curvePoint(dataset.fields, dataset.unit, request.absorptance)) {
      unitSeries.push_back(std::move(*point));
      seriesDatasets.push_back(index);
    }
  }
  CurvesFound found;
  found.curves = findLightCurves(unitSeries, request.curveRule);
  found.places.reserve(datasets.size());
  for (const StoredDataset& dataset : datasets) {
    found.places.push_back(placeOutsideCurves(dataset.fields.par));
  }
  const std::vector<DatasetPlace> places = seriesPlaces(unitSeries, found.curves);
  for (std::size_t i = 0; i < places.size(); ++i) found.places[seriesDatasets[i]] = places[i];
  return found;
}

// The utc and time_flag fields of a dataset whose clock, corrected by
// `correction` seconds, keeps `zone` (none: unknown): the moment in UTC when
// the local time stands for one; else empty, and why.
ByteText zoneFields(const DatasetFields& fields, const TimeZone* zone,
                    const std::optional<double>& correction) {
  const std::optional<std::int64_t> shown = clockSeconds(fields.dateText, fields.timeText);
  if (!shown || zone == nullptr) return ",,";
  const std::int64_t local = *shown + std::llround(correction.value_or(0.0));
  const TimeZone::LocalTime resolved = zone->resolve(local);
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

// The clock_correction_s field: the seconds the sheet's clock checks add to
// the time shown, to 0.1 s; empty without a check for the unit.
ByteText correctionField(const std::optional<double>& correction) {
  if (!correction) return ",";
  char text[48];
  std::snprintf(text, sizeof text, ",%.1f", *correction);
  return text;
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
  std::vector<std::optional<double>> corrections;  // by the datasets' index; none: no checks
};

// The zone each dataset's clock keeps: its sheet row's time_zone, else the
// request's zone; null when neither gives one.
const TimeZone* zoneOf(const SheetFields& sheet, std::size_t index,
                       const ProductRequest& request) {
  const auto column = std::find(sheet.columns.begin(), sheet.columns.end(), "time_zone");
  if (column != sheet.columns.end()) {
    const ByteText& name =
        sheet.values[index][static_cast<std::size_t>(column - sheet.columns.begin())];
    const auto found = request.sheetZones.find(name);
    if (found != request.sheetZones.end()) return &found->second;
  }
  return request.zone ? &*request.zone : nullptr;
}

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
  if (!hasClockChecks(request.sheets)) return sheet;
  sheet.corrections.reserve(set.datasets.size());
  for (const SheetDataset& dataset : described) {
    sheet.corrections.push_back(
        dataset.clockSeconds
            ? clockCorrection(request.sheets, dataset.unit, *dataset.clockSeconds)
            : std::nullopt);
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
  const bool corrected = !sheet.corrections.empty();
  const bool zoned = request.zone || !request.sheetZones.empty();
  ByteText reason;
  std::unique_ptr<CsvFile> csv = CsvFile::create(
      path, reason, columns,
      ByteText(corrected ? ",clock_correction_s" : "") + (zoned ? ",utc,time_flag" : "") +
          commaJoined(sheet.columns));
  bool written = csv != nullptr;
  ByteText rows;
  for (std::size_t i = 0; written && i < order.size(); ++i) {
    const StoredDataset& dataset = datasets[order[i]];
    appendCsvRow(rows, dataset.fields, dataset.model, request.absorptance, worked.quality[order[i]],
                 worked.found.places[order[i]],
                 columns == CsvColumns::DownloadAndUnit ? &dataset.unit : nullptr,
                 (corrected ? correctionField(sheet.corrections[order[i]]) : ByteText()) +
                     (zoned ? zoneFields(dataset.fields, zoneOf(sheet, order[i], request),
                                         corrected ? sheet.corrections[order[i]] : std::nullopt)
                            : ByteText()) +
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

// The daily summaries with the sheet's columns each carries.
struct DailyTable {
  std::vector<DailySummary> summaries;
  std::vector<ByteText> carried;             // the sheet's columns but sample
  std::vector<std::vector<ByteText>> values;  // by the summaries' index; none without columns
};

// The daily summaries of the datasets without a quality flag, by unit (as
// the plot names them), the sheet's sample and the day of the instrument's
// clock (corrected by the sheet's clock checks), with the sheet's other
// columns of each day's first dataset.
DailyTable dailyTable(const ProductSet& set, const Worked& worked, const ProductRequest& request) {
  const SheetFields& sheet = worked.sheet;
  const auto sampleColumn = std::find(sheet.columns.begin(), sheet.columns.end(), "sample");
  const auto sampleOf = [&](std::size_t index) {
    return sampleColumn == sheet.columns.end()
               ? ByteText()
               : sheet.values[index][static_cast<std::size_t>(sampleColumn - sheet.columns.begin())];
  };
  // The clock checks' correction, in whole seconds.
  const auto correctionOf = [&sheet](std::size_t index) -> std::int64_t {
    return sheet.corrections.empty() ? 0 : std::llround(sheet.corrections[index].value_or(0.0));
  };
  std::vector<DailyMeasurement> measurements;
  std::vector<DailyCurve> dayCurves;
  for (std::size_t i = 0; i < set.datasets.size(); ++i) {
    const ByteText& unit = set.sources[sourceOf(set.sources, i)].name;
    const DatasetPlace& place = worked.found.places[i];
    if (place.kind == DatasetKind::Curve && place.step == 1 && place.curve >= 1 &&
        place.curve <= worked.curves.size()) {
      if (std::optional<DailyCurve> curve =
              dailyCurve(worked.curves[place.curve - 1], unit, sampleOf(i))) {
        curve->localSeconds += correctionOf(i);
        dayCurves.push_back(std::move(*curve));
      }
    }
    if (worked.quality[i] != 0) continue;
    if (std::optional<DailyMeasurement> measurement = dailyMeasurement(
            set.datasets[i].fields, place, request.absorptance, unit, sampleOf(i), i)) {
      measurement->localSeconds += correctionOf(i);
      measurements.push_back(std::move(*measurement));
    }
  }
  DailyTable table;
  table.summaries = summarizeDays(std::move(measurements), dayCurves);
  std::vector<std::size_t> carriedAt;
  for (std::size_t i = 0; i < sheet.columns.size(); ++i) {
    if (sheet.columns[i] == "sample") continue;
    table.carried.push_back(sheet.columns[i]);
    carriedAt.push_back(i);
  }
  table.values.resize(table.carried.empty() ? 0 : table.summaries.size());
  for (std::size_t i = 0; i < table.values.size(); ++i) {
    for (const std::size_t at : carriedAt) {
      table.values[i].push_back(sheet.values[table.summaries[i].firstSource][at]);
    }
  }
  return table;
}

bool writeDaily(const ByteText& path, const DailyTable& table, const ProductRequest& request) {
  if (!keepEarlierOutput(path, "the daily summaries", request.program)) return false;
  ByteText reason;
  if (writeDailyTable(path, table.summaries, reason, table.carried, table.values)) return true;
  tell(request, formatMessage("can't write the daily summaries %s: %s", path, reason));
  return false;
}

// The report of the datasets in time order: the units (and data files) as
// the plot names them, each once; the datasets' kinds, their UTC where a
// zone is declared, and the field sheets' values.
bool writeReport(const ByteText& path, const ProductSet& set, const Worked& worked,
                 const ProductRequest& request, const DailyTable* daily) {
  ReportContent content;
  if (daily != nullptr) {
    ReportTable& table = content.tables.emplace_back();
    table.title = "Daily summaries";
    table.columns = dailyColumns(daily->carried);
    for (std::size_t i = 0; i < daily->summaries.size(); ++i) {
      table.rows.push_back(dailyCells(daily->summaries[i], i < daily->values.size()
                                                               ? daily->values[i]
                                                               : std::vector<ByteText>()));
    }
  }
  content.subject = plotCaption(set, worked.order).subject;
  content.absorptance = request.absorptance;
  content.curves = worked.curves;
  if (request.zone) content.timeZone = request.zoneName;
  const SheetFields& sheet = worked.sheet;
  content.sheetColumns = sheet.columns;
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
    ReportDataset& shown = content.datasets.emplace_back();
    shown.fields = dataset.fields;
    shown.model = dataset.model;
    shown.unit = unitOfSource[sourceOf(set.sources, index)];
    shown.flags = worked.quality[index];
    shown.place = worked.found.places[index];
    if (!sheet.columns.empty()) shown.sheetValues = sheet.values[index];
    const std::optional<std::int64_t> shownSeconds =
        clockSeconds(dataset.fields.dateText, dataset.fields.timeText);
    const TimeZone* zone = zoneOf(sheet, index, request);
    if (zone != nullptr && shownSeconds) {
      const std::int64_t local =
          *shownSeconds + (sheet.corrections.empty()
                               ? 0
                               : std::llround(sheet.corrections[index].value_or(0.0)));
      const TimeZone::LocalTime resolved = zone->resolve(local);
      if (resolved.kind == TimeZone::LocalTime::Kind::Unique) {
        shown.utcOffsetSeconds = resolved.utcSeconds - *shownSeconds;
      }
    }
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

std::optional<std::map<ByteText, TimeZone>> readSheetZones(const std::vector<FieldSheet>& sheets,
                                                           const ByteText& zoneinfo,
                                                           const char* program) {
  std::map<ByteText, TimeZone> zones;
  for (const FieldSheet& one : sheets) {
    const auto column = std::find(one.carried.begin(), one.carried.end(), "time_zone");
    if (column == one.carried.end()) continue;
    const auto at = static_cast<std::size_t>(column - one.carried.begin());
    for (const FieldSheetRow& row : one.rows) {
      const ByteText& name = row.values[at];
      if (name.empty() || zones.count(name) != 0) continue;
      ByteText problem;
      std::optional<TimeZone> zone = timeZoneNamed(name, zoneinfo, problem);
      if (!zone) {
        writeDiagnostic(ByteText(program) + ": " +
                        formatMessage("%s:%d: time_zone %s: %s", one.name, row.line, name, problem) +
                        "\n");
        return std::nullopt;
      }
      zones.emplace(name, std::move(*zone));
    }
  }
  return zones;
}

bool asksForProducts(const ProductRequest& request) {
  return request.csv || request.svg || request.curves || request.curvesSvg || request.html ||
         request.daily;
}

bool writeProducts(const ProductSet& set, const ProductRequest& request) {
  bool written = true;
  if (request.kora && !writeKora(*request.kora, set, request)) written = false;
  if (!asksForProducts(request)) return written;
  Worked worked;
  worked.order = timeOrder(set.datasets);
  if (request.csv || request.html || request.daily) worked.quality = qualityFlags(set);
  worked.found = findCurves(set.datasets, worked.order, request);
  worked.sheet = matchSheets(set, request);
  if (request.csv && !writeCsv(*request.csv, set, worked, request)) written = false;
  if (request.svg && !writeSvg(*request.svg, set, worked, request)) written = false;
  if (request.curves || request.curvesSvg || request.html || request.daily) {
    if (worked.found.curves.empty()) {
      tell(request, noLightCurveText(request.curveRule, request.curveRuleHint));
    }
    worked.curves = fittedCurves(worked.found.curves);
  }
  if ((request.curves || request.curvesSvg) && !writeCurves(worked, request)) written = false;
  std::optional<DailyTable> daily;
  if (request.daily) daily = dailyTable(set, worked, request);
  if (request.daily && !writeDaily(*request.daily, *daily, request)) written = false;
  if (request.html && !writeReport(*request.html, set, worked, request, daily ? &*daily : nullptr)) {
    written = false;
  }
  return written;
}

}  // namespace kelvor
