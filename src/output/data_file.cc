#include "output/data_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/native_path.h"
#include "common/print_message.h"
#include "instrument/models.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

const char* const LINE_END = "\r\n";

// Opening fields of every line: the dataset's date and time.
ByteText lineStart(const DatasetFields& fields) {
  return fields.dateText + ";" + fields.timeText + ";";
}

}  // namespace

ByteText headerBlock(const DatasetFields& fields, const ModelDescriptor& model) {
  const ByteText start = lineStart(fields);
  const ByteText deviceLine =
      formatMessage("D;1;%s;Device: %s;\"\";", model.deviceCode, model.name);
  return start + "V;TQ1179;Tessaron (rev 1179) data file" + LINE_END +  //
         start + deviceLine + LINE_END +                                //
         start + "SCHS;\"Chart start\"" + LINE_END;
}

ByteText datasetLine(const DatasetFields& fields) {
  // A line feed in the mark would otherwise stand alone in a CR LF file.
  const ByteText mark = fields.mark == '\n' ? ByteText(LINE_END) : ByteText(1, fields.mark);
  return lineStart(fields) +
         formatMessage("F;%d;1;%s;%d;%d;%d;-;-;%s;0.84;-", fields.number, mark, fields.f,
                       fields.fmPrime, fields.par, fields.temperatureText) +
         LINE_END;
}

bool holdsEarlierLines(const ByteText& path) {
  std::error_code error;
  const fs::path place = filesystemPath(path, error);
  // A device or a pipe named as the data file holds nothing to lose; nor does
  // a name that cannot be a file's, which the creation then refuses.
  if (error || !fs::is_regular_file(fs::status(place, error))) return false;
  const std::uintmax_t size = fs::file_size(place, error);
  return !error && size > 0;
}

EarlierFile keepEarlierFile(const ByteText& path, ByteText& osReason) {
  if (!holdsEarlierLines(path)) return EarlierFile::NothingToKeep;
  // Opening to append changes nothing, and fails where emptying would.
  if (!File::open(path, "ab", osReason)) return EarlierFile::NotWritable;
  std::error_code error;
  const fs::path place = filesystemPath(path, error);
  // Replaces an older ".bak" in one step (on Windows by MoveFileExW with
  // MOVEFILE_REPLACE_EXISTING); fails on a directory of that name.
  const fs::path keptPlace = filesystemPath(path + KEPT_FILE_SUFFIX, error);
  if (!error) fs::rename(place, keptPlace, error);
  if (error) {
    osReason = error.message();
    return EarlierFile::CannotKeep;
  }
  return EarlierFile::Kept;
}

bool keepEarlierOutput(const ByteText& path, const char* what, const char* program) {
  if (path == "-") return true;
  const ByteText keptPath = path + KEPT_FILE_SUFFIX;
  ByteText reason;
  switch (keepEarlierFile(path, reason)) {
    case EarlierFile::NothingToKeep:
    case EarlierFile::NotWritable:
      return true;
    case EarlierFile::Kept:
      // "the CSV file" -> "the earlier CSV file"
      writeDiagnostic(formatMessage("%s: kept the earlier %s as %s\n", program,
                                    ByteText(what).substr(4), keptPath));
      return true;
    case EarlierFile::CannotKeep:
      break;
  }
  writeDiagnostic(
      formatMessage("%s: %s: the earlier %s cannot be kept as %s: %s\n"
                    "hint: move %s or %s out of the way, then run again\n",
                    program, path, ByteText(what).substr(4), keptPath, reason, path, keptPath));
  return false;
}

std::unique_ptr<DataFile> DataFile::create(const ByteText& path, ByteText& osReason,
                                           const DiskSync& diskSync) {
  // Binary mode: the line ends are written as CR LF explicitly.
  File file = File::open(path, "wb", osReason);
  if (!file) return nullptr;
  // Unbuffered: each line goes to the system in one write, and after a failed
  // write no remainder waits in a buffer to be written at closing.
  std::setvbuf(file.stream(), nullptr, _IONBF, 0);
  return std::unique_ptr<DataFile>(new DataFile(std::move(file), path, diskSync));
}

bool DataFile::writeDataset(const DatasetFields& fields, const ModelDescriptor& model,
                            ByteText& osReason) {
  // The header block goes out in one write with the first dataset line: the
  // file never holds a header without its dataset.
  const ByteText header = headerPending_ ? headerBlock(fields, model) : ByteText();
  if (!writeLines(header + datasetLine(fields), osReason)) return false;
  headerPending_ = false;
  return true;
}

bool DataFile::close(ByteText& osReason) { return file_.close(osReason); }

