/*
 * Holds the table of instrument models and finds a row by identification reply, version letter or
 * name. The lookups return a pointer into the table they were given, so that table has to outlive
 * the result.
 */
#include "instrument/models.h"

#include "instrument/commands.h"
#include "instrument/record.h"

namespace kelvor {

const ModelTable& knownModels() {
  using Encoding = RecordedReading::Encoding;
  static const ModelTable models = {
      {"SOLA-KORA", 'M', "c0e0", {record_offset::TENTHS, Encoding::Tenths16}, false, {}, "M2.04"},
      {"VASK-KORA", 'D', "c4e0", {record_offset::WHOLE_TEMPERATURE, Encoding::Whole8}, true,
       {record_offset::TENTHS, Encoding::Tenths16}, "D2.04"},
  };
  return models;
}

const ModelDescriptor* modelIdentifiedBy(const ByteText& reply, const ModelTable& models) {
  // The length counts as well as the letter: M2.04 has five bytes and is looked up, M2.0 gives
  // null.
  return reply.size() == VERSION_REPLY_LENGTH ? modelWithVersionLetter(reply[0], models) : nullptr;
}

const ModelDescriptor* modelWithVersionLetter(char letter, const ModelTable& models) {
  for (const ModelDescriptor& model : models) {
    if (model.versionLetter == letter) return &model;
  }
  return nullptr;
}

const ModelDescriptor* modelNamed(const ByteText& name, const ModelTable& models) {
  for (const ModelDescriptor& model : models) {
    if (name == model.name) return &model;
  }
  return nullptr;
}

}  // namespace kelvor
