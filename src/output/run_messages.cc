#include "output/run_messages.h"

#include "common/print_message.h"
#include "instrument/models.h"

namespace kelvor {

bool RunMessages::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  printMessage("Model / Version: %s / %s\r\n", instrument.model->name, instrument.versionText);
  return true;
}

void RunMessages::lineTrouble(const LineTrouble& trouble) {
  switch (trouble.kind) {
    case LineTrouble::Kind::NoAnswer:
      printMessage("Can't connect to device.\r\n");
      return;
    case LineTrouble::Kind::CountUnreadable:
      printMessage("Communication error, please try again. <%d>\r\n", trouble.fallbackCount);
      return;
    case LineTrouble::Kind::RingStatusShort:
      printMessage("Data transfer error.\r\n");
      return;
    case LineTrouble::Kind::ConnectionLost:
      printMessage("Connection to device lost.\r\n");
      return;
  }
}

bool RunMessages::readyToWalk(const WalkStart& start) {
  if (!start.selectionNote.empty()) writeDiagnostic(start.selectionNote);
  printMessage("Total number of memory datasets: %d\r\n", start.datasetTotal);
  return true;
}

void RunMessages::passedOver(int slot, PassOver why, std::int64_t /*atMs*/) {
  if (why == PassOver::Corrupt) printMessage("Corrupt dataset at %d, skipping.\r\n", slot);
}

}  // namespace kelvor
