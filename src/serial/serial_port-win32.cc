// The serial port and the clock on Windows (kernel32, winmm).

#include <string>
#include <utility>

#include "common/clock.h"
#include "common/windows_error_text.h"
#include "serial/serial_port.h"

#include <windows.h>
// After <windows.h>: timeBeginPeriod.
#include <mmsystem.h>

// Older SDK headers lack the flag; Windows versions before 10 (1803) refuse
// it, which the clock detects.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace kelvor {
namespace {

constexpr DWORD QUEUE_BYTES = 16384;
constexpr DWORD BAUD_RATE = 9600;
constexpr BYTE DATA_BITS = 8;

// Sole owner of a kernel handle; closes it on destruction.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

OsReason osReasonFor(DWORD error) {
  OsReason reason;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      reason.kind = OsReason::Kind::NotFound;
      break;
    // A COM port that another program holds open is refused with "access
    // denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      reason.kind = OsReason::Kind::Busy;
      break;
    default:
      reason.kind = OsReason::Kind::Other;
      break;
  }
  reason.text = windowsErrorText(error);
  return reason;
}

// Errors of a read or write on a port whose device has been unplugged or
// whose driver has dropped it: no later call on the handle can succeed.
bool meansDeviceGone(DWORD error) {
  switch (error) {
    case ERROR_DEVICE_REMOVED:
    case ERROR_BAD_COMMAND:
    case ERROR_ACCESS_DENIED:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE:
    // Wine's word for a port whose host line has hung up: every write fails
    // so, while reads just time out.
    case ERROR_NOT_READY:
      return true;
    default:
      return false;
  }
}

// Pauses of whole milliseconds, each accurate to well under a millisecond
// where the high-resolution waitable timer exists (Windows 10 1803 and later)
// and to about a millisecond elsewhere. Plain Sleep ends on the 15.6 ms
// system tick: Sleep(50) takes about 62.5 ms.
class WindowsClock final : public MonotonicClock {
 public:
  WindowsClock()
      : timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS)) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerSecond_ = frequency.QuadPart;
    if (timer_.get() == nullptr) {
      // Without the high-resolution timer, Sleep is as fine as the system
      // timer period, which this process asks to be 1 ms.
      raisedTimerResolution_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
  }
  ~WindowsClock() override {
    if (raisedTimerResolution_) timeEndPeriod(1);
  }
  WindowsClock(const WindowsClock&) = delete;
  WindowsClock& operator=(const WindowsClock&) = delete;

  void sleep(int milliseconds) override {
    if (milliseconds <= 0) return;
    const LONGLONG deadline = now() + milliseconds * ticksPerSecond_ / 1000;
    // Waits again for what is left after an early wake-up.
    for (LONGLONG remaining = deadline - now(); remaining > 0; remaining = deadline - now()) {
      if (timer_.get() != nullptr) {
        waitOnTimer(remaining);
      } else {
        Sleep(static_cast<DWORD>((remaining * 1000 + ticksPerSecond_ - 1) / ticksPerSecond_));
      }
    }
  }
  std::int64_t nowMilliseconds() override { return now() * 1000 / ticksPerSecond_; }

 private:
  static LONGLONG now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
  }

  void waitOnTimer(LONGLONG remainingTicks) {
    constexpr LONGLONG HUNDRED_NANOSECONDS_PER_SECOND = 10000000;
    LARGE_INTEGER dueTime;
    // Negative: relative to now, in units of 100 ns; at least one unit.
    dueTime.QuadPart = -((remainingTicks * HUNDRED_NANOSECONDS_PER_SECOND + ticksPerSecond_ - 1) /
                         ticksPerSecond_);
    if (SetWaitableTimer(timer_.get(), &dueTime, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer_.get(), INFINITE);
    } else {
      Sleep(1);
    }
  }

  OwnedHandle timer_;
  LONGLONG ticksPerSecond_ = 1;
  bool raisedTimerResolution_ = false;
};

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort(OwnedHandle handle, const COMMTIMEOUTS& timeouts)
      : handle_(std::move(handle)), timeouts_(timeouts) {}

  void setReadTimeout(int milliseconds) override {
    timeouts_.ReadTotalTimeoutConstant = static_cast<DWORD>(milliseconds);
    SetCommTimeouts(handle_.get(), &timeouts_);
  }

  void purgeInput() override { PurgeComm(handle_.get(), PURGE_RXCLEAR); }

  bool writePaced(const ByteText& bytes) override {
    for (char byte : bytes) {
      DWORD written = 0;
      if (WriteFile(handle_.get(), &byte, 1, &written, nullptr)) {
        // The write time-out ran out with the byte still held back: the
        // driver reports success with nothing written.
        if (written == 0) return timedOut();
      } else {
        const DWORD error = GetLastError();
        if (error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT) return timedOut();
        // A byte that fails to go out for another reason is passed over.
        if (meansDeviceGone(error)) return false;
      }
      systemClock().sleep(PACE_MILLISECONDS);
    }
    return true;
  }

  bool writeTimedOut() const override { return writeTimedOut_; }

  ReadResult readBytes(int count) override {
    ReadResult result;
    if (count <= 0) return result;
    result.bytes.resize(static_cast<std::size_t>(count));
    DWORD received = 0;
    const BOOL succeeded =
        ReadFile(handle_.get(), &result.bytes[0], static_cast<DWORD>(count), &received, nullptr);
    result.bytes.resize(received);
    if (!succeeded) {
      const DWORD error = GetLastError();
      if (meansDeviceGone(error)) {
        result.deviceGone = true;
      } else {
        // A line error (framing, overrun, parity) stops all further reads of a
        // port with fAbortOnError set until it is cleared.
        DWORD lineErrors = 0;
        ClearCommError(handle_.get(), &lineErrors, nullptr);
      }
    }
    return result;
  }

 private:
  bool timedOut() {
    writeTimedOut_ = true;
    return false;
  }

  OwnedHandle handle_;
  COMMTIMEOUTS timeouts_;  // the record last applied; setReadTimeout changes one field
  bool writeTimedOut_ = false;
};

}  // namespace

