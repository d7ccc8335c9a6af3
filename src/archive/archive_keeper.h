#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/file_sync.h"
#include "download/known_unit.h"
#include "download/walk_observer.h"
#include "archive/archive_format.h"
#include "archive/archive_writer.h"

namespace kelvor {

// What the archive of a download needs to know besides the walk's events.
struct ArchivePlace {
  ByteText folder;  // where the units' archives are
  // The units there (archive_index.h), of every model.
  std::vector<KnownUnit> units;
  // --unit NAME: the unit the records go to, whatever they are; empty: the
  // unit they are from, or a new one.
  ByteText chosenUnit;
  WallClock wallClock;  // when a record was read
  DiskSync diskSync = DiskSync();
  // Whether the end of the run says where the records went (the summary).
  bool tellsWhere = false;
  // The command that downloads what a stopped run left out: "kelvor
  // --new-only PORT" and the options that name the archive and the unit.
  // Told, with how many datasets of the memory the archive still lacks,
  // whenever a walk ends before it got them all.
  ByteText resumeCommand;
};

// Keeps every record a download reads (good, and those marked to be passed
// over), and every reply to a dataset request that was none, in the archive
// of the instrument unit it came from: the unit a "--new-only" plan found,
// or, in a full download (or after a "--new-only" check that could not be
// read), the known unit of the model and version whose present fill holds
// the first good record read; a new unit when none does, and after a
// "--new-only" check that did not match. Until
// that record tells the unit, the records before it wait in memory. A record
// the unit's fill holds already is not added again. A "--new-only" run that
// requests nothing of an unknown memory (one with no dataset) creates no
// unit.
//
// The archive never costs the download: a folder or file that cannot be
// written, or a unit locked by another kelvor, is one warning on standard
// error, and the run goes on without it.
class ArchiveKeeper final : public WalkObserver {
 public:
  explicit ArchiveKeeper(ArchivePlace place) : place_(std::move(place)) {}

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

  // The known unit of the instrument's model and version named `name`.
  const KnownUnit* unitNamed(const ByteText& name) const;
  // Which unit holds `record` in its present fill; null for none.
  const KnownUnit* unitHolding(const RecordRead& record) const;
  // Opens the archive of `unit` (null: a new unit) for the fill `fill`, and
  // adds the waiting records.
  void open(const KnownUnit* unit, int fill);
  // The unit of a full download, once `record` tells it.
  void decideBy(const RecordRead* record);
  void add(const RecordRead& record, std::int64_t readUtc);
  void addBadReply(const RejectedReply& reply, std::int64_t readUtc);
  void warn(const ArchiveError& error);
  // How many datasets of the memory the unit's archive lacks after this run;
  // nothing when the count was guessed and no telling which are missing.
  std::optional<int> datasetsLacking() const;

  ArchivePlace place_;
  std::optional<InstrumentIdentity> instrument_;
  std::optional<ArchiveDownload> download_;
  bool deciding_ = false;  // a full download whose unit a good record will tell
  std::vector<WaitingRecord> waiting_;
  std::unique_ptr<ArchiveWriter> writer_;
  ByteText unitName_;
  ByteText path_;
  std::optional<WalkStart> walk_;  // without its predicted costs
  std::vector<int> unitHeld_;      // the datasets the unit's fill held before this run
  std::vector<int> datasetsRead_;  // the datasets whose record this run read
  int added_ = 0;
  bool warned_ = false;
};

}  // namespace kelvor
