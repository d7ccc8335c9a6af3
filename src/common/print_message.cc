#include "common/print_message.h"

#include <cerrno>
#include <cstdio>

#include "common/os_error_text.h"
#include "common/terminal.h"

namespace kelvor {
namespace {

ScopedOutputCapture* activeCapture = nullptr;
StatusLine* statusLine = nullptr;
bool consoleSharesStatusTerminal = false;
bool consoleGone = false;

// Clears the status line for the time of one write, where it would be in the
// way.
class StatusLinePause {
 public:
  explicit StatusLinePause(bool affected) : line_(affected ? statusLine : nullptr) {
    if (line_ != nullptr) line_->clear();
  }
  ~StatusLinePause() {
    if (line_ != nullptr) line_->redraw();
  }
  StatusLinePause(const StatusLinePause&) = delete;
  StatusLinePause& operator=(const StatusLinePause&) = delete;

 private:
  StatusLine* const line_;
};

void appendDecimal(ByteText& out, long long number) {
  // Works on the magnitude as unsigned so that the most negative value has no
  // overflow.
  unsigned long long magnitude = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                            : static_cast<unsigned long long>(number);
  char digits[24];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) out.push_back('-');
  while (length > 0) out.push_back(digits[--length]);
}

// Whether every byte was written.
bool writeStream(std::FILE* stream, const ByteText& bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace

namespace message_format {

void Value::appendTo(ByteText& out) const {
  if (isText_) {
    out.append(text_.data(), text_.size());
  } else {
    appendDecimal(out, number_);
  }
}

ByteText Value::substitute(std::string_view checkedFormat, std::initializer_list<Value> values) {
  ByteText out;
  auto next = values.begin();
  for (std::size_t i = 0; i < checkedFormat.size(); ++i) {
    if (checkedFormat[i] != '%') {
      out.push_back(checkedFormat[i]);
    } else if (checkedFormat[++i] == '%') {
      out.push_back('%');
    } else {
      (next++)->appendTo(out);
    }
  }
  return out;
}

}  // namespace message_format

void writeConsole(const ByteText& bytes) {
  if (consoleGone) return;
  const StatusLinePause pause(consoleSharesStatusTerminal);
  if (activeCapture != nullptr) {
    activeCapture->console_ += bytes;
    activeCapture->terminal_ += bytes;
    return;
  }
  // Each message reaches a pipe or file at once: a user following a long
  // download through a pipe sees it progress, and an interrupted run keeps
  // every line it printed.
  if (writeStream(stdout, bytes) && std::fflush(stdout) == 0) return;
  // The console is a view; the data file is the product. A reader that went
  // away (EPIPE; SIGPIPE is ignored) ends the view, not the download.
  const int error = errno;
  consoleGone = true;
  std::fprintf(stderr,
               "kelvor: standard output is gone (%s); the download goes on into the data "
               "file\n",
               osErrorText(error).c_str());
}

void writeDiagnostic(const ByteText& bytes) {
  const StatusLinePause pause(true);
  if (activeCapture != nullptr) {
    activeCapture->diagnostics_ += bytes;
    activeCapture->terminal_ += bytes;
    return;
  }
  if (!writeErrorAsUnicode(bytes)) writeStream(stderr, bytes);
}

void writeStatus(const ByteText& bytes) {
  if (activeCapture != nullptr) {
    activeCapture->status_ += bytes;
    activeCapture->terminal_ += bytes;
    return;
  }
  if (!writeErrorAsUnicode(bytes)) writeStream(stderr, bytes);
}

void setStatusLine(StatusLine* line, bool consoleSharesTerminal) {
  statusLine = line;
  consoleSharesStatusTerminal = line != nullptr && consoleSharesTerminal;
}

ScopedOutputCapture::ScopedOutputCapture() : previous_(activeCapture) { activeCapture = this; }

ScopedOutputCapture::~ScopedOutputCapture() { activeCapture = previous_; }

}  // namespace kelvor
