#include "output/data_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/print_message.h"

namespace kelvor {
namespace {

const char* const LINE_END = "\r\n";

ByteText osErrorText() { return std::strerror(errno); }

// Opening fields of every line: the dataset's date and time.
ByteText lineStart(const DatasetFields& fields) {
  return fields.dateText + ";" + fields.timeText + ";";
}

}  // namespace

ByteText headerBlock(const DatasetFields& fields, bool hasDepth) {
  const ByteText start = lineStart(fields);
  const char* const deviceLine = hasDepth ? "D;1;c4e0;Device: VASK-KORA;\"\";"
                                          : "D;1;c0e0;Device: SOLA-KORA;\"\";";
  return start + "V;TQ1179;Tessaron (rev 1179) data file" + LINE_END +  //
         start + deviceLine + LINE_END +                                //
         start + "SCHS;\"Chart start\"" + LINE_END;
}

ByteText datasetLine(const DatasetFields& fields) {
  // A line feed in the mark would otherwise stand alone in a CR LF file.
  const ByteText mark = fields.mark == '\n' ? ByteText(LINE_END) : ByteText(1, fields.mark);
  return lineStart(fields) +
         formatMessage("F;%d;1;%s;%d;%d;%d;-;-;%s;0.84;-",
                       {fields.number, mark, fields.f, fields.fmPrime, fields.par,
                        fields.temperatureText}) +
         LINE_END;
}

std::unique_ptr<DataFile> DataFile::create(const ByteText& path, ByteText& osReason) {
  // Binary mode: the line ends are written as CR LF explicitly.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    osReason = osErrorText();
    return nullptr;
  }
  // Unbuffered: each line goes to the system in one write, and after a failed
  // write no remainder waits in a buffer to be written at closing.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::unique_ptr<DataFile>(new DataFile(file, path));
}

bool DataFile::writeDataset(const DatasetFields& fields, bool hasDepth, ByteText& osReason) {
  // The header block goes out in one write with the first dataset line: the
  // file never holds a header without its dataset.
  const ByteText header = headerPending_ ? headerBlock(fields, hasDepth) : ByteText();
  if (!writeLines(header + datasetLine(fields), osReason)) return false;
  headerPending_ = false;
  return true;
}

bool DataFile::close(ByteText& osReason) {
  if (std::fclose(file_.release()) != 0) {
    osReason = osErrorText();
    return false;
  }
  return true;
}

bool DataFile::writeLines(const ByteText& lines, ByteText& osReason) {
  // Flushed at once, so that the lines are in the file however the run ends.
  if (std::fwrite(lines.data(), 1, lines.size(), file_.get()) != lines.size() ||
      std::fflush(file_.get()) != 0) {
    osReason = osErrorText();
    // A write that fails part-way (a full disk, a file size limit) may have
    // put the start of a line into the file: cut it back to the last whole
    // line. Where the file cannot be cut (a device), it stays as it is.
    std::error_code ignored;
    std::filesystem::resize_file(path_, writtenLength_, ignored);
    return false;
  }
  writtenLength_ += lines.size();
  return true;
}

bool DataFileWriter::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  hasDepth_ = instrument.hasDepth;
  return creation_ != DataFileCreation::OnIdentification || create();
}

bool DataFileWriter::readyToWalk(const WalkStart& start) {
  return creation_ != DataFileCreation::OnWalkWithRequests || start.datasetTotal == 0 || create();
}

bool DataFileWriter::create() {
  ByteText reason;
  file_ = DataFile::create(path_, reason);
  return file_ ? true : failed("Can't create data file %s.\r\n", reason);
}

bool DataFileWriter::datasetGood(const DatasetFields& fields, std::int64_t /*atMs*/) {
  ByteText reason;
  return file_->writeDataset(fields, hasDepth_, reason) ||
         failed("Can't write data file %s.\r\n", reason);
}

bool DataFileWriter::finish() {
  if (!file_) return true;
  ByteText reason;
  const bool closed = file_->close(reason);
  file_.reset();
  return closed || failed("Can't write data file %s.\r\n", reason);
}

bool DataFileWriter::failed(const char* message, const ByteText& osReason) const {
  printMessage(message, path_);
  writeDiagnostic(formatMessage("kelvor: %s: %s\n", {path_, osReason}));
  return false;
}

}  // namespace kelvor
