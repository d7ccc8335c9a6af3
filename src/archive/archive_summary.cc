#include "archive/archive_summary.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <tuple>
#include <utility>

#include "common/crc32.h"
#include "common/file.h"
#include "common/native_path.h"
#include "archive/data_folder.h"

namespace kelvor {
namespace {

const ByteText SUMMARY_MAGIC = "kelvor-summary 1\n";
const ByteText SUMMARY_SUFFIX = ".kelvor-summary";
// The archive bytes whose checks prove a summary is of the file: its first
// line lies within them, and the lines right before the summary's end.
constexpr std::uint64_t FINGERPRINT_BYTES = std::uint64_t{64} * 1024;
// Lines read without a summary's help worth writing one: a few thousand
// records, a few milliseconds of reading. Small archives get none.
constexpr std::uint64_t SUMMARY_WORTH_BYTES = std::uint64_t{1024} * 1024;
// The magic, the bytes and lines summarized, the two checks of the archive,
// the length and check of the summary itself.
constexpr std::size_t SUMMARY_HEAD_LENGTH = 17 + 8 + 8 + 4 + 4 + 8 + 4;
// Fewer bytes than any record line has: its time, numbers and 66 hex digits.
constexpr std::uint64_t RECORD_LINE_BYTES = 100;

bool heldBefore(const HeldRecord& a, const HeldRecord& b) {
  return std::tie(a.digest, a.lineAndPlace) < std::tie(b.digest, b.lineAndPlace);
}

// Sorts the numbers after the first `sorted` (which are) among them, and
// keeps each once: an archive read on from its summary sorts only what came
// since.
void sortNumbersAfter(std::vector<int>& numbers, std::size_t sorted) {
  const auto middle = numbers.begin() + static_cast<std::ptrdiff_t>(sorted);
  std::sort(middle, numbers.end());
  std::inplace_merge(numbers.begin(), middle, numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

// The same for held records, each line once anyway.
void sortHeldAfter(std::vector<HeldRecord>& held, std::size_t sorted) {
  const auto middle = held.begin() + static_cast<std::ptrdiff_t>(sorted);
  std::sort(middle, held.end(), heldBefore);
  std::inplace_merge(held.begin(), middle, held.end(), heldBefore);
}

// Takes the lines of an archive into a summary, on from what it holds.
class SummaryCollector final : public ArchiveVisitor {
 public:
  // Lines read from `start` in the archive on. The last fill, where
  // downloads mostly add, is given room for `moreLines` lines, so that what
  // the summary holds is not copied as they come.
  SummaryCollector(ArchiveSummary& summary, std::uint64_t start, std::size_t moreLines)
      : summary_(summary), start_(start) {
    for (const auto& [fill, figures] : summary_.fills) {
      sorted_[fill] = {figures.heldDatasets.size(), figures.heldRecords.size()};
    }
    if (!summary_.fills.empty()) {
      SummarizedFill& last = summary_.fills.rbegin()->second;
      last.heldDatasets.reserve(last.heldDatasets.size() + moreLines);
      last.heldRecords.reserve(last.heldRecords.size() + moreLines);
    }
  }

  // The reader that hands the lines over, which tells where each is.
  void readBy(const ArchiveReader& reader) { reader_ = &reader; }

  void header(const ArchiveHeader& header) override { summary_.header = header; }
  void download(const ArchiveDownload& download) override {
    SummarizedFill& fill = seen(download.fill, download.startedUtc);
    fill.facts.unitInDoubt = fill.facts.unitInDoubt || download.unitInDoubt;
    fill.lastDownloadUtc = std::max(fill.lastDownloadUtc, download.startedUtc);
  }
  void record(const ArchiveRecord& record) override {
    SummarizedFill& fill = seen(record.fill, record.readUtc);
    const std::uint64_t line = start_ + reader_->lineOffset();
    fill.heldRecords.push_back({recordDigest(record.slot, record.bytes),
                                line << 1 | (record.dataset > 0 ? 1U : 0U)});
    fill.identityRecords.add(record);
    if (record.dataset == 0) return;
    fill.heldDatasets.push_back(record.dataset);
    if (record.bytes[record_offset::MARK] != SKIP_MARK &&
        (!fill.newestGood || record.dataset >= fill.newestGood->dataset)) {
      fill.newestGood = record;
    }
  }
  void badReply(const ArchiveBadReply& reply) override { seen(reply.fill, reply.readUtc); }
  void damaged(std::size_t lineNumber) override { summary_.damagedLines.push_back(lineNumber); }
  void notAnArchive(const ByteText& why) override { summary_.notAnArchive = why; }

  // Sorts what the lines added. Downloads walk the ring oldest first and
  // append what is new: the dataset numbers mostly come in order already.
  void finish() {
    for (auto& [fill, figures] : summary_.fills) {
      const std::pair<std::size_t, std::size_t> sorted = sorted_[fill];
      sortNumbersAfter(figures.heldDatasets, sorted.first);
      sortHeldAfter(figures.heldRecords, sorted.second);
      sorted_[fill] = {figures.heldDatasets.size(), figures.heldRecords.size()};
    }
  }

 private:
  SummarizedFill& seen(int fill, std::int64_t utc) {
    const auto [at, isNew] = summary_.fills.try_emplace(fill);
    FillFacts& facts = at->second.facts;
    if (isNew) {
      facts = FillFacts{fill, utc, utc, false};
    } else {
      facts.firstSeenUtc = std::min(facts.firstSeenUtc, utc);
      facts.lastSeenUtc = std::max(facts.lastSeenUtc, utc);
    }
    return at->second;
  }

  ArchiveSummary& summary_;
  const std::uint64_t start_;
  const ArchiveReader* reader_ = nullptr;
  // By fill: how many dataset numbers and held records are sorted.
  std::map<int, std::pair<std::size_t, std::size_t>> sorted_;
};

// Numbers written least significant byte first, and texts with their
// length: the same file on every computer.
class SummaryWriter {
 public:
  void number(std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) text_ += static_cast<char>((value >> (8 * i)) & 0xFFu);
  }
  void signedNumber(std::int64_t value) { number(static_cast<std::uint64_t>(value), 8); }
  void bytes(const char* data, std::size_t size) { text_.append(data, size); }
  void reserve(std::size_t size) { text_.reserve(size); }
  void text(const ByteText& text) {
    number(text.size(), 8);
    text_ += text;
  }
  void record(const ArchiveRecord& record) {
    signedNumber(record.readUtc);
    number(static_cast<std::uint32_t>(record.fill), 4);
    number(static_cast<std::uint32_t>(record.dataset), 4);
    number(static_cast<std::uint32_t>(record.slot), 2);
    bytes(record.bytes.data(), record.bytes.size());
  }
  ByteText& result() { return text_; }

 private:
  ByteText text_;
};

// Reads what SummaryWriter wrote; once anything is missing, every reading
// fails.
class SummaryReader {
 public:
  SummaryReader(const char* begin, const char* end) : at_(begin), end_(end) {}

  bool sound() const { return sound_; }
  bool atEnd() const { return at_ == end_; }

  std::uint64_t number(std::size_t bytes) {
    if (!have(bytes)) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(at_[i])) << (8 * i);
    }
    at_ += bytes;
    return value;
  }
  std::int64_t signedNumber() { return static_cast<std::int64_t>(number(8)); }
  int smallNumber(std::size_t bytes) {
    const std::uint64_t value = number(bytes);
    if (value > static_cast<std::uint64_t>(ARCHIVE_NUMBER_MAX)) sound_ = false;
    return static_cast<int>(value & 0x7FFFFFFFu);
  }
  // A count of items at least `itemBytes` long each, which the rest can hold.
  std::size_t count(std::size_t itemBytes) {
    const std::uint64_t value = number(8);
    if (value > static_cast<std::uint64_t>(end_ - at_) / itemBytes) sound_ = false;
    return sound_ ? static_cast<std::size_t>(value) : 0;
  }
  void bytes(char* data, std::size_t size) {
    if (!have(size)) return;
    std::memcpy(data, at_, size);
    at_ += size;
  }
  ByteText text() {
    const std::size_t size = count(1);
    if (!have(size)) return ByteText();
    ByteText text(at_, size);
    at_ += size;
    return text;
  }
  ArchiveRecord record() {
    ArchiveRecord record;
    record.readUtc = signedNumber();
    record.fill = smallNumber(4);
    record.dataset = smallNumber(4);
    record.slot = smallNumber(2);
    bytes(record.bytes.data(), record.bytes.size());
    return record;
  }

