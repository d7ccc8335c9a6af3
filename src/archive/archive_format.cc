/*
 * Writes and reads the lines of an archive and of a file of unit corrections, each line ending in
 * a CRC-32 check and LF. The writing functions build the fields and pass them to checkedLine. For
 * an archive, ArchiveReader takes bytes in pieces of any size, joins them into lines, has
 * checkedFields test the check, lets one parser after another take the fields apart with a
 * FieldCursor, and tells its visitor the result. A first line that is no sound header ends the
 * reading, while a later damaged line is only reported. After the last read, end must be called.
 */
#include "archive/archive_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "common/crc32.h"
#include "common/hex_text.h"
#include "common/os_error_text.h"
#include "common/utc_time.h"
#include "instrument/ring.h"

namespace kelvor {
namespace {

constexpr std::size_t MAX_UNIT_NAME_LENGTH = 64;
// " ~" and the 8 hex digits of the check.
constexpr std::size_t CHECK_LENGTH = 10;
// Nine digits fit an int of 32 bits, so FieldCursor::number can add them up without a test for
// overflow.
constexpr int MAX_NUMBER_DIGITS = 9;
// The parsers spell this word and the next out again in their own literals, so a change has to be
// made in both places.
const char HEADER_KIND[] = "kelvor-archive";
const char CORRECTIONS_KIND[] = "kelvor-corrections";
// parseCorrection casts the place of a word in this array to UnitCorrection::Kind, so the order
// has to be that of the enum.
const std::array<const char*, 3> CORRECTION_KINDS = {"rename", "join", "move-fill"};

// Space, backslash and '~' are not among these bytes, which is why a unit name goes into a line
// without escaping and FieldCursor::word can read it back.
bool isUnitNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Bytes that an escaped text keeps as they are.
bool isPlainByte(char c) { return c >= 0x21 && c <= 0x7E && c != '\\' && c != '~'; }

// The line's fields and its check, then LF.
ByteText checkedLine(ByteText fields) {
  char check[CHECK_LENGTH + 1];
  // The check covers the fields alone, without the space and '~' before its digits; checkedFields
  // leaves out the same bytes.
  std::snprintf(check, sizeof check, " ~%08lx",
                static_cast<unsigned long>(crc32(fields.data(), fields.size())));
  return fields.append(check, CHECK_LENGTH) + "\n";
}

// Reads the fields of one line front to back. Each reading moves on only
// when it matches; none reads beyond the line.
class FieldCursor {
 public:
  FieldCursor(const char* begin, const char* end) : at_(begin), end_(end) {}

  bool atEnd() const { return at_ == end_; }

  template <std::size_t N>
  bool literal(const char (&text)[N]) {
    // N counts the NUL that ends the literal, which is no part of the text to match.
    constexpr std::size_t length = N - 1;
    if (static_cast<std::size_t>(end_ - at_) < length || std::memcmp(at_, text, length) != 0) {
      return false;
    }
    at_ += length;
    return true;
  }

  // A decimal number from `minimum` to ARCHIVE_NUMBER_MAX, without leading
  // zeros.
  bool number(int minimum, int& value) {
    if (at_ == end_) return false;
    const char* digit = at_;
    int result = 0;
    // Stops after nine digits. If a tenth follows, the test below refuses the number instead of
    // taking its first part.
    while (digit != end_ && digit - at_ < MAX_NUMBER_DIGITS && *digit >= '0' && *digit <= '9') {
      result = result * 10 + (*digit - '0');
      ++digit;
    }
    // "0" alone is a number but "007" is not, so each number has one spelling.
    const bool leadingZero = *at_ == '0' && digit - at_ > 1;
    if (digit == at_ || leadingZero || result < minimum ||
        (digit != end_ && *digit >= '0' && *digit <= '9')) {
      return false;
    }
    at_ = digit;
    value = result;
    return true;
  }

  // A time has a fixed length, so the cursor can move on without looking for its end; what follows
  // is left to the next reading.
  bool time(std::int64_t& seconds) {
    if (static_cast<std::size_t>(end_ - at_) < UTC_TIME_LENGTH) return false;
    const std::optional<std::int64_t> parsed = parseUtcTime(at_, UTC_TIME_LENGTH);
    if (!parsed) return false;
    seconds = *parsed;
    at_ += UTC_TIME_LENGTH;
    return true;
  }

