// The serial port on POSIX systems (Linux, macOS): a termios line in raw
// binary mode, with read time-outs kept by the port itself on a monotonic
// clock, because termios VTIME counts only tenths of a second.
#include "serial/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "common/clock.h"
#include "common/os_error_text.h"

namespace kelvor {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Input processing that would change, drop or act on received bytes: CR/LF
// translation, stripping of the eighth bit, parity marking, XON/XOFF (which
// would swallow 0x11 and 0x13) and break handling.
constexpr tcflag_t INPUT_PROCESSING =
    IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY;
// Echo, line editing and the control characters that raise signals.
constexpr tcflag_t LOCAL_PROCESSING = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
// The character format: 8 data bits, no parity, one stop bit; the receiver
// on and the modem status lines ignored. Hardware flow control (CRTSCTS) and
// HUPCL are not part of it and stay as the port had them.
constexpr tcflag_t FORMAT_BITS = CSIZE | PARENB | CSTOPB | CLOCAL | CREAD;
constexpr tcflag_t FORMAT = CS8 | CLOCAL | CREAD;
constexpr speed_t LINE_SPEED = B9600;

// Repeats a system call for as long as a signal interrupts it.
template <typename SystemCall>
auto retryOnInterrupt(SystemCall call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// The errors by which a read or write tells that the device itself has gone
// (adapter unplugged, the other side of a pseudo-terminal closed).
bool isDeviceGoneError(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

OsReason osReasonFor(int error) {
  OsReason reason;
  if (error == ENOENT || error == ENODEV || error == ENXIO) {
    reason.kind = OsReason::Kind::NotFound;
  } else if (error == EACCES || error == EPERM) {
    reason.kind = OsReason::Kind::PermissionDenied;
  } else if (error == EISDIR || error == ENOTTY) {
    reason.kind = OsReason::Kind::NotASerialPort;
  } else if (error == EBUSY || error == EWOULDBLOCK) {
    // EBUSY: another program set TIOCEXCL; EWOULDBLOCK: it holds the flock.
    reason.kind = OsReason::Kind::Busy;
  } else {
    reason.kind = OsReason::Kind::Other;
  }
  reason.text = osErrorText(error);
  return reason;
}

OpenResult failedWith(OpenResult result, OpenResult::Failure failure, OsReason reason) {
  result.failure = failure;
  result.reason = std::move(reason);
  return result;
}

// Plain words for an open file that is no terminal.
ByteText describeNonTerminal(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) == 0) {
    if (S_ISREG(status.st_mode)) return "a regular file, not a serial port";
    if (S_ISFIFO(status.st_mode)) return "a pipe, not a serial port";
    if (S_ISSOCK(status.st_mode)) return "a socket, not a serial port";
  }
  return "a device that is not a serial port";
}

// Milliseconds left until `deadline`, rounded up so that a wait of that
// length never ends before it; 0 once it has passed.
int millisecondsUntil(SteadyClock::time_point deadline) {
  const auto remaining =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return remaining > 0 ? static_cast<int>(remaining) : 0;
}

void makeRawBinaryLine(termios& settings) {
  settings.c_iflag &= ~INPUT_PROCESSING;
  // No output processing at all: no LF to CR LF or any other translation.
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~LOCAL_PROCESSING;
  settings.c_cflag = (settings.c_cflag & ~FORMAT_BITS) | FORMAT;
  // A read returns what is there at once; the port does its own waiting.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
}

// tcsetattr succeeds when any one of the changes took, so the settings in
// force are checked one by one.
bool isRawBinaryLine(const termios& settings) {
  return (settings.c_iflag & INPUT_PROCESSING) == 0 && (settings.c_oflag & OPOST) == 0 &&
         (settings.c_lflag & LOCAL_PROCESSING) == 0 &&
         (settings.c_cflag & FORMAT_BITS) == FORMAT && settings.c_cc[VMIN] == 0 &&
         settings.c_cc[VTIME] == 0 && cfgetispeed(&settings) == LINE_SPEED &&
         cfgetospeed(&settings) == LINE_SPEED;
}

// Owns an open file descriptor and closes it on destruction.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int descriptor) : descriptor_(descriptor) {}
  OwnedDescriptor(OwnedDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(OwnedDescriptor&&) = delete;
  ~OwnedDescriptor() {
    // Not repeated on EINTR: the descriptor is released either way, and a
    // second close could hit a descriptor opened meanwhile.
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(OwnedDescriptor descriptor) : descriptor_(std::move(descriptor)) {}
  ~PosixSerialPort() override {
    // A pseudo-terminal keeps TIOCEXCL after the last close; give it up so
    // that the next program may open the device.
    ::ioctl(descriptor_.get(), TIOCNXCL);
  }

  void setReadTimeout(int milliseconds) override { readTimeoutMilliseconds_ = milliseconds; }

  void purgeInput() override {
    retryOnInterrupt([this] { return ::tcflush(descriptor_.get(), TCIFLUSH); });
  }

  bool writePaced(const ByteText& bytes) override {
    for (const char byte : bytes) {
      const SteadyClock::time_point deadline =
          SteadyClock::now() + std::chrono::milliseconds(WRITE_TIMEOUT_MILLISECONDS);
      if (!writeByte(byte, deadline)) return false;
      systemClock().sleep(PACE_MILLISECONDS);
      if (!waitUntilSent(deadline)) return false;
    }
    return true;
  }

  bool writeTimedOut() const override { return writeTimedOut_; }

  ReadResult readBytes(int count) override;

 private:
  // Waits until the port has taken the byte, at most until `deadline`.
  // Returns false when the device has gone or the deadline has passed; any
  // other failure passes the byte over.
  bool writeByte(char byte, SteadyClock::time_point deadline);
  // Waits until the bytes taken have left the port's output queue, at most
  // until `deadline`; false when they have not.
  bool waitUntilSent(SteadyClock::time_point deadline);

  OwnedDescriptor descriptor_;
  int readTimeoutMilliseconds_ = INITIAL_READ_TIMEOUT_MILLISECONDS;
  bool writeTimedOut_ = false;
};

bool PosixSerialPort::writeByte(char byte, SteadyClock::time_point deadline) {
  for (;;) {
    const ssize_t written = ::write(descriptor_.get(), &byte, 1);
    if (written >= 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return !isDeviceGoneError(errno);
    // A port stopped by flow control takes nothing: a pseudo-terminal (or a
    // driver with a full queue) refuses the write until it may send again.
    pollfd watched{descriptor_.get(), POLLOUT, 0};
    const int ready = ::poll(&watched, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if ((watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
    if (ready == 0 && SteadyClock::now() >= deadline) {
      writeTimedOut_ = true;
      return false;
    }
  }
}

bool PosixSerialPort::waitUntilSent(SteadyClock::time_point deadline) {
  // A serial driver takes bytes into its own queue even while flow control
  // holds them back. At 9600 baud a byte leaves within about a millisecond,
  // so after the pause the queue is empty unless the line is held; only then
  // is it looked at again, every few milliseconds (no call waits for an empty
  // queue with a time-out: tcdrain waits for ever). Where TIOCOUTQ is not
  // known, the bytes count as sent.
  constexpr int RECHECK_MILLISECONDS = 10;
  for (;;) {
    int queued = 0;
    if (::ioctl(descriptor_.get(), TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
    if (SteadyClock::now() >= deadline) {
      writeTimedOut_ = true;
      return false;
    }
    systemClock().sleep(std::min(RECHECK_MILLISECONDS, std::max(millisecondsUntil(deadline), 1)));
  }
}

ReadResult PosixSerialPort::readBytes(int count) {
  ReadResult result;
  if (count <= 0) return result;
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::milliseconds(std::max(readTimeoutMilliseconds_, 0));
  ByteText buffer(static_cast<std::size_t>(count), '\0');
  std::size_t received = 0;
  while (received < buffer.size()) {
    pollfd watched{descriptor_.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, millisecondsUntil(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Without poll the port cannot wait for the device any more.
      result.deviceGone = true;
      break;
    }
    if (ready == 0) {
      if (SteadyClock::now() >= deadline) break;
      continue;
    }
    if ((watched.revents & POLLIN) == 0) {
      // Hung up or failed, with nothing left to read.
      result.deviceGone = true;
      break;
    }
    const ssize_t got = ::read(descriptor_.get(), &buffer[received], buffer.size() - received);
    if (got > 0) {
      received += static_cast<std::size_t>(got);
    } else if (got == 0) {
      // Readable, yet nothing to read: the line was hung up.
      result.deviceGone = true;
      break;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      // Any other failed read ends this read with what arrived, like silence.
      result.deviceGone = isDeviceGoneError(errno);
      break;
    }
  }
  buffer.resize(received);
  result.bytes = std::move(buffer);
  return result;
}

class SystemClock final : public MonotonicClock {
 public:
  void sleep(int milliseconds) override {
    // Against a deadline, so that a signal during the sleep does not lengthen
    // or shorten the pause.
    const SteadyClock::time_point deadline =
        SteadyClock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      const auto remaining =
          std::chrono::ceil<std::chrono::nanoseconds>(deadline - SteadyClock::now()).count();
      if (remaining <= 0) return;
      const timespec pause{static_cast<time_t>(remaining / 1000000000),
                           static_cast<long>(remaining % 1000000000)};
      if (::nanosleep(&pause, nullptr) != 0 && errno != EINTR) return;
    }
  }
  std::int64_t nowMilliseconds() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

OpenResult openSerialPort(const ByteText& devicePath) {
  OpenResult result;
  // A path with a zero byte inside names no file the system could open.
  if (devicePath.find('\0') != ByteText::npos) {
    return failedWith(std::move(result), OpenResult::Failure::CannotOpen, osReasonFor(ENOENT));
  }
  const int opened = retryOnInterrupt([&devicePath] {
    return ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  });
  if (opened < 0) {
    OsReason reason = osReasonFor(errno);
    if (errno == EISDIR) reason.text = "a directory, not a serial port";
    return failedWith(std::move(result), OpenResult::Failure::CannotOpen, std::move(reason));
  }
  OwnedDescriptor descriptor(opened);

  // Exclusive use. flock holds against every program that locks the port the
  // same way, root included; TIOCEXCL makes any later open of the device fail
  // with EBUSY, except for root. A failure of flock other than "held" means
  // the device cannot be locked at all, which does not stop the run; a
  // device that refuses TIOCEXCL is no terminal, which the settings below
  // find out.
  if (retryOnInterrupt([&descriptor] {
        return ::flock(descriptor.get(), LOCK_EX | LOCK_NB);
      }) != 0 &&
      errno == EWOULDBLOCK) {
    return failedWith(std::move(result), OpenResult::Failure::CannotOpen, osReasonFor(errno));
  }
  ::ioctl(descriptor.get(), TIOCEXCL);

  termios settings{};
  if (::tcgetattr(descriptor.get(), &settings) != 0) {
    result.settingsUnreadable = true;
    result.reason = osReasonFor(errno);
    // No terminal at all (a regular file, a pipe): no setting can apply.
    if (result.reason.kind == OsReason::Kind::NotASerialPort) {
      OsReason reason{OsReason::Kind::NotASerialPort, describeNonTerminal(descriptor.get())};
      return failedWith(std::move(result), OpenResult::Failure::CannotConfigure, std::move(reason));
    }
    settings = termios{};
  }
  makeRawBinaryLine(settings);
  if (::cfsetispeed(&settings, LINE_SPEED) != 0 || ::cfsetospeed(&settings, LINE_SPEED) != 0 ||
      retryOnInterrupt([&descriptor, &settings] {
        return ::tcsetattr(descriptor.get(), TCSANOW, &settings);
      }) != 0 ||
      ::tcgetattr(descriptor.get(), &settings) != 0) {
    return failedWith(std::move(result), OpenResult::Failure::CannotConfigure, osReasonFor(errno));
  }
  if (!isRawBinaryLine(settings)) {
    // The device accepted the call but not all of the settings; the system
    // gives no reason for that.
    return failedWith(std::move(result), OpenResult::Failure::CannotConfigure,
                      OsReason{OsReason::Kind::Other, ByteText()});
  }

  result.port = std::make_unique<PosixSerialPort>(std::move(descriptor));
  return result;
}

MonotonicClock& systemClock() {
  static SystemClock clock;
  return clock;
}

const char NUMBERED_PORT_PREFIX[] = "/dev/ttyS";

ByteText devicePathForPortNumber(long long number) {
  if (number < 1) return ByteText();
  return NUMBERED_PORT_PREFIX + std::to_string(number - 1);
}

bool isDevicePathText(const ByteText& portText) {
  return portText.find('/') != ByteText::npos;
}

}  // namespace kelvor
