#pragma once

#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// The instrument models kelvor knows, one row each. Everything that differs
// from model to model is a field of the row; the rest of the tool reads the
// row of the identified instrument and names no model itself.
//
// Adding a model: add its row to knownModels() (models.cc), with the first
// byte of its identification reply, its device code in the data file, where
// its record keeps temperature and depth, and the identification the
// simulator gives by default. The walk, the data file, the console lines, the
// CSV, the archive and kelvor-sim then serve it as they serve the others
// (driver_test.cc runs the walk against a row defined only in the test).

// Where a record keeps one reading, and how.
struct RecordedReading {
  enum class Encoding {
    Tenths16,   // two bytes, most significant first, in tenths: "24.8"
    Whole8,     // one byte, whole units: "20"
  };
  int offset = 0;  // into the record
  Encoding encoding = Encoding::Tenths16;
};

struct ModelDescriptor {
  const char* name;         // "SOLA-KORA": the console, the data file, the CSV
  char versionLetter;       // first byte of the identification reply: 'M'
  const char* deviceCode;   // the data file's device line: "c0e0"
  RecordedReading temperature;
  // The depth below the surface, shown negated; `hasDepth` false: none.
  bool hasDepth;
  RecordedReading depth;
  const char* simulatedVersion;  // the identification kelvor-sim gives by default
};

using ModelTable = std::vector<ModelDescriptor>;

// The models of this build.
const ModelTable& knownModels();

// The row of the instrument whose identification reply (CR and LF removed) is
// `reply`, or null when the reply names no model of `models`.
const ModelDescriptor* modelIdentifiedBy(const ByteText& reply,
                                         const ModelTable& models = knownModels());
// The row whose identification replies start with `letter`, or null.
const ModelDescriptor* modelWithVersionLetter(char letter,
                                              const ModelTable& models = knownModels());
// The row named `name` ("VASK-KORA"), or null.
const ModelDescriptor* modelNamed(const ByteText& name, const ModelTable& models = knownModels());

}  // namespace kelvor