  bool hexBytes(RecordBytes& bytes) {
    if (static_cast<std::size_t>(end_ - at_) < 2 * bytes.size()) return false;
    // No branch per digit: a digit that is none shows in `digits` at the end.
    unsigned digits = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // A byte that is no digit gives a negative value, which as unsigned has its high bits set.
      // They stay in `digits` through the |= below, so one test after the loop is enough.
      const auto high = static_cast<unsigned>(lowerHexDigitValue(at_[2 * i]));
      const auto low = static_cast<unsigned>(lowerHexDigitValue(at_[2 * i + 1]));
      digits |= high | low;
      bytes[i] = static_cast<char>((high << 4 | low) & 0xFFu);
    }
    // On a refusal `bytes` has already been overwritten; only the cursor is as it was.
    if (digits > 0xFu) return false;
    at_ += 2 * bytes.size();
    return true;
  }

  // Lower-case hex digits up to the end, at most `maximum` bytes' worth, or
  // "-" for none.
  bool hexOrNone(std::size_t maximum, ByteText& bytes) {
    // The "-" is needed because a field of no digits at all is refused below.
    if (end_ - at_ == 1 && *at_ == '-') {
      bytes.clear();
      ++at_;
      return true;
    }
    const auto digits = static_cast<std::size_t>(end_ - at_);
    if (digits == 0 || digits % 2 != 0 || digits > 2 * maximum) return false;
    ByteText result;
    for (const char* c = at_; c != end_; c += 2) {
      const int high = lowerHexDigitValue(c[0]);
      const int low = lowerHexDigitValue(c[1]);
      if (high < 0 || low < 0) return false;
      result += static_cast<char>(high << 4 | low);
    }
    at_ = end_;
    bytes = std::move(result);
    return true;
  }

  // The bytes up to the next space or the end, unescaped; only the spelling
  // `archiveEscapedText` gives is accepted.
  bool escapedText(ByteText& text) {
    ByteText result;
    const char* c = at_;
    for (; c != end_ && *c != ' '; ++c) {
      if (isPlainByte(*c)) {
        result += *c;
        continue;
      }
      // An escape takes four bytes, a backslash, 'x' and two lower-case digits; one cut short by
      // the end of the line is refused.
      if (*c != '\\' || end_ - c < 4 || c[1] != 'x') return false;
      const int high = lowerHexDigitValue(c[2]);
      const int low = lowerHexDigitValue(c[3]);
      if (high < 0 || low < 0) return false;
      const auto byte = static_cast<char>(high << 4 | low);
      // A byte that needs no escape must not come as one: \x41 is refused because 'A' stands for
      // itself. Thus each text has a single spelling.
      if (isPlainByte(byte)) return false;
      result += byte;
      // Three bytes here and one more by the loop make up the four of the escape.
      c += 3;
    }
    at_ = c;
    text = std::move(result);
    return true;
  }

  // The bytes up to the next space or the end.
  ByteText word() {
    // The result is empty when the cursor stands at a space or at the end. That is no failure
    // here, so the callers test the word they get.
    const char* c = at_;
    while (c != end_ && *c != ' ') ++c;
    ByteText text(at_, c);
    at_ = c;
    return text;
  }