bool DataFile::writeLines(const ByteText& lines, ByteText& osReason) {
  // Flushed at once, so that the lines are in the file however the run ends.
  if (!file_.write(lines, osReason)) {
    // A write that fails part-way (a full disk, a file size limit) may have
    // put the start of a line into the file: cut it back to the last whole
    // line. Where the file cannot be cut (a device), it stays as it is.
    std::error_code ignored;
    const fs::path place = filesystemPath(path_, ignored);
    if (!ignored) fs::resize_file(place, writtenLength_, ignored);
    return false;
  }
  writtenLength_ += lines.size();
  return true;
}

bool DataFileWriter::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  model_ = instrument.model;
  return !filesDue_.atIdentification() || open();
}

bool DataFileWriter::readyToWalk(const WalkStart& start) {
  if (!filesDue_.atWalk(start)) return true;
  waitsForAGoodDataset_ = holdsEarlierLines(path_);
  return waitsForAGoodDataset_ || open();
}

bool DataFileWriter::open() {
  const ByteText cannotCreate = formatMessage("Can't create data file %s.\r\n", path_);
  const ByteText keptPath = path_ + KEPT_FILE_SUFFIX;
  ByteText reason;
  switch (keepEarlierFile(path_, reason)) {
    case EarlierFile::NothingToKeep:
      break;
    case EarlierFile::Kept:
      writeDiagnostic(formatMessage("kelvor: kept the earlier data file as %s\n", keptPath));
      break;
    case EarlierFile::NotWritable:
      return failed(cannotCreate, formatMessage("kelvor: %s: %s\n", path_, reason));
    case EarlierFile::CannotKeep:
      return failed(cannotCreate,
                    formatMessage("kelvor: %s: the earlier data file cannot be kept as %s: %s\n"
                                  "hint: move %s or %s out of the way, then run again\n",
                                  path_, keptPath, reason, path_, keptPath));
  }
  file_ = DataFile::create(path_, reason, diskSync_);
  return file_ ? true : failed(cannotCreate, formatMessage("kelvor: %s: %s\n", path_, reason));
}

bool DataFileWriter::datasetGood(const DatasetFields& fields, std::int64_t atMs) {
  if (waitsForAGoodDataset_) {
    waitsForAGoodDataset_ = false;
    if (!open()) return false;
  }
  if (!collectSync()) return syncFailed();
  ByteText reason;
  if (!file_->writeDataset(fields, *model_, reason)) {
    return failed(cannotWrite(), formatMessage("kelvor: %s: %s\n", path_, reason));
  }
  syncSchedule_.lineWritten();
  startSyncIfDue(atMs);
  return true;
}

void DataFileWriter::passedOver(int /*slot*/, PassOver /*why*/, std::int64_t atMs) {
  // A line written before a row of silent or corrupt slots reaches the disk
  // in time all the same.
  if (file_ && collectSync()) startSyncIfDue(atMs);
}

bool DataFileWriter::finish() {
  if (waitsForAGoodDataset_) {
    writeDiagnostic(formatMessage("kelvor: no good dataset to add: %s is left as it was\n", path_));
  }
  if (!file_) return true;
  // After a failed sync no second one: it could report success for lines
  // that never reached the disk.
  if (collectSync() && syncSchedule_.linesWaiting()) {
    file_->startSync();
    collectSync();
  }
  ByteText reason;
  const bool closed = file_->close(reason);
  file_.reset();
  if (syncFailure_) return syncFailed();
  return closed || failed(cannotWrite(), formatMessage("kelvor: %s: %s\n", path_, reason));
}

void DataFileWriter::startSyncIfDue(std::int64_t atMs) {
  if (!syncSchedule_.due(atMs)) return;
  file_->startSync();
  syncSchedule_.synced(atMs);
}

bool DataFileWriter::collectSync() {
  if (syncFailure_) return false;
  ByteText reason;
  if (file_->waitForSync(reason)) return true;
  syncFailure_ = reason;
  return false;
}

bool DataFileWriter::syncFailed() {
  return failed(cannotWrite(),
                formatMessage("kelvor: %s: the lines written could not be put on the disk: %s\n",
                              path_, *syncFailure_));
}

ByteText DataFileWriter::cannotWrite() const {
  return formatMessage("Can't write data file %s.\r\n", path_);
}

bool DataFileWriter::failed(const ByteText& consoleMessage, const ByteText& diagnostic) {
  if (failureTold_) return false;
  failureTold_ = true;
  writeConsole(consoleMessage);
  writeDiagnostic(diagnostic);
  return false;
}

}  // namespace kelvor
