#pragma once

#include <vector>

#include "common/byte_text.h"
#include "common/program_text.h"
#include "archive/data_folder.h"

namespace kelvor {

// kelvor-export: reads the data files and archives given (without any, the
// archives of the archive folder: --archive-dir DIR, or the per-user data
// folder found with `environment`), merges their datasets and writes the
// CSV table, the SVG plot and/or the data file of archived datasets; or, with
// --list, lists the units. `args` holds the command-line words, the
// program's name first. Messages go to standard error. Returns the exit
// status: 0; 1 when a file could not be read or an output not written
// (after everything else was done); 2 for an unusable command line, or when
// there is nothing to read; 3 when unreadable lines or records were skipped.
int runExport(const std::vector<ByteText>& args,
              const EnvironmentLookup& environment = environmentVariable);

}  // namespace kelvor
