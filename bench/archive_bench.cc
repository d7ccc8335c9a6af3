// Builds archive folders of 500,000 records in a temporary folder and prints
// how long planning takes to load their index: 25 units of five full fills
// each (years of downloads), and one unit holding all of them in one fill.
// Then how long a writer takes to open that one unit (reading it and taking
// the records of its fill it need not append again). Each cold, without the
// archives' summary files (the first reading after an upgrade, or after they
// were deleted), and as every later run finds them: left by the run before,
// which added a download's lines since. Prints figures; sets no pass/fail
// budget.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_index.h"
#include "archive/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using kelvor::ByteText;

constexpr int RECORDS = 500000;
constexpr int RING_SLOTS = 4000;
constexpr int RUNS = 7;
constexpr std::int64_t START_UTC = 1797439202;  // 2026-12-16T16:40:02Z
const kelvor::InstrumentIdentity INSTRUMENT{"SOLA-KORA", "M2.04"};

// One download line per full ring, then its records, a minute apart.
void writeUnit(const fs::path& folder, const ByteText& unit, int fills, int recordsPerFill) {
  ByteText text =
      kelvor::archiveHeaderLine({unit, INSTRUMENT.modelName, INSTRUMENT.versionText, START_UTC});
  kelvor::ArchiveRecord record;
  for (int fill = 1; fill <= fills; ++fill) {
    for (int dataset = 1; dataset <= recordsPerFill; ++dataset) {
      const int slot = (dataset - 1) % RING_SLOTS + 1;
      if (slot == 1) {
        text += kelvor::archiveDownloadLine(
            {START_UTC + std::int64_t{60} * dataset, fill, static_cast<std::uint16_t>(dataset % 65536), false});
      }
      record.readUtc = START_UTC + std::int64_t{60} * dataset;
      record.fill = fill;
      record.dataset = dataset;
      record.slot = slot;
      // Every record differs, as an instrument's do: each has its time.
      for (std::size_t i = 0; i < record.bytes.size(); ++i) {
        record.bytes[i] = static_cast<char>((dataset + fill) * 7 + static_cast<int>(i));
      }
      for (std::size_t i = 0; i < 4; ++i) {
        record.bytes[i] = static_cast<char>(dataset >> (8 * i) & 0xFF);
      }
      text += kelvor::archiveRecordLine(record);
    }
  }
  std::ofstream(folder / (unit + kelvor::ARCHIVE_FILE_SUFFIX), std::ios::binary) << text;
}

// Milliseconds of RUNS runs of `work`: the best and the median elapsed,
// and the best processor time (on a busy machine the elapsed time says
// little).
struct Timing {
  double bestMs;
  double medianMs;
  double bestProcessorMs;
};

template <typename Prepare, typename Work>
Timing timeRuns(Prepare prepare, Work work) {
  std::vector<double> ms;
  double processorMs = 1e12;
  for (int run = 0; run < RUNS; ++run) {
    prepare();
    const std::clock_t processorStarted = std::clock();
    const auto started = std::chrono::steady_clock::now();
    work();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
    processorMs = std::min(processorMs, static_cast<double>(std::clock() - processorStarted) *
                                            1000.0 / CLOCKS_PER_SEC);
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2], processorMs};
}

std::uintmax_t folderSize(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string()[0] != '.') bytes += entry.file_size();
  }
  return bytes;
}

// Removes the archives' summary files of `folder`.
void removeSummaries(const fs::path& folder) {
  std::vector<fs::path> summaries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const ByteText name = entry.path().filename().string();
    if (name.size() > 1 && name[0] == '.') summaries.push_back(entry.path());
  }
  for (const fs::path& summary : summaries) fs::remove(summary);
}

