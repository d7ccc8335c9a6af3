// kelvor-sim: a simulated SOLA-KORA / VASK-KORA on a pseudo-terminal. Prints
// the device path as its first line, then answers the instrument's commands
// at the pace of a 9600-baud line until SIGINT / SIGTERM or the instrument's
// hang-up. A replayed trace starts over for every new session on the device.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/os_error_text.h"
#include "common/version.h"
#include "sim/field_day_sheet.h"
#include "sim/instrument_model.h"
#include "sim/leaf_model.h"
#include "sim/sim_options.h"
#include "sim/trace_replay.h"

namespace {

using kelvor::sim::InstrumentModel;
using kelvor::sim::RecordedSession;
using kelvor::sim::Response;
using kelvor::sim::SimOptions;
using kelvor::sim::TimedByte;
using kelvor::sim::TraceReplay;

// The instrument's answer to one received byte: the model's, or the one
// recorded in a trace.
using Answer = std::function<Response(char byte, std::int64_t atMicros)>;

constexpr int EXIT_FINISHED = 0;  // stopped by a signal, or after the instrument's hang-up
constexpr int EXIT_FAILED = 1;    // the pseudo-terminal failed
constexpr int EXIT_USAGE = 2;

// The longest single wait: the loop wakes up at least this often.
constexpr int LONGEST_WAIT_MILLISECONDS = 60'000;

// Written by the signal handler, watched by the event loop (self-pipe).
int stopPipeWriteEnd = -1;

extern "C" void onStopSignal(int) {
  const int savedErrno = errno;
  const char byte = 0;
  if (write(stopPipeWriteEnd, &byte, 1) < 0) {
    // The pipe is full: a stop is already pending.
  }
  errno = savedErrno;
}

int failWith(const std::string& what) {
  std::fprintf(stderr, "kelvor-sim: %s: %s\n", what.c_str(), kelvor::osErrorText().c_str());
  return EXIT_FAILED;
}

bool setFlags(int fd, int statusFlags) {
  return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 &&
         fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | statusFlags) == 0;
}

// The master end that the simulator drives, and one slave descriptor that it
// keeps open while no client uses the device: without it the master would
// report a hang-up whenever no client has the device open, between two runs
// of the tool. The slave's settings are left as the system makes them
// (cooked): the client sets its own line mode.
struct PseudoTerminal {
  int master = -1;
  int keptSlave = -1;
  std::string slavePath;

  // Lets go of the kept slave descriptor while a client holds the device, so
  // that the client's close shows on the master as a hang-up.
  void releaseKeptSlave() {
    if (keptSlave >= 0) ::close(keptSlave);
    keptSlave = -1;
  }

  // Takes the kept slave descriptor again; false (errno set) when it cannot.
  bool keepSlave() {
    keptSlave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return keptSlave >= 0;
  }

  void close() {
    releaseKeptSlave();
    if (master >= 0) ::close(master);
    master = -1;
  }
};

// Opens a new pseudo-terminal; an error text (with errno set) or empty.
std::string openPseudoTerminal(PseudoTerminal& terminal) {
  terminal.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal.master < 0) return "cannot open a pseudo-terminal";
  if (grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0) {
    return "cannot unlock the pseudo-terminal";
  }
  if (!setFlags(terminal.master, O_NONBLOCK)) return "cannot set up the pseudo-terminal";
  const char* path = ptsname(terminal.master);
  if (path == nullptr) return "cannot name the pseudo-terminal";
  terminal.slavePath = path;
  if (!terminal.keepSlave()) return "cannot open " + terminal.slavePath;
  return "";
}

// Writes what the line takes now. Bytes that do not fit (nobody reads the
// device and its input queue is full) are lost, as on a real serial line.
void sendToLine(int master, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t written = write(master, bytes.data() + sent, bytes.size() - sent);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
}

enum class ServeEnd { Stopped, HungUp, Failed };

