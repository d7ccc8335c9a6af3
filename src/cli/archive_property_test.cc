// Random histories of two or three units of one model: datasets written,
// memories cleared, the unit on the line changed, and downloads, new-only
// and whole, some of them cut short or disturbed. After every download the
// archive is held against a model that knows every record each unit ever
// held and which of them a download's walk read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "cli/run_kelvor.h"
#include "common/exit_status.h"
#include "common/file.h"
#include "common/print_message.h"
#include "instrument/record.h"
#include "instrument/ring.h"
#include "archive/archive_format.h"
#include "support/fake_serial_port.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// Dataset `dataset` of the `fill`-th filling of unit `unit`'s memory. Each
// has bytes of its own: no other record of any unit or fill is the same.
struct Origin {
  int unit = 0;
  int fill = 1;
  int dataset = 1;

  // The three in one number, ordered as they are.
  std::uint64_t key() const {
    return std::uint64_t{static_cast<std::uint8_t>(unit)} << 40 |
           std::uint64_t{static_cast<std::uint16_t>(fill)} << 24 |
           static_cast<std::uint32_t>(dataset);
  }
  bool operator<(const Origin& other) const { return key() < other.key(); }
  bool operator==(const Origin& other) const { return key() == other.key(); }
};

std::ostream& operator<<(std::ostream& out, const Origin& origin) {
  return out << "unit " << origin.unit << " fill " << origin.fill << " dataset " << origin.dataset;
}

// Where a record keeps its origin: in the bytes of its readings.
constexpr int UNIT_BYTE = 9;
constexpr int FILL_BYTES = 10;     // 2
constexpr int DATASET_BYTES = 12;  // 3

void putByte(ByteText& record, int offset, int value) {
  record[static_cast<std::size_t>(offset)] = static_cast<char>(value & 0xFF);
}

int byteAt(const RecordBytes& bytes, int offset) {
  return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(offset)]);
}

int bcd(int value) { return value / 10 * 16 + value % 10; }

// About one record in eight is marked to be passed over, in runs of four
// here and there: a download may begin or end with a few of them.
bool isMarked(const Origin& origin) {
  const int run = (origin.dataset - 1) / 4;
  const auto mixed =
      static_cast<std::uint32_t>(origin.unit * 1000003 + origin.fill * 7919 + run) * 2654435761U;
  return mixed >> 29 == 0;
}

// The record of `origin`: its slot, its mark, a sound date and time, and
// its origin.
ByteText recordOf(const Origin& origin) {
  using namespace record_offset;
  const int dataset = origin.dataset;
  ByteText record(static_cast<std::size_t>(RECORD_LENGTH), '\0');
  const int slot = ringSlot(dataset);
  putByte(record, NUMBER, slot >> 8);
  putByte(record, NUMBER + 1, slot);
  putByte(record, MARK, isMarked(origin) ? SKIP_MARK : 'A');
  putByte(record, HOURS, bcd(dataset % 24));
  putByte(record, MINUTES, bcd(dataset * 7 % 60));
  putByte(record, SECONDS, bcd(origin.fill % 60));
  putByte(record, DAY, bcd(1 + dataset % 31));
  putByte(record, MONTH, bcd(1 + dataset / 31 % 12));
  putByte(record, YEAR, bcd(10 + dataset / 372 % 26));
  putByte(record, UNIT_BYTE, origin.unit);
  putByte(record, FILL_BYTES, origin.fill >> 8);
  putByte(record, FILL_BYTES + 1, origin.fill);
  putByte(record, DATASET_BYTES, dataset >> 16);
  putByte(record, DATASET_BYTES + 1, dataset >> 8);
  putByte(record, DATASET_BYTES + 2, dataset);
  return record;
}

Origin originOf(const RecordBytes& bytes) {
  return {byteAt(bytes, UNIT_BYTE), byteAt(bytes, FILL_BYTES) * 256 + byteAt(bytes, FILL_BYTES + 1),
          byteAt(bytes, DATASET_BYTES) * 65536 + byteAt(bytes, DATASET_BYTES + 1) * 256 +
              byteAt(bytes, DATASET_BYTES + 2)};
}

