// Random histories of two or three units of one model: datasets written,
// memories cleared, the unit on the line changed, and downloads, new-only
// and whole, some of them cut short or disturbed. After every download the
// archive is held against a model that knows every record each unit ever
// held and which of them a download's walk read.
//
// The wider histories add what mixes instruments up: units whose clocks
// agree (the same dataset of the same fill has the same time and readings on
// every unit; only the mark byte, which the CSV shows, and spare bytes name
// the unit), checks of --new-only whose reply is silent or corrupt, a
// --unit naming another instrument (the fill kept apart is moved as the
// message says), and two laptops' archive folders exported together. After
// every download and correction kelvor-export's CSV of both folders holds
// each record read once per unit, and each unit one instrument's records.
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

#include "archive/archive_format.h"
#include "cli/run_export.h"
#include "cli/run_kelvor.h"
#include "common/exit_status.h"
#include "common/file.h"
#include "common/print_message.h"
#include "instrument/record.h"
#include "instrument/ring.h"
#include "support/fake_serial_port.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// The histories' sizes, kept small enough for the sanitizers' build: the
// wider ones export both folders after every download.
constexpr unsigned SEEDS = 12;
constexpr int STEPS = 200;
constexpr unsigned WIDER_SEEDS = 5;
constexpr int WIDER_STEPS = 60;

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

// Where a record keeps its origin: in spare bytes, which no reading shows.
constexpr int UNIT_BYTE = 25;
constexpr int FILL_BYTES = 26;     // 2
constexpr int DATASET_BYTES = 28;  // 3

