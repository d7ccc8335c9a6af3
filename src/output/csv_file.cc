/*
 * Turns good datasets into CSV rows and writes them to a file or standard output. CsvWriter takes
 * the events of a walk: identified keeps the model name, the file is created then or at the start
 * of the walk, and datasetGood holds rows back until a run of curve points ends. Only then is it
 * known whether the run is long enough to be a curve, which decides the kind, curve and step
 * columns of its rows. finish writes the last held rows and closes the file.
 */
#include "output/csv_file.h"

#include <string>

#include "common/print_message.h"
#include "instrument/models.h"
#include "output/curve_points.h"
#include "output/data_file.h"

namespace kelvor {
namespace {

const char* const ROW_END = "\r\n";

bool isStandardOutput(const ByteText& path) { return path == "-"; }

}  // namespace

ByteText csvHeaderRow(CsvColumns columns, const ByteText& moreNames) {
  // The order of names must match appendCsvRow, where the unit also stands between rETR and qc.
  // `moreNames` has to bring its own leading comma.
  const char* const unit = columns == CsvColumns::DownloadAndUnit ? ",unit" : "";
  return ByteText("datetime,dataset,model,mark,F,Fm_prime,PAR,temperature_C,depth_m,Y_II,rETR") +
         unit + ",qc,kind,curve_id,step" + moreNames + ROW_END;
}

ByteText csvRow(const DatasetFields& fields, const ByteText& model, Absorptance absorptance,
                QualityFlags quality, const DatasetPlace& place) {
  ByteText row;
  appendCsvRow(row, fields, model, absorptance, quality, place);
  return row;
}

void appendCsvRow(ByteText& rows, const DatasetFields& fields, const ByteText& model,
                  Absorptance absorptance, QualityFlags quality, const DatasetPlace& place,
                  const ByteText* unit, const ByteText& moreFields) {
  // Appended piece by piece: kelvor-export writes a million rows at a time.
  // Only the model and the mark can hold a comma or a quote; a unit's name
  // cannot (archive_format.h).
  rows += isoDateTime(fields.dateText, fields.timeText);
  // Writes the comma in front of its value, so it cannot be used for the first column.
  const auto number = [&rows](int value) {
    rows += ',';
    rows += std::to_string(value);
  };
  number(fields.number);
  rows += ',';
  rows += csvField(model);
  rows += ',';
  rows += csvField(markText(fields.mark));
  number(fields.f);
  number(fields.fmPrime);
  number(fields.par);
  rows += ',';
  rows += leadingZeroDecimal(fields.temperatureText);
  rows += ',';
  // The comma is already written, so a missing depth leaves an empty field and later columns do
  // not shift.
  if (!fields.depthText.empty()) rows += leadingZeroDecimal(fields.depthText);
  rows += ',';
  rows += yieldText(fields.f, fields.fmPrime);
  rows += ',';
  rows += relativeEtrText(fields.f, fields.fmPrime, fields.par, absorptance);
  // Pass a unit exactly when the header was made with the unit column, or the rows will not line
  // up with it.
  if (unit != nullptr) {
    rows += ',';
    rows += *unit;
  }
  rows += ',';
  rows += qualityText(quality);
  rows += ',';
  rows += kindText(place.kind);
  if (place.kind == DatasetKind::Curve) {
    number(static_cast<int>(place.curve));
    number(static_cast<int>(place.step));
  } else {
    // Leaves curve_id and step empty.
    rows += ",,";
  }
  // Added as it is: leading comma and any quoting are up to the caller.
  rows += moreFields;
  rows += ROW_END;
}

ByteText isoDateTime(const ByteText& dateText, const ByteText& timeText) {
  // Whole seconds: the instrument's milliseconds are always ".000".
  return dateText + "T" + timeText.substr(0, timeText.find('.'));
}

ByteText leadingZeroDecimal(const ByteText& text) {
  // The zero goes after the sign: "-.5" becomes "-0.5", while "24.3" and an empty text stay as
  // they are.
  const std::size_t signLength = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() > signLength && text[signLength] == '.') {
    ByteText withZero = text;
    withZero.insert(signLength, "0");
    return withZero;
  }
  return text;
}

ByteText markText(char mark) {
  // Unsigned, because a negative char would give a negative index into the digits below.
  const auto byte = static_cast<unsigned char>(mark);
  // The backslash is escaped too, as \x5C, so a plain mark cannot be taken for the start of an
  // escape. A zero byte becomes \x00.
  if (byte >= 0x20 && byte <= 0x7E && mark != '\\') return ByteText(1, mark);
  const char* const hexDigits = "0123456789ABCDEF";
  return ByteText{'\\', 'x', hexDigits[byte >> 4], hexDigits[byte & 0x0F]};
}