// One unit's memory: the count of its present fill, in the ring of 4000.
struct UnitMemory {
  int fill = 1;
  int count = 0;
  // The count at the fill's latest download: the datasets up to it that are
  // still in the memory were there for a download to read.
  int downloadedUpTo = 0;

  int oldest() const { return std::max(1, count - RING_SLOTS + 1); }
  bool holds(const Origin& origin) const {
    return origin.fill == fill && origin.dataset >= oldest() && origin.dataset <= count;
  }
};

// One download and what disturbs it.
struct Download {
  bool newOnly = true;
  std::optional<int> interruptAfter;  // walk requests before Ctrl-C
  std::optional<int> hangUpAfter;     // requests answered before the line drops
  std::optional<int> corruptSlot;     // its first reply is corrupt
  bool retries = false;               // --retries 1: the corrupt slot is asked for again
  bool tear = false;                  // an archive's last line torn before the run

  // Whether the run reads every record it asks for.
  bool clean() const {
    return !interruptAfter && !hangUpAfter && !tear && (!corruptSlot || retries);
  }
};

// The walk's requests come after the identification's, the count's and the
// one after the count: each of them asks whether the run was interrupted.
constexpr int INTERRUPTION_CHECKS_BEFORE_THE_WALK = 3;

// A model's count goes out as 16 bits.
constexpr int COUNT_MAX = 65535;

// One random history of the units, its downloads run by kelvor on the
// in-memory line, each checked as it ends.
class History {
 public:
  History(unsigned seed, const fs::path& directory)
      : random_(seed),
        directory_(directory),
        archiveDir_(directory / "archive"),
        units_(static_cast<std::size_t>(pick(2, 3))) {
    fs::create_directories(directory_);
  }

  // One step; false once a check has failed.
  bool step() {
    clock_.nowMicros += 60'000'000;  // a minute of the instrument's life
    const int roll = pick(0, 99);
    if (roll < 40) {
      write(datasetsToWrite());
    } else if (roll < 44) {
      clear();
    } else if (roll < 54) {
      current_ = pick(0, static_cast<int>(units_.size()) - 1);
      log_ << "unit " << current_ << " on the line\n";
    } else {
      download(randomDownload());
    }
    return !::testing::Test::HasFailure();
  }

  ByteText log() const { return log_.str(); }

  // What the history went through, for the test to tell that it reached
  // every case.
  struct Tally {
    int lostUnseen = 0;     // overwritten before any download could read them
    int lostSeen = 0;       // overwritten after a disturbed download left them out
    int onlyMissing = 0;    // clean new-only downloads checked request by request
    int faulty = 0;         // downloads disturbed
    int wholeRingRuns = 0;  // downloads of a wrapped memory
    int lossNotes = 0;      // notes of datasets overwritten, held against the loss
  };
  const Tally& tally() const { return tally_; }