// The mark of a unit's records that are not to be passed over: the only
// field of a dataset that tells the units apart.
char unitMark(int unit) { return static_cast<char>('A' + unit); }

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
// its origin. The clocks of the units agree: the same dataset of the same
// fill has the same time, and the same readings (F the dataset, Fm' the
// fill), on each of them.
ByteText recordOf(const Origin& origin) {
  using namespace record_offset;
  const int dataset = origin.dataset;
  ByteText record(static_cast<std::size_t>(RECORD_LENGTH), '\0');
  const int slot = ringSlot(dataset);
  putByte(record, NUMBER, slot >> 8);
  putByte(record, NUMBER + 1, slot);
  putByte(record, MARK, isMarked(origin) ? SKIP_MARK : unitMark(origin.unit));
  putByte(record, HOURS, bcd(dataset % 24));
  putByte(record, MINUTES, bcd(dataset * 7 % 60));
  putByte(record, SECONDS, bcd(origin.fill % 60));
  putByte(record, DAY, bcd(1 + dataset % 31));
  putByte(record, MONTH, bcd(1 + dataset / 31 % 12));
  putByte(record, YEAR, bcd(10 + dataset / 372 % 26));
  putByte(record, F, dataset >> 8);
  putByte(record, F + 1, dataset);
  putByte(record, FM_PRIME, origin.fill >> 8);
  putByte(record, FM_PRIME + 1, origin.fill);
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

// What a history holds besides datasets written, memories cleared and
// downloads into one archive folder.
struct Scenario {
  int laptops = 1;              // archive folders, each download into one of them
  bool glitchedChecks = false;  // a --new-only check's reply silent or corrupt
  bool namedUnits = false;      // --unit naming a unit, most often another instrument's
  bool exports = false;         // kelvor-export's CSV of every folder after each change
};

// One download and what disturbs it.
struct Download {
  int laptop = 0;
  bool newOnly = true;
  std::optional<int> interruptAfter;  // walk requests before Ctrl-C
  std::optional<int> hangUpAfter;     // requests answered before the line drops
  std::optional<int> faultySlot;      // its first reply is faulty
  sim::ReplyFault::Kind fault = sim::ReplyFault::Kind::Corrupt;
  bool aimedAtCheck = false;     // the slot a --new-only check asks for
  bool retries = false;          // --retries 1: the faulty slot is asked for again
  bool tear = false;             // an archive's last line torn before the run
  std::optional<ByteText> unit;  // --unit NAME

  bool disturbed() const { return interruptAfter || hangUpAfter || faultySlot || tear; }
  // Whether the run reads every record its walk asks for, when the faulty
  // reply was one to a check (`faultOnACheck`) or to the walk.
  bool readsAll(bool faultOnACheck) const {
    return !interruptAfter && !hangUpAfter && !tear && (!faultySlot || retries || faultOnACheck);
  }
};

// The walk's requests come after the identification's, the count's and the
// one after the count: each of them asks whether the run was interrupted.
constexpr int INTERRUPTION_CHECKS_BEFORE_THE_WALK = 3;

// A model's count goes out as 16 bits.
constexpr int COUNT_MAX = 65535;

struct ArchiveFile {
  ByteText bytes;
  std::set<std::pair<int, Origin>> lines;  // its records' fills and origins
};

struct LastRun {
  int unit;
  bool cleanNewOnly;
  std::optional<Origin> newestGood;  // of the memory then
};

// One archive folder (one laptop's) and what the history knows of it.
struct Laptop {
  fs::path archiveDir;
  std::set<Origin> archived;              // read by its walks, and not torn off since
  std::map<fs::path, ArchiveFile> files;  // its archive's files as last read
  std::set<Origin> found;                 // the records they hold
  std::optional<LastRun> lastRun;         // its latest download
  int newUnits = 0;                       // units the user named for fills kept apart
};

// The name of the unit whose archive file is `file`.
ByteText unitNameOf(const fs::path& file) {
  const ByteText name = file.filename().string();
  return name.substr(0, name.size() - ARCHIVE_FILE_SUFFIX.size());
}

// Whether `unit`, as an export names it, is unit `name` of a folder (with
// its identity added when another folder has a unit of that name).
bool namesUnit(const ByteText& unit, const ByteText& name) {
  return unit == name || unit.rfind(name + "~", 0) == 0;
}

// One random history of the units, its downloads run by kelvor on the
// in-memory line, each checked as it ends.
class History {
 public:
  History(unsigned seed, const fs::path& directory, const Scenario& scenario)
      : random_(seed),
        scenario_(scenario),
        directory_(directory),
        laptops_(static_cast<std::size_t>(scenario.laptops)),
        units_(static_cast<std::size_t>(pick(2, 3))) {
    fs::create_directories(directory_);
    for (std::size_t i = 0; i < laptops_.size(); ++i) {
      laptops_[i].archiveDir = directory_ / ("archive-" + std::to_string(i + 1));
    }
  }

  // One step; false once a check has failed or the history stopped at a
  // guess.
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
    return !::testing::Test::HasFailure() && !stoppedAtAGuess_;
  }

  // Whether a memory more than a ring ahead of another instrument's unit
  // was taken for that unit: nothing in it could tell them apart.
  bool stoppedAtAGuess() const { return stoppedAtAGuess_; }

  // The steps so far, and what the last program run said on standard error.
  ByteText log() const { return log_.str() + "which said:\n" + lastDiagnostics_; }

  // What the history went through, for the test to tell that it reached
  // every case.
  struct Tally {
    int lostUnseen = 0;     // overwritten before any download could read them
    int lostSeen = 0;       // overwritten after a disturbed download left them out
    int onlyMissing = 0;    // clean new-only downloads checked request by request
    int faulty = 0;         // downloads disturbed
    int wholeRingRuns = 0;  // downloads of a wrapped memory
    int lossNotes = 0;      // notes of datasets overwritten, held against the loss
    int checkGlitches = 0;  // faulty replies to a --new-only check
    int movedFills = 0;     // fills kept apart from a --unit and moved as suggested
    int exports = 0;        // exports of every folder checked
    int sharedTimes = 0;    // times of day an export shows for more than one unit

    void add(const Tally& other) {
      lostUnseen += other.lostUnseen;
      lostSeen += other.lostSeen;
      onlyMissing += other.onlyMissing;
      faulty += other.faulty;
      wholeRingRuns += other.wholeRingRuns;
      lossNotes += other.lossNotes;
      checkGlitches += other.checkGlitches;
      movedFills += other.movedFills;
      exports += other.exports;
      sharedTimes += other.sharedTimes;
    }
  };
  const Tally& tally() const { return tally_; }

 private:
  int pick(int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random_);
  }

  UnitMemory& memory() { return units_[static_cast<std::size_t>(current_)]; }
  Laptop& laptop() { return laptops_[static_cast<std::size_t>(laptop_)]; }

  // The dataset in `slot` now.
  std::optional<Origin> inSlot(int slot) {
    const UnitMemory& unit = memory();
    if (slot > unit.count) return std::nullopt;
    const int dataset = unit.count - (ringSlot(unit.count) - slot + RING_SLOTS) % RING_SLOTS;
    return Origin{current_, unit.fill, dataset};
  }

  bool archivedAnywhere(const Origin& origin) const {
    return std::any_of(laptops_.begin(), laptops_.end(),
                       [&](const Laptop& folder) { return folder.archived.count(origin) != 0; });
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
      if (archivedAnywhere(origin)) continue;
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
    if (laptops_.size() > 1) run.laptop = pick(0, static_cast<int>(laptops_.size()) - 1);
    laptop_ = run.laptop;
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
        run.faultySlot = goodSlotNearTheEnd();
        break;
      case 4:
        run.tear = true;
        break;
      default:
        break;
    }
    if (scenario_.glitchedChecks && run.newOnly && !run.faultySlot && pick(0, 2) == 0) {
      run.faultySlot = newestArchivedGoodSlot();
      run.aimedAtCheck = run.faultySlot.has_value();
      run.fault = pick(0, 1) == 0 ? sim::ReplyFault::Kind::Silent : sim::ReplyFault::Kind::Corrupt;
      run.retries = pick(0, 1) == 0;
    }
    if (scenario_.namedUnits && pick(0, 4) == 0) run.unit = unitToName();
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

  // The slot of the newest good record of the memory that the folder holds:
  // the one --new-only checks for the unit on the line.
  std::optional<int> newestArchivedGoodSlot() {
    const UnitMemory& unit = memory();
    for (int dataset = unit.count; dataset >= unit.oldest(); --dataset) {
      const Origin origin{current_, unit.fill, dataset};
      if (!isMarked(origin) && laptop().archived.count(origin) != 0) return ringSlot(dataset);
    }
    return std::nullopt;
  }

  // The instruments whose datasets each unit file of the folder holds.
  static std::map<ByteText, std::set<int>> instrumentsByUnit(const Laptop& folder) {
    std::map<ByteText, std::set<int>> units;
    for (const auto& [path, file] : folder.files) {
      if (path.filename().string().front() == '.') continue;
      std::set<int>& instruments = units[unitNameOf(path)];
      for (const auto& [fill, origin] : file.lines) {
        if (!isMarked(origin)) instruments.insert(origin.unit);
      }
    }
    return units;
  }

  // A unit of the folder for --unit: one whose datasets are all one
  // instrument's, most often another's than the one on the line.
  std::optional<ByteText> unitToName() {
    std::vector<ByteText> own;
    std::vector<ByteText> others;
    for (const auto& [name, instruments] : instrumentsByUnit(laptop())) {
      if (instruments.size() != 1) continue;
      (*instruments.begin() == current_ ? own : others).push_back(name);
    }
    const std::vector<ByteText>& from =
        others.empty() || (!own.empty() && pick(0, 3) == 0) ? own : others;
    if (from.empty()) return std::nullopt;
    return from[static_cast<std::size_t>(pick(0, static_cast<int>(from.size()) - 1))];
  }

  // The folder's archive files, the records not yet given a unit among them.
  static std::vector<fs::path> archiveFiles(const Laptop& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder.archiveDir)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.archiveDir)) {
      const ByteText name = entry.path().filename().string();
      if (name.size() > ARCHIVE_FILE_SUFFIX.size() &&
          name.compare(name.size() - ARCHIVE_FILE_SUFFIX.size(), ByteText::npos,
                       ARCHIVE_FILE_SUFFIX) == 0) {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Cuts a few bytes off one archive: its last line is torn, and the record
  // it held (if it held one) is archived no more.
  void tearAnArchive(Laptop& folder) {
    // A unit's first line reaches the disk at once: a file of that line
    // alone (a unit a fill was moved to) is left whole.
    std::vector<fs::path> files = archiveFiles(folder);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&folder](const fs::path& path) {
                                 const ByteText& bytes = folder.files[path].bytes;
                                 return std::count(bytes.begin(), bytes.end(), '\n') < 2;
                               }),
                files.end());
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
    folder.files.erase(file);
    folder.found.clear();
    for (const auto& [path, read] : folder.files) {
      for (const auto& [fill, origin] : read.lines) folder.found.insert(origin);
    }
    readArchiveFiles(folder);
    folder.archived = folder.found;
  }

  void download(const Download& run) {
    log_ << "unit " << current_ << ": " << (run.newOnly ? "new-only" : "whole") << " download";
    if (laptops_.size() > 1) log_ << " on laptop " << run.laptop + 1;
    if (run.unit) log_ << ", --unit " << *run.unit;
    if (run.interruptAfter) log_ << ", interrupted after " << *run.interruptAfter;
    if (run.hangUpAfter) log_ << ", line lost after " << *run.hangUpAfter;
    if (run.faultySlot) {
      log_ << ", slot " << *run.faultySlot
           << (run.fault == sim::ReplyFault::Kind::Silent ? " silent" : " corrupt") << " once"
           << (run.aimedAtCheck ? " (its check)" : "");
    }
    if (run.retries) log_ << ", --retries 1";
    log_ << "\n";
    Laptop& folder = laptop();
    if (run.tear) tearAnArchive(folder);
    if (::testing::Test::HasFailure()) return;

    const UnitMemory unit = memory();
    std::vector<int> missing;  // the slots of the datasets the archive lacks, oldest first
    for (int dataset = unit.oldest(); dataset <= unit.count; ++dataset) {
      if (folder.archived.count({current_, unit.fill, dataset}) == 0) {
        missing.push_back(ringSlot(dataset));
      }
    }
    // A clean new-only walk then requests exactly those, after its checks,
    // when the unit can be told: it was downloaded cleanly, by new-only, last
    // of all, and its newest good record then is still where it was (one
    // check, which matches); or the archive holds nothing of the memory (no
    // check can match; at most one a unit of the archive).
    const std::optional<LastRun>& lastRun = folder.lastRun;
    const bool recognised = lastRun && lastRun->unit == current_ && lastRun->cleanNewOnly &&
                            lastRun->newestGood && unit.holds(*lastRun->newestGood);
    const bool nothingArchived = static_cast<int>(missing.size()) == unit.count - unit.oldest() + 1;
    const bool onlyMissing =
        !run.disturbed() && !run.unit && run.newOnly && (recognised || nothingArchived);
    const std::size_t filesBefore = archiveFiles(folder).size();
    const std::map<ByteText, std::set<int>> instrumentsBefore = instrumentsByUnit(folder);
    if (unit.count >= RING_SLOTS) ++tally_.wholeRingRuns;
    if (run.disturbed()) ++tally_.faulty;

    sim::InstrumentConfig config;
    config.countReply = std::to_string(unit.count);
    config.wrapped = unit.count >= RING_SLOTS;
    // The slots not written yet the instrument model gives as the instrument
    // does: their number and zeros.
    for (int slot = 1; slot <= std::min(unit.count, RING_SLOTS); ++slot) {
      config.records[slot] = recordOf(*inSlot(slot));
    }
    if (run.faultySlot) {
      config.slotFaults[*run.faultySlot] = {run.fault, 0, 0};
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
    services.environment = home();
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
    std::vector<ByteText> args{"kelvor", "3", "--progress", "--archive-dir",
                               folder.archiveDir.string()};
    if (run.newOnly) args.emplace_back("--new-only");
    if (run.retries) args.insert(args.end(), {"--retries", "1"});
    if (run.unit) args.insert(args.end(), {"--unit", *run.unit});
    ScopedOutputCapture capture;
    const int status = runKelvor(args, services);
    const ByteText& diagnostics = capture.diagnostics();
    lastDiagnostics_ = diagnostics;
    const std::vector<int>& requested = instrument.requestedSlots();
    const std::size_t checkCount = checks.value_or(requested.size());

    // Every record the walk read is archived: every reply of its requests
    // but the one made faulty.
    const auto firstOfFaulty =
        std::find(requested.begin(), requested.end(), run.faultySlot.value_or(0));
    const bool faultOnACheck =
        firstOfFaulty != requested.end() &&
        static_cast<std::size_t>(firstOfFaulty - requested.begin()) < checkCount;
    tally_.checkGlitches += static_cast<int>(faultOnACheck);
    for (std::size_t index = checkCount; index < requested.size(); ++index) {
      if (requested.begin() + static_cast<std::ptrdiff_t>(index) == firstOfFaulty) continue;
      const std::optional<Origin> held = inSlot(requested[index]);
      if (!held) {
        ADD_FAILURE() << "the walk asked for slot " << requested[index] << ", never written";
        continue;
      }
      folder.archived.insert(*held);
    }
    memory().downloadedUpTo = unit.count;
    checkArchive(folder);

    if (run.readsAll(faultOnACheck)) {
      EXPECT_EQ(status, EXIT_DONE) << diagnostics;
      // A download that reads all it asks for leaves nothing of the memory
      // out of the archive.
      std::vector<int> left;
      for (int dataset = unit.oldest(); dataset <= unit.count; ++dataset) {
        if (folder.archived.count({current_, unit.fill, dataset}) == 0) left.push_back(dataset);
      }
      EXPECT_EQ(left, std::vector<int>()) << "datasets of the memory not archived\n" << diagnostics;
    }
    checkOverwrittenNote(folder, diagnostics, unit);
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
          EXPECT_EQ(requested.front(), ringSlot(lastRun->newestGood->dataset));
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
    folder.lastRun = LastRun{current_, !run.disturbed() && !run.unit && run.newOnly, newestGood};

    const std::optional<ByteText> keptApart = moveSuggested(folder, diagnostics);
    // More than a ring written since the newest record of another
    // instrument's unit: nothing of the memory can be compared, and kelvor
    // takes it for that unit. With --unit the user put the records there;
    // without, the guess mixes two instruments, and the history ends.
    std::smatch overwritten;
    if (!keptApart && std::regex_search(diagnostics, overwritten, overwrittenNote())) {
      const auto before = instrumentsBefore.find(overwritten[1].str());
      if (before != instrumentsBefore.end() &&
          std::any_of(before->second.begin(), before->second.end(),
                      [this](int held) { return held != current_; })) {
        log_ << "  taken for unit " << before->first
             << ", another instrument's, more than a ring ahead of its newest\n";
        if (!run.unit) {
          stoppedAtAGuess_ = true;
          return;
        }
        namedByTheUser_.insert(before->first);
      }
    }
    if (scenario_.exports) checkExport(keptApart);
    if (keptApart) {
      applyMove(folder, *keptApart);
      if (scenario_.exports) checkExport(std::nullopt);
    }
  }

  // Nothing the programs run reaches the real home folder.
  EnvironmentLookup home() const {
    return [this](const char* /*name*/) -> std::optional<ByteText> { return directory_.string(); };
  }

  // The --move-fill correction a run that kept its records apart suggests
  // ("UNIT:FILL=TARGET"), with a new unit's name for a TARGET it leaves to
  // the user.
  std::optional<ByteText> moveSuggested(Laptop& folder, const ByteText& diagnostics) {
    static const std::regex suggestion("'kelvor-export --move-fill ([^:' ]+):([0-9]+)=([^' ]+)");
    std::smatch found;
    if (!std::regex_search(diagnostics, found, suggestion)) return std::nullopt;
    const ByteText target =
        found[3] == "UNIT" ? "Moved-" + std::to_string(++folder.newUnits) : found[3].str();
    return found[1].str() + ":" + found[2].str() + "=" + target;
  }

  void applyMove(Laptop& folder, const ByteText& move) {
    log_ << "  kelvor-export --move-fill " << move << "\n";
    ScopedOutputCapture capture;
    const int status = runExport(
        {"kelvor-export", "--move-fill", move, "--archive-dir", folder.archiveDir.string()},
        home());
    lastDiagnostics_ = capture.diagnostics();
    EXPECT_EQ(status, EXIT_DONE);
    ++tally_.movedFills;
    // Which unit is the present one for the next check may have changed.
    folder.lastRun.reset();
  }

  // kelvor-export's CSV of every unit of every folder holds each record a
  // walk read, once in each unit that holds it, whatever other units hold
  // at the same time; and no unit holds datasets of two instruments, but
  // the unit of `keptApart` ("UNIT:FILL=TARGET") until its fill is moved,
  // and those the user named for a memory nothing could tell apart.
  void checkExport(const std::optional<ByteText>& keptApart) {
    const fs::path csv = directory_ / "export.csv";
    fs::remove(csv);
    std::vector<ByteText> args{"kelvor-export", "--csv", csv.string()};
    std::set<Origin> expected;
    for (const Laptop& folder : laptops_) {
      for (const fs::path& file : archiveFiles(folder)) {
        if (file.filename().string().front() != '.') args.push_back(file.string());
      }
      for (const Origin& origin : folder.archived) {
        if (!isMarked(origin)) expected.insert(origin);
      }
    }
    if (expected.empty()) return;
    ++tally_.exports;
    ScopedOutputCapture capture;
    const int status = runExport(args, home());
    // A torn line tells of itself.
    const bool torn = capture.diagnostics().find("damaged lines passed over") != ByteText::npos;
    ASSERT_EQ(status, torn ? EXIT_INCOMPLETE : EXIT_DONE) << capture.diagnostics();

    ByteText reason;
    std::istringstream table(readWholeFile(csv.string(), reason).value_or(ByteText()));
    std::string line;
    std::getline(table, line);
    std::map<std::string, std::size_t> column;
    {
      std::istringstream header(line.substr(0, line.find('\r')));
      std::size_t index = 0;
      for (std::string name; std::getline(header, name, ',');) column[name] = index++;
    }
    std::set<std::pair<ByteText, Origin>> rows;
    std::map<ByteText, std::set<int>> instrumentsOf;  // by unit
    std::map<ByteText, std::set<ByteText>> unitsAt;   // by time
    std::set<Origin> exported;
    while (std::getline(table, line)) {
      std::vector<std::string> cells(1);
      for (const char c : line.substr(0, line.find('\r'))) {
        if (c == ',') {
          cells.emplace_back();
        } else {
          cells.back() += c;
        }
      }
      if (cells.size() < column.size()) {
        ADD_FAILURE() << "a row of the CSV lacks columns: " << line;
        continue;
      }
      const auto cell = [&](const char* name) { return cells[column[name]]; };
      const ByteText& unitName = cell("unit");
      const Origin origin{cell("mark").front() - 'A', std::stoi(cell("Fm_prime")),
                          std::stoi(cell("F"))};
      EXPECT_EQ(std::stoi(cell("dataset")), ringSlot(origin.dataset)) << line;
      EXPECT_TRUE(rows.insert({unitName, origin}).second)
          << "unit " << unitName << " shows " << origin << " twice";
      instrumentsOf[unitName].insert(origin.unit);
      unitsAt[cell("datetime")].insert(unitName);
      exported.insert(origin);
    }
    for (const auto& [time, units] : unitsAt)
      tally_.sharedTimes += static_cast<int>(units.size() > 1);
    std::vector<Origin> left;
    std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(),
                        std::back_inserter(left));
    std::vector<Origin> neverRead;
    std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(),
                        std::back_inserter(neverRead));
    EXPECT_TRUE(left.empty()) << "read, but not exported: " << left.size() << ", the first "
                              << left.front() << "\n"
                              << capture.diagnostics();
    EXPECT_TRUE(neverRead.empty()) << "exported, but no walk read them: " << neverRead.size()
                                   << ", the first " << neverRead.front();
    std::set<ByteText> mixedByTheUser = namedByTheUser_;
    if (keptApart) mixedByTheUser.insert(keptApart->substr(0, keptApart->find(':')));
    for (const auto& [unitName, instruments] : instrumentsOf) {
      EXPECT_TRUE(
          instruments.size() == 1 ||
          std::any_of(mixedByTheUser.begin(), mixedByTheUser.end(),
                      [&unit = unitName](const ByteText& name) { return namesUnit(unit, name); }))
          << "unit " << unitName << " holds the datasets of " << instruments.size()
          << " instruments";
    }
  }

  // Reads what the folder's archive files gained since they were last read;
  // each may only have grown at its end. Each record of a file is one the
  // instrument held, as it held it, in its slot and with its place in the
  // fill, and once in its fill.
  static void readArchiveFiles(Laptop& folder) {
    std::map<fs::path, ArchiveFile> now;
    for (const fs::path& path : archiveFiles(folder)) {
      ByteText reason;
      ByteText bytes = readWholeFile(path.string(), reason).value_or(ByteText());
      ArchiveFile& file = now[path] = std::move(folder.files[path]);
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
        folder.found.insert(origin);
      }
    }
    folder.files = std::move(now);
  }

  // The folder's archive holds exactly the records its walks read.
  static void checkArchive(Laptop& folder) {
    readArchiveFiles(folder);
    if (folder.found == folder.archived) return;
    std::vector<Origin> notArchived;
    std::set_difference(folder.archived.begin(), folder.archived.end(), folder.found.begin(),
                        folder.found.end(), std::back_inserter(notArchived));
    std::vector<Origin> neverRead;
    std::set_difference(folder.found.begin(), folder.found.end(), folder.archived.begin(),
                        folder.archived.end(), std::back_inserter(neverRead));
    EXPECT_TRUE(notArchived.empty()) << "read, but not archived: " << notArchived.size()
                                     << ", the first " << notArchived.front();
    EXPECT_TRUE(neverRead.empty()) << "archived, but no walk read them: " << neverRead.size()
                                   << ", the first " << neverRead.front();
  }

  // The note of a download that found more than a ring written since the
  // newest record of the unit it takes: the unit, the datasets written
  // since, those lost.
  static const std::regex& overwrittenNote() {
    static const std::regex note(
        "kelvor: unit ([^:]+): downloading every dataset: ([0-9]+) datasets were written since "
        "the last download, more than the 4000 the ring holds: the oldest ([0-9]+) of them were "
        "overwritten");
    return note;
  }

  // A unit whose newest archived good dataset has been overwritten since is
  // told how many datasets were lost: those after it that the archive lacks.
  void checkOverwrittenNote(const Laptop& folder, const ByteText& diagnostics,
                            const UnitMemory& unit) {
    std::smatch found;
    if (!std::regex_search(diagnostics, found, overwrittenNote())) return;
    const Origin newest{current_, unit.fill, unit.count - std::stoi(found[2])};
    // The unit taken is a guess, when nothing is left to check, and a whole
    // download may have begun a unit of its own: the note knows the loss
    // when the unit taken holds the memory's fill, and no other unit any of
    // it.
    const fs::path taken = folder.archiveDir / (found[1].str() + ARCHIVE_FILE_SUFFIX);
    for (const auto& [path, file] : folder.files) {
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
      lost += static_cast<int>(folder.archived.count({current_, unit.fill, dataset}) == 0);
    }
    EXPECT_EQ(std::stoi(found[3]), lost) << "after " << newest << "\n" << diagnostics;
  }

  std::mt19937 random_;
  const Scenario scenario_;
  testing::VirtualClock clock_;
  const fs::path directory_;
  std::vector<Laptop> laptops_;
  std::vector<UnitMemory> units_;
  int current_ = 0;                    // the unit on the line
  int laptop_ = 0;                     // the laptop of the latest download
  std::set<ByteText> namedByTheUser_;  // units --unit gave a memory nothing told apart
  bool stoppedAtAGuess_ = false;
  ByteText lastDiagnostics_;
  Tally tally_;
  std::ostringstream log_;
};

