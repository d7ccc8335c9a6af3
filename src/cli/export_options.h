#pragma once

#include <optional>
#include <vector>

#include "analysis/light_curves.h"
#include "common/byte_text.h"
#include "analysis/photosynthesis.h"
#include "archive/archive_format.h"

namespace kelvor {

// What kelvor-export's command line asks for.
struct ExportOptions {
  enum class Mode { Export, List, Correct, Help, Version };
  Mode mode = Mode::Export;
  // The data files and archives to read, in the order given; none: the
  // archives of the archive folder.
  std::vector<ByteText> files;
  std::optional<ByteText> csv;   // --csv OUT; "-" is standard output
  std::optional<ByteText> svg;   // --svg OUT
  std::optional<ByteText> kora;  // --kora OUT, a data file; "-" is standard output
  std::optional<ByteText> curves;     // --curves OUT, the light curves' table; "-" is standard output
  std::optional<ByteText> curvesSvg;  // --curves-svg OUT
  std::optional<ByteText> html;       // --html OUT, the report
  std::optional<ByteText> daily;      // --daily OUT, the daily summaries; "-" is standard output
  CurveRule curveRule;                // --curve-steps N, --curve-gap SECONDS
  bool curveRuleGiven = false;        // either was given
  Absorptance absorptance;       // --absorptance A
  std::vector<ByteText> units;   // --unit NAME, each once, in the order given; none: every unit
  // --since DATE, --until DATE: the first and the last day (YYYY-MM-DD, on
  // the instrument's clock) whose datasets are taken; nothing: no bound.
  std::optional<ByteText> since;
  std::optional<ByteText> until;
  ByteText archiveDir;  // --archive-dir DIR; empty: the per-user data folder
  // --time-zone ZONE: the zone the instrument's clock keeps, as given
  // (timeZoneNamed reads it); nothing: unknown, the CSV has no utc column.
  std::optional<ByteText> timeZone;
  // --sheet FILE: field sheets (analysis/field_sheet.h) whose columns the
  // CSV table and the light curves' table gain, in the order given.
  std::vector<ByteText> sheets;
  // Mode::Correct: --rename-unit OLD=NEW, --join-unit FROM=INTO or
  // --move-fill UNIT:FILL=TARGET, its time not yet set; for a moved fill,
  // `unit` is the unit's name and `fill` the unit's numbering.
  UnitCorrection correction;
};

struct ParsedExportArgs {
  ExportOptions options;
  ByteText error;  // non-empty: the command line is unusable, status 2
};

// Reads kelvor-export's words (without the program's name): options before,
// between or after the files, "--opt value" or "--opt=value", "--" ends the
// options. Pure: prints nothing and touches nothing.
ParsedExportArgs parseExportOptions(const std::vector<ByteText>& words);

// The text of --help.
extern const char EXPORT_HELP_TEXT[];

}  // namespace kelvor