// The event loop: hands every received byte to `answer` with the time it
// arrived, and writes each reply byte when the answer says it is complete.
// Sleeps in poll() until the next byte is due or a command byte or a stop
// signal comes. With `startOver`, each session (from a client's first byte to
// its close of the device) is served on its own: replies still due when the
// client leaves are dropped, and `startOver` readies `answer` for the next
// one. Without it one instrument serves all clients.
ServeEnd serve(const Answer& answer, const std::function<void()>& startOver, bool silent,
               PseudoTerminal& terminal, int stopPipeReadEnd) {
  const int master = terminal.master;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsedMicros = [start] {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count());
  };
  std::multimap<std::int64_t, char> scheduled;  // equal times keep their order
  std::optional<std::int64_t> hangUpAt;

  for (;;) {
    const std::int64_t now = elapsedMicros();
    std::string due;
    while (!scheduled.empty() && scheduled.begin()->first <= now) {
      due.push_back(scheduled.begin()->second);
      scheduled.erase(scheduled.begin());
    }
    if (!due.empty()) sendToLine(master, due);
    if (hangUpAt && *hangUpAt <= now && scheduled.empty()) return ServeEnd::HungUp;

    std::optional<std::int64_t> wakeAt = hangUpAt;
    if (!scheduled.empty()) {
      wakeAt = std::min(wakeAt.value_or(scheduled.begin()->first), scheduled.begin()->first);
    }
    int timeoutMilliseconds = -1;
    if (wakeAt) {
      const std::int64_t waitMicros = std::max<std::int64_t>(*wakeAt - now, 0);
      timeoutMilliseconds = static_cast<int>(
          std::min<std::int64_t>((waitMicros + 999) / 1000, LONGEST_WAIT_MILLISECONDS));
    }

    pollfd watched[] = {{master, POLLIN, 0}, {stopPipeReadEnd, POLLIN, 0}};
    if (poll(watched, 2, timeoutMilliseconds) < 0) {
      if (errno == EINTR) continue;
      failWith("poll");
      return ServeEnd::Failed;
    }
    if (watched[1].revents != 0) return ServeEnd::Stopped;
    // Only possible while a session runs: with the kept slave descriptor open
    // the master sees no hang-up and no end of input.
    const bool mayEndSession = terminal.keptSlave < 0;
    bool clientLeft = false;
    if ((watched[0].revents & POLLIN) != 0) {
      char received[256];
      ssize_t count = read(master, received, sizeof received);
      if (count <= 0 && mayEndSession && (count == 0 || errno == EIO)) {
        // The client closed the device and its last bytes are read.
        clientLeft = true;
        count = 0;
      } else if (count < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        failWith("read");
        return ServeEnd::Failed;
      }
      if (count > 0 && startOver && !mayEndSession) terminal.releaseKeptSlave();
      const std::int64_t arrivedAt = elapsedMicros();
      for (ssize_t index = 0; index < count && !silent; ++index) {
        const Response response = answer(received[index], arrivedAt);
        for (const TimedByte& byte : response.bytes) scheduled.emplace(byte.atMicros, byte.value);
        if (response.hangUpAtMicros) hangUpAt = response.hangUpAtMicros;
      }
    } else if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      if (!mayEndSession) {
        // Cannot happen while the kept slave descriptor is open; stop
        // rather than spin.
        std::fprintf(stderr, "kelvor-sim: the pseudo-terminal failed\n");
        return ServeEnd::Failed;
      }
      clientLeft = true;
    }
    if (clientLeft) {
      scheduled.clear();
      hangUpAt.reset();
      startOver();
      if (!terminal.keepSlave()) {
        failWith("cannot open " + terminal.slavePath + " again");
        return ServeEnd::Failed;
      }
    }
  }
}