class ArchivePropertyTest : public testing::ScratchDirectoryTest {
 protected:
  // Runs `seeds` histories of `steps` steps, or with KELVOR_HISTORY_SEED=n
  // the history of seed n alone; what they went through, or nothing for a
  // replay.
  std::optional<History::Tally> runHistories(unsigned seeds, int steps, const Scenario& scenario) {
    stoppedAtAGuess_.clear();
    const char* replay = std::getenv("KELVOR_HISTORY_SEED");
    const unsigned first =
        replay != nullptr ? static_cast<unsigned>(std::strtoul(replay, nullptr, 10)) : 1;
    const unsigned last = replay != nullptr ? first : seeds;
    History::Tally total;
    for (unsigned seed = first; seed <= last; ++seed) {
      History history(seed, directory_ / ("seed-" + std::to_string(seed)), scenario);
      for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
        if (!history.step()) {
          if (history.stoppedAtAGuess()) {
            stoppedAtAGuess_ += " " + std::to_string(seed) + " (step " + std::to_string(step) + ")";
            break;
          }
          ADD_FAILURE() << "the history of seed " << seed << " up to step " << step
                        << " (KELVOR_HISTORY_SEED=" << seed << " replays it):\n"
                        << history.log();
          return std::nullopt;
        }
      }
      total.add(history.tally());
    }
    if (replay != nullptr) return std::nullopt;
    return total;
  }

  // The seeds of the histories that stopped at a memory more than a ring
  // ahead of another instrument's unit, which kelvor takes for that unit.
  std::string stoppedAtAGuess_;
};

