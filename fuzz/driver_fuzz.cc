// The whole run of kelvor against an instrument whose every reply, delay and
// hang-up comes from the fuzz input, on the in-memory port and the virtual
// clock.
//
// The input starts with the run's mode byte:
//
//   bit 0           run with "--new-only" (else the default run)
//   bit 1           the archive holds a unit, read from the next bytes:
//   bit 2             of the VASK-KORA "D2.04" (else the SOLA-KORA "M2.04")
//   bit 3             whose record is marked to be passed over (else good)
//                   then the dataset number of its one record (2 bytes) and
//                   the argument of the well-formed reply it holds (2 bytes)
//
// An earlier data file is always there, to be kept as its ".bak" or left as
// it was. The rest of the input is a script of entries. Each command the
// instrument receives (the bytes up to a CR; LF bytes are ignored, so
// "\r\rver\r" is three commands, the first two empty) takes the next entry:
//
//   kind            bits 0-1: 0 = no reply, 1 = raw reply, 2 = well-formed
//                   reply, 3 = hang up; bit 2: hang up after the reply;
//                   bit 3: a repeat count follows
//   [repeat]        1 byte: how many further commands this entry answers
//   no reply:       delay, gap (both unused)
//   raw reply:      length (1 byte), then that many bytes, delay, gap
//   well-formed:    argument (2 bytes), delay, gap
//   hang up:        delay
//
// The first reply byte arrives delay x 10 ms after the command's CR, each
// further one its line time plus gap ms after the one before. The well-formed
// replies: to "ver" "M2.04" (argument odd: "D2.04") and CR LF; to "me" the
// argument in decimal and CR LF; to the ring-status command the record of slot
// 4000, dated when the argument is odd (the ring has wrapped); to "ob<n>"
// `datasetRecord` of n and the argument. When the script is used up the
// instrument hangs up.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "common/print_message.h"
#include "instrument/record.h"
#include "support/known_models.h"
#include "common/digits.h"
#include "cli/run_kelvor.h"
#include "instrument/ring.h"
#include "fuzz_input.h"
#include "instrument/commands.h"
#include "archive/archive_writer.h"
#include "sim/instrument_model.h"
#include "support/fake_serial_port.h"

namespace {

using kelvor::ByteText;
using kelvor::fuzz::require;
namespace fs = std::filesystem;
namespace sim = kelvor::sim;

constexpr std::int64_t MS = 1000;  // virtual time is kept in microseconds
constexpr std::int64_t BYTE_LINE_MICROS = 1042;  // 10 bits at 9600 baud

// The longest a run can take: six identification attempts (pause, "\r\rver\r",
// 11 empty reads), three count attempts (pause, "me\r", 11 empty reads), the
// ring status, the check of the remembered newest slot and 4000 dataset
// requests of at most 7 bytes, each reply waited for 2000 ms.
constexpr std::int64_t LONGEST_RUN_MICROS =
    (6 * (500 + 6 * 50 + 550) + 3 * (300 + 3 * 50 + 550) + (8 * 50 + 2000) +
     4001 * (7 * 50 + 2000)) * MS;

// The earlier data file every run finds.
const ByteText EARLIER_DATA_FILE = "an earlier download\r\n";

// The slot number of a request "ob<n>", with or without its CR; 0 when <n> is
// not a number.
int slotOf(const ByteText& request) {
  const ByteText digits = request.substr(2, request.find('\r', 2) - 2);
  if (digits.empty() || !kelvor::isAllDigits(digits)) return 0;
  return kelvor::parseDecimal32(digits).value_or(0);
}

void putNumber16(ByteText& record, std::size_t offset, int value) {
  record[offset] = static_cast<char>((value >> 8) & 0xFF);
  record[offset + 1] = static_cast<char>(value & 0xFF);
}

// The well-formed reply to "ob<slot>": the worked example's record renumbered
// to `slot`, with the argument's low byte as its mark byte and its high byte
// in the temperature.
ByteText datasetRecord(int slot, int argument) {
  ByteText record = sim::workedExampleRecord17();
  putNumber16(record, 0, slot);
  record[kelvor::record_offset::MARK] = static_cast<char>(argument & 0xFF);
  record[kelvor::record_offset::TENTHS] = static_cast<char>(argument >> 8);
  return record;
}

enum EntryKind { NO_REPLY = 0, RAW_REPLY = 1, WELL_FORMED_REPLY = 2, HANG_UP = 3 };

struct ScriptEntry {
  int kind = NO_REPLY;
  bool hangUpAfterReply = false;
  int repeats = 0;
  ByteText rawReply;
  int argument = 0;
  int delayMillis = 0;
  int gapMillis = 0;
};

// The fuzzed instrument: answers each command as the next script entry says.
class ScriptedInstrument {
 public:
  explicit ScriptedInstrument(kelvor::fuzz::FuzzInput& script) : script_(script) {}