 private:
  int pick(int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random_);
  }

  UnitMemory& memory() { return units_[static_cast<std::size_t>(current_)]; }

  // The dataset in `slot` now.
  std::optional<Origin> inSlot(int slot) {
    const UnitMemory& unit = memory();
    if (slot > unit.count) return std::nullopt;
    const int dataset = unit.count - (ringSlot(unit.count) - slot + RING_SLOTS) % RING_SLOTS;
    return Origin{current_, unit.fill, dataset};
  }

  int datasetsToWrite() {
    const int roll = pick(0, 99);
    if (roll < 2) return pick(RING_SLOTS, RING_SLOTS + 400);
    if (roll < 12) return pick(0, 200);
    return pick(0, 20);
  }

  // Datasets `first` to `last` of the present fill leave the memory.
  void forget(int first, int last) {
    for (int dataset = first; dataset <= last; ++dataset) {
      const Origin origin{current_, memory().fill, dataset};
      if (archived_.count(origin) != 0) continue;
      ++(dataset <= memory().downloadedUpTo ? tally_.lostSeen : tally_.lostUnseen);
    }
  }

  void write(int datasets) {
    UnitMemory& unit = memory();
    datasets = std::min(datasets, COUNT_MAX - unit.count);
    const int oldestBefore = unit.oldest();
    const int countBefore = unit.count;
    unit.count += datasets;
    forget(oldestBefore, std::min(countBefore, unit.oldest() - 1));
    forget(countBefore + 1, unit.oldest() - 1);
    log_ << "unit " << current_ << " writes " << datasets << ": count " << unit.count << "\n";
  }

  void clear() {
    UnitMemory& unit = memory();
    forget(unit.oldest(), unit.count);
    unit = {unit.fill + 1, 0};
    log_ << "unit " << current_ << " cleared: fill " << unit.fill << "\n";
  }

  Download randomDownload() {
    Download run;
    // A whole download of a wrapped memory is 4000 requests: fewer of them.
    run.newOnly = pick(0, memory().count < RING_SLOTS ? 4 : 19) != 0;
    // Half the cuts come early: a whole download keeps its records back
    // until a good one tells its unit.
    switch (pick(0, 9)) {
      case 0:
        run.interruptAfter = pick(0, 1) == 0 ? pick(0, 2) : pick(3, 20);
        break;
      case 1:
        run.hangUpAfter = pick(0, 1) == 0 ? pick(1, 3) : pick(4, 20);
        break;
      case 2:
        run.retries = true;
        [[fallthrough]];
      case 3:
        run.corruptSlot = goodSlotNearTheEnd();
        break;
      case 4:
        run.tear = true;
        break;
      default:
        break;
    }
    return run;
  }

  // A slot among the newest of the memory, where a new-only walk looks,
  // whose record is not marked (a mark makes any reply one to pass over).
  std::optional<int> goodSlotNearTheEnd() {
    const UnitMemory& unit = memory();
    if (unit.count == 0) return std::nullopt;
    const int dataset = unit.count - pick(0, std::min(unit.count - unit.oldest(), 30));
    if (isMarked({current_, unit.fill, dataset})) return std::nullopt;
    return ringSlot(dataset);
  }

  std::vector<fs::path> archiveFiles() const {
    std::vector<fs::path> files;
    if (!fs::exists(archiveDir_)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(archiveDir_)) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Cuts a few bytes off one archive: its last line is torn, and the record
  // it held (if it held one) is archived no more.
  void tearAnArchive() {
    const std::vector<fs::path> files = archiveFiles();
    if (files.empty()) return;
    const fs::path& file =
        files[static_cast<std::size_t>(pick(0, static_cast<int>(files.size()) - 1))];
    // At times only the LF: the line is whole but for it.
    const std::uintmax_t cut = std::min(
        static_cast<std::uintmax_t>(pick(0, 3) == 0 ? 1 : pick(2, 12)), fs::file_size(file));
    fs::resize_file(file, fs::file_size(file) - cut);
    log_ << "  " << file.filename().string() << " torn by " << cut << " bytes\n";
    // The archive held what the walks read, as the last check found: now
    // without the record of the torn line.
    files_.erase(file);
    found_.clear();
    for (const auto& [path, read] : files_) {
      for (const auto& [fill, origin] : read.lines) found_.insert(origin);
    }
    readArchiveFiles();
    archived_ = found_;
  }

  void download(const Download& run) {
    log_ << "unit " << current_ << ": " << (run.newOnly ? "new-only" : "whole") << " download";
    if (run.interruptAfter) log_ << ", interrupted after " << *run.interruptAfter;
    if (run.hangUpAfter) log_ << ", line lost after " << *run.hangUpAfter;
    if (run.corruptSlot) log_ << ", slot " << *run.corruptSlot << " corrupt once";
    if (run.retries) log_ << ", --retries 1";
    log_ << "\n";
    if (run.tear) tearAnArchive();
    if (::testing::Test::HasFailure()) return;

    const UnitMemory unit = memory();
    std::vector<int> missing;  // the slots of the datasets the archive lacks, oldest first
    for (int dataset = unit.oldest(); dataset <= unit.count; ++dataset) {
      if (archived_.count({current_, unit.fill, dataset}) == 0) {
        missing.push_back(ringSlot(dataset));
      }
    }
    // A clean new-only walk then requests exactly those, after its checks,
    // when the unit can be told: it was downloaded cleanly, by new-only, last
    // of all, and its newest good record then is still where it was (one
    // check, which matches); or the archive holds nothing of the memory (no
    // check can match; at most one a unit of the archive).
    const bool recognised = lastRun_ && lastRun_->unit == current_ && lastRun_->cleanNewOnly &&
                            lastRun_->newestGood && unit.holds(*lastRun_->newestGood);
    const bool nothingArchived = static_cast<int>(missing.size()) == unit.count - unit.oldest() + 1;
    const bool onlyMissing =
        run.clean() && !run.corruptSlot && run.newOnly && (recognised || nothingArchived);
    const std::size_t filesBefore = archiveFiles().size();
    if (unit.count >= RING_SLOTS) ++tally_.wholeRingRuns;
    if (!run.clean() || run.corruptSlot) ++tally_.faulty;

    sim::InstrumentConfig config;
    config.countReply = std::to_string(unit.count);
    config.wrapped = unit.count >= RING_SLOTS;
    // The slots not written yet the instrument model gives as the instrument
    // does: their number and zeros.
    for (int slot = 1; slot <= std::min(unit.count, RING_SLOTS); ++slot) {
      config.records[slot] = recordOf(*inSlot(slot));
    }
    if (run.corruptSlot) {
      config.slotFaults[*run.corruptSlot] = {sim::ReplyFault::Kind::Corrupt, 0, 0};
      config.slotFaultReplies = 1;
    }
    config.hangUpAfterRequests = run.hangUpAfter;
    sim::InstrumentModel instrument(std::move(config));
    testing::FakeSerialPort port(clock_, testing::peerFor(instrument));

    DriverServices services{clock_,
                            [&port](const ByteText& /*path*/) {
                              OpenResult result;
                              result.port = std::make_unique<testing::BorrowedPort>(port);
                              return result;
                            },
                            (directory_ / "kelvor_out.kora").string()};
    // Nothing of the run reaches the real home folder.
    services.environment = [this](const char* /*name*/) -> std::optional<ByteText> {
      return directory_.string();
    };
    services.wallClock = [this] { return 1800000000 + clock_.nowMicros / 1000000; };
    const DiskSync noSync{[](std::FILE* /*file*/, ByteText& /*osReason*/) { return true; }, false};
    services.archiveSync = noSync;
    services.dataFileSync = noSync;
    // Tells the fingerprint checks from the walk: how many requests came
    // before the walk's first.
    std::optional<std::size_t> checks;
    int asked = 0;
    services.interruption = [&] {
      if (++asked == INTERRUPTION_CHECKS_BEFORE_THE_WALK + 1) {
        checks = instrument.requestedSlots().size();
      }
      return run.interruptAfter && asked > INTERRUPTION_CHECKS_BEFORE_THE_WALK + *run.interruptAfter
                 ? 2
                 : 0;
    };
    std::vector<ByteText> args{"kelvor", "3", "--progress", "--archive-dir", archiveDir_.string()};
    if (run.newOnly) args.emplace_back("--new-only");
    if (run.retries) args.insert(args.end(), {"--retries", "1"});
    ScopedOutputCapture capture;
    const int status = runKelvor(args, services);
    const ByteText& diagnostics = capture.diagnostics();
    const std::vector<int>& requested = instrument.requestedSlots();
    const std::size_t checkCount = checks.value_or(requested.size());

    // Every record the walk read is archived: every reply of its requests
    // but the one made corrupt.
    const auto firstOfCorrupt =
        std::find(requested.begin(), requested.end(), run.corruptSlot.value_or(0));
    for (std::size_t index = checkCount; index < requested.size(); ++index) {
      if (requested.begin() + static_cast<std::ptrdiff_t>(index) == firstOfCorrupt) continue;
      const std::optional<Origin> held = inSlot(requested[index]);
      if (!held) {
        ADD_FAILURE() << "the walk asked for slot " << requested[index] << ", never written";
        continue;
      }
      archived_.insert(*held);
    }
    memory().downloadedUpTo = unit.count;
    checkArchive();

    if (run.clean()) {
      EXPECT_EQ(status, EXIT_DONE) << diagnostics;
      // A clean download leaves nothing of the memory out of the archive.
      std::vector<int> left;
      for (int dataset = unit.oldest(); dataset <= unit.count; ++dataset) {
        if (archived_.count({current_, unit.fill, dataset}) == 0) left.push_back(dataset);
      }
      EXPECT_EQ(left, std::vector<int>()) << "datasets of the memory not archived\n" << diagnostics;
    }
    checkOverwrittenNote(diagnostics, unit);
    if (onlyMissing) {
      ++tally_.onlyMissing;
      ASSERT_GE(requested.size(), missing.size()) << diagnostics;
      const std::size_t checksMade = requested.size() - missing.size();
      EXPECT_EQ(std::vector<int>(requested.begin() + static_cast<std::ptrdiff_t>(checksMade),
                                 requested.end()),
                missing)
          << "after its checks, the walk requests the datasets the archive lacks\n"
          << diagnostics;
      if (recognised) {
        EXPECT_EQ(checksMade, 1U) << "the unit downloaded last is checked first, and matches\n"
                                  << diagnostics;
        if (checksMade == 1) {
          EXPECT_EQ(requested.front(), ringSlot(lastRun_->newestGood->dataset));
        }
      } else {
        EXPECT_LE(checksMade, filesBefore) << "at most one check a unit of the archive";
      }
    }

    std::optional<Origin> newestGood;
    for (int dataset = unit.count; dataset >= unit.oldest() && !newestGood; --dataset) {
      if (!isMarked({current_, unit.fill, dataset})) {
        newestGood = Origin{current_, unit.fill, dataset};
      }
    }
    lastRun_ = LastRun{current_, run.clean() && !run.corruptSlot && run.newOnly, newestGood};
  }

  // Reads what the archive's files gained since they were last read; each
  // may only have grown at its end. Each record of a file is one the
  // instrument held, as it held it, in its slot and with its place in the
  // fill, and once in its fill.
  void readArchiveFiles() {
    std::map<fs::path, ArchiveFile> now;
    for (const fs::path& path : archiveFiles()) {
      ByteText reason;
      ByteText bytes = readWholeFile(path.string(), reason).value_or(ByteText());
      ArchiveFile& file = now[path] = std::move(files_[path]);
      if (bytes == file.bytes) continue;
      EXPECT_EQ(bytes.compare(0, file.bytes.size(), file.bytes), 0)
          << path << ": what was written before is changed";
      // The first line, and the lines from the last one read whole on.
      const std::size_t firstLineEnd = bytes.find('\n') + 1;
      const std::size_t newLines = file.bytes.rfind('\n') + 1;
      const ArchiveContent content = readArchive(
          newLines <= firstLineEnd ? bytes
                                   : bytes.substr(0, firstLineEnd) + bytes.substr(newLines));
      EXPECT_TRUE(content.header) << path << ": " << content.notAnArchive;
      file.bytes = std::move(bytes);
      for (const ArchiveRecord& record : content.records) {
        const Origin origin = originOf(record.bytes);
        const ByteText recordBytes(record.bytes.begin(), record.bytes.end());
        EXPECT_TRUE(recordBytes == recordOf(origin) && record.slot == ringSlot(origin.dataset) &&
                    record.dataset == origin.dataset)
            << path << ": slot " << record.slot << " dataset " << record.dataset
            << " is not the record of " << origin;
        EXPECT_TRUE(file.lines.insert({record.fill, origin}).second)
            << path << " holds " << origin << " twice";
        found_.insert(origin);
      }
    }
    files_ = std::move(now);
  }

  // The archive holds exactly the records the walks read.
  void checkArchive() {
    readArchiveFiles();
    if (found_ == archived_) return;
    std::vector<Origin> notArchived;
    std::set_difference(archived_.begin(), archived_.end(), found_.begin(), found_.end(),
                        std::back_inserter(notArchived));
    std::vector<Origin> neverRead;
    std::set_difference(found_.begin(), found_.end(), archived_.begin(), archived_.end(),
                        std::back_inserter(neverRead));
    EXPECT_TRUE(notArchived.empty()) << "read, but not archived: " << notArchived.size()
                                     << ", the first " << notArchived.front();
    EXPECT_TRUE(neverRead.empty()) << "archived, but no walk read them: " << neverRead.size()
                                   << ", the first " << neverRead.front();
  }

  // A unit whose newest archived good dataset has been overwritten since is
  // told how many datasets were lost: those after it that the archive lacks.
  void checkOverwrittenNote(const ByteText& diagnostics, const UnitMemory& unit) {
    static const std::regex note(
        "kelvor: unit ([^:]+): downloading every dataset: ([0-9]+) datasets were written since "
        "the last download, more than the 4000 the ring holds: the oldest ([0-9]+) of them were "
        "overwritten");
    std::smatch found;
    if (!std::regex_search(diagnostics, found, note)) return;
    const Origin newest{current_, unit.fill, unit.count - std::stoi(found[2])};
    // The unit taken is a guess, when nothing is left to check, and a whole
    // download may have begun a unit of its own: the note knows the loss
    // when the unit taken holds the memory's fill, and no other unit any of
    // it.
    const fs::path taken = archiveDir_ / (found[1].str() + ARCHIVE_FILE_SUFFIX);
    for (const auto& [path, file] : files_) {
      const auto holds = [&file = file](const std::function<bool(const Origin&)>& which) {
        return std::any_of(file.lines.begin(), file.lines.end(),
                           [&](const std::pair<int, Origin>& line) { return which(line.second); });
      };
      const bool holdsNewest = holds([&](const Origin& origin) { return origin == newest; });
      const bool holdsFill = holds([&](const Origin& origin) {
        return origin.unit == newest.unit && origin.fill == newest.fill;
      });
      if (path == taken ? !holdsNewest : holdsFill) return;
    }
    ++tally_.lossNotes;
    int lost = 0;
    for (int dataset = newest.dataset + 1; dataset < unit.oldest(); ++dataset) {
      lost += static_cast<int>(archived_.count({current_, unit.fill, dataset}) == 0);
    }
    EXPECT_EQ(std::stoi(found[3]), lost) << "after " << newest << "\n" << diagnostics;
  }

  struct ArchiveFile {
    ByteText bytes;
    std::set<std::pair<int, Origin>> lines;  // its records' fills and origins
  };

  struct LastRun {
    int unit;
    bool cleanNewOnly;
    std::optional<Origin> newestGood;  // of the memory then
  };

  std::mt19937 random_;
  testing::VirtualClock clock_;
  const fs::path directory_;
  const fs::path archiveDir_;
  std::vector<UnitMemory> units_;
  int current_ = 0;
  std::set<Origin> archived_;              // read by a walk, and not torn off since
  std::map<fs::path, ArchiveFile> files_;  // the archive's files as last read
  std::set<Origin> found_;                 // the records they hold
  std::optional<LastRun> lastRun_;
  Tally tally_;
  std::ostringstream log_;
};