ByteText csvField(const ByteText& text) {
  // Quotes are added only where needed, and a quote inside is doubled: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == ByteText::npos) return text;
  ByteText quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::unique_ptr<CsvFile> CsvFile::create(const ByteText& path, ByteText& osReason,
                                         CsvColumns columns, const ByteText& moreNames) {
  // Binary mode: the row ends are written as CR LF explicitly.
  File file = isStandardOutput(path) ? File::standardOutput() : File::open(path, "wb", osReason);
  if (!file) return nullptr;
  std::unique_ptr<CsvFile> csv(new CsvFile(std::move(file)));
  // Without its header the file is of no use, so the caller gets null and the reason.
  if (!csv->writeRows(csvHeaderRow(columns, moreNames), osReason)) return nullptr;
  return csv;
}

bool CsvFile::writeRows(const ByteText& rows, ByteText& osReason) {
  return file_.write(rows, osReason);
}

bool CsvFile::close(ByteText& osReason) { return file_.close(osReason); }

bool CsvWriter::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  model_ = instrument.model->name;
  // When the file is not due yet this succeeds without creating it.
  return !filesDue_.atIdentification() || create();
}

bool CsvWriter::readyToWalk(const WalkStart& start) {
  return !filesDue_.atWalk(start) || create();
}

bool CsvWriter::create() {
  // Must come before the file is opened, since mode "wb" empties an existing file.
  if (!keepEarlierOutput(path_, "the CSV file", "kelvor")) return false;
  ByteText reason;
  file_ = CsvFile::create(path_, reason);
  return file_ ? true : failed("create", reason);
}

bool CsvWriter::datasetGood(const DatasetFields& fields, std::int64_t /*atMs*/) {
  QualityFlags quality = valueFlags(fields);
  // A dataset whose texts give no seconds is left out of the clock check and does not advance
  // `clock_`.
  if (const std::optional<std::int64_t> seconds = clockSeconds(fields.dateText, fields.timeText)) {
    quality |= clock_.next(*seconds);
  }
  std::optional<CurvePoint> point = curvePoint(fields, ByteText(), absorptance_);
  // The finished run is written before the new point is held, or the point would be counted in the
  // wrong run. A dataset that gives no point does not end a run; its row waits among the others.
  if (point && runEnd_ && !continuesRun(*runEnd_, *point, curveRule_) && !writeHeldRows()) {
    return false;
  }
  if (point) {
    // Copied here because `point` is moved into the held row below.
    runEnd_ = point;
    ++runPoints_;
  }
  held_.push_back({fields, quality, std::move(point)});
  return true;
}

bool CsvWriter::writeHeldRows() {
  // A run shorter than `minSteps` is no curve: its rows are written as datasets outside curves and
  // use up no curve number.
  const bool curve = runPoints_ >= static_cast<std::size_t>(curveRule_.minSteps);
  if (curve) ++curvesWritten_;
  ByteText rows;
  std::size_t step = 0;
  for (const HeldRow& row : held_) {
    // Rows without a point inside a curve get a place outside it and do not advance `step`, so the
    // steps stay consecutive.
    const DatasetPlace place = curve && row.point
                                   ? DatasetPlace{DatasetKind::Curve, curvesWritten_, ++step}
                                   : placeOutsideCurves(row.fields.par);
    appendCsvRow(rows, row.fields, model_, absorptance_, row.quality, place);
  }
  // Cleared before the write is tried, so rows that fail are not written again.
  held_.clear();
  runEnd_.reset();
  runPoints_ = 0;
  ByteText reason;
  return rows.empty() || file_->writeRows(rows, reason) || failed("write", reason);
}

bool CsvWriter::finish() {
  if (!file_) return true;
  // No further point comes to end the last run, so its rows must be written here, before the file
  // is closed.
  if (!writeHeldRows()) {
    file_.reset();
    return false;
  }
  ByteText reason;
  const bool closed = file_->close(reason);
  file_.reset();
  // A failed close is told as a failed write, since buffered rows may reach the disk only at that
  // point.
  return closed || failed("write", reason);
}

// Returns false so that callers can report and fail in one expression.
bool CsvWriter::failed(const char* what, const ByteText& osReason) const {
  writeDiagnostic(formatMessage("kelvor: can't %s CSV file %s: %s\n", what, path_, osReason));
  return false;
}

}  // namespace kelvor