 private:
  const char* at_;
  const char* end_;
};

// The fields of a line (before " ~"), when its check is sound.
bool checkedFields(const char* line, std::size_t length, const char*& fieldsEnd) {
  if (length < CHECK_LENGTH) return false;
  // The check is taken from the end of the line by its fixed length, not searched for.
  const char* check = line + length - CHECK_LENGTH;
  if (check[0] != ' ' || check[1] != '~') return false;
  std::uint32_t expected = 0;
  for (std::size_t i = 2; i < CHECK_LENGTH; ++i) {
    const int digit = lowerHexDigitValue(check[i]);
    if (digit < 0) return false;
    expected = expected << 4 | static_cast<std::uint32_t>(digit);
  }
  if (crc32(line, length - CHECK_LENGTH) != expected) return false;
  fieldsEnd = check;
  return true;
}

// The cursor is a copy, and `header` is filled as the reading goes on, so after false it may hold
// some of the fields. The other parsers of a line's fields work in the same way.
bool parseHeader(FieldCursor fields, ArchiveHeader& header) {
  int format = 0;
  if (!fields.literal("kelvor-archive ") || !fields.number(1, format) ||
      format != ARCHIVE_FORMAT_VERSION || !fields.literal(" unit=")) {
    return false;
  }
  header.unitName = fields.word();
  return isUnitName(header.unitName) && fields.literal(" model=") &&
         fields.escapedText(header.modelName) && fields.literal(" version=") &&
         fields.escapedText(header.versionText) && fields.literal(" created=") &&
         fields.time(header.createdUtc) && fields.atEnd();
}

bool parseDownload(FieldCursor fields, ArchiveDownload& download) {
  if (!fields.literal("download ") || !fields.time(download.startedUtc) ||
      !fields.literal(" fill=") || !fields.number(1, download.fill) || !fields.literal(" count=")) {
    return false;
  }
  int count = 0;
  // "?" is how archiveDownloadLine writes an absent count. A number has to fit the 16 bits it is
  // kept in.
  if (fields.literal("?")) {
    download.datasetCount.reset();
  } else if (fields.number(0, count) && count <= 65535) {
    download.datasetCount = static_cast<std::uint16_t>(count);
  } else {
    return false;
  }
  if (!fields.literal(" wrapped=")) return false;
  if (fields.literal("1")) {
    download.ringWrapped = true;
  } else if (fields.literal("0")) {
    download.ringWrapped = false;
  } else {
    return false;
  }
  // The mark is optional, as archiveDownloadLine writes it only when it is set. Anything else that
  // stands here is refused by atEnd.
  download.unitInDoubt = fields.literal(" doubt=unit");
  return fields.atEnd();
}

// The chain stops at the first field that does not match. A fill and a slot count from 1, and a
// slot goes up to RING_SLOTS, while a dataset may be 0.
bool parseRecord(FieldCursor fields, ArchiveRecord& record) {
  return fields.literal("record ") && fields.time(record.readUtc) && fields.literal(" fill=") &&
         fields.number(1, record.fill) && fields.literal(" dataset=") &&
         fields.number(0, record.dataset) && fields.literal(" slot=") &&
         fields.number(1, record.slot) && record.slot <= RING_SLOTS && fields.literal(" ") &&
         fields.hexBytes(record.bytes) && fields.atEnd();
}

// The order has to be that of ArchiveBadReply::Why: archiveBadReplyLine uses the enum as an index
// here, and parseBadReply casts the place found back to it.
const std::array<const char*, 3> BAD_REPLY_WHY = {"no-reply", "cut-short", "failed-checks"};

bool parseBadReply(FieldCursor fields, ArchiveBadReply& reply) {
  if (!fields.literal("bad-reply ") || !fields.time(reply.readUtc) ||
      !fields.literal(" fill=") || !fields.number(1, reply.fill) ||
      !fields.literal(" dataset=") || !fields.number(0, reply.dataset) ||
      !fields.literal(" slot=") || !fields.number(1, reply.slot) || reply.slot > RING_SLOTS ||
      !fields.literal(" why=")) {
    return false;
  }
  const ByteText why = fields.word();
  const auto found = std::find(BAD_REPLY_WHY.begin(), BAD_REPLY_WHY.end(), why);
  if (found == BAD_REPLY_WHY.end()) return false;
  reply.why = static_cast<ArchiveBadReply::Why>(found - BAD_REPLY_WHY.begin());
  // The reason has to agree with the bytes as well: "cut-short" beside a full RECORD_LENGTH of
  // bytes is refused even though the line's check holds.
  return fields.literal(" ") && fields.hexOrNone(RECORD_LENGTH, reply.bytes) &&
         badReplyWhy(reply.bytes) == reply.why;
}

// A kind a later kelvor may add: lower-case letters, digits and '-', and
// none of the kinds above.
bool isUnknownKind(FieldCursor fields) {
  const ByteText kind = fields.word();
  // An archive line that opens with one of these words but was refused by its parser must not pass
  // for a newer kind. It is reported as damaged, and so is a second header line.
  if (kind.empty() || kind == HEADER_KIND || kind == "download" || kind == "record" ||
      kind == "bad-reply") {
    return false;
  }
  for (const char c : kind) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// Why a first line makes the file no archive; empty for a sound one, whose
// fields are read into `header`.
ByteText notAnArchiveBecause(const char* line, std::size_t length, bool torn,
                             ArchiveHeader& header) {
  FieldCursor fields(line, line + length);
  int format = 0;
  if (!fields.literal("kelvor-archive ")) return "not a kelvor archive";
  // The format is read before the check is tested, so a file of a later format is named as such
  // even when the rest of its line does not keep to this format's rules.
  if (fields.number(1, format) && format > ARCHIVE_FORMAT_VERSION) {
    return "an archive of format " + std::to_string(format) + ", written by a later kelvor";
  }
  const char* fieldsEnd = nullptr;
  if (torn || !checkedFields(line, length, fieldsEnd) ||
      !parseHeader(FieldCursor(line, fieldsEnd), header)) {
    return "its first line is damaged";
  }
  return "";
}

// Collects what the lines of an archive hold.
class ContentCollector final : public ArchiveVisitor {
 public:
  explicit ContentCollector(ArchiveContent& content) : content_(content) {}
  void header(const ArchiveHeader& header) override { content_.header = header; }
  void download(const ArchiveDownload& download) override {
    content_.downloads.push_back(download);
  }
  void record(const ArchiveRecord& record) override { content_.records.push_back(record); }
  void badReply(const ArchiveBadReply& reply) override { content_.badReplies.push_back(reply); }
  void damaged(std::size_t lineNumber) override { content_.damagedLines.push_back(lineNumber); }
  void unknownKind() override { ++content_.unknownLines; }
  void notAnArchive(const ByteText& why) override { content_.notAnArchive = why; }

 private:
  // Only a reference is held, so the content has to outlive the collector, as it does in
  // readArchive.
  ArchiveContent& content_;
};

}  // namespace

bool isUnitName(const ByteText& name) {
  // '.' and '-' may stand inside a name but not open it. As the undecided files begin with a dot,
  // the file of a named unit can never be taken for one of them.
  if (name.empty() || name.size() > MAX_UNIT_NAME_LENGTH || name[0] == '.' || name[0] == '-') {
    return false;
  }
  for (const char c : name) {
    if (!isUnitNameByte(c)) return false;
  }
  return true;
}

ByteText numberedUnitName(const ByteText& modelName, int n) {
  return modelName + "-" + std::to_string(n);
}

ByteText undecidedFileStem(int n) { return ".undecided-" + std::to_string(n); }

bool isUndecidedFileName(const ByteText& fileName) {
  const ByteText prefix = ".undecided-";
  // The name has to be longer than prefix and suffix together, which leaves at least one byte for
  // the digits and keeps the two comparisons from overlapping.
  if (fileName.size() <= prefix.size() + ARCHIVE_FILE_SUFFIX.size() ||
      fileName.compare(0, prefix.size(), prefix) != 0 ||
      fileName.compare(fileName.size() - ARCHIVE_FILE_SUFFIX.size(), ARCHIVE_FILE_SUFFIX.size(),
                       ARCHIVE_FILE_SUFFIX) != 0) {
    return false;
  }
  const std::size_t digitsEnd = fileName.size() - ARCHIVE_FILE_SUFFIX.size();
  for (std::size_t i = prefix.size(); i < digitsEnd; ++i) {
    if (fileName[i] < '0' || fileName[i] > '9') return false;
  }
  return true;
}

ByteText archiveFileName(const ByteText& unitName) { return unitName + ARCHIVE_FILE_SUFFIX; }

bool beginsLikeAnArchive(const ByteText& start) {
  // Only the opening word and the space after it are compared, not the format or the check. A
  // start shorter than these 15 bytes does not match.
  const ByteText opening = ByteText(HEADER_KIND) + " ";
  return start.compare(0, opening.size(), opening) == 0;
}

bool isUnusedArchiveStart(const ByteText& start) {
  const std::size_t lineEnd = start.find('\n');
  if (start.empty()) return true;
  // Without an LF, lineEnd is npos and the whole start is taken as the line. As in
  // ArchiveReader::readLine, a first line of NUL bytes is unused, while an empty line ended by LF
  // is not.
  const ByteText line = start.substr(0, lineEnd);
  return !line.empty() && line.find_first_not_of('\0') == ByteText::npos;
}

ByteText archiveEscapedText(const ByteText& text) {
  ByteText out;
  // A space becomes \x20 and '~' becomes \x7e, so an escaped text can neither end its field early
  // nor look like the check of the line.
  for (const char c : text) {
    if (isPlainByte(c)) {
      out += c;
    } else {
      out += "\\x";
      appendLowerHex(out, &c, 1);
    }
  }
  return out;
}

ByteText archiveHeaderLine(const ArchiveHeader& header) {
  // The unit name goes in as it is, so it has to satisfy isUnitName or parseHeader will refuse the
  // line. Model and version may hold any bytes, as they are escaped.
  return checkedLine(ByteText(HEADER_KIND) + " " + std::to_string(ARCHIVE_FORMAT_VERSION) +
                     " unit=" + header.unitName +
                     " model=" + archiveEscapedText(header.modelName) +
                     " version=" + archiveEscapedText(header.versionText) +
                     " created=" + utcTimeText(header.createdUtc));
}

ByteText archiveDownloadLine(const ArchiveDownload& download) {
  return checkedLine(
      "download " + utcTimeText(download.startedUtc) + " fill=" + std::to_string(download.fill) +
      " count=" + (download.datasetCount ? std::to_string(*download.datasetCount) : "?") +
      " wrapped=" + (download.ringWrapped ? "1" : "0") + (download.unitInDoubt ? " doubt=unit" : ""));
}

ByteText archiveRecordLine(const ArchiveRecord& record) {
  ByteText fields =
      "record " + utcTimeText(record.readUtc) + " fill=" + std::to_string(record.fill) +
      " dataset=" + std::to_string(record.dataset) + " slot=" + std::to_string(record.slot) + " ";
  appendLowerHex(fields, record.bytes.data(), record.bytes.size());
  return checkedLine(std::move(fields));
}

// Only the length decides: no bytes, fewer than a record has, or at least as many. What the bytes
// say is not looked at.
ArchiveBadReply::Why badReplyWhy(const ByteText& bytes) {
  using Why = ArchiveBadReply::Why;
  if (bytes.empty()) return Why::NoReply;
  return bytes.size() < static_cast<std::size_t>(RECORD_LENGTH) ? Why::CutShort
                                                                : Why::FailedChecks;
}

ByteText archiveBadReplyLine(const ArchiveBadReply& reply) {
  ByteText fields = "bad-reply " + utcTimeText(reply.readUtc) +
                    " fill=" + std::to_string(reply.fill) +
                    " dataset=" + std::to_string(reply.dataset) +
                    " slot=" + std::to_string(reply.slot) + " why=" +
                    BAD_REPLY_WHY.at(static_cast<std::size_t>(reply.why)) + " ";
  // No bytes are written as "-", since FieldCursor::hexOrNone refuses an empty field.
  if (reply.bytes.empty()) {
    fields += "-";
  } else {
    appendLowerHex(fields, reply.bytes.data(), reply.bytes.size());
  }
  return checkedLine(std::move(fields));
}

// Pieces may end anywhere. The start of a line that is cut is kept in splitLine_ until a later
// piece brings its LF: after "ab" and then "c\n", readLine gets "abc". A line that lies whole
// within a piece is read in place, without a copy.
void ArchiveReader::read(const char* bytes, std::size_t size) {
  const char* at = bytes;
  const char* const piecesEnd = bytes + size;
  while (at != piecesEnd && !noArchive_) {
    const auto* newline =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(piecesEnd - at)));
    const char* const lineEnd = newline == nullptr ? piecesEnd : newline;
    const auto length = static_cast<std::size_t>(lineEnd - at);
    // overlong_ has to be asked too, because a line found too long leaves splitLine_ empty
    // although it has begun.
    const bool lineBegins = splitLine_.empty() && !overlong_;
    if (lineBegins) lineOffset_ = readLength_ + static_cast<std::uint64_t>(at - bytes);
    if (lineBegins && newline != nullptr) {
      readLine(at, length, false);  // the common case: the whole line is in this piece
    } else {
      // The length is tested before anything is appended, so splitLine_ never grows beyond
      // MAX_ARCHIVE_LINE. The bytes of a longer line are dropped, and only its LF is still waited
      // for.
      overlong_ = overlong_ || splitLine_.size() + length > MAX_ARCHIVE_LINE;
      if (overlong_) {
        splitLine_.clear();
      } else {
        splitLine_.append(at, length);
      }
      if (newline != nullptr) {
        // A line that was too long arrives here without its bytes; readLine knows it by overlong_,
        // which it then clears.
        readLine(splitLine_.data(), splitLine_.size(), false);
        splitLine_.clear();
      }
    }
    if (newline != nullptr) {
      // This moves on at an LF only, so the bytes of a last line without one are not counted.
      wholeLinesLength_ = readLength_ + static_cast<std::uint64_t>(newline + 1 - bytes);
    }
    at = newline == nullptr ? piecesEnd : newline + 1;
  }
  // Added after the loop, because the offsets above are the length before this piece plus the
  // place within it.
  readLength_ += size;
}

