#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/byte_text.h"
#include "common/dataset.h"
#include "common/file.h"
#include "common/files_due.h"
#include "common/walk_observer.h"
#include "output/data_file.h"
#include "analysis/photosynthesis.h"
#include "output/quality.h"

namespace kelvor {

// The CSV table of good datasets: RFC 4180, UTF-8 (the texts are ASCII),
// comma-separated, one header row, every row ending CR LF.

// Which columns a table has: those of a download; or those and the unit
// whose archive kept the dataset (kelvor-export of archives). A table of
// downloads and data files alone keeps the columns of a download. The last
// column is always qc, the dataset's quality flags (qualityText).
enum class CsvColumns { Download, DownloadAndUnit };

// The header row, naming the columns in order.
ByteText csvHeaderRow(CsvColumns columns = CsvColumns::Download);

// The row of one dataset of the instrument `model`, with its quality flags
// `quality`. The depth column is empty when `fields.depthText` is.
ByteText csvRow(const DatasetFields& fields, const ByteText& model, Absorptance absorptance,
                QualityFlags quality);

// Appends that row to `rows`, with `unit` before the qc column when it is
// given (CsvColumns::DownloadAndUnit): for tables of many rows.
void appendCsvRow(ByteText& rows, const DatasetFields& fields, const ByteText& model,
                  Absorptance absorptance, QualityFlags quality, const ByteText* unit = nullptr);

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
                                         CsvColumns columns = CsvColumns::Download);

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
// (the order the instrument wrote them), closed at the end. A failure is told on standard error and
// stops the run.
class CsvWriter final : public WalkObserver {
 public:
  // Created when the run's files fall due (`filesDue`), so that a
  // "--new-only" run with nothing new leaves an earlier table as it was.
  CsvWriter(ByteText path, Absorptance absorptance, FilesDue filesDue = FilesDue())
      : path_(std::move(path)), absorptance_(absorptance), filesDue_(filesDue) {}

  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool readyToWalk(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  bool finish() override;

 private:
  bool create();
  bool failed(const char* what, const ByteText& osReason) const;

  const ByteText path_;
  const Absorptance absorptance_;
  const FilesDue filesDue_;
  ByteText model_;
  ClockWatch clock_;
  std::unique_ptr<CsvFile> file_;
};

}  // namespace kelvor
