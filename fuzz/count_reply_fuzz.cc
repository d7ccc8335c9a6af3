// The handling of the count reply: isAllDigits, parseDigits16 and the walk
// that planWalk and slotsInWalkOrder make of the count, wrapped or not.
//
// Input: the count reply as queryLine gives it; its first 33 bytes (padded
// with zero bytes) also serve as a ring-status reply.
#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "instrument/record.h"
#include "common/digits.h"
#include "instrument/ring.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  using fuzz::require;
  const ByteText countText(reinterpret_cast<const char*>(data), size);

  bool allDigits = true;
  std::uint32_t valueModulo65536 = 0;  // a non-digit counts as the digit 0
  for (char c : countText) {
    const bool digit = c >= '0' && c <= '9';
    allDigits = allDigits && digit;
    valueModulo65536 = (valueModulo65536 * 10 + (digit ? static_cast<unsigned>(c - '0') : 0)) % 65536;
  }
  require(isAllDigits(countText) == allDigits, "isAllDigits is true exactly for '0'..'9' only");
  require(parseDigits16(countText) == valueModulo65536, "parseDigits16 is the value modulo 65536");

  ByteText ringStatus = countText.substr(0, RECORD_LENGTH);
  ringStatus.resize(RECORD_LENGTH, '\0');
  require(ringHasWrapped(ringStatus) == (ringStatus[record_offset::DAY] != 0 ||
                                         ringStatus[record_offset::MONTH] != 0 ||
                                         ringStatus[record_offset::YEAR] != 0),
          "wrapped unless the date bytes of slot 4000 are all zero");

  // The driver falls back to 100 for an unusable reply.
  const std::uint16_t count = !countText.empty() && allDigits ? parseDigits16(countText) : 100;
  for (const bool wrapped : {false, true}) {
    const WalkPlan plan = planWalk(count, wrapped);
    require(plan.datasetTotal >= 0 && plan.datasetTotal <= RING_SLOTS, "total within 0..4000");
    require(plan.firstNumber >= 1 && plan.firstNumber <= RING_SLOTS, "first within 1..4000");
    require(plan.datasetTotal == (wrapped ? RING_SLOTS : std::min<int>(count, RING_SLOTS)),
            "the whole ring when wrapped, else the count up to the ring's size");
    const std::vector<int> slots = slotsInWalkOrder(plan);
    require(slots.size() == static_cast<std::size_t>(plan.datasetTotal), "one slot per request");
    std::bitset<RING_SLOTS + 1> requested;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const int slot = slots[i];
      require(slot >= 1 && slot <= RING_SLOTS, "every slot exists");
      require(!requested.test(static_cast<std::size_t>(slot)), "no slot is requested twice");
      requested.set(static_cast<std::size_t>(slot));
      const int inRingOrder = (plan.firstNumber - 1 + static_cast<int>(i)) % RING_SLOTS + 1;
      require(slot == inRingOrder, "ring order from the first slot");
    }
    if (wrapped) {
      require(plan.firstNumber == count % RING_SLOTS + 1, "a wrapped walk starts after the newest");
    } else {
      require(plan.firstNumber == 1, "a walk that has not wrapped starts at slot 1");
    }
  }
  return 0;
}
