// TimeZone::fromTzif over any bytes: it reads only within them, and a zone
// it accepts maps every local time it calls unique back onto itself.
//
// Input: the bytes of a TZif file.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/byte_text.h"
#include "common/time_zone.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  const ByteText bytes(reinterpret_cast<const char*>(data), size);
  ByteText problem;
  const std::optional<TimeZone> zone = TimeZone::fromTzif(bytes, problem);
  fuzz::require(zone.has_value() == problem.empty(), "a zone, or the reason there is none");
  if (!zone) return 0;
  // A century either side of 2000, a little over a month apart.
  for (std::int64_t local = -2'208'988'800; local < 4'102'444'800; local += 3'000'017) {
    const TimeZone::LocalTime resolved = zone->resolve(local);
    if (resolved.kind != TimeZone::LocalTime::Kind::Unique) continue;
    fuzz::require(resolved.utcSeconds + zone->offsetAt(resolved.utcSeconds) == local,
                  "a unique local time maps back onto itself");
  }
  return 0;
}