void ArchiveReader::end() {
  if (noArchive_) return;
  endedTorn_ = !splitLine_.empty() || overlong_;
  // With no line read so far the input was empty. It is still handed on, as a torn first line of
  // no bytes, so that the visitor hears of an unused archive.
  if (endedTorn_ || lineNumber_ == 0) readLine(splitLine_.data(), splitLine_.size(), true);
  splitLine_.clear();
}

bool ArchiveReader::readToEnd(std::FILE* file, ByteText& osReason) {
  // A piece small enough to stay in the processor's cache and to cost its
  // memory only once.
  std::vector<char> piece(std::size_t{64} * 1024);
  std::size_t got = 0;
  // Nothing after a first line that is no archive's is looked at.
  while (!noArchive_ && (got = std::fread(piece.data(), 1, piece.size(), file)) > 0) {
    read(piece.data(), got);
  }
  // fread gives 0 at the end of the file and on an error alike, and ferror tells them apart. After
  // an error end is not called, so a line cut off by it is not reported as torn.
  if (std::ferror(file) != 0) {
    osReason = osErrorText();
    return false;
  }
  end();
  return true;
}

void ArchiveReader::readLine(const char* line, std::size_t length, bool torn) {
  ++lineNumber_;
  // A line too long to be one of ours is not looked at: its bytes are gone.
  const bool overlong = overlong_ || length > MAX_ARCHIVE_LINE;
  // Cleared at once, so that the next line starts afresh whichever way this method returns.
  overlong_ = false;
  if (lineNumber_ == 1) {
    ArchiveHeader header;
    // An empty file, or a first line of NUL bytes: a creator that stopped.
    const bool nulBytesOnly =
        std::all_of(line, line + length, [](char c) { return c == '\0'; });
    // nulBytesOnly is true for no bytes as well, so the empty line is asked for apart: it is
    // unused only when the input ends there, not when an LF follows.
    const bool unused = !overlong && (length == 0 ? torn : nulBytesOnly);
    const ByteText why = overlong ? ByteText("not a kelvor archive")
                         : unused ? UNUSED_ARCHIVE
                                  : notAnArchiveBecause(line, length, torn, header);
    if (why.empty()) {
      visitor_.header(header);
    } else {
      // From here on read and end do nothing more with the bytes, so this is the last call the
      // visitor gets.
      noArchive_ = true;
      visitor_.notAnArchive(why);
    }
    return;
  }
  const char* fieldsEnd = nullptr;
  // A torn line is not sound even if its check holds, because only the LF shows that the line was
  // written to its end.
  const bool sound = !overlong && !torn && checkedFields(line, length, fieldsEnd);
  ArchiveRecord record;
  ArchiveDownload download;
  ArchiveBadReply badReply;
  // Each parser gets a fresh cursor over the fields and asks for its own opening word, so at most
  // one of them can accept the line.
  if (sound && parseRecord(FieldCursor(line, fieldsEnd), record)) {
    visitor_.record(record);
  } else if (sound && parseBadReply(FieldCursor(line, fieldsEnd), badReply)) {
    visitor_.badReply(badReply);
  } else if (sound && parseDownload(FieldCursor(line, fieldsEnd), download)) {
    visitor_.download(download);
  } else if (sound && isUnknownKind(FieldCursor(line, fieldsEnd))) {
    visitor_.unknownKind();
  } else {
    visitor_.damaged(lineNumber_);
  }
}