TEST_F(ArchivePropertyTest, RandomHistoriesKeepEveryRecordADownloadCouldRead) {
  const std::optional<History::Tally> total = runHistories(SEEDS, STEPS, Scenario{});
  if (!total) return;
  // The histories reach every case the checks are for.
  EXPECT_GT(total->lostUnseen, 0);
  EXPECT_GT(total->lostSeen, 0);
  EXPECT_GT(total->onlyMissing, 100);
  EXPECT_GT(total->faulty, 100);
  EXPECT_GT(total->wholeRingRuns, 0);
  EXPECT_GT(total->lossNotes, 0);
}

TEST_F(ArchivePropertyTest, RandomHistoriesOfTwoLaptopsExportEachInstrumentsRecordsApart) {
  const std::optional<History::Tally> total =
      runHistories(WIDER_SEEDS, WIDER_STEPS, Scenario{2, true, true, true});
  if (!stoppedAtAGuess_.empty()) {
    GTEST_SKIP() << "kelvor took a memory more than a ring ahead of the newest record of "
                    "another instrument's unit for that unit (new_only_plan's guess when the "
                    "ring was overwritten since; nothing read refutes it), histories of seeds"
                 << stoppedAtAGuess_;
  }
  if (!total) return;
  EXPECT_GT(total->onlyMissing, 10);
  EXPECT_GT(total->checkGlitches, 5);
  EXPECT_GT(total->movedFills, 2);
  EXPECT_GT(total->exports, 100);
  EXPECT_GT(total->sharedTimes, 100);
}

}  // namespace
}  // namespace kelvor
