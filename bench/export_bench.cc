// Converts 100,000 dataset lines (25 full rings of 4000 datasets, one data
// file each) to CSV and SVG with kelvor-export's code and prints the time
// taken. Prints figures; sets no pass/fail budget.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_export.h"
#include "instrument/models.h"
#include "output/data_file.h"

namespace {

constexpr int RINGS = 25;
constexpr int RING_SLOTS = 4000;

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

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path directory = fs::temp_directory_path() / "kelvor-export-bench";
  fs::create_directories(directory);
  std::vector<kelvor::ByteText> args{"kelvor-export", "--csv", (directory / "out.csv").string(),
                                     "--svg", (directory / "out.svg").string()};
  for (int ring = 0; ring < RINGS; ++ring) {
    const fs::path file = directory / ("ring" + std::to_string(ring) + ".kora");
    std::ofstream(file, std::ios::binary) << ringFile(ring);
    args.push_back(file.string());
  }

  const auto started = std::chrono::steady_clock::now();
  const std::clock_t cpuStarted = std::clock();
  const int status = kelvor::runExport(args);
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

  // The processor time too: on a busy machine the elapsed time says little.
  std::printf("kelvor-export: %d dataset lines in %d files to CSV and SVG: %.3f s elapsed, "
              "%.3f s processor time (status %d)\n",
              RINGS * RING_SLOTS, RINGS, elapsed.count(), cpuSeconds, status);
  std::printf("CSV %ju bytes, SVG %ju bytes\n",
              static_cast<std::uintmax_t>(fs::file_size(directory / "out.csv")),
              static_cast<std::uintmax_t>(fs::file_size(directory / "out.svg")));
  fs::remove_all(directory);
  return status;
}