 private:
  bool have(std::size_t bytes) {
    sound_ = sound_ && static_cast<std::size_t>(end_ - at_) >= bytes;
    return sound_;
  }

  const char* at_;
  const char* end_;
  bool sound_ = true;
};

constexpr std::size_t RECORD_WRITTEN = 8 + 4 + 4 + 2 + RECORD_LENGTH;
constexpr std::size_t HELD_WRITTEN = 8 + 8;

}  // namespace

ByteText summaryBody(const ArchiveSummary& summary, std::size_t damagedLines) {
  SummaryWriter out;
  std::size_t heldRecords = 0;
  for (const auto& [fill, figures] : summary.fills) heldRecords += figures.heldRecords.size();
  out.reserve(HELD_WRITTEN * heldRecords + 8 * damagedLines + 4096);
  out.text(summary.header.unitName);
  out.text(summary.header.modelName);
  out.text(summary.header.versionText);
  out.signedNumber(summary.header.createdUtc);
  out.number(damagedLines, 8);
  for (std::size_t i = 0; i < damagedLines; ++i) out.number(summary.damagedLines[i], 8);
  out.number(summary.fills.size(), 8);
  for (const auto& [fill, figures] : summary.fills) {
    out.number(static_cast<std::uint32_t>(fill), 4);
    out.signedNumber(figures.facts.firstSeenUtc);
    out.signedNumber(figures.facts.lastSeenUtc);
    out.number(figures.facts.unitInDoubt ? 1 : 0, 1);
    out.signedNumber(figures.lastDownloadUtc);
    // The dataset numbers as runs: a fill mostly holds every number of a
    // stretch.
    std::vector<std::pair<int, int>> runs;
    for (const int dataset : figures.heldDatasets) {
      if (!runs.empty() && runs.back().second + 1 == dataset) {
        runs.back().second = dataset;
      } else {
        runs.emplace_back(dataset, dataset);
      }
    }
    out.number(runs.size(), 8);
    for (const auto& [first, last] : runs) {
      out.number(static_cast<std::uint32_t>(first), 4);
      out.number(static_cast<std::uint32_t>(last), 4);
    }
    out.number(figures.identityRecords.kept().size(), 8);
    for (const ArchiveRecord& record : figures.identityRecords.kept()) out.record(record);
    out.number(figures.newestGood ? 1 : 0, 1);
    if (figures.newestGood) out.record(*figures.newestGood);
    out.number(figures.heldRecords.size(), 8);
    for (const HeldRecord& held : figures.heldRecords) {
      out.number(held.digest, 8);
      out.number(held.lineAndPlace, 8);
    }
  }
  return std::move(out.result());
}

