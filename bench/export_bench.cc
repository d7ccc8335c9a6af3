// Times kelvor-export with its own code and prints the figures: 100,000
// dataset lines (25 full rings of 4000 datasets, one data file each) to CSV
// and SVG; and 1,000,000 archived records (5 units of 50 full fills each,
// SOLA-KORA and VASK-KORA) from the archive folder to CSV. Prints figures;
// sets no pass/fail budget (the aim for the archives: at most 2 s of
// processor time in a release build).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_export.h"
#include "common/utc_time.h"
#include "instrument/models.h"
#include "instrument/record.h"
#include "output/data_file.h"
#include "archive/archive_format.h"

namespace {

namespace fs = std::filesystem;
using kelvor::ByteText;

constexpr int RINGS = 25;
constexpr int RING_SLOTS = 4000;
constexpr int UNITS = 5;
constexpr int FILLS = 50;
constexpr std::int64_t START_UTC = 1797439202;  // 2026-12-16T16:40:02Z

// One ring of datasets taken a minute apart, each ring a day after the last.
std::string ringFile(int ring) {
  std::string content;
  for (int slot = 1; slot <= RING_SLOTS; ++slot) {
    const int minute = slot - 1;
    char date[48];
    char time[48];
    std::snprintf(date, sizeof date, "2021-%02d-%02d", 1 + ring / 28, 1 + ring % 28);
    std::snprintf(time, sizeof time, "%02d:%02d:00.000", minute / 60 % 24, minute % 60);
    const kelvor::DatasetFields fields{slot,
                                       date,
                                       time,
                                       'A',
                                       static_cast<std::uint16_t>(300 + slot % 200),
                                       static_cast<std::uint16_t>(900 + slot % 100),
                                       static_cast<std::uint16_t>(slot % 1500),
                                       "24.3",
                                       ""};
    if (slot == 1) content += kelvor::headerBlock(fields, *kelvor::modelNamed("SOLA-KORA"));
    content += kelvor::datasetLine(fields);
  }
  return content;
}

char bcd(int value) { return static_cast<char>((value / 10) << 4 | value % 10); }

void putNumber(kelvor::RecordBytes& bytes, int offset, int value) {
  bytes[static_cast<std::size_t>(offset)] = static_cast<char>(value >> 8 & 0xFF);
  bytes[static_cast<std::size_t>(offset) + 1] = static_cast<char>(value & 0xFF);
}

// The record of slot `slot` taken `minute` minutes after the start of 2021.
kelvor::RecordBytes record(int slot, std::int64_t minute) {
  namespace offset = kelvor::record_offset;
  const kelvor::CivilDate date =
      kelvor::civilFromDays(kelvor::daysFromCivil(2021, 1, 1) + minute / 1440);
  kelvor::RecordBytes bytes{};
  putNumber(bytes, offset::NUMBER, slot);
  bytes[offset::MARK] = 'A';
  bytes[offset::HOURS] = bcd(static_cast<int>(minute / 60 % 24));
  bytes[offset::MINUTES] = bcd(static_cast<int>(minute % 60));
  bytes[offset::DAY] = bcd(date.day);
  bytes[offset::MONTH] = bcd(date.month);
  bytes[offset::YEAR] = bcd(static_cast<int>(date.year % 100));
  putNumber(bytes, offset::F, 300 + slot % 200);
  putNumber(bytes, offset::FM_PRIME, 900 + slot % 100);
  putNumber(bytes, offset::PAR, slot % 1500);
  putNumber(bytes, offset::TENTHS, slot % 400);
  bytes[offset::WHOLE_TEMPERATURE] = static_cast<char>(10 + slot % 15);
  return bytes;
}

// A unit's archive: FILLS fills of a full ring each, one download each, the
// records a minute apart; the units' clocks a year apart.
void writeUnit(const fs::path& folder, int unit) {
  const char* const model = unit % 2 == 0 ? "VASK-KORA" : "SOLA-KORA";
  const ByteText name = kelvor::numberedUnitName(model, unit);
  std::ofstream file(folder / kelvor::archiveFileName(name), std::ios::binary);
  file << kelvor::archiveHeaderLine({name, model, "M2.04", START_UTC});
  kelvor::ArchiveRecord line;
  for (int fill = 1; fill <= FILLS; ++fill) {
    const std::int64_t readUtc = START_UTC + 86400 * fill;
    file << kelvor::archiveDownloadLine({readUtc, fill, RING_SLOTS, false});
    for (int slot = 1; slot <= RING_SLOTS; ++slot) {
      const std::int64_t minute = (unit * 365 * 1440) + (fill - 1) * RING_SLOTS + slot;
      line = {readUtc + slot, fill, slot, slot, record(slot, minute)};
      file << kelvor::archiveRecordLine(line);
    }
  }
}

struct Timing {
  int status;
  double elapsedSeconds;
  double processorSeconds;
};

Timing timeExport(const std::vector<ByteText>& args) {
  const auto started = std::chrono::steady_clock::now();
  const std::clock_t cpuStarted = std::clock();
  const int status = kelvor::runExport(args);
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  return {status, elapsed.count(), cpuSeconds};
}

}  // namespace

int main() {
  const fs::path directory = fs::temp_directory_path() / "kelvor-export-bench";
  fs::remove_all(directory);
  const fs::path archives = directory / "archives";
  fs::create_directories(archives);
  std::vector<ByteText> args{"kelvor-export", "--csv", (directory / "out.csv").string(),
                             "--svg", (directory / "out.svg").string()};
  for (int ring = 0; ring < RINGS; ++ring) {
    const fs::path file = directory / ("ring" + std::to_string(ring) + ".kora");
    std::ofstream(file, std::ios::binary) << ringFile(ring);
    args.push_back(file.string());
  }
  for (int unit = 1; unit <= UNITS; ++unit) writeUnit(archives, unit);

  // The processor time too: on a busy machine the elapsed time says little.
  const Timing files = timeExport(args);
  std::printf("kelvor-export: %d dataset lines in %d files to CSV and SVG: %.3f s elapsed, "
              "%.3f s processor time (status %d)\n",
              RINGS * RING_SLOTS, RINGS, files.elapsedSeconds, files.processorSeconds,
              files.status);
  std::printf("CSV %ju bytes, SVG %ju bytes\n",
              static_cast<std::uintmax_t>(fs::file_size(directory / "out.csv")),
              static_cast<std::uintmax_t>(fs::file_size(directory / "out.svg")));

  std::uintmax_t archiveBytes = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(archives)) {
    archiveBytes += entry.file_size();
  }
  const Timing archived = timeExport({"kelvor-export", "--archive-dir", archives.string(),
                                      "--csv", (directory / "archived.csv").string()});
  std::printf("kelvor-export: %d archived records of %d units (%.1f MB) to CSV: %.3f s "
              "elapsed, %.3f s processor time (status %d)\n",
              UNITS * FILLS * RING_SLOTS, UNITS, static_cast<double>(archiveBytes) / 1e6,
              archived.elapsedSeconds, archived.processorSeconds, archived.status);
  std::printf("CSV %ju bytes\n",
              static_cast<std::uintmax_t>(fs::file_size(directory / "archived.csv")));
  fs::remove_all(directory);
  return files.status != 0 ? files.status : archived.status;
}
