/*
 * Builds a report page as one string: HTML tables written here, and a block of JSON for the page's
 * script. htmlReport walks the datasets once for the figures per unit and the line of facts, then
 * appends the sections, the JSON from reportData and the scripts; writeHtmlReport saves the
 * result. The JSON's columns, kind letters, curve rows and sheet indices all refer to a dataset by
 * its position in ReportContent::datasets, so they must keep that order and leave none out. Names
 * and other texts pass through htmlEscaped into markup and through jsonString into JSON.
 */
#include "output/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "analysis/curve_fits.h"
#include "common/file.h"
#include "common/print_message.h"
#include "instrument/models.h"
#include "output/curve_points.h"
#include "output/data_file.h"
#include "output/report_assets.h"
#include "output/svg_text.h"

namespace kelvor {
namespace {

// Segments of each fitted line, evenly spaced in PAR: smooth at the size the
// page draws a curve.
constexpr int LINE_SEGMENTS = 24;

// A number for JSON with at most `decimals` decimals, trailing zeros left
// out ("117.6", "12"); null when it is not finite.
ByteText jsonNumber(double value, int decimals) {
  // JSON has no spelling for infinity or NaN, so they are caught before any text is made.
  if (!std::isfinite(value)) return "null";
  ByteText text = decimalText(value, decimals);
  // Zeros are dropped only behind a decimal point: "12.0" shrinks to "12." and then "12", while
  // "120" keeps its zero.
  if (text.find('.') != ByteText::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value can round to "-0.0", which the stripping above turns into "-0".
  return text == "-0" ? "0" : text;
}

// A fitted figure in six significant digits: parameters span many powers of ten.
ByteText jsonFigure(double value) {
  if (!std::isfinite(value)) return "null";
  // The exponent form that %g picks for large or tiny values, such as 1.23457e+06 for 1234567, is
  // valid JSON too.
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Compares the characters directly: the result does not depend on the locale, and a negative char
// is simply no digit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A reading as the instrument wrote it ("24.3", "-0.5") as a JSON number;
// null for any other text.
ByteText readingNumber(const ByteText& text) {
  // One scan over an optional minus, digits and an optional fraction. It must reach the end of the
  // text, so "", "-", ".5", "5." and "24.3 C" all give null. The check comes before strtod because
  // that accepts more, such as exponents, hexadecimal and "nan".
  std::size_t at = text.empty() || text[0] != '-' ? 0 : 1;
  const std::size_t digitsStart = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  if (at == digitsStart) return "null";
  int decimals = 0;
  if (at < text.size() && text[at] == '.') {
    const std::size_t point = ++at;
    while (at < text.size() && isDigit(text[at])) ++at;
    // Formatting with the reading's own number of decimals loses none of its digits: "24.35" is
    // written with two, and so is "24.30", which jsonNumber then shortens to 24.3.
    decimals = static_cast<int>(at - point);
    if (decimals == 0) return "null";
  }
  if (at != text.size()) return "null";
  return jsonNumber(std::strtod(text.c_str(), nullptr), decimals);
}

// The one way to a dataset's time here: where the clock text cannot be read, seconds_step is null
// and the period in htmlReport passes over the dataset.
std::optional<std::int64_t> secondsOf(const ReportDataset& dataset) {
  return clockSeconds(dataset.fields.dateText, dataset.fields.timeText);
}

// "2021-06-23 14:05:09", as the instrument's clock shows it.
ByteText clockText(std::int64_t seconds) {
  ByteText text = clockTimeText(seconds);
  // The date fills positions 0 to 9, so position 10 is the separator before the time; the text
  // must be at least 11 characters long.
  text[10] = ' ';
  return text;
}

// An empty value would leave a gap between two commas and make the JSON invalid.
ByteText nullIfEmpty(const ByteText& text) { return text.empty() ? "null" : text; }

// "1 unit", "4000 datasets".
ByteText counted(std::size_t count, const char* noun) {
  // Only a count of exactly 1 takes the bare noun, so 0 gives "0 datasets". The plural is a plain
  // s, which the noun must allow.
  const auto number = static_cast<long long>(count);
  return count == 1 ? formatMessage("%d %s", number, noun) : formatMessage("%d %ss", number, noun);
}

// The report's datasets as JSON: {"name":[...],...}; a column of nulls
// alone (the SOLA-KORA's depth) is one null.
ByteText datasetTable(const ReportContent& content) {
  // Each column is asked once for each dataset, in order. This matters because a column may carry
  // state from one call to the next, as seconds_step does.
  ByteText json = "{";
  bool firstColumn = true;
  for (const ReportColumn& column : reportColumns(content)) {
    json += (firstColumn ? "" : ",\n") + jsonString(column.name) + ":";
    firstColumn = false;
    ByteText values = "[";
    bool anyValue = false;
    for (const ReportDataset& dataset : content.datasets) {
      // Longer than the opening bracket means that a value has gone in before.
      if (values.size() > 1) values += ',';
      const ByteText value = column.value(dataset);
      anyValue = anyValue || value != "null";
      values += value;
    }
    // The values are gathered apart from json because only after the last one is it known whether
    // the column holds anything. With no datasets at all, each column is null as well.
    json += anyValue ? values + "]" : ByteText("null");
  }
  return json + "}";
}

// One fit as a JSON object. A fit with a problem ends after the model and the problem's text, so a
// reader of the JSON has to check for "problem" before it looks for any figures. Otherwise each
// parameter is a triple of name, value and standard error.
ByteText fitJson(const CurveFit& fit, double parMax) {
  ByteText json = "{\"model\":" + jsonString(lightModelName(fit.model));
  if (!fit.problem.empty()) return json + ",\"problem\":" + jsonString(fit.problem) + "}";
  json += ",\"parameters\":[";
  const std::vector<const char*> names = parameterNames(fit.model);
  std::vector<double> values;
  // Stops at the shorter of the two lists, so that neither is read past its end. The values are
  // collected in the same order for modelEtr below.
  for (std::size_t i = 0; i < names.size() && i < fit.parameters.size(); ++i) {
    const Estimate& estimate = fit.parameters[i];
    json += (i == 0 ? "[" : ",[") + jsonString(names[i]) + "," + jsonFigure(estimate.value) +
            "," + jsonFigure(estimate.standardError) + "]";
    values.push_back(estimate.value);
  }
  json += "],\"alpha\":" + jsonFigure(fit.alpha) + ",\"etrMax\":" + jsonFigure(fit.etrMax) +
          ",\"ek\":" + jsonFigure(fit.ek);
  // Without a value, beta and eopt are left out of the object altogether, while aic and aicc stay
  // in it as null.
  if (fit.beta) json += ",\"beta\":" + jsonFigure(*fit.beta);
  if (fit.eopt) json += ",\"eopt\":" + jsonFigure(*fit.eopt);
  json += ",\"r2\":" + jsonFigure(fit.rSquared) + ",\"rmse\":" + jsonFigure(fit.rmse) +
          ",\"aic\":" + (fit.aic ? jsonFigure(*fit.aic) : ByteText("null"));
  const std::optional<double> aicc = correctedAic(fit);
  json += ",\"aicc\":" + (aicc ? jsonFigure(*aicc) : ByteText("null")) + ",\"line\":[";
  // 24 segments need 25 points, hence the <=. parMax is a double, so the division is not a
  // whole-number one: for 840 the points lie at 0, 35, 70 and so on up to 840.
  for (int i = 0; i <= LINE_SEGMENTS; ++i) {
    json += (i == 0 ? "" : ",") +
            jsonNumber(modelEtr(fit.model, values, parMax * i / LINE_SEGMENTS), 1);
  }
  return json + "]}";
}

// The rows of the datasets' table that are steps of each curve, in step order.
std::vector<std::vector<std::size_t>> curveRows(const ReportContent& content) {
  // One pass in the order of the datasets; as these stand in time order, each curve's rows come
  // out in the order of its steps.
  std::vector<std::vector<std::size_t>> rows(content.curves.size());
  for (std::size_t row = 0; row < content.datasets.size(); ++row) {
    const DatasetPlace& place = content.datasets[row].place;
    // Curve numbers start at 1, the vector at 0. The lower bound keeps a 0 from wrapping round to
    // a huge index, the upper one passes over a number that has no curve here.
    if (place.kind == DatasetKind::Curve && place.curve >= 1 && place.curve <= rows.size()) {
      rows[place.curve - 1].push_back(row);
    }
  }
  return rows;
}

// The light curves as JSON: each with its unit, its start, its rows in the
// datasets' table, its steps ([PAR, rETR or null] flat), its fits, each
// fitted line's rETR at PAR evenly spaced from 0 to lineParMax, and the
// model AICc prefers with how far the runner-up falls behind (null: none).
ByteText curvesJson(const ReportContent& content) {
  const std::vector<std::vector<std::size_t>> rows = curveRows(content);
  ByteText json = "[";
  for (std::size_t curve = 0; curve < content.curves.size(); ++curve) {
    const FittedCurve& fitted = content.curves[curve];
    const std::vector<CurvePoint>& steps = fitted.curve.steps;
    if (json.size() > 1) json += ",\n";
    // The first step gives the unit and the start for the whole curve, so a curve must have at
    // least one step.
    json += "{\"unit\":" + jsonString(steps.front().unit) +
            ",\"start\":" + jsonString(clockText(steps.front().seconds)) + ",\"rows\":[";
    for (std::size_t i = 0; i < rows[curve].size(); ++i) {
      if (i > 0) json += ",";
      json += formatMessage("%d", static_cast<long long>(rows[curve][i]));
    }
    // Without a choice, best and deltaAic are both null; with a choice that has no difference to a
    // runner-up, only deltaAic is.
    const std::optional<ModelChoice> choice = chooseModel(fitted.fits);
    json += "],\"best\":" + (choice ? jsonString(lightModelName(choice->best)) : ByteText("null")) +
            ",\"deltaAic\":" +
            (choice && choice->deltaToRunnerUp ? jsonFigure(*choice->deltaToRunnerUp)
                                               : ByteText("null")) +
            ",\"steps\":[";
    double parMax = 0;
    // Step i has its PAR at index 2i of the flat array and its rETR at 2i + 1. A missing rETR is
    // written as null to keep these pairs aligned.
    for (std::size_t i = 0; i < steps.size(); ++i) {
      json += (i == 0 ? "" : ",") + jsonNumber(steps[i].par, 1) + "," +
              (steps[i].etr ? jsonNumber(*steps[i].etr, 1) : ByteText("null"));
      parMax = std::max(parMax, steps[i].par);
    }
    // The fitted lines run 5 % past the highest PAR of the steps, wherever in the curve it stands:
    // 800 gives 840. The page needs this number beside the lines, as their points carry no PAR of
    // their own.
    const double lineParMax = parMax * 1.05;
    json += "],\"lineParMax\":" + jsonNumber(lineParMax, 1) + ",\"fits\":[";
    for (std::size_t i = 0; i < fitted.fits.size(); ++i) {
      json += (i == 0 ? "" : ",") + fitJson(fitted.fits[i], lineParMax);
    }
    json += "]}";
  }
  return json + "]";
}

// Each dataset's kind as one letter: "l" light, "d" dark, "c" a curve's step.
ByteText kindLetters(const ReportContent& content) {
  ByteText letters;
  letters.reserve(content.datasets.size());
  // Relies on the texts of kindText having different first letters. Letter i belongs to dataset i.
  for (const ReportDataset& dataset : content.datasets) letters += kindText(dataset.place.kind)[0];
  return letters;
}

// Empty texts are kept as "", so that value i of a sheet row stays under column i.
ByteText jsonStrings(const std::vector<ByteText>& texts) {
  ByteText json = "[";
  for (const ByteText& text : texts) json += (json.size() > 1 ? "," : "") + jsonString(text);
  return json + "]";
}

// The field sheets' values: {"columns":[...],"rows":[[...],...],"of":[...]},
// each distinct row of values once and each dataset's place among them
// (null: none); null without sheet columns.
ByteText sheetJson(const ReportContent& content) {
  if (content.sheetColumns.empty()) return "null";
  // Pointers to the rows inside content, which spares copying them; they are valid as long as
  // content is, and it outlives this call.
  std::vector<const std::vector<ByteText>*> distinct;
  ByteText of = "[";
  for (const ReportDataset& dataset : content.datasets) {
    if (of.size() > 1) of += ',';
    // any_of is false for an empty range, so a dataset with no sheet values and one with only
    // empty values both become null.
    const bool any = std::any_of(dataset.sheetValues.begin(), dataset.sheetValues.end(),
                                 [](const ByteText& value) { return !value.empty(); });
    if (!any) {
      of += "null";
      continue;
    }
    // Datasets of one sheet row follow each other: the last row is checked first.
    auto same = std::find_if(distinct.rbegin(), distinct.rend(),
                             [&](const std::vector<ByteText>* values) {
                               return *values == dataset.sheetValues;
                             });
    // A row not met before gets the index it is about to take at the end of distinct.
    std::size_t at = distinct.size();
    if (same != distinct.rend()) {
      // Turns the reverse iterator into an index from the front: with three rows and a match on
      // the last one, rend() - same is 3 and the index 2.
      at = static_cast<std::size_t>(distinct.rend() - same) - 1;
    } else {
      distinct.push_back(&dataset.sheetValues);
    }
    of += formatMessage("%d", static_cast<long long>(at));
  }
  ByteText rows = "[";
  for (const std::vector<ByteText>* values : distinct) {
    rows += (rows.size() > 1 ? "," : "") + jsonStrings(*values);
  }
  return "{\"columns\":" + jsonStrings(content.sheetColumns) + ",\"rows\":" + rows +
         "],\"of\":" + of + "]}";
}

// What the page's script reads: the datasets, their kinds, the units, the
// flags' names by bit, the light curves, the field sheets' values.
ByteText reportData(const ReportContent& content) {
  ByteText json = "{\"datasets\":" + datasetTable(content) + ",\n\"kinds\":" +
                  jsonString(kindLetters(content)) + ",\n\"units\":[";
  // Names go out in the order of content.units, which the numbers in the "unit" column index.
  for (std::size_t i = 0; i < content.units.size(); ++i) {
    json += (i == 0 ? "" : ",") + jsonString(content.units[i].name);
  }
  json += "],\n\"flags\":[";
  // The position in the array is the bit's number, so named bits must run from 0 without a gap:
  // the first one without a name ends the list.
  for (unsigned bit = 0; bit < 32; ++bit) {
    const ByteText name = qualityText(1u << bit);
    if (name.empty()) break;
    json += (bit == 0 ? "" : ",") + jsonString(name);
  }
  return json + "],\n\"curves\":" + curvesJson(content) + ",\n\"sheet\":" + sheetJson(content) +
         "}";
}

// A unit's figures for its row of the table.
struct UnitFigures {
  std::size_t datasets = 0;
  std::size_t flagged = 0;
  std::vector<ByteText> models;
  // Both point into ReportContent::datasets, and both stay null for a unit none of whose times can
  // be read.
  const ReportDataset* first = nullptr;  // in time
  const ReportDataset* last = nullptr;
};

// Keeps each model once, in the order met. Unknown (empty) models are left out, so joined gets no
// blank entries.
void addModel(std::vector<ByteText>& models, const ByteText& model) {
  if (!model.empty() && std::find(models.begin(), models.end(), model) == models.end()) {
    models.push_back(model);
  }
}

ByteText joined(const std::vector<ByteText>& texts) {
  ByteText text;
  for (const ByteText& part : texts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Fills two cells either way, the number and the time, so that a unit without a readable time
// still has a full row of nine cells.
ByteText datasetCell(const ReportDataset* dataset) {
  if (dataset == nullptr) return "<td></td><td></td>";
  return formatMessage("<td class=\"number\">%d</td><td>%s %s</td>", static_cast<long long>(dataset->fields.number),
                        htmlEscaped(dataset->fields.dateText),
                        htmlEscaped(dataset->fields.timeText));
}

// figures must hold one entry per unit, in the order of content.units, as htmlReport sets it up.
ByteText unitTable(const ReportContent& content, const std::vector<UnitFigures>& figures) {
  ByteText html =
      "<table class=\"units\">\n<thead><tr><th>Unit</th><th>Model</th><th>Version</th>"
      "<th>Datasets</th><th>First</th><th>at</th><th>Last</th><th>at</th>"
      "<th>Flagged</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < content.units.size(); ++i) {
    const UnitFigures& unit = figures[i];
    // A link to the unit's flags, by the same index as the swatch's data-unit; with nothing
    // flagged it is a bare 0.
    const ByteText flagged =
        unit.flagged == 0 ? ByteText("0")
                          : formatMessage("<a href=\"#flags-%d\">%d</a>", static_cast<long long>(i),
                                           static_cast<long long>(unit.flagged));
    // The results of datasetCell and the flagged text are markup already and go in as they are;
    // the texts from content are escaped first.
    html += formatMessage(
        "<tr><td class=\"unit-name\"><span class=\"swatch\" data-unit=\"%d\"></span>%s</td>"
        "<td>%s</td><td class=\"version\">%s</td><td class=\"number\">%d</td>%s%s"
        "<td class=\"number\">%s</td></tr>\n", static_cast<long long>(i), htmlEscaped(content.units[i].name),
         htmlEscaped(joined(unit.models)), htmlEscaped(content.units[i].version),
         static_cast<long long>(unit.datasets), datasetCell(unit.first), datasetCell(unit.last),
         flagged);
  }
  return html + "</tbody>\n</table>\n";
}

// A table shown as it is: its title, its columns, its rows.
ByteText tableSection(const ReportTable& table) {
  // The title, the headings and the cells are escaped here, so a table's maker passes plain text;
  // markup in a cell would show as characters.
  ByteText html = "<section class=\"table\">\n<h2>" + htmlEscaped(table.title) +
                  "</h2>\n<table class=\"summary\">\n<thead><tr>";
  for (const ByteText& column : table.columns) html += "<th>" + htmlEscaped(column) + "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (const std::vector<ByteText>& row : table.rows) {
    html += "<tr>";
    for (const ByteText& cell : row) html += "<td>" + htmlEscaped(cell) + "</td>";
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table>\n</section>\n";
}

}  // namespace

std::vector<ReportColumn> reportColumns(const ReportContent& content) {
  // The lambdas below copy this one, because they are called after this function has returned.
  const auto whole = [](long long value) { return formatMessage("%d", value); };
  // The time of the last dataset before whose time could be read.
  auto lastSeconds = std::make_shared<std::int64_t>(0);
  return {
      {"unit", [whole](const ReportDataset& d) { return whole(static_cast<long long>(d.unit)); }},
      {"number", [whole](const ReportDataset& d) { return whole(d.fields.number); }},
      {"seconds_step",
       [whole, lastSeconds](const ReportDataset& d) {
         // This column has state: lastSeconds is shared by all copies of the function, so asking
         // for a dataset twice or out of order changes the results. Each call of reportColumns
         // starts again from 0.
         const std::optional<std::int64_t> seconds = secondsOf(d);
         if (!seconds) return ByteText("null");
         // Times of 1000, unreadable and 1010 give 1000, null and 10: the unreadable one leaves
         // lastSeconds alone, so adding up the steps restores each readable time. A clock that was
         // set back gives a negative step.
         const std::int64_t step = *seconds - *lastSeconds;
         *lastSeconds = *seconds;
         return whole(static_cast<long long>(step));
       }},
      {"yield",
       [](const ReportDataset& d) { return nullIfEmpty(yieldText(d.fields.f, d.fields.fmPrime)); }},
      {"etr",
       [absorptance = content.absorptance](const ReportDataset& d) {
         // The absorptance is copied into the lambda, so the column does not refer to content
         // later.
         return nullIfEmpty(
             relativeEtrText(d.fields.f, d.fields.fmPrime, d.fields.par, absorptance));
       }},
      {"par", [whole](const ReportDataset& d) { return whole(d.fields.par); }},
      {"temperature",
       [](const ReportDataset& d) { return readingNumber(d.fields.temperatureText); }},
      {"depth", [](const ReportDataset& d) { return readingNumber(d.fields.depthText); }},
      {"flags", [whole](const ReportDataset& d) { return whole(d.flags); }},
      {"utc_offset",
       [whole](const ReportDataset& d) {
         // Tests whether there is an offset, not its value: 0 is a known offset and goes out as 0.
         return d.utcOffsetSeconds ? whole(static_cast<long long>(*d.utcOffsetSeconds))
                                   : ByteText("null");
       }},
  };
}

ByteText jsonString(const ByteText& text) {
  ByteText json = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A plain char may be signed; bytes from 0x80 up would then be negative and be taken for
    // control characters below.
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFEu) == 0xA8) {
      // The mask in the condition clears the lowest bit, so that A8 and A9 both match; here the
      // two are told apart.
      json += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Together with the loop's own ++i this passes all three bytes of the character.
      i += 2;
    } else if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == '<' || byte == '>' || byte == '&' || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
      json += escaped;
    } else {
      json += static_cast<char>(byte);
    }
  }
  return json + "\"";
}