bool readSummaryBody(const char* begin, const char* end, std::uint64_t maxDatasets,
                     ArchiveSummary& summary) {
  SummaryReader in(begin, end);
  std::uint64_t datasets = 0;
  summary.header.unitName = in.text();
  summary.header.modelName = in.text();
  summary.header.versionText = in.text();
  summary.header.createdUtc = in.signedNumber();
  summary.damagedLines.resize(in.count(8));
  for (std::size_t& line : summary.damagedLines) line = static_cast<std::size_t>(in.number(8));
  const std::size_t fills = in.count(1);
  for (std::size_t f = 0; f < fills && in.sound(); ++f) {
    const int fill = in.smallNumber(4);
    SummarizedFill& figures = summary.fills[fill];
    figures.facts.fill = fill;
    figures.facts.firstSeenUtc = in.signedNumber();
    figures.facts.lastSeenUtc = in.signedNumber();
    figures.facts.unitInDoubt = in.number(1) != 0;
    figures.lastDownloadUtc = in.signedNumber();
    const std::size_t runs = in.count(8);
    for (std::size_t r = 0; r < runs && in.sound(); ++r) {
      const int first = in.smallNumber(4);
      const int last = in.smallNumber(4);
      datasets += static_cast<std::uint64_t>(last - first) + 1;
      if (last < first || datasets > maxDatasets) return false;
      for (int dataset = first; dataset <= last && in.sound(); ++dataset) {
        figures.heldDatasets.push_back(dataset);
      }
    }
    const std::size_t identity = in.count(RECORD_WRITTEN);
    for (std::size_t i = 0; i < identity && in.sound(); ++i) {
      figures.identityRecords.add(in.record());
    }
    if (in.number(1) != 0) figures.newestGood = in.record();
    figures.heldRecords.resize(in.count(HELD_WRITTEN));
    for (HeldRecord& held : figures.heldRecords) {
      held.digest = in.number(8);
      held.lineAndPlace = in.number(8);
    }
  }
  return in.sound() && in.atEnd();
}

