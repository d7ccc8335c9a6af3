/*
 * Reads field sheets in CSV form and attaches their rows to datasets. parseFieldSheet splits the
 * text into records, checks the header and turns each further record into either a claiming row or
 * a clock check, stopping at the first problem. matchFieldSheets then gives each dataset the first
 * row that claims it, and sheetColumns and sheetValues lay the carried cells out under one common
 * set of columns. Clock checks take a separate path: clockCorrection derives from them how far a
 * unit's clock was off at a given time. Rows are referred to by their indexes into the sheets, so
 * the same unchanged list of sheets must be passed to matching and to sheetValues.
 */
#include "analysis/field_sheet.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "common/digits.h"
#include "common/utc_time.h"

namespace kelvor {

// sheetColumns puts these first and in this order, whatever order the sheets have them in.
const char* const KNOWN_SHEET_COLUMNS[9] = {"site",      "sample",        "species",
                                            "treatment", "depth_station", "latitude",
                                            "longitude", "time_zone",     "note"};

namespace {

// A record of the CSV text and the line it starts on.
struct Record {
  // Counts line ends inside quoted fields too, so it agrees with what a text editor shows rather
  // than with the number of the record.
  int line = 0;
  std::vector<ByteText> fields;
};

// Splits `text` into records as RFC 4180 has them; CR LF or LF ends a
// record, a quoted field may hold commas, quotes ("") and line ends. False,
// with `error` ("LINE: what"), for a quote left open or text after one.
bool readRecords(const ByteText& text, std::vector<Record>& records, ByteText& error) {
  // Left in place, the mark would become part of the first column's name, and a leading "unit"
  // would no longer be recognized.
  std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a spreadsheet's BOM
  int line = 1;
  while (at < text.size()) {
    Record record{line, {}};
    ByteText field;
    bool recordEnded = false;
    // Each pass reads one field, even with `at` at the end of the text: "a," gives "a" and an
    // empty field.
    while (!recordEnded) {
      if (at < text.size() && text[at] == '"') {
        // Kept for the error, because by the time a missing quote is noticed `line` has moved on
        // to the end of the text.
        const int quoteLine = line;
        ++at;
        for (;;) {
          if (at >= text.size()) {
            error = std::to_string(quoteLine) + ": a quoted field is not closed";
            return false;
          }
          const char c = text[at++];
          if (c == '"') {
            // A doubled quote stands for one quote and the field goes on: "a""b" in quotes reads
            // as a"b.
            if (at < text.size() && text[at] == '"') {
              field += '"';
              ++at;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        if (at < text.size() && text[at] != ',' && text[at] != '\n' &&
            !(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
          error = std::to_string(line) + ": text after a quoted field's closing quote";
          return false;
        }
      } else {
        // A quote only opens a quoted field at its very start; further in it is an ordinary
        // character. A CR without an LF after it is text as well.
        while (at < text.size() && text[at] != ',' && text[at] != '\n' &&
               !(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
          field += text[at++];
        }
      }
      record.fields.push_back(std::move(field));
      // A moved-from text has no specified content, so it is emptied before the next field is
      // appended to it.
      field.clear();
      if (at >= text.size()) {
        recordEnded = true;
      } else if (text[at] == ',') {
        ++at;
      } else {
        // Both branches above stop at a CR only when an LF follows, so two characters can be
        // skipped.
        at += text[at] == '\r' ? 2U : 1U;
        ++line;
        recordEnded = true;
      }
    }
    // An empty line reads as a single empty field and is dropped, though still counted in `line`.
    // A line of bare commas has several fields and stays.
    const bool blank = record.fields.size() == 1 && record.fields.front().empty();
    if (!blank) records.push_back(std::move(record));
  }
  return true;
}

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" as seconds since 1970 on the
// same clock; nothing for another form or a day not in the calendar.
std::optional<std::int64_t> sheetTime(const ByteText& text) {
  // The length is tested first, so that index 10 and the substring from 11 are within the text.
  if (text.size() < 11 || text[10] != ' ') return std::nullopt;
  const std::string_view whole(text);
  const std::optional<ClockFields> fields = readClockFields(whole.substr(0, 10), whole.substr(11));
  // A size of 11 is a date and a space with no time behind it, which is refused here.
  if (!fields || whole.size() == 11 || !fields->onCalendar()) return std::nullopt;
  return fields->secondsSince1970();
}

std::optional<std::int32_t> datasetNumber(const ByteText& text) {
  return !text.empty() && isAllDigits(text) ? parseDecimal32(text) : std::nullopt;
}

// The columns a sheet reads itself rather than carries.
bool isStructureColumn(const ByteText& name) {
  // Both the header check and readRow split columns by this test, which keeps a row's values
  // parallel to the sheet's carried names.
  return name == "unit" || name == "from" || name == "to" || name == "first" || name == "last" ||
         name == "clock_true" || name == "clock_shown";
}

// Reads one row of the sheet, a claiming row or a clock check; empty, or
// what is wrong with it.
ByteText readRow(const Record& record, const std::vector<ByteText>& header, FieldSheetRow& row,
                 std::optional<ClockCheck>& check) {
  if (record.fields.size() > header.size()) {
    return "the row has " + std::to_string(record.fields.size()) + " fields, the header " +
           std::to_string(header.size());
  }
  std::map<ByteText, ByteText> structure;
  for (std::size_t i = 0; i < header.size(); ++i) {
    // Missing cells at the end of a short row count as empty, so each row has a value for each
    // carried column; only a row longer than the header is an error.
    const ByteText value = i < record.fields.size() ? record.fields[i] : ByteText();
    if (isStructureColumn(header[i])) {
      structure[header[i]] = value;
    } else {
      row.values.push_back(value);
    }
  }
  row.line = record.line;
  row.unit = structure["unit"];
  // Looking up a column the header lacks adds an empty entry. The references stay valid through
  // such insertions because a std::map does not move its elements.
  const ByteText& from = structure["from"];
  const ByteText& to = structure["to"];
  const ByteText& first = structure["first"];
  const ByteText& last = structure["last"];
  // One filled end is enough to make it a window; the empty end then fails below with a message
  // naming its column.
  const bool window = !from.empty() || !to.empty();
  const bool range = !first.empty() || !last.empty();
  const ByteText& clockTrue = structure["clock_true"];
  const ByteText& clockShown = structure["clock_shown"];
  // Handled before the claims, as a row with either clock cell filled may not claim datasets. If
  // the other cell is empty, it fails to parse and is named in the error.
  if (!clockTrue.empty() || !clockShown.empty()) {
    if (window || range) {
      return "a clock check (clock_true, clock_shown) claims no datasets: give it a row of its "
             "own";
    }
    const std::optional<std::int64_t> trueSeconds = sheetTime(clockTrue);
    const std::optional<std::int64_t> shownSeconds = sheetTime(clockShown);
    if (!trueSeconds) return "clock_true needs a time YYYY-MM-DD HH:MM[:SS]: '" + clockTrue + "'";
    if (!shownSeconds) {
      return "clock_shown needs a time YYYY-MM-DD HH:MM[:SS]: '" + clockShown + "'";
    }
    // Only the unit and the two times are kept: the caller drops the row, and with it any carried
    // values. An empty unit makes the check hold for all units.
    check = ClockCheck{record.line, row.unit, *trueSeconds, *shownSeconds};
    return ByteText();
  }
  if (window && range)
    return "give a time window (from, to) or dataset numbers (first, last), not both";
  if (!window && !range)
    return "the row gives neither a time window (from, to) nor dataset numbers (first, last)";
  if (window) {
    row.fromSeconds = sheetTime(from);
    row.toSeconds = sheetTime(to);
    if (!row.fromSeconds) return "from needs a time YYYY-MM-DD HH:MM[:SS]: '" + from + "'";
    if (!row.toSeconds) return "to needs a time YYYY-MM-DD HH:MM[:SS]: '" + to + "'";
    // The end is exclusive, so equal times would claim nothing and are refused too.
    if (*row.fromSeconds >= *row.toSeconds) return "from " + from + " is not before to " + to;
  } else {
    row.first = datasetNumber(first);
    row.last = datasetNumber(last);
    if (!row.first) return "first needs a dataset number: '" + first + "'";
    if (!row.last) return "last needs a dataset number: '" + last + "'";
    // Both ends are inclusive, so equal numbers are fine and claim that one number.
    if (*row.first > *row.last) return "first " + first + " is after last " + last;
  }
  return ByteText();
}

// Relies on readRow having set either first and last or both times; a row with neither must not
// get here. An empty unit matches all units. A dataset without a clock time can be claimed by
// number only.
bool claims(const FieldSheetRow& row, const SheetDataset& dataset) {
  if (!row.unit.empty() && row.unit != dataset.unit) return false;
  if (row.first) return *row.first <= dataset.number && dataset.number <= *row.last;
  return dataset.clockSeconds && *row.fromSeconds <= *dataset.clockSeconds &&
         *dataset.clockSeconds < *row.toSeconds;
}

ByteText rowPlace(const FieldSheet& sheet, const FieldSheetRow& row) {
  return sheet.name + ":" + std::to_string(row.line);
}

}  // namespace

// On a problem `error` is set and the sheet may be partly filled, so callers must look at the
// error first.
ParsedFieldSheet parseFieldSheet(const ByteText& text, const ByteText& name) {
  ParsedFieldSheet parsed;
  parsed.sheet.name = name;
  std::vector<Record> records;
  ByteText error;
  if (!readRecords(text, records, error)) {
    parsed.error = name + ":" + error;
    return parsed;
  }
  if (records.empty()) {
    parsed.error = name +
                   ":1: no header row: give the column names (unit, from, to or first, "
                   "last, site, ...) in the first row";
    return parsed;
  }
  const Record& header = records.front();
  const auto fail = [&](int line, const ByteText& what) {
    parsed.error = name + ":" + std::to_string(line) + ": " + what;
    return parsed;
  };
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const ByteText& column = header.fields[i];
    if (column.empty())
      return fail(header.line, "column " + std::to_string(i + 1) + " has no name");
    // The count includes the column itself, so more than 1 means a duplicate. Cells are later
    // looked up by name, which needs the names to be unique.
    if (std::count(header.fields.begin(), header.fields.end(), column) > 1) {
      return fail(header.line, "the column " + column + " is named twice");
    }
    // The position in `carried` is the index of the column's cell in each row's values.
    if (!isStructureColumn(column)) parsed.sheet.carried.push_back(column);
  }
  const auto has = [&header](const char* column) {
    return std::find(header.fields.begin(), header.fields.end(), column) != header.fields.end();
  };
  if (has("from") != has("to") || has("first") != has("last") ||
      has("clock_true") != has("clock_shown")) {
    return fail(header.line,
                "a time window needs both columns from and to, a range of datasets "
                "both first and last, a clock check both clock_true and clock_shown");
  }
  // A sheet of clock checks alone passes, although it claims nothing.
  if (!has("from") && !has("first") && !has("clock_true")) {
    return fail(header.line, "no columns from, to or first, last: the rows cannot claim datasets");
  }
  for (std::size_t i = 1; i < records.size(); ++i) {
    FieldSheetRow row;
    std::optional<ClockCheck> check;
    const ByteText problem = readRow(records[i], header.fields, row, check);
    if (!problem.empty()) return fail(records[i].line, problem);
    if (check) {
      parsed.sheet.clockChecks.push_back(*check);
    } else {
      parsed.sheet.rows.push_back(std::move(row));
    }
  }
  return parsed;
}

// Known columns come first, and only those some sheet carries; the others follow in the order they
// first appear, going through the sheets in turn.
std::vector<ByteText> sheetColumns(const std::vector<FieldSheet>& sheets) {
  std::vector<ByteText> columns;
  for (const char* known : KNOWN_SHEET_COLUMNS) {
    const bool used = std::any_of(sheets.begin(), sheets.end(), [known](const FieldSheet& sheet) {
      return std::find(sheet.carried.begin(), sheet.carried.end(), known) != sheet.carried.end();
    });
    if (used) columns.emplace_back(known);
  }
  const auto isKnown = [](const ByteText& name) {
    return std::find(std::begin(KNOWN_SHEET_COLUMNS), std::end(KNOWN_SHEET_COLUMNS), name) !=
           std::end(KNOWN_SHEET_COLUMNS);
  };
  for (const FieldSheet& sheet : sheets) {
    for (const ByteText& name : sheet.carried) {
      if (!isKnown(name) && std::find(columns.begin(), columns.end(), name) == columns.end()) {
        columns.push_back(name);
      }
    }
  }
  return columns;
}

// Earlier sheets win over later ones, and within a sheet earlier rows over later ones, simply
// because the loops run in that order and an owner is never replaced.
SheetMatch matchFieldSheets(const std::vector<FieldSheet>& sheets,
                            const std::vector<SheetDataset>& datasets) {
  SheetMatch match;
  // Parallel to the datasets; an entry stays empty when no row claims its dataset.
  match.rows.resize(datasets.size());
  // Per pair of rows (the winner's, the loser's): the first dataset both claim, and how many.
  std::map<std::pair<std::pair<std::size_t, std::size_t>, std::pair<std::size_t, std::size_t>>,
           std::pair<std::size_t, std::size_t>>
      clashes;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    for (std::size_t r = 0; r < sheets[s].rows.size(); ++r) {
      const FieldSheetRow& row = sheets[s].rows[r];
      bool claimed = false;
      for (std::size_t d = 0; d < datasets.size(); ++d) {
        if (!claims(row, datasets[d])) continue;
        // Set before looking at the owner, so a row that loses all its datasets is reported as a
        // clash and not as claiming nothing.
        claimed = true;
        std::optional<SheetRowRef>& owner = match.rows[d];
        if (!owner) {
          owner = SheetRowRef{s, r};
          continue;
        }
        // Keyed by the pair of rows, so that a long overlap gives one warning: if the same two
        // rows claim datasets 5, 6 and 7, the entry holds the index of 5 and the count 3, and the
        // text names 5 "and 2 more datasets".
        const auto key =
            std::make_pair(std::make_pair(owner->sheet, owner->row), std::make_pair(s, r));
        const auto found = clashes.find(key);
        if (found == clashes.end()) {
          clashes.emplace(key, std::make_pair(d, std::size_t{1}));
        } else {
          ++found->second.second;
        }
      }
      if (!claimed) {
        match.warnings.push_back(rowPlace(sheets[s], row) + ": the row claims no dataset");
      }
    }
  }
  // These follow the warnings about rows without datasets and come in key order: the winner's
  // sheet and row, then the loser's.
  for (const auto& [rows, clash] : clashes) {
    const FieldSheet& winnerSheet = sheets[rows.first.first];
    const FieldSheet& loserSheet = sheets[rows.second.first];
    const SheetDataset& dataset = datasets[clash.first];
    ByteText warning = rowPlace(loserSheet, loserSheet.rows[rows.second.second]) + ": dataset " +
                       std::to_string(dataset.number) + " of " + dataset.unit + " is claimed by " +
                       rowPlace(winnerSheet, winnerSheet.rows[rows.first.second]) +
                       " too, which wins";
    if (clash.second > 1) {
      warning += " (and " + std::to_string(clash.second - 1) + " more datasets)";
    }
    match.warnings.push_back(std::move(warning));
  }
  return match;
}

bool hasClockChecks(const std::vector<FieldSheet>& sheets) {
  return std::any_of(sheets.begin(), sheets.end(),
                     [](const FieldSheet& sheet) { return !sheet.clockChecks.empty(); });
}

// The result is the number of seconds to add to the shown time: a true 10:05 against a shown 10:00
// gives 300. Between two checks it changes linearly; before the first or after the last it stays
// at the nearest one's offset.
std::optional<double> clockCorrection(const std::vector<FieldSheet>& sheets, const ByteText& unit,
                                      std::int64_t shownSeconds) {
  // The nearest checks at or before and after the time shown.
  const ClockCheck* before = nullptr;
  const ClockCheck* after = nullptr;
  for (const FieldSheet& sheet : sheets) {
    for (const ClockCheck& check : sheet.clockChecks) {
      if (!check.unit.empty() && check.unit != unit) continue;
      if (check.shownSeconds <= shownSeconds) {
        // Of several checks with the same shown time the last one read is taken here, whereas the
        // strict comparison below keeps the first.
        if (before == nullptr || check.shownSeconds >= before->shownSeconds) before = &check;
      } else if (after == nullptr || check.shownSeconds < after->shownSeconds) {
        after = &check;
      }
    }
  }
  const auto offset = [](const ClockCheck* check) {
    return static_cast<double>(check->trueSeconds - check->shownSeconds);
  };
  if (before == nullptr && after == nullptr) return std::nullopt;
  if (before == nullptr) return offset(after);
  if (after == nullptr) return offset(before);
  // The divisor is above zero, as `before` is at or before the shown time and `after` strictly
  // later. With offsets 60 at 0 s and 120 at 1000 s, a shown 250 s gives a share of 0.25 and a
  // correction of 75.
  const double share = static_cast<double>(shownSeconds - before->shownSeconds) /
                       static_cast<double>(after->shownSeconds - before->shownSeconds);
  return offset(before) + share * (offset(after) - offset(before));
}

std::vector<ByteText> sheetValues(const std::vector<FieldSheet>& sheets,
                                  const std::vector<ByteText>& columns,
                                  const std::optional<SheetRowRef>& ref) {
  // One value per column, left empty when no row claims the dataset or its sheet lacks the column.
  std::vector<ByteText> values(columns.size());
  if (!ref) return values;
  const FieldSheet& sheet = sheets[ref->sheet];
  const FieldSheetRow& row = sheet.rows[ref->row];
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto at = std::find(sheet.carried.begin(), sheet.carried.end(), columns[i]);
    if (at != sheet.carried.end()) {
      values[i] = row.values[static_cast<std::size_t>(at - sheet.carried.begin())];
    }
  }
  return values;
}

}  // namespace kelvor