ArchiveContent readArchive(const ByteText& bytes) {
  ArchiveContent content;
  ContentCollector collector(content);
  ArchiveReader reader(collector);
  reader.read(bytes.data(), bytes.size());
  reader.end();
  return content;
}

ByteText correctionsHeaderLine(std::int64_t createdUtc) {
  return checkedLine(ByteText(CORRECTIONS_KIND) + " " + std::to_string(ARCHIVE_FORMAT_VERSION) +
                     " created=" + utcTimeText(createdUtc));
}

ByteText unitCorrectionLine(const UnitCorrection& correction) {
  const ByteText time = " " + utcTimeText(correction.madeUtc);
  switch (correction.kind) {
    case UnitCorrection::Kind::Rename:
      return checkedLine("rename" + time + " unit=" + correction.unit + " to=" + correction.target);
    case UnitCorrection::Kind::Join:
      return checkedLine("join" + time + " unit=" + correction.unit +
                         " into=" + correction.target);
    case UnitCorrection::Kind::MoveFill:
      break;
  }
  // For a moved fill `unit` holds the name written after "file=", and parseCorrection requires it
  // to be a unit name like the others.
  return checkedLine("move-fill" + time + " file=" + correction.unit +
                     " fill=" + std::to_string(correction.fill) + " to=" + correction.target);
}

