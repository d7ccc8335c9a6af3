// The archive reader on any bytes, and the way back from any line the
// archive's formatters make.
//
// Input: read twice. As a whole, it is the text of an archive file. Read front
// to back, it makes a first line, a download line and a record line: the
// unit name's length and bytes (taken into the unit name bytes), eight bytes
// of version, the times (six bytes each), the fill, the count (0xffff:
// guessed), a byte whose low bit says wrapped, the dataset (four bytes
// each), the slot (two bytes, taken into 1..4000) and the record's 33 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/utc_time.h"
#include "fuzz_input.h"
#include "archive/archive_format.h"

namespace {

using namespace kelvor;

std::int64_t numberOf(fuzz::FuzzInput& input, int bytes) {
  std::int64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value * 256 + input.byte();
  return value;
}

// A moment of a four-digit year.
std::int64_t momentOf(fuzz::FuzzInput& input) {
  const std::int64_t first = *parseUtcTime("0000-01-01T00:00:00Z", UTC_TIME_LENGTH);
  const std::int64_t last = *parseUtcTime("9999-12-31T23:59:59Z", UTC_TIME_LENGTH);
  return first + numberOf(input, 6) % (last - first + 1);
}

int numberUpTo(fuzz::FuzzInput& input, int lowest) {
  return lowest + static_cast<int>(numberOf(input, 4) % (ARCHIVE_NUMBER_MAX - lowest + 1));
}

ByteText unitNameOf(fuzz::FuzzInput& input) {
  static const char NAME_BYTES[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
  ByteText name = "u";
  for (std::uint8_t length = input.byte() % 64; length > 0; --length) {
    name += NAME_BYTES[input.byte() % (sizeof NAME_BYTES - 1)];
  }
  return name;
}

// The lines of `text`, each with its LF; a torn last line without.
std::vector<ByteText> linesOf(const ByteText& text) {
  std::vector<ByteText> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size() - 1);
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::require;
  const ByteText text(reinterpret_cast<const char*>(data), size);

  const ArchiveContent read = readArchive(text);
  const std::vector<ByteText> lines = linesOf(text);
  if (!read.header) {
    require(!read.notAnArchive.empty(), "a file that is no archive says why");
    require(read.downloads.empty() && read.records.empty() && read.damagedLines.empty(),
            "nothing is read from a file that is no archive");
  } else {
    require(read.notAnArchive.empty(), "an archive is one");
    require(std::is_sorted(read.damagedLines.begin(), read.damagedLines.end()),
            "damaged lines in order");
    require(read.damagedLines.empty() ||
                (read.damagedLines.front() >= 2 && read.damagedLines.back() <= lines.size()),
            "damaged lines are lines of the file after the first");
    require(1 + read.downloads.size() + read.records.size() + read.damagedLines.size() +
                    read.unknownLines ==
                lines.size(),
            "every line is read, passed over or counted");
    for (const ArchiveRecord& record : read.records) {
      require(record.slot >= 1 && record.slot <= 4000 && record.fill >= 1 && record.dataset >= 0,
              "a record's numbers are in range");
    }
    if (read.unknownLines == 0) {
      // One spelling: the sound lines are what the formatters make of what
      // was read.
      std::vector<ByteText> sound;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!std::binary_search(read.damagedLines.begin(), read.damagedLines.end(), i + 1)) {
          sound.push_back(lines[i]);
        }
      }
      std::vector<ByteText> written{archiveHeaderLine(*read.header)};
      for (const ArchiveDownload& download : read.downloads) {
        written.push_back(archiveDownloadLine(download));
      }
      for (const ArchiveRecord& record : read.records) written.push_back(archiveRecordLine(record));
      std::sort(sound.begin(), sound.end());
      std::sort(written.begin(), written.end());
      require(sound == written, "a line is read only from its one spelling");
    }
  }

  fuzz::FuzzInput input(data, size);
  ArchiveHeader header;
  header.unitName = unitNameOf(input);
  header.modelName = "SOLA-KORA";
  header.versionText = input.bytes(8);
  header.createdUtc = momentOf(input);
  ArchiveDownload download;
  download.startedUtc = momentOf(input);
  download.fill = numberUpTo(input, 1);
  const std::uint16_t count = input.number16();
  if (count != 0xFFFF) download.datasetCount = count;
  download.ringWrapped = (input.byte() & 1) != 0;
  ArchiveRecord record;
  record.readUtc = momentOf(input);
  record.fill = download.fill;
  record.dataset = numberUpTo(input, 0);
  record.slot = input.number16() % 4000 + 1;
  const ByteText bytes = input.bytes(RECORD_LENGTH);
  std::copy(bytes.begin(), bytes.end(), record.bytes.begin());

  const ArchiveContent back = readArchive(
      archiveHeaderLine(header) + archiveDownloadLine(download) + archiveRecordLine(record));
  require(back.header && *back.header == header, "the first line is read back as written");
  require(back.downloads.size() == 1 && back.downloads[0] == download,
          "a download line is read back as written");
  require(back.records.size() == 1 && back.records[0] == record,
          "a record line is read back as written");
  require(back.damagedLines.empty() && back.unknownLines == 0, "the formatters' lines are sound");
  return 0;
}
