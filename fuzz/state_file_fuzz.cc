// The reader of the --new-only state file: parseState on any text, and the
// way back from any state.
//
// Input: read twice. As a whole, it is the text of a state file. Read front
// to back, it makes a state: a byte choosing the model, five bytes of version
// text, the count (two bytes), a byte whose low bit says wrapped, the newest
// slot (two bytes, taken into 1..4000) and 33 bytes of reply.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "state/state_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  using fuzz::require;
  const ByteText text(reinterpret_cast<const char*>(data), size);

  ByteText problem;
  const std::optional<Fingerprint> read = parseState(text, problem);
  if (read) {
    require(problem.empty(), "a sound state has no problem");
    require(formatState(*read) == text, "a state is read only from its one spelling");
    require(read->versionText.size() == 5 && read->newestReply.size() == 33,
            "five bytes of version, 33 of reply");
    require(read->newestSlot >= 1 && read->newestSlot <= 4000, "the newest slot is in the ring");
  } else {
    require(!problem.empty(), "a rejected text says why");
  }

  fuzz::FuzzInput input(data, size);
  Fingerprint state;
  state.modelName = input.byte() % 2 == 0 ? "SOLA-KORA" : "VASK-KORA";
  state.versionText = (state.modelName == "SOLA-KORA" ? "M" : "D") + input.bytes(4);
  state.versionText.resize(5, '.');
  state.datasetCount = input.number16();
  state.ringWrapped = (input.byte() & 1) != 0;
  state.newestSlot = input.number16() % 4000 + 1;
  state.newestReply = input.bytes(33);
  state.newestReply.resize(33, '\0');
  const std::optional<Fingerprint> back = parseState(formatState(state), problem);
  require(back && *back == state, "every state is read back as it was written");

  const ByteText name = stateFileName(state.modelName, state.versionText);
  for (char c : name) {
    require((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-' || c == '_' || c == '%',
            "a state file's name holds only safe bytes");
  }
  return 0;
}