namespace {

bool parseCorrectionsHeader(FieldCursor fields) {
  int format = 0;
  std::int64_t created = 0;
  return fields.literal("kelvor-corrections ") && fields.number(1, format) &&
         format == ARCHIVE_FORMAT_VERSION && fields.literal(" created=") && fields.time(created) &&
         fields.atEnd();
}

// A unit name up to the end of the line.
bool lastUnitName(FieldCursor& fields, ByteText& name) {
  name = fields.word();
  return isUnitName(name) && fields.atEnd();
}

bool parseCorrection(FieldCursor fields, UnitCorrection& correction) {
  const ByteText kind = fields.word();
  const auto found = std::find(CORRECTION_KINDS.begin(), CORRECTION_KINDS.end(), kind);
  if (found == CORRECTION_KINDS.end()) return false;
  // The cast relies on the order of CORRECTION_KINDS.
  correction.kind = static_cast<UnitCorrection::Kind>(found - CORRECTION_KINDS.begin());
  if (!fields.literal(" ") || !fields.time(correction.madeUtc)) return false;
  switch (correction.kind) {
    case UnitCorrection::Kind::Rename:
      // The name is stored and tested in one step. && keeps the order, so the fields are read from
      // left to right and reading stops at the first that does not fit.
      return fields.literal(" unit=") && isUnitName(correction.unit = fields.word()) &&
             fields.literal(" to=") && lastUnitName(fields, correction.target);
    case UnitCorrection::Kind::Join:
      return fields.literal(" unit=") && isUnitName(correction.unit = fields.word()) &&
             fields.literal(" into=") && lastUnitName(fields, correction.target);
    case UnitCorrection::Kind::MoveFill:
      break;
  }
  return fields.literal(" file=") && isUnitName(correction.unit = fields.word()) &&
         fields.literal(" fill=") && fields.number(1, correction.fill) && fields.literal(" to=") &&
         lastUnitName(fields, correction.target);
}

}  // namespace