bool installStopHandler(int stopPipe[2]) {
  if (pipe(stopPipe) != 0 || !setFlags(stopPipe[0], 0) || !setFlags(stopPipe[1], O_NONBLOCK)) {
    return false;
  }
  stopPipeWriteEnd = stopPipe[1];
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

int run(const SimOptions& options, const std::optional<RecordedSession>& recorded) {
  int stopPipe[2] = {-1, -1};
  if (!installStopHandler(stopPipe)) return failWith("cannot install the signal handlers");

  PseudoTerminal terminal;
  const std::string failure = openPseudoTerminal(terminal);
  if (!failure.empty()) return failWith(failure);
  if (!options.linkPath.empty()) {
    if (unlink(options.linkPath.c_str()) != 0 && errno != ENOENT) {
      return failWith("cannot replace " + options.linkPath);
    }
    if (symlink(terminal.slavePath.c_str(), options.linkPath.c_str()) != 0) {
      return failWith("cannot make the link " + options.linkPath);
    }
  }

  std::printf("%s\n", terminal.slavePath.c_str());
  std::fflush(stdout);

  InstrumentModel model(options.instrument);
  std::optional<TraceReplay> replay;
  std::function<void()> startOver;
  if (recorded) {
    replay.emplace(*recorded);
    startOver = [&replay, &recorded] { replay.emplace(*recorded); };
  }
  const Answer answer = [&model, &replay](char byte, std::int64_t atMicros) {
    return replay ? replay->receive(byte, atMicros) : model.receive(byte, atMicros);
  };
  const ServeEnd end = serve(answer, startOver, options.silent, terminal, stopPipe[0]);
  // After a hang-up the client sees the device gone as soon as the master
  // closes.
  terminal.close();
  if (!options.linkPath.empty()) unlink(options.linkPath.c_str());
  return end == ServeEnd::Failed ? EXIT_FAILED : EXIT_FINISHED;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const kelvor::sim::SimOptionsResult parsed = kelvor::sim::parseSimOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "kelvor-sim: %s\nTry kelvor-sim --help.\n", parsed.error.c_str());
    return EXIT_USAGE;
  }
  if (parsed.options.showHelp) {
    std::fputs(kelvor::sim::SIM_HELP_TEXT, stdout);
    return EXIT_FINISHED;
  }
  if (parsed.options.showVersion) {
    std::printf("kelvor-sim %s\n", kelvor::kelvorVersion());
    return EXIT_FINISHED;
  }
  const kelvor::sim::InstrumentConfig& instrument = parsed.options.instrument;
  if (!parsed.options.fieldSheetPath.empty()) {
    std::FILE* sheet = std::fopen(parsed.options.fieldSheetPath.c_str(), "w");
    const std::string text = kelvor::sim::fieldDaySheet(instrument);
    const bool written = sheet != nullptr && std::fputs(text.c_str(), sheet) >= 0;
    if (sheet == nullptr || std::fclose(sheet) != 0 || !written) {
      std::fprintf(stderr, "kelvor-sim: can't write the field sheet %s: %s\n",
                   parsed.options.fieldSheetPath.c_str(), kelvor::osErrorText(errno).c_str());
      return EXIT_USAGE;
    }
  }
  if (parsed.options.printUnit) {
    if (instrument.fieldDaySamples == 0) {
      std::fputs(kelvor::sim::unitParametersText(kelvor::sim::leafUnit(instrument.seed)).c_str(),
                 stdout);
    }
    for (int sample = 0; sample < instrument.fieldDaySamples; ++sample) {
      std::fputs(kelvor::sim::sampleParametersText(kelvor::sim::sampleLeaf(instrument.seed, sample),
                                                   sample)
                     .c_str(),
                 stdout);
    }
    return EXIT_FINISHED;
  }
  std::optional<RecordedSession> recorded;
  if (!parsed.options.replayPath.empty()) {
    kelvor::sim::TraceParseResult trace = kelvor::sim::readTraceFile(parsed.options.replayPath);
    if (!trace.error.empty()) {
      std::fprintf(stderr, "kelvor-sim: %s: %s\n", parsed.options.replayPath.c_str(),
                   trace.error.c_str());
      return EXIT_USAGE;
    }
    recorded = std::move(trace.session);
  }
  return run(parsed.options, recorded);
}