class ArchivePropertyTest : public testing::ScratchDirectoryTest {};

TEST_F(ArchivePropertyTest, RandomHistoriesKeepEveryRecordADownloadCouldRead) {
  constexpr unsigned SEEDS = 12;
  constexpr int STEPS = 200;
  // KELVOR_HISTORY_SEED=n replays the history of seed n alone.
  const char* replay = std::getenv("KELVOR_HISTORY_SEED");
  const unsigned first = replay != nullptr ? static_cast<unsigned>(std::strtoul(replay, nullptr, 10)) : 1;
  const unsigned last = replay != nullptr ? first : SEEDS;
  History::Tally total;
  for (unsigned seed = first; seed <= last; ++seed) {
    History history(seed, directory_ / ("seed-" + std::to_string(seed)));
    for (int step = 1; step <= STEPS; ++step) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
      if (!history.step()) {
        FAIL() << "the history of seed " << seed << " up to step " << step << ":\n"
               << history.log();
      }
    }
    const History::Tally& tally = history.tally();
    total.lostUnseen += tally.lostUnseen;
    total.lostSeen += tally.lostSeen;
    total.onlyMissing += tally.onlyMissing;
    total.faulty += tally.faulty;
    total.wholeRingRuns += tally.wholeRingRuns;
    total.lossNotes += tally.lossNotes;
  }
  if (replay != nullptr) return;
  // The histories reach every case the checks are for.
  EXPECT_GT(total.lostUnseen, 0);
  EXPECT_GT(total.lostSeen, 0);
  EXPECT_GT(total.onlyMissing, 100);
  EXPECT_GT(total.faulty, 100);
  EXPECT_GT(total.wholeRingRuns, 0);
  EXPECT_GT(total.lossNotes, 0);
}

}  // namespace
}  // namespace kelvor