ByteText htmlEscaped(const ByteText& text) {
  ByteText html;
  html.reserve(text.size());
  // A single pass over the source text, so the & that begins a reference just written is not
  // escaped a second time.
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

ByteText htmlReport(const ReportContent& content) {
  std::vector<UnitFigures> figures(content.units.size());
  std::vector<ByteText> models;
  std::size_t flagged = 0;
  std::optional<std::int64_t> firstSeconds;
  std::optional<std::int64_t> lastSeconds;
  for (const ReportDataset& dataset : content.datasets) {
    // Such a dataset has no entry in figures to count in; it adds nothing to the models, the
    // period or the flagged count either.
    if (dataset.unit >= figures.size()) continue;
    UnitFigures& unit = figures[dataset.unit];
    ++unit.datasets;
    if (dataset.flags != 0) ++unit.flagged;
    if (dataset.flags != 0) ++flagged;
    addModel(unit.models, dataset.model);
    addModel(models, dataset.model);
    if (const std::optional<std::int64_t> seconds = secondsOf(dataset)) {
      // No times are compared: in time order the first readable dataset is the earliest, and each
      // later one replaces the last. A dataset with an unreadable time is still counted above.
      if (unit.first == nullptr) unit.first = &dataset;
      unit.last = &dataset;
      if (!firstSeconds) firstSeconds = seconds;
      lastSeconds = seconds;
    }
  }
  const ByteText title =
      content.subject.empty() ? "kelvor report" : "kelvor report: " + content.subject;
  std::vector<ByteText> facts;
  if (!models.empty()) facts.push_back(joined(models));
  if (firstSeconds) {
    // lastSeconds is set wherever firstSeconds is, so testing the one is enough to read both.
    facts.push_back(clockText(*firstSeconds) + " to " + clockText(*lastSeconds) +
                    " (instrument clock" +
                    (content.timeZone.empty() ? ByteText() : ", time zone " + content.timeZone) +
                    ")");
  }
  facts.push_back(counted(content.datasets.size(), "dataset"));
  facts.push_back(counted(content.curves.size(), "light curve"));
  facts.push_back(formatMessage("%d flagged", static_cast<long long>(flagged)));
  ByteText factLine;
  // The facts are plain text until here; the whole line is escaped once, where it enters the page.
  for (const ByteText& fact : facts) factLine += (factLine.empty() ? "" : " · ") + fact;

  ByteText html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"kelvor\">\n<title>" +
      htmlEscaped(title) + "</title>\n<style>\n" + UPLOT_STYLE + "\n" + REPORT_STYLE +
      "</style>\n</head>\n<body>\n<header>\n<h1>" + htmlEscaped(title) +
      "</h1>\n<p class=\"facts\">" + htmlEscaped(factLine) + "</p>\n</header>\n";
  html += "<section id=\"units\">\n<h2>Units</h2>\n" + unitTable(content, figures) +
          "</section>\n";
  // The text is a format: its %s, %s and %d take the note on the time zone, the number of curves
  // (made a text to suit its %s) and the number flagged, in this order.
  html += formatMessage(
      "<section id=\"series\">\n<h2>Over time</h2>\n<p class=\"hint\">Drag to zoom, "
      "Shift+drag to pan, Ctrl+wheel to zoom around the pointer, double-click to show all; "
      "click a unit in a legend to hide or show it. Each unit has its colour and its shape. "
      "<span class=\"key-curve\"></span> light curves at the top, "
      "<span class=\"key-dark\"></span> dark measurements (PAR 0: Fv/Fm) at the bottom. "
      "Times are the instrument's clock as it stored them%s.</p>\n"
      "<div id=\"time-charts\"></div>\n</section>\n"
      "<section id=\"light\">\n<h2>Light response</h2>\n<div id=\"light-chart\"></div>\n"
      "</section>\n<section id=\"curves\">\n<h2>Light curves (%s)</h2>\n"
      "<div id=\"curve-charts\"></div>\n</section>\n"
      "<section id=\"flags\">\n<h2>Quality flags (%d datasets)</h2>\n"
      "<div id=\"flag-tables\"></div>\n</section>\n", content.timeZone.empty()
           ? ByteText()
           : htmlEscaped("; the time in UTC, by the time zone " + content.timeZone +
                         ", follows it"),
       std::to_string(content.curves.size()),
       static_cast<long long>(flagged));
  for (const ReportTable& table : content.tables) html += tableSection(table);
  html += "<output id=\"report-status\" hidden></output>\n";
  // Scripts run in document order, so the data and the charting library must come before
  // REPORT_SCRIPT. Browsers do not decode character references inside a script element, which is
  // why the data relies on jsonString's escapes and not on htmlEscaped.
  html += "<script type=\"application/json\" id=\"report-data\">" + reportData(content) +
          "</script>\n<script>\n" + UPLOT_SCRIPT + "\n</script>\n<script>\n" + REPORT_SCRIPT +
          "</script>\n</body>\n</html>\n";
  return html;
}

bool writeHtmlReport(const ByteText& path, const ReportContent& content, ByteText& osReason) {
  // The page is complete in memory before the file is opened.
  const ByteText document = htmlReport(content);
  // Binary mode keeps the line ends as they are in the string on every platform.
  File file = File::open(path, "wb", osReason);
  // The first failure gives the reason.
  return file && file.write(document, osReason) && file.close(osReason);
}

}  // namespace kelvor
