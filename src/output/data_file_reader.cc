#include "output/data_file_reader.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "common/digits.h"
#include "common/print_message.h"
#include "instrument/ring.h"

namespace kelvor {
namespace {

constexpr std::int64_t HIGHEST_READING = 65535;

// 1 to 5 digits, at most `highest`.
std::optional<std::uint16_t> wholeNumber(const ByteText& text, std::int64_t highest) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > highest) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Digits with an optional point and fraction, as the decoder writes
// temperatures ("24.3", "19"); a minus sign allowed.
bool isDecimal(const ByteText& text) {
  std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t digitsStart = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  if (at == digitsStart) return false;
  if (at == text.size()) return true;
  if (text[at] != '.' || ++at == text.size()) return false;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at == text.size();
}

// Reads one line of the data file from `at` on.
class LineReader {
 public:
  LineReader(const ByteText& bytes, std::size_t at) : bytes_(bytes), at_(at) {}

  // The text up to the next ';' (which is consumed) or, for the line's last
  // field, up to the line end (which is not).
  ByteText field() {
    const std::size_t start = at_;
    while (at_ < bytes_.size() && bytes_[at_] != ';' && !atLineEnd()) ++at_;
    ByteText text = bytes_.substr(start, at_ - start);
    if (at_ < bytes_.size() && bytes_[at_] == ';') ++at_;
    return text;
  }

  // The mark: one byte, or CR LF for a line feed, followed by ';'.
  std::optional<char> mark() {
    if (bytes_.compare(at_, 3, "\r\n;") == 0) {
      at_ += 3;
      ++extraLineEnds_;
      return '\n';
    }
    if (at_ + 1 >= bytes_.size() || bytes_[at_ + 1] != ';') return std::nullopt;
    const char byte = bytes_[at_];
    at_ += 2;
    if (byte == '\n') ++extraLineEnds_;
    return byte;
  }

  // Consumes `text` if the line goes on with it.
  bool literal(const ByteText& text) {
    if (bytes_.compare(at_, text.size(), text) != 0) return false;
    at_ += text.size();
    return true;
  }

  // Consumes the line end (CR LF or LF); true also at the end of the bytes.
  bool lineEnd() {
    if (bytes_.compare(at_, 2, "\r\n") == 0) at_ += 2;
    else if (bytes_.compare(at_, 1, "\n") == 0) at_ += 1;
    else return at_ == bytes_.size();
    return true;
  }

  std::size_t position() const { return at_; }
  // Line ends inside the line: a mark that is a line feed.
  int extraLineEnds() const { return extraLineEnds_; }

 private:
  bool atLineEnd() const {
    return bytes_[at_] == '\n' || (bytes_[at_] == '\r' && at_ + 1 < bytes_.size() &&
                                   bytes_[at_ + 1] == '\n');
  }

  const ByteText& bytes_;
  std::size_t at_;
  int extraLineEnds_ = 0;
};

// The rest of a dataset line after "F;": empty `reason` when it is sound.
DatasetFields readDatasetFields(LineReader& line, ByteText& reason) {
  DatasetFields fields;
  const std::optional<std::uint16_t> number = wholeNumber(line.field(), RING_SLOTS);
  if (!number || *number == 0) {
    reason = formatMessage("the dataset number is not 1..%d", RING_SLOTS);
    return fields;
  }
  fields.number = *number;
  if (!line.literal("1;")) {
    reason = "the field after the dataset number is not 1";
    return fields;
  }
  const std::optional<char> mark = line.mark();
  if (!mark) {
    reason = "the mark is not a single byte";
    return fields;
  }
  fields.mark = *mark;
  const std::optional<std::uint16_t> f = wholeNumber(line.field(), HIGHEST_READING);
  const std::optional<std::uint16_t> fmPrime = wholeNumber(line.field(), HIGHEST_READING);
  const std::optional<std::uint16_t> par = wholeNumber(line.field(), HIGHEST_READING);
  if (!f || !fmPrime || !par) {
    reason = "F, Fm' or PAR is not a number 0..65535";
    return fields;
  }
  fields.f = *f;
  fields.fmPrime = *fmPrime;
  fields.par = *par;
  if (!line.literal("-;-;")) {
    reason = "the two fields after PAR are not -";
    return fields;
  }
  fields.temperatureText = line.field();
  if (!isDecimal(fields.temperatureText)) {
    reason = "the temperature is not a decimal number";
    return fields;
  }
  if (!isDecimal(line.field()) || !line.literal("-") || !line.lineEnd()) {
    reason = "the line does not end in ;0.84;-";
  }
  return fields;
}

// The model named by the rest of a device line after "D;"
// ("1;c0e0;Device: SOLA-KORA;...") into `model`; otherwise why not.
ByteText readModel(LineReader& line, ByteText& model) {
  line.field();
  line.field();
  const ByteText device = line.field();
  const ByteText prefix = "Device: ";
  const ByteText name = device.compare(0, prefix.size(), prefix) == 0
                            ? device.substr(prefix.size())
                            : ByteText();
  if (name.empty()) return "the device line names no model";
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E) return "the model name is not printable text";
  }
  model = name;
  return {};
}

}  // namespace

DataFileContent readDataFile(const ByteText& bytes) {
  DataFileContent content;
  ByteText model;
  int lineNumber = 1;
  std::size_t at = 0;
  while (at < bytes.size()) {
    LineReader line(bytes, at);
    if (line.lineEnd()) {  // an empty line
      at = line.position();
      ++lineNumber;
      continue;
    }
    const ByteText dateText = line.field();
    const ByteText timeText = line.field();
    const ByteText kind = line.field();
    ByteText reason;
    if (!hasDigitForm(dateText, "9999-99-99")) {
      reason = "no date YYYY-MM-DD at the start";
    } else if (!hasDigitForm(timeText, "99:99:99.999")) {
      reason = "no time HH:MM:SS.mmm after the date";
    } else if (kind == "F") {
      DatasetFields fields = readDatasetFields(line, reason);
      if (reason.empty()) {
        fields.dateText = dateText;
        fields.timeText = timeText;
        StoredDataset& dataset = content.datasets.emplace_back();
        dataset.fields = std::move(fields);
        dataset.model = model;
        dataset.lineNumber = lineNumber;
        ++content.dataFileLines;
        lineNumber += 1 + line.extraLineEnds();
        at = line.position();
        continue;
      }
    } else if (kind == "D") {
      reason = readModel(line, model);
    } else if (kind != "V" && kind != "SCHS") {
      reason = "not a line of a data file (V, D, SCHS or F)";
    }
    if (reason.empty()) {
      ++content.dataFileLines;
    } else {
      content.unreadable.push_back({lineNumber, reason});
    }
    // On after the line end, wherever reading the line stopped.
    const std::size_t end = bytes.find('\n', at);
    at = end == ByteText::npos ? bytes.size() : end + 1;
    ++lineNumber;
  }
  return content;
}

}  // namespace kelvor
