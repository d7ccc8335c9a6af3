// kelvor-pace-tap: a relay between the tool and kelvor-sim that records when
// every byte passes, to measure the pacing of the command bytes as the
// instrument sees them.
//
//   kelvor-pace-tap DEVICE LOG
//
// Opens a new pseudo-terminal for the tool, prints its device path as the
// first line on standard output, and relays bytes both ways between it and
// DEVICE (kelvor-sim's pseudo-terminal). Each byte is logged as one line of
// LOG: the side it came from ("tool" or "instrument"), the microseconds since
// the start, and the byte in hex. Runs until DEVICE hangs up or a SIGINT or
// SIGTERM comes.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

int fail(const std::string& what) {
  std::fprintf(stderr, "kelvor-pace-tap: %s: %s\n", what.c_str(), std::strerror(errno));
  return EXIT_FAILURE;
}

// Raw 8-bit line without flow control: what a Windows COM port offers by
// default, so that the tool keeps no XON/XOFF handling from a cooked terminal.
bool makeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return false;
  cfmakeraw(&settings);
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

bool writeAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelvor-pace-tap DEVICE LOG\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();

  const int instrument = open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (instrument < 0 || !makeRaw(instrument)) return fail(argv[1]);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    return fail("cannot open a pseudo-terminal");
  }
  const char* toolPath = ptsname(master);
  if (toolPath == nullptr) return fail("cannot name the pseudo-terminal");
  // Kept open for the whole run: without a slave the master reports a
  // hang-up until the tool opens the device.
  const int keptSlave = open(toolPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keptSlave < 0 || !makeRaw(keptSlave)) return fail(toolPath);

  std::FILE* log = std::fopen(argv[2], "w");
  if (log == nullptr) return fail(argv[2]);

  struct sigaction stop {};
  stop.sa_handler = requestStop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  std::printf("%s\n", toolPath);
  std::fflush(stdout);

  pollfd ends[2] = {{master, POLLIN, 0}, {instrument, POLLIN, 0}};
  const char* const sideNames[2] = {"tool", "instrument"};
  const int destinations[2] = {instrument, master};
  while (stopRequested == 0) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail("poll");
    }
    for (int side = 0; side < 2; ++side) {
      if (ends[side].revents == 0) continue;
      char buffer[256];
      const ssize_t received = read(ends[side].fd, buffer, sizeof buffer);
      if (received < 0 && errno == EINTR) continue;
      // The instrument side ends the run when kelvor-sim hangs up.
      if (received <= 0) return EXIT_SUCCESS;
      const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
      for (ssize_t i = 0; i < received; ++i) {
        std::fprintf(log, "%s %lld %02x\n", sideNames[side], micros,
                     static_cast<unsigned>(static_cast<unsigned char>(buffer[i])));
      }
      std::fflush(log);
      if (!writeAll(destinations[side], buffer, static_cast<std::size_t>(received))) {
        return fail("relay");
      }
    }
  }
  return EXIT_SUCCESS;
}