// Applies the archive's rules for lines to a text held whole in memory. A last line without LF is
// torn and counts as damaged, and so does a line longer than MAX_ARCHIVE_LINE.
CorrectionsContent readUnitCorrections(const ByteText& bytes) {
  CorrectionsContent content;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    ++lineNumber;
    const std::size_t end = bytes.find('\n', start);
    const bool torn = end == ByteText::npos;
    const std::size_t length = (torn ? bytes.size() : end) - start;
    const char* line = bytes.data() + start;
    // Moved on before the line is judged, so that the `continue` after the header cannot skip it.
    // `line` already points at the current one.
    start = torn ? bytes.size() : end + 1;
    const char* fieldsEnd = nullptr;
    const bool sound = !torn && length <= MAX_ARCHIVE_LINE && checkedFields(line, length, fieldsEnd);
    if (lineNumber == 1) {
      content.sound = sound && parseCorrectionsHeader(FieldCursor(line, fieldsEnd));
      // After an unsound header nothing more is read, so the lists stay empty and `sound` alone
      // tells why.
      if (!content.sound) return content;
      continue;
    }
    UnitCorrection correction;
    if (sound && parseCorrection(FieldCursor(line, fieldsEnd), correction)) {
      content.corrections.push_back(std::move(correction));
    } else if (sound && isUnknownKind(FieldCursor(line, fieldsEnd))) {
      ++content.unknownLines;
    } else {
      content.damagedLines.push_back(lineNumber);
    }
  }
  return content;
}

}  // namespace kelvor