  sim::Response receive(char byte, std::int64_t atMicros) {
    if (byte == '\n') return {};
    if (byte != '\r') {
      command_ += byte;
      return {};
    }
    ByteText command;
    command.swap(command_);
    return answer(command, atMicros);
  }

 private:
  sim::Response answer(const ByteText& command, std::int64_t atMicros) {
    // The first "ob" command of a run is the ring-status request.
    const bool isRecordRequest = command.compare(0, 2, "ob") == 0;
    const bool isRingStatus = isRecordRequest && !recordRequested_;
    recordRequested_ = recordRequested_ || isRecordRequest;
    sim::Response response;
    if (entry_.repeats > 0) {
      --entry_.repeats;
    } else if (script_.empty()) {
      response.hangUpAtMicros = atMicros;
      return response;
    } else {
      entry_ = nextEntry();
    }
    const std::int64_t startMicros = atMicros + entry_.delayMillis * MS;
    if (entry_.kind == HANG_UP) {
      response.hangUpAtMicros = startMicros;
      return response;
    }
    const ByteText reply = entry_.kind == RAW_REPLY           ? entry_.rawReply
                           : entry_.kind == WELL_FORMED_REPLY ? wellFormedReply(command, isRingStatus)
                                                              : ByteText();
    std::int64_t arrivalMicros = startMicros;
    for (char replyByte : reply) {
      arrivalMicros += BYTE_LINE_MICROS;
      response.bytes.push_back({arrivalMicros, replyByte});
      arrivalMicros += entry_.gapMillis * MS;
    }
    if (entry_.hangUpAfterReply) response.hangUpAtMicros = arrivalMicros + 1;
    return response;
  }

  ScriptEntry nextEntry() {
    ScriptEntry entry;
    const std::uint8_t kind = script_.byte();
    entry.kind = kind & 3;
    entry.hangUpAfterReply = (kind & 4) != 0;
    if ((kind & 8) != 0) entry.repeats = script_.byte();
    if (entry.kind == RAW_REPLY) entry.rawReply = script_.bytes(script_.byte());
    if (entry.kind == WELL_FORMED_REPLY) entry.argument = script_.number16();
    entry.delayMillis = script_.byte() * 10;
    if (entry.kind != HANG_UP) entry.gapMillis = script_.byte();
    return entry;
  }

  ByteText wellFormedReply(const ByteText& command, bool isRingStatus) const {
    const bool odd = (entry_.argument & 1) != 0;
    if (command == "ver") return odd ? "D2.04\r\n" : "M2.04\r\n";
    if (command == "me") return std::to_string(entry_.argument) + "\r\n";
    if (command.compare(0, 2, "ob") != 0) return {};
    if (isRingStatus) {
      ByteText record = sim::workedExampleRecord17();
      putNumber16(record, 0, 4000);
      if (!odd) record.replace(kelvor::record_offset::DAY, 3, 3, '\0');
      return record;
    }
    return datasetRecord(slotOf(command), entry_.argument);
  }

  kelvor::fuzz::FuzzInput& script_;
  ByteText command_;
  ScriptEntry entry_;
  bool recordRequested_ = false;
};

// A block reply as the driver received it, with the command it answered and
// how much standard error held by then.
struct BlockExchange {
  ByteText command;
  kelvor::ReadResult reply;
  std::size_t diagnosticsBefore = 0;
};

// The port lent to the driver, keeping every block reply.
class RecordingPort : public kelvor::testing::BorrowedPort {
 public:
  RecordingPort(kelvor::SerialPort& port, std::vector<BlockExchange>& blocks,
                const kelvor::ScopedOutputCapture& capture)
      : BorrowedPort(port), blocks_(blocks), capture_(capture) {}
  bool writePaced(const ByteText& bytes) override {
    lastCommand_ = bytes;
    return BorrowedPort::writePaced(bytes);
  }
  kelvor::ReadResult readBytes(int count) override {
    kelvor::ReadResult result = BorrowedPort::readBytes(count);
    if (count == kelvor::RECORD_LENGTH) {
      blocks_.push_back({lastCommand_, result, capture_.diagnostics().size()});
    }
    return result;
  }

