#pragma once

#include <memory>
#include <string>

#include "common/byte_text.h"

namespace kelvor {

// Pause after every byte sent: the instrument takes commands one byte at a time.
constexpr int PACE_MILLISECONDS = 50;
// Read time-out in force from opening until the first setReadTimeout.
constexpr int INITIAL_READ_TIMEOUT_MILLISECONDS = 500;
// A byte that has not gone out this long after it was handed to the port is
// held by flow control (a cable without CTS, a port stopped by XOFF): the
// line counts as lost instead of waiting for ever.
constexpr int WRITE_TIMEOUT_MILLISECONDS = 5000;

// What one readBytes call delivered.
struct ReadResult {
  ByteText bytes;  // 0 up to the requested count, unchanged
  // The device is gone (adapter unplugged, the other side of the line closed):
  // not a time-out. `bytes` holds what arrived before the loss.
  bool deviceGone = false;
};

// The open serial line to the instrument: 9600 baud, 8 data bits, no parity,
// one stop bit, every byte value passed unchanged both ways. XON/XOFF is
// switched off, since any byte value can occur in a record; hardware flow
// control and the DTR/RTS lines stay as the port had them.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Replaces the read time-out in force; it stays until the next call.
  virtual void setReadTimeout(int milliseconds) = 0;
  // Discards every byte received and not yet read; output is not touched.
  virtual void purgeInput() = 0;
  // Sends the bytes one at a time, pausing PACE_MILLISECONDS after each, the
  // last included; an empty text sends nothing and does not pause. Returns
  // false when the device has gone or a byte has not gone out within
  // WRITE_TIMEOUT_MILLISECONDS (the rest is not sent).
  virtual bool writePaced(const ByteText& bytes) = 0;
  // Whether the line was lost because a write timed out, not because the
  // device went away.
  virtual bool writeTimedOut() const { return false; }
  // One read of up to `count` bytes: returns as soon as `count` bytes have
  // arrived (bytes already queued count), or when the read time-out in force
  // has passed since the read began, with whatever arrived. Silence gives the
  // empty text, not a failure. Bytes beyond `count` stay queued.
  virtual ReadResult readBytes(int count) = 0;
};

// Why a port could not be opened or configured, for the diagnostics on
// standard error.
struct OsReason {
  enum class Kind { None, NotFound, PermissionDenied, Busy, NotASerialPort, Other };
  Kind kind = Kind::None;
  ByteText text;  // the operating system's own wording, empty if none
};

// The outcome of opening a port.
struct OpenResult {
  enum class Failure {
    None,             // `port` is open and configured
    CannotOpen,       // no such port, held by another program, or refused
    CannotConfigure,  // the port refused the line settings
  };
  Failure failure = Failure::None;
  std::unique_ptr<SerialPort> port;
  // Reported, not fatal: the port's present settings could not be read (the
  // new settings are still applied) / the initial time-outs were refused.
  bool settingsUnreadable = false;
  bool timeoutsRejected = false;
  OsReason reason;  // for a failure, or the first reported problem
};

// Opens and configures the device at `devicePath`, for exclusive use.
// Defined by the platform's serial unit.
OpenResult openSerialPort(const ByteText& devicePath);

// How the device paths of port numbers begin: "/dev/ttyS" on POSIX (port N
// is /dev/ttyS<N-1>, as in Wine and Cygwin), "\\.\COM" on Windows.
extern const char NUMBERED_PORT_PREFIX[];

// The device path of COM port `number` (1 and above) on this platform;
// empty when no device can have that number.
ByteText devicePathForPortNumber(long long number);

// Whether a command-line port text names a device path as it is, rather
// than a port number (on POSIX: it contains a '/').
bool isDevicePathText(const ByteText& portText);

}  // namespace kelvor
