#pragma once

#include "common/byte_text.h"
#include "download/unit_decision.h"

namespace kelvor {

// What the archive of a download tells on standard error: a warning when it
// cannot keep the records, why the records go where they go when the memory
// is not what the name or the archive says (with the command that puts them
// right), where they went (with the summary) and, after a walk that stopped
// early, what the unit still lacks.
class ArchiveMessages final : public ArchiveListener {
 public:
  // `tellsWhere`: the run ends with a summary. `resumeCommand`: the command
  // that takes what a stopped run left out. `folderOption`: " --archive-dir
  // DIR" when the run named the folder, for the commands it suggests.
  ArchiveMessages(bool tellsWhere, ByteText resumeCommand, ByteText folderOption)
      : tellsWhere_(tellsWhere),
        resumeCommand_(std::move(resumeCommand)),
        folderOption_(std::move(folderOption)) {}

  void unitChosen(const UnitChosen& chosen) override;
  void notArchived(const ByteText& why) override;
  void archiveEnded(const ArchiveEnd& end) override;

 private:
  bool tellsWhere_;
  ByteText resumeCommand_;
  ByteText folderOption_;
};

// The lines for standard error, "kelvor: ..." each ending in LF, that say why
// the records of a run go where they go and how to put them elsewhere; none
// when there is nothing to tell. `folderOption` as for ArchiveMessages.
ByteText unitChoiceNote(const UnitChosen& chosen, const ByteText& folderOption);

}  // namespace kelvor