OpenResult openSerialPort(const ByteText& devicePath) {
  OpenResult result;
  OwnedHandle handle(CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    result.failure = OpenResult::Failure::CannotOpen;
    result.reason = osReasonFor(GetLastError());
    return result;
  }
  SetupComm(handle.get(), QUEUE_BYTES, QUEUE_BYTES);

  // Zeros stand for the settings the port could not report.
  DCB settings = {};
  if (!GetCommState(handle.get(), &settings)) {
    result.settingsUnreadable = true;
    result.reason = osReasonFor(GetLastError());
  }
  settings.DCBlength = sizeof(DCB);
  settings.BaudRate = BAUD_RATE;
  settings.ByteSize = DATA_BITS;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  // Any byte value can occur in a record: a port left with XON/XOFF on would
  // take 0x13 in a reply for XOFF and hold every later command byte back.
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  if (!SetCommState(handle.get(), &settings)) {
    result.failure = OpenResult::Failure::CannotConfigure;
    result.reason = osReasonFor(GetLastError());
    return result;
  }

  COMMTIMEOUTS timeouts = {};
  timeouts.ReadTotalTimeoutConstant = INITIAL_READ_TIMEOUT_MILLISECONDS;
  // A byte held back by flow control ends its write after this time.
  timeouts.WriteTotalTimeoutConstant = WRITE_TIMEOUT_MILLISECONDS;
  if (!SetCommTimeouts(handle.get(), &timeouts)) {
    result.timeoutsRejected = true;
    if (result.reason.kind == OsReason::Kind::None) result.reason = osReasonFor(GetLastError());
  }
  result.port = std::make_unique<Win32SerialPort>(std::move(handle), timeouts);
  return result;
}

const char NUMBERED_PORT_PREFIX[] = "\\\\.\\COM";

ByteText devicePathForPortNumber(long long number) {
  if (number < 1) return ByteText();
  return NUMBERED_PORT_PREFIX + std::to_string(number);
}

bool isDevicePathText(const ByteText&) { return false; }

MonotonicClock& systemClock() {
  static WindowsClock clock;
  return clock;
}

}  // namespace kelvor