// A download's lines added to the first archive of `folder` since its
// summary was written: one download line and a ring of records.
void addDownload(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const ByteText name = entry.path().filename().string();
    if (name != "SOLA-KORA-1.kelvor-archive") continue;
    ByteText text = kelvor::archiveDownloadLine({START_UTC, 1, std::nullopt, false});
    kelvor::ArchiveRecord record;
    for (int slot = 1; slot <= RING_SLOTS; ++slot) {
      record.slot = slot;
      record.dataset = RECORDS + slot;
      record.bytes[0] = static_cast<char>(slot & 0xFF);
      record.bytes[1] = static_cast<char>(slot >> 8);
      text += kelvor::archiveRecordLine(record);
    }
    std::ofstream(entry.path(), std::ios::binary | std::ios::app) << text;
  }
}

// Loads the index of `folder` RUNS times and prints the figures: `cold`,
// without summary files; else after a reading left them, and a download
// added a ring of records to one unit since.
bool timeIndex(const char* what, const fs::path& folder, bool cold) {
  std::size_t units = 0;
  std::size_t held = 0;
  if (!cold) {
    removeSummaries(folder);
    kelvor::loadArchiveIndex(folder.string(), INSTRUMENT);
    addDownload(folder);
  }
  const auto prepare = [&] {
    if (cold) removeSummaries(folder);
  };
  const Timing timing = timeRuns(prepare, [&] {
    const kelvor::ArchiveIndex index = kelvor::loadArchiveIndex(folder.string(), INSTRUMENT);
    units = index.units.size();
    held = 0;
    for (const kelvor::KnownUnit& unit : index.units) held += unit.heldDatasets.size();
  });
  std::printf(
      "index of %s (%.1f MB), %s: %zu units, %zu datasets held in their present fills: "
      "%.1f ms best, %.1f ms median of %d, %.1f ms processor time at best\n",
      what, static_cast<double>(folderSize(folder)) / 1e6,
      cold ? "cold (no summary files)" : "warm (summaries a download old)", units, held,
      timing.bestMs,
      timing.medianMs, RUNS, timing.bestProcessorMs);
  return units > 0;
}

}  // namespace

int main() {
  const fs::path directory = fs::temp_directory_path() / "kelvor-archive-bench";
  fs::remove_all(directory);
  const fs::path manyUnits = directory / "many-units";
  const fs::path oneUnit = directory / "one-unit";
  fs::create_directories(manyUnits);
  fs::create_directories(oneUnit);
  constexpr int UNITS = 25;
  constexpr int FILLS = 5;
  for (int unit = 1; unit <= UNITS; ++unit) {
    writeUnit(manyUnits, "SOLA-KORA-" + std::to_string(unit), FILLS, RECORDS / UNITS / FILLS);
  }
  writeUnit(oneUnit, "SOLA-KORA-1", 1, RECORDS);

  bool sound = true;
  for (const bool cold : {true, false}) {
    sound = timeIndex("25 units of 5 fills of 4000 records", manyUnits, cold) && sound;
    sound = timeIndex("1 unit of 500,000 records in one fill", oneUnit, cold) && sound;
  }

  bool opened = true;
  for (const bool cold : {true, false}) {
    // Warm: the index of the run left the summary, the writer of the run
    // before added a download since.
    const auto prepare = [&] {
      removeSummaries(oneUnit);
      if (!cold) {
        kelvor::loadArchiveIndex(oneUnit.string(), INSTRUMENT);
        addDownload(oneUnit);
      }
    };
    const Timing timing = timeRuns(prepare, [&] {
      kelvor::ArchiveError error;
      const std::unique_ptr<kelvor::ArchiveWriter> writer = kelvor::ArchiveWriter::openUnit(
          oneUnit.string(), "SOLA-KORA-1", INSTRUMENT,
          {START_UTC + std::int64_t{60} * (RECORDS + 1), 1, std::nullopt, true}, error);
      opened = writer && writer->finish() && opened;
    });
    std::printf(
        "a writer opening that unit (read, check, take the held records, one line), %s: "
        "%.1f ms best, %.1f ms median of %d, %.1f ms processor time at best\n",
        cold ? "cold (no summary file)" : "warm (the summary a download old)", timing.bestMs,
        timing.medianMs, RUNS, timing.bestProcessorMs);
  }
  fs::remove_all(directory);
  return sound && opened ? 0 : 1;
}
