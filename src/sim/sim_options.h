#pragma once

#include <string>
#include <vector>

#include "sim/instrument_model.h"

namespace kelvor::sim {

// What kelvor-sim's command line asks for.
struct SimOptions {
  InstrumentConfig instrument;
  // Answer nothing at all: the instrument is switched off.
  bool silent = false;
  // A symbolic link to the pseudo-terminal, made at start and removed at the
  // end; empty for none.
  std::string linkPath;
  // A trace written by "kelvor --trace": answer as the instrument did in it
  // instead of from the model; empty for none.
  std::string replayPath;
  // Where to write the field day's sheet at the start; empty for nowhere.
  std::string fieldSheetPath;
  // Print the parameters of the unit's leaf and exit.
  bool printUnit = false;
  bool showHelp = false;
  bool showVersion = false;
};

struct SimOptionsResult {
  SimOptions options;
  std::string error;  // empty when the command line is usable
};

// Reads kelvor-sim's arguments (without the program name). Pure: prints
// nothing, touches nothing.
SimOptionsResult parseSimOptions(const std::vector<std::string>& args);

// The text of --help.
extern const char SIM_HELP_TEXT[];

}  // namespace kelvor::sim