namespace {

// The checks of the archive's first bytes and of those right before `end`;
// nothing when the archive does not hold `end` bytes or cannot be read.
std::optional<std::pair<std::uint32_t, std::uint32_t>> fingerprint(std::FILE* archive,
                                                                   std::uint64_t end) {
  const std::uint64_t length = std::min(end, FINGERPRINT_BYTES);
  ByteText bytes(static_cast<std::size_t>(length), '\0');
  const auto checkAt = [&](std::uint64_t at) -> std::optional<std::uint32_t> {
    if (!seekStreamTo(archive, at) ||
        std::fread(bytes.data(), 1, bytes.size(), archive) != bytes.size()) {
      return std::nullopt;
    }
    return crc32(bytes.data(), bytes.size());
  };
  const std::optional<std::uint32_t> first = checkAt(0);
  const std::optional<std::uint32_t> last = checkAt(end - length);
  if (!first || !last) return std::nullopt;
  return std::make_pair(*first, *last);
}

// The bytes of the summary file at `path`, read at once into their place:
// no copying as a text grows. Nothing for a file longer than any summary of
// an archive of `archiveLength` bytes can be (a file of another kind under
// the name is not read into memory).
std::optional<ByteText> summaryFileBytes(const ByteText& path, std::uint64_t archiveLength) {
  std::error_code error;
  const std::filesystem::path place = filesystemPath(path, error);
  const std::uintmax_t size = error ? 0 : std::filesystem::file_size(place, error);
  // At most a damaged line's number (8 bytes) for every byte of the
  // archive (a line of a line end alone), and the first records of a fill.
  const std::uint64_t longest = SUMMARY_HEAD_LENGTH + 8 * archiveLength + 65536;
  if (error || size < SUMMARY_HEAD_LENGTH || size > longest) return std::nullopt;
  ByteText reason;
  const File file = File::open(path, "rb", reason);
  if (!file) return std::nullopt;
  ByteText bytes(static_cast<std::size_t>(size), '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return std::nullopt;
  return bytes;
}

// Takes the summary file of the archive at `path` into `summary` when it is
// sound and of `archive` as it is: the archive bytes and whole lines it
// summarizes in `end` and `lines`. False, leaving `summary` as it was,
// otherwise.
bool loadSummaryFile(const ByteText& path, std::FILE* archive, ArchiveSummary& summary,
                     std::uint64_t& end, std::size_t& lines) {
  ByteText ignored;
  const std::optional<std::uint64_t> archiveLength = streamLength(archive);
  if (!archiveLength) return false;
  const std::optional<ByteText> file = summaryFileBytes(archiveSummaryPath(path), *archiveLength);
  if (!file || file->size() < SUMMARY_HEAD_LENGTH ||
      file->compare(0, SUMMARY_MAGIC.size(), SUMMARY_MAGIC) != 0) {
    return false;
  }
  SummaryReader head(file->data() + SUMMARY_MAGIC.size(), file->data() + SUMMARY_HEAD_LENGTH);
  const std::uint64_t summarized = head.number(8);
  const std::uint64_t wholeLines = head.number(8);
  const std::uint64_t firstCheck = head.number(4);
  const std::uint64_t lastCheck = head.number(4);
  const std::uint64_t bodyLength = head.number(8);
  const std::uint64_t bodyCheck = head.number(4);
  const char* body = file->data() + SUMMARY_HEAD_LENGTH;
  if (bodyLength != file->size() - SUMMARY_HEAD_LENGTH || wholeLines == 0 ||
      wholeLines > summarized ||
      crc32(body, static_cast<std::size_t>(bodyLength)) != bodyCheck) {
    return false;
  }
  const auto checks = fingerprint(archive, summarized);
  if (!checks || checks->first != firstCheck || checks->second != lastCheck) return false;
  ArchiveSummary loaded;
  if (!readSummaryBody(body, body + bodyLength, wholeLines, loaded)) return false;
  summary = std::move(loaded);
  end = summarized;
  lines = static_cast<std::size_t>(wholeLines);
  return true;
}

// Writes the summary of the first `end` bytes, `lines` whole lines, of
// `archive` through a temporary file renamed over the summary file: a
// reader finds the old one or the new one whole. Nothing is said when it
// cannot be written; the summary is only saved work.
void saveSummaryFile(const ByteText& path, std::FILE* archive, const ArchiveSummary& summary,
                     std::uint64_t end, std::size_t lines, std::size_t damagedLines) {
  const auto checks = fingerprint(archive, end);
  if (!checks) return;
  const ByteText body = summaryBody(summary, damagedLines);
  SummaryWriter head;
  head.bytes(SUMMARY_MAGIC.data(), SUMMARY_MAGIC.size());
  head.number(end, 8);
  head.number(lines, 8);
  head.number(checks->first, 4);
  head.number(checks->second, 4);
  head.number(body.size(), 8);
  head.number(crc32(body.data(), body.size()), 4);

  // A name of its own for each writer: two readings of one archive at once
  // each rename a whole file.
  const ByteText summaryPath = archiveSummaryPath(path);
  const ByteText temporaryPath = summaryPath + "." + std::to_string(std::random_device()());
  ByteText reason;
  File file = File::open(temporaryPath, "wb", reason);
  if (!file) return;
  const bool written = file.write(head.result(), reason) && file.write(body, reason) &&
                       file.close(reason);
  std::error_code error;
  const std::filesystem::path temporary = filesystemPath(temporaryPath, error);
  if (error) return;
  if (written) {
    const std::filesystem::path target = filesystemPath(summaryPath, error);
    if (!error) std::filesystem::rename(temporary, target, error);
    if (!error) return;
  }
  std::filesystem::remove(temporary, error);
}

}  // namespace

ByteText archiveSummaryPath(const ByteText& archivePath) {
  auto [folder, name] = folderAndName(archivePath);
  const std::size_t suffix = ARCHIVE_FILE_SUFFIX.size();
  if (name.size() >= suffix &&
      name.compare(name.size() - suffix, suffix, ARCHIVE_FILE_SUFFIX) == 0) {
    name.resize(name.size() - suffix);
  }
  return pathInFolder(folder, "." + name + SUMMARY_SUFFIX);
}

bool summarizeArchive(const ByteText& path, std::FILE* archive, ArchiveSummary& summary,
                      ByteText& osReason) {
  summary = ArchiveSummary();
  std::uint64_t start = 0;
  std::size_t linesBefore = 0;
  const bool fromSummary = loadSummaryFile(path, archive, summary, start, linesBefore);
  const std::uint64_t size = streamLength(archive).value_or(0);
  const std::uint64_t more = size > start ? size - start : 0;
  SummaryCollector collector(summary, start, static_cast<std::size_t>(more / RECORD_LINE_BYTES));
  ArchiveReader reader(collector);
  collector.readBy(reader);
  reader.continueAfter(linesBefore);
  if (!seekStreamTo(archive, start) || !reader.readToEnd(archive, osReason)) {
    return false;
  }
  collector.finish();
  summary.endedTorn = reader.endedTorn();
  const std::uint64_t end = start + reader.wholeLinesLength();
  if (summary.notAnArchive.empty() && end - start >= SUMMARY_WORTH_BYTES) {
    // A torn last line is read again next time: what follows it may end it.
    const std::size_t torn = summary.endedTorn ? 1 : 0;
    saveSummaryFile(path, archive, summary, end, reader.wholeLines() - torn,
                    summary.damagedLines.size() - torn);
  } else if (!fromSummary) {
    // One that was passed over is of no use to anyone: gone, it costs no
    // reading the next time.
    std::error_code error;
    const std::filesystem::path stale = filesystemPath(archiveSummaryPath(path), error);
    if (!error) std::filesystem::remove(stale, error);
  }
  return true;
}

std::optional<ArchiveRecord> archivedRecordAt(std::FILE* archive, std::uint64_t offset) {
  // A record line is a little over a hundred bytes; any other is none.
  char line[2 * RECORD_LENGTH + 128];
  if (!seekStreamTo(archive, offset)) return std::nullopt;
  const std::size_t got = std::fread(line, 1, sizeof line, archive);
  const auto* lineEnd = static_cast<const char*>(std::memchr(line, '\n', got));
  if (lineEnd == nullptr) return std::nullopt;
  class RecordTaker final : public ArchiveVisitor {
   public:
    void record(const ArchiveRecord& record) override { taken = record; }
    std::optional<ArchiveRecord> taken;
  } taker;
  ArchiveReader reader(taker);
  reader.continueAfter(1);
  reader.read(line, static_cast<std::size_t>(lineEnd - line) + 1);
  return taker.taken;
}

}  // namespace kelvor
