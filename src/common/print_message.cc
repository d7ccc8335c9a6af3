#include "common/print_message.h"

#include <cstdio>

namespace kelvor {
namespace {

ScopedOutputCapture* activeCapture = nullptr;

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

void writeStream(std::FILE* stream, const ByteText& bytes) {
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace

void MessageArg::appendTo(ByteText& out) const {
  if (isText_) {
    out.append(text_.data(), text_.size());
  } else {
    appendDecimal(out, number_);
  }
}

ByteText formatMessage(std::string_view format, std::initializer_list<MessageArg> args) {
  ByteText out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out.push_back(c);
      continue;
    }
    const char directive = format[++i];
    if ((directive == 's' || directive == 'd') && next != args.end()) {
      (next++)->appendTo(out);
    } else if (directive == '%') {
      out.push_back('%');
    } else {
      // Unknown directive, or no value left for it: kept as written.
      out.push_back('%');
      out.push_back(directive);
    }
  }
  return out;
}

void writeConsole(const ByteText& bytes) {
  if (activeCapture != nullptr) {
    activeCapture->console_ += bytes;
  } else {
    writeStream(stdout, bytes);
    // Each message reaches a pipe or file at once: a user following a long
    // download through a pipe sees it progress, and an interrupted run keeps
    // every line it printed.
    std::fflush(stdout);
  }
}

void writeDiagnostic(const ByteText& bytes) {
  if (activeCapture != nullptr) {
    activeCapture->diagnostics_ += bytes;
  } else {
    writeStream(stderr, bytes);
  }
}

ScopedOutputCapture::ScopedOutputCapture() : previous_(activeCapture) { activeCapture = this; }

ScopedOutputCapture::~ScopedOutputCapture() { activeCapture = previous_; }

}  // namespace kelvor
