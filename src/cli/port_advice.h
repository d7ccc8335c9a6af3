#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/byte_text.h"
#include "download/walk_observer.h"
#include "serial/serial_port.h"

namespace kelvor {

// Opens the port at `devicePath` with `openPort`, telling on the console what
// the maker's program tells ("Can't open port.", "Error comm state", ...) and
// on standard error why, with what to try. Null, with `status` set, when the
// run cannot go on.
std::unique_ptr<SerialPort> openInstrumentPort(
    const ByteText& devicePath, const std::function<OpenResult(const ByteText&)>& openPort,
    int& status);

// What to check after the line troubles of a download, on standard error:
// no instrument answering (with a word on numbered ports when `portWasNumber`),
// a command byte held by flow control.
class PortAdvice final : public WalkObserver {
 public:
  PortAdvice(ByteText devicePath, bool portWasNumber)
      : devicePath_(std::move(devicePath)), portWasNumber_(portWasNumber) {}

  void lineTrouble(const LineTrouble& trouble) override;

 private:
  const ByteText devicePath_;
  const bool portWasNumber_;
};

}  // namespace kelvor
