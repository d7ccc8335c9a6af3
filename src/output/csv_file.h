#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "common/file.h"
#include "download/files_due.h"
#include "download/walk_observer.h"
#include "analysis/light_curves.h"
#include "output/data_file.h"
#include "analysis/photosynthesis.h"
#include "output/dataset_kinds.h"
#include "output/quality.h"

namespace kelvor {

// The CSV table of good datasets: RFC 4180, UTF-8 (the texts are ASCII),
// comma-separated, one header row, every row ending CR LF.

// Which columns a table has: those of a download; or those and the unit
// whose archive kept the dataset (kelvor-export of archives). A table of
// downloads and data files alone keeps the columns of a download. Then come
// qc, the dataset's quality flags (qualityText), and its place
// (dataset_kinds.h): kind, curve_id, step, the last two empty outside a
// curve.
enum class CsvColumns { Download, DownloadAndUnit };

// The header row, naming the columns in order; `moreNames`, each with a
// comma before it, name columns after the place.
ByteText csvHeaderRow(CsvColumns columns = CsvColumns::Download,
                      const ByteText& moreNames = ByteText());

// The row of one dataset of the instrument `model`, with its quality flags
// `quality` and its place. The depth column is empty when `fields.depthText` is.
ByteText csvRow(const DatasetFields& fields, const ByteText& model, Absorptance absorptance,
                QualityFlags quality, const DatasetPlace& place);

// Appends that row to `rows`, with `unit` before the qc column when it is
// given (CsvColumns::DownloadAndUnit) and the fields `moreFields` (each with
// a comma before it) at the end: for tables of many rows.
void appendCsvRow(ByteText& rows, const DatasetFields& fields, const ByteText& model,
                  Absorptance absorptance, QualityFlags quality, const DatasetPlace& place,
                  const ByteText* unit = nullptr, const ByteText& moreFields = ByteText());

// "2021-06-23", "14:05:09.000" give the ISO 8601 local time
// "2021-06-23T14:05:09" (the instrument's clock carries no zone).
ByteText isoDateTime(const ByteText& dateText, const ByteText& timeText);

// A decimal text as the console shows it ("-.5", "24.3", "19") written with
// a digit before the point ("-0.5").
ByteText leadingZeroDecimal(const ByteText& text);

// The mark byte as UTF-8 text: printable ASCII other than the backslash as
// itself; any other byte as \xHH (two upper-case hex digits), so that every
// byte is told apart and the file stays valid UTF-8.
ByteText markText(char mark);

// A field quoted as RFC 4180 asks when it holds a comma, a quote, CR or LF.
ByteText csvField(const ByteText& text);

// A CSV file (or standard output for the path "-"): the header row is written
// on creation; every row goes to the system as soon as it is written.
class CsvFile {
 public:
  // Opens `path` for writing and writes the header row of `columns`. On
  // failure returns null and sets `osReason`.
  static std::unique_ptr<CsvFile> create(const ByteText& path, ByteText& osReason,
                                         CsvColumns columns = CsvColumns::Download,
                                         const ByteText& moreNames = ByteText());

  // Writes whole rows and hands them to the system at once. False (with
  // `osReason`) if that failed.
  bool writeRows(const ByteText& rows, ByteText& osReason);

  // Closes the file (flushes standard output). False (with `osReason`) if
  // that failed.
  bool close(ByteText& osReason);

 private:
  explicit CsvFile(File file) : file_(std::move(file)) {}

  File file_;
};

// The CSV file of a download: created once the instrument has been
// identified (an earlier file stays when no instrument answers), one row per
// good dataset, its clock judged against the datasets before it in the walk
// (the order the instrument wrote them), closed at the end. Light curves are
// found in that order by `curveRule`: a row is held until it is
// known whether its run of datasets is a curve (at the latest until the next
// dataset that does not continue the run, or the end). A failure is told on
// standard error and stops the run.
class CsvWriter final : public WalkObserver {
 public:
  // Created when the run's files fall due (`filesDue`), so that a
  // "--new-only" run with nothing new leaves an earlier table as it was.
  CsvWriter(ByteText path, Absorptance absorptance, FilesDue filesDue = FilesDue(),
            CurveRule curveRule = CurveRule{})
      : path_(std::move(path)),
        absorptance_(absorptance),
        filesDue_(filesDue),
        curveRule_(curveRule) {}

  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool readyToWalk(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  bool finish() override;

 private:
  // A dataset whose row waits for its run of datasets to end.
  struct HeldRow {
    DatasetFields fields;
    QualityFlags quality = 0;
    std::optional<CurvePoint> point;  // nothing: its date and time cannot be read
  };

  bool create();
  // Writes the held rows, as a curve's steps when the run is long enough.
  bool writeHeldRows();
  bool failed(const char* what, const ByteText& osReason) const;

  const ByteText path_;
  const Absorptance absorptance_;
  const FilesDue filesDue_;
  const CurveRule curveRule_;
  ByteText model_;
  ClockWatch clock_;
  std::unique_ptr<CsvFile> file_;
  std::vector<HeldRow> held_;
  std::optional<CurvePoint> runEnd_;  // the last point of the held run
  std::size_t runPoints_ = 0;
  std::size_t curvesWritten_ = 0;
};

}  // namespace kelvor
