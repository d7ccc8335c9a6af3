#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/file_sync.h"
#include "download/unit_decision.h"
#include "download/known_unit.h"
#include "download/walk_observer.h"
#include "archive/archive_format.h"
#include "archive/archive_writer.h"
#include "archive/unit_choice.h"

namespace kelvor {

// What the archive of a download needs to know besides the walk's events.
struct ArchivePlace {
  ByteText folder;  // where the units' archives are
  // The units there (archive_index.h), of every model, the most recently
  // downloaded first.
  std::vector<KnownUnit> units;
  // --unit NAME: the unit the records go to, unless they contradict it
  // (unit_choice.h); empty: the unit they are from, or a new one.
  ByteText chosenUnit;
  WallClock wallClock;  // when a record was read
  DiskSync diskSync = DiskSync();
};

// Keeps every record a download reads (good, and those marked to be passed
// over), and every reply to a dataset request that was none, in the archive
// of the instrument unit chooseUnit (unit_choice.h) names: the unit a
// "--new-only" check found, the one whose present fill holds the first good
// record, a new one, or a fill of the unit named kept apart. Until the unit
// is told, each record read goes at once to an undecided file of its own
// (archive_format.h), as well as waiting in memory: once the unit is told,
// they are added to it, put on the disk, and the file is removed; a kill
// before leaves the file for the next download to add. A record the unit's
// fill holds already is not added again. A memory with no dataset makes no
// unit.
//
// Prints nothing: the unit chosen, a warning and where the records went go
// to the listener. The archive never costs the download: a folder or file
// that cannot be written, or a unit locked by another kelvor, is one warning,
// and the run goes on without it.
class ArchiveKeeper final : public WalkObserver {
 public:
  ArchiveKeeper(ArchivePlace place, ArchiveListener& listener)
      : place_(std::move(place)), listener_(listener) {}

  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  void walkPlanned(const WalkStart& start) override;
  void recordRead(const RecordRead& record) override;
  void replyRejected(const RejectedReply& reply) override;
  void passedOver(int slot, PassOver why, std::int64_t atMs) override;
  bool finish() override;
  void walkEnded(const WalkEnd& end) override;

  // The unit the records go to, once the download has told it; empty
  // before, and when the archive could not be written.
  const ByteText& unitName() const { return unitName_; }

 private:
  struct WaitingRecord {
    int slot;
    int dataset;
    ByteText bytes;
    bool good;
    bool rejected;  // no record: a bad reply
    std::int64_t atMs;
    std::int64_t readUtc;
  };

  // Chooses the unit from what is known now; opens it once decided, and
  // tells the listener once the evidence is complete.
  void choose();
  // Opens the archive the decision names and adds the waiting records; then
  // the undecided file is no longer needed.
  void open(const UnitDecision& decision);
  // Keeps a record or bad reply read before the unit is told.
  void wait(const WaitingRecord& waiting);
  void add(const RecordRead& record, std::int64_t readUtc);
  void addBadReply(const RejectedReply& reply, std::int64_t readUtc);
  void warn(const ArchiveError& error);
  // How many datasets of the memory the unit's archive lacks after this run;
  // nothing when the count was guessed and no telling which are missing.
  std::optional<int> datasetsLacking() const;

  ArchivePlace place_;
  ArchiveListener& listener_;
  std::optional<UnitChoiceFacts> facts_;
  std::optional<ArchiveDownload> download_;
  bool opened_ = false;  // the decision is taken (the writer may have failed)
  bool told_ = false;    // the listener knows the unit chosen
  std::vector<WaitingRecord> waiting_;
  std::unique_ptr<ArchiveWriter> writer_;
  std::unique_ptr<ArchiveWriter> undecided_;  // while the unit is not told
  std::int64_t lastEventMs_ = 0;
  ByteText unitName_;
  ByteText path_;
  std::optional<WalkStart> walk_;  // without its predicted costs
  std::vector<int> unitHeld_;      // the datasets the unit's fill held before this run
  std::vector<int> datasetsRead_;  // the datasets whose record this run read
  int added_ = 0;
  bool warned_ = false;
};

}  // namespace kelvor