 private:
  std::vector<BlockExchange>& blocks_;
  const kelvor::ScopedOutputCapture& capture_;
  ByteText lastCommand_;
};

// The one record the archive holds before the run.
struct ArchivedRecordSeed {
  kelvor::InstrumentIdentity instrument;
  int dataset = 1;
  int slot = 1;
  kelvor::ByteText bytes;
  bool good = true;
};

// The run's mode, from the first bytes of the input.
struct RunMode {
  bool newOnly = false;
  std::optional<ArchivedRecordSeed> archived;
};

RunMode readRunMode(kelvor::fuzz::FuzzInput& input) {
  const std::uint8_t bits = input.byte();
  RunMode mode;
  mode.newOnly = (bits & 1) != 0;
  if ((bits & 2) == 0) return mode;
  ArchivedRecordSeed seed;
  const bool vask = (bits & 4) != 0;
  seed.instrument = {vask ? "VASK-KORA" : "SOLA-KORA", vask ? "D2.04" : "M2.04"};
  seed.dataset = std::max(1, static_cast<int>(input.number16()));
  seed.slot = kelvor::ringSlot(seed.dataset);
  seed.bytes = datasetRecord(seed.slot, input.number16());
  seed.good = (bits & 8) == 0;
  if (!seed.good) seed.bytes[kelvor::record_offset::MARK] = kelvor::SKIP_MARK;
  mode.archived = seed;
  return mode;
}


// A directory of this process's own for the data file, removed at exit.
const fs::path& scratchDirectory() {
  struct Directory {
    Directory() : path(fs::temp_directory_path() / ("kelvor-driver-fuzz-" + std::to_string(getpid()))) {
      fs::create_directories(path);
    }
    ~Directory() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
    fs::path path;
  };
  static const Directory directory;
  return directory.path;
}

bool startsWith(const ByteText& text, std::size_t at, const ByteText& start) {
  return text.compare(at, start.size(), start) == 0;
}

bool endsWith(const ByteText& text, const ByteText& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Checks that `file` holds the header block of the first good dataset and one
// line per good dataset, in order, each ending CR LF (a mark byte of LF being
// written as CR LF), and nothing else.
void checkDataFile(const ByteText& file, const std::vector<kelvor::DatasetFields>& good,
                   bool hasDepth) {
  if (good.empty()) {
    require(file.empty(), "no good dataset, an empty data file");
    return;
  }
  std::size_t at = 0;
  // The rest of a line from `at`: no CR or LF before its CR LF end, and
  // `semicolons` semicolons in it.
  const auto restOfLine = [&](int semicolons, const char* invariant) {
    const std::size_t end = file.find("\r\n", at);
    require(end != ByteText::npos, invariant);
    const ByteText rest = file.substr(at, end - at);
    require(rest.find_first_of("\r\n") == ByteText::npos &&
                std::count(rest.begin(), rest.end(), ';') == semicolons,
            invariant);
    at = end + 2;
  };
  const ByteText firstStart = good.front().dateText + ";" + good.front().timeText + ";";
  const struct {
    const char* start;  // after the date and time
    int semicolonsAfterStart;
  } headerLines[] = {
      {"V;TQ1179;", 0},
      {hasDepth ? "D;1;c4e0;Device: VASK-KORA;" : "D;1;c0e0;Device: SOLA-KORA;", 1},
      {"SCHS;", 0},
  };
  for (const auto& header : headerLines) {
    require(startsWith(file, at, firstStart + header.start),
            "the header block carries the first good dataset's date and time and the model");
    at += firstStart.size() + std::char_traits<char>::length(header.start);
    restOfLine(header.semicolonsAfterStart, "three header lines");
  }
  for (const kelvor::DatasetFields& fields : good) {
    const ByteText mark = fields.mark == '\n' ? ByteText("\r\n") : ByteText(1, fields.mark);
    const ByteText start = fields.dateText + ";" + fields.timeText + ";F;" +
                           std::to_string(fields.number) + ";1;" + mark + ";";
    require(startsWith(file, at, start), "one line per good dataset, in order");
    at += start.size();
    restOfLine(7, "a dataset line of 14 fields ending CR LF");
  }
  require(at == file.size(), "nothing after the last dataset line");
}

// The whole file at `path`; nothing when there is none.
std::optional<ByteText> fileBytes(const fs::path& path) {
  if (!fs::is_regular_file(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return ByteText(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number after `label` in `text`; nothing when the label is not there.
std::optional<int> numberAfter(const ByteText& text, const ByteText& label) {
  const std::size_t at = text.find(label);
  if (at == ByteText::npos) return std::nullopt;
  const std::size_t start = at + label.size();
  const std::size_t end = text.find_first_not_of("0123456789", start);
  return kelvor::parseDecimal32(text.substr(start, end - start));
}

// Every record line of the archives in `folder`, as its 33 bytes.
std::set<kelvor::ByteText> archivedRecords(const fs::path& folder) {
  std::set<kelvor::ByteText> records;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::optional<kelvor::ByteText> bytes = fileBytes(entry.path());
    if (!bytes) continue;
    for (const kelvor::ArchiveRecord& record : kelvor::readArchive(*bytes).records) {
      records.insert(kelvor::ByteText(record.bytes.begin(), record.bytes.end()));
    }
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  fuzz::FuzzInput script(data, size);
  const RunMode mode = readRunMode(script);
  ScriptedInstrument instrument(script);
  testing::VirtualClock clock;
  testing::FakeSerialPort port(clock, [&instrument](char byte, std::int64_t atMicros) {
    return instrument.receive(byte, atMicros);
  });

  const fs::path dataFile = scratchDirectory() / "kelvor_out.kora";
  const fs::path keptFile = scratchDirectory() / "kelvor_out.kora.bak";
  const fs::path archiveFolder = scratchDirectory() / "archive";
  std::error_code ignored;
  fs::remove(keptFile, ignored);
  fs::remove_all(archiveFolder, ignored);
  std::ofstream(dataFile, std::ios::binary | std::ios::trunc) << EARLIER_DATA_FILE;
  const DiskSync noSync{[](std::FILE*, ByteText&) { return true; }, false};
  if (mode.archived) {
    const ArchivedRecordSeed& seed = *mode.archived;
    ArchiveDownload download;
    download.datasetCount = static_cast<std::uint16_t>(seed.dataset);
    ArchiveError error;
    auto writer = ArchiveWriter::createUnit(archiveFolder.string(), seed.instrument, download,
                                            error, noSync);
    require(writer && writer->addRecord({seed.slot, seed.dataset, seed.bytes, seed.good, 0}, 0) &&
                writer->finish(),
            "the archive's unit is made");
  }

  std::vector<BlockExchange> blocks;
  ScopedOutputCapture capture;
  DriverServices services{
      clock,
      [&](const ByteText&) {
        OpenResult opened;
        opened.port = std::make_unique<RecordingPort>(port, blocks, capture);
        return opened;
      },
      dataFile.string()};
  services.archiveSync = noSync;
  std::vector<ByteText> arguments{"kelvor", "--archive-dir", archiveFolder.string()};
  if (mode.newOnly) arguments.push_back("--new-only");
  arguments.push_back("3");
  const int status = runKelvor(arguments, services);
  const ByteText& console = capture.console();
  const ByteText& diagnostics = capture.diagnostics();

  require(status == 0 || status == 1 || status == 3, "exit status 0, 1 or 3");
  require(clock.nowMicros <= LONGEST_RUN_MICROS, "the run ends within its longest time");

  // "--new-only" says what it walks before the walk; a dataset request before
  // that line is the check of the archived unit's newest good record.
  const std::size_t planNoteAt =
      mode.newOnly ? std::min(diagnostics.find("kelvor: downloading every dataset: "),
                              diagnostics.find(" since the last download"))
                   : 0;
  bool checked = false;
  std::vector<int> walkSlots;
  for (const BlockExchange& block : blocks) {
    if (block.command == RING_STATUS_COMMAND) continue;
    require(startsWith(block.command, 0, "ob"), "block queries are ring status or dataset requests");
    const int slot = slotOf(block.command);
    require(block.command == datasetRequest(slot) && slot >= 1 && slot <= RING_SLOTS,
            "dataset requests are \"ob\", a slot number 1..4000 and CR");
    if (mode.newOnly && block.diagnosticsBefore <= planNoteAt) {
      require(!checked && walkSlots.empty(), "one check request at most, before the walk");
      require(mode.archived && mode.archived->good && slot == mode.archived->slot,
              "the check requests the slot of the unit's newest good record");
      checked = true;
      continue;
    }
    walkSlots.push_back(slot);
  }
  const std::set<int> requestedSlots(walkSlots.begin(), walkSlots.end());
  require(requestedSlots.size() == walkSlots.size(), "no slot is requested twice");
  require(walkSlots.size() <= static_cast<std::size_t>(RING_SLOTS), "at most 4000 dataset requests");

  const std::optional<int> total = numberAfter(console, "Total number of memory datasets: ");
  const ByteText lost = "Connection to device lost.\r\n";
  if (status == 0 || status == 3) {
    require(total == static_cast<int>(walkSlots.size()),
            "a finished run requests every slot of its total");
    const bool incomplete = console.find("Corrupt dataset at ") != ByteText::npos ||
                            console.find("Communication error, please try again.") != ByteText::npos;
    require(incomplete == (status == 3),
            "status 3 exactly when a dataset was corrupt or the count was guessed");
  } else {
    require(endsWith(console, "Can't connect to device.\r\n") || endsWith(console, lost) ||
                endsWith(console, "Data transfer error.\r\n"),
            "a stopped run ends with its reason");
  }
  const bool unitFound = diagnostics.find(" new datasets since the last download") != ByteText::npos ||
                         diagnostics.find(" new dataset since the last download") != ByteText::npos;
  if (unitFound) {
    // The unit was found: its archived record is not asked for again.
    require(checked, "a unit is found by its check only");
    require(requestedSlots.count(mode.archived->slot) == 0 ||
                walkSlots.size() == static_cast<std::size_t>(RING_SLOTS),
            "the record the unit's archive holds is not requested again");
  }

  // Every record the walk read whole (good, or marked to be passed over) is
  // in the archive.
  const std::set<ByteText> archived = archivedRecords(archiveFolder);
  for (const BlockExchange& block : blocks) {
    if (block.command == RING_STATUS_COMMAND || block.reply.deviceGone) continue;
    if (mode.newOnly && block.diagnosticsBefore <= planNoteAt) continue;  // the check
    const DecodeOutcome outcome =
        decodeDataset(block.reply.bytes, slotOf(block.command), knownModel(false)).outcome;
    if (outcome == DecodeOutcome::Corrupt || block.reply.bytes.size() != RECORD_LENGTH) continue;
    require(archived.count(block.reply.bytes) == 1, "every record read is archived");
  }

  // The data file is made at the identification, or with "--new-only" only
  // at the first good dataset of its walk, as the earlier one holds lines; the
  // earlier one is then kept as ".bak".
  const bool identified = startsWith(console, 0, "Model / Version: ");
  const bool datasetReported = console.find("Dataset ") != ByteText::npos;
  const bool dataFileMade = identified && (!mode.newOnly || datasetReported);
  if (!dataFileMade) {
    require(fileBytes(dataFile) == EARLIER_DATA_FILE && !fs::exists(keptFile),
            "a run that makes no data file leaves the earlier one as it was");
    return 0;
  }
  require(fileBytes(keptFile) == EARLIER_DATA_FILE, "the earlier data file is kept as .bak");
  const bool hasDepth = startsWith(console, 0, "Model / Version: VASK-KORA / D");
  std::vector<DatasetFields> good;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockExchange& block = blocks[i];
    if (block.reply.deviceGone) {
      require(i + 1 == blocks.size() && endsWith(console, lost),
              "a reply cut by a hang-up stops the run");
      break;
    }
    if (block.command == RING_STATUS_COMMAND) continue;
    if (mode.newOnly && block.diagnosticsBefore <= planNoteAt) continue;  // the check
    DecodeResult decoded =
        decodeDataset(block.reply.bytes, slotOf(block.command), knownModel(hasDepth));
    if (decoded.outcome == DecodeOutcome::Good) good.push_back(std::move(decoded.fields));
  }
  std::size_t reportLines = 0;
  for (std::size_t at = 0; (at = console.find("\r\nDataset ", at)) != ByteText::npos; ++at) {
    ++reportLines;
  }
  require(reportLines == good.size(), "one console line per good dataset");
  checkDataFile(*fileBytes(dataFile), good, hasDepth);
  return 0;
}
