// readDataFile over any bytes, and the CSV rows and plot of what it reads.
//
// Input: the whole content of a data file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "output/csv_file.h"
#include "output/data_file.h"
#include "output/data_file_reader.h"
#include "output/quality.h"
#include "output/svg_plot.h"

// Reads the input as a data file, checks the order and reasons of the refused lines, then sends
// each dataset through three outputs: back to a data file line that must read the same, to a CSV
// row, and to a plot sample where there is one. The samples gathered on the way are drawn as one
// plot at the end, which must be a whole document even when no sample was gathered.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  fuzz::FuzzInput input(data, size);
  const ByteText bytes = input.rest();

  const DataFileContent content = readDataFile(bytes);

  // Starting from 0 makes the first comparison demand a line number of at least 1; the strict
  // comparison also rules out one line being reported twice.
  int lastLine = 0;
  for (const UnreadableLine& line : content.unreadable) {
    fuzz::require(line.lineNumber > lastLine, "unreadable lines in order, numbered from 1");
    fuzz::require(!line.reason.empty(), "every unreadable line has a reason");
    lastLine = line.lineNumber;
  }
  std::vector<PlotSample> samples;
  for (const StoredDataset& dataset : content.datasets) {
    // What was read is what kelvor would write again, and reads back the same.
    const DataFileContent again = readDataFile(datasetLine(dataset.fields));
    // Exactly one dataset is needed here, as datasets[0] is taken next.
    fuzz::require(again.unreadable.empty() && again.datasets.size() == 1,
                  "a dataset read is written back as one readable line");
    const DatasetFields& back = again.datasets[0].fields;
    fuzz::require(back.number == dataset.fields.number && back.mark == dataset.fields.mark &&
                      back.f == dataset.fields.f && back.fmPrime == dataset.fields.fmPrime &&
                      back.par == dataset.fields.par &&
                      back.temperatureText == dataset.fields.temperatureText &&
                      back.dateText == dataset.fields.dateText &&
                      back.timeText == dataset.fields.timeText,
                  "a dataset written back reads the same");

    const ByteText row =
        csvRow(dataset.fields, dataset.model, Absorptance{}, valueFlags(dataset.fields),
               placeOutsideCurves(dataset.fields.par));
    for (const char c : row) {
      // Without the cast, a byte of 0x80 or more would be negative where char is signed and would
      // pass this test.
      fuzz::require(static_cast<unsigned char>(c) < 0x80, "CSV rows are ASCII, so UTF-8");
    }
    if (const std::optional<PlotSample> sample = plotSample(dataset.fields, Absorptance{})) {
      samples.push_back(*sample);
    }
  }
  const ByteText svg = svgPlot(samples);
  // The size is tested first, so size() - 7 cannot wrap below zero; 7 is the length of "</svg>"
  // and its LF.
  fuzz::require(svg.size() > 1000 && svg.compare(svg.size() - 7, 7, "</svg>\n") == 0,
                "a whole SVG document");
  return 0;
}
