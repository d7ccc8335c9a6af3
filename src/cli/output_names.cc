/*
 * Catches an output whose file name promises another format than its option writes. The path's
 * extension is lowered and looked up in a table; a hit that does not stand for the option's own
 * format becomes a message with a corrected name. Outputs are taken in order and the first misfit
 * ends the search.
 */
#include "cli/output_names.h"

#include <cctype>

#include "common/print_message.h"

namespace kelvor {
namespace {

struct Extension {
  const char* text;                // lower case, with the dot
  std::optional<OutputFormat> of;  // nothing: a format not written here
};

// The extensions a name of the wrong format is told by.
const Extension KNOWN_EXTENSIONS[] = {
    {".csv", OutputFormat::Csv},   {".tsv", std::nullopt},        {".svg", OutputFormat::Svg},
    {".svgz", std::nullopt},       {".html", OutputFormat::Html}, {".htm", OutputFormat::Html},
    {".kora", OutputFormat::Kora}, {".png", std::nullopt},        {".jpg", std::nullopt},
    {".jpeg", std::nullopt},       {".gif", std::nullopt},        {".bmp", std::nullopt},
    {".tif", std::nullopt},        {".tiff", std::nullopt},       {".webp", std::nullopt},
    {".pdf", std::nullopt},        {".ps", std::nullopt},         {".eps", std::nullopt},
    {".xls", std::nullopt},        {".xlsx", std::nullopt},       {".ods", std::nullopt},
    {".doc", std::nullopt},        {".docx", std::nullopt},       {".odt", std::nullopt},
    {".json", std::nullopt},       {".xml", std::nullopt},
};

const char* formatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::Csv:
      return "CSV";
    case OutputFormat::Svg:
      return "SVG";
    case OutputFormat::Html:
      return "HTML";
    case OutputFormat::Kora:
      return "a data file";
  }
  return "";
}

const char* extensionOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Csv:
      return ".csv";
    case OutputFormat::Svg:
      return ".svg";
    case OutputFormat::Html:
      return ".html";
    case OutputFormat::Kora:
      return ".kora";
  }
  return "";
}

// The extension of the last component of `path` (from its last dot, lower
// case); empty when it has none.
ByteText lowerExtension(const ByteText& path) {
  const std::size_t nameStart = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: in "v1.png/table" the dot is at 2 and the
  // slash at 6, so there is no extension.
  if (dot == ByteText::npos || (nameStart != ByteText::npos && dot < nameStart)) return {};
  ByteText extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

std::optional<ByteText> misnamedOutput(const std::vector<NamedOutput>& outputs) {
  for (const NamedOutput& output : outputs) {
    if (!output.path) continue;
    const ByteText& path = *output.path;
    const ByteText extension = lowerExtension(path);
    for (const Extension& known : KNOWN_EXTENSIONS) {
      // An entry without a format never equals output.format, so ".png" is refused for each
      // option. Two entries may share a format: ".htm" and ".html" both pass for HTML.
      if (extension != known.text || known.of == output.format) continue;
      // Lowering keeps the length, so the extension's size also cuts the path as typed:
      // "dir.v2/x.SVG" has 12 bytes, less 4 leaves "dir.v2/x", and ".csv" is added.
      const ByteText rightName =
          path.substr(0, path.size() - extension.size()) + extensionOf(output.format);
      return formatMessage(
          "%s %s: the name ends in %s, but %s writes %s: name the file %s, or convert it "
          "afterwards",
          output.option, path, path.substr(path.size() - extension.size()), output.option,
          formatName(output.format), rightName);
    }
  }
  return std::nullopt;
}

}  // namespace kelvor
