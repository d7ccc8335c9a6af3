#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "common/byte_text.h"

namespace kelvor {

// Asks the operating system to put everything written to `file` on the disk
// (stable storage), so that it survives a power loss. A file that keeps
// nothing (a device, a pipe, a terminal) has nothing to put there: true at
// once. False, with the system's reason in `osReason`, when the system
// could not do it: the written data may then be lost.
using FileSync = std::function<bool(std::FILE* file, ByteText& osReason)>;

// The platform's FileSync: fdatasync (Linux) or fsync (other POSIX systems;
// on macOS fsync reaches the drive but not its write cache), FlushFileBuffers
// on Windows.
bool syncFileToDisk(std::FILE* file, ByteText& osReason);

// Puts the folder's entries on the disk, so that a file just created there
// is found after a power loss (POSIX: fsync of the folder; on Windows the
// file system keeps its entries on its own: true at once). False, with the
// system's reason, when the system could not do it.
bool syncFolderEntries(const ByteText& folder, ByteText& osReason);

// How a file's lines are put on the disk.
struct DiskSync {
  FileSync sync = syncFileToDisk;
  bool inBackground = true;  // see SyncRunner
};

// Runs the syncs of a file one at a time, in the background: each on a thread
// of its own, so that the walk goes on while the disk works (a sync can take
// tens of milliseconds, a slow USB stick far more). Its outcome is collected
// by `wait`, at the next event. Without `inBackground` (tests on a virtual
// clock) `start` runs the sync on the caller's thread, with the same
// outcome for `wait` to give.
class SyncRunner {
 public:
  SyncRunner(FileSync sync, bool inBackground)
      : sync_(std::move(sync)), inBackground_(inBackground) {}
  ~SyncRunner();
  SyncRunner(const SyncRunner&) = delete;
  SyncRunner& operator=(const SyncRunner&) = delete;

  // Starts a sync of `file`, after waiting for one still running. Nothing
  // may write to `file` until `wait` has returned.
  void start(std::FILE* file);
  // Waits for the sync started last to end. False, with the reason, once a
  // sync has failed.
  bool wait(ByteText& osReason);

 private:
  void run(std::FILE* file);

  const FileSync sync_;
  const bool inBackground_;
  std::thread thread_;
  std::optional<ByteText> failure_;  // set by the sync's thread, read after joining it
};

// When the lines written are next put on the disk. Each sync is work for the
// disk (a journal commit, a flash erase), so there is at most one per
// interval: a line written within an interval of the previous sync waits for
// the first event one interval after it. Driven by the times of the run's
// events, so that it reads no clock of its own.
class DiskSyncSchedule {
 public:
  static constexpr std::int64_t INTERVAL_MS = 1000;

  void lineWritten() { linesWaiting_ = true; }
  bool linesWaiting() const { return linesWaiting_; }
  // Whether to sync at `atMs`: lines wait, and the previous sync (if any) is
  // at least one interval back.
  bool due(std::int64_t atMs) const {
    return linesWaiting_ && (!lastSyncMs_ || atMs - *lastSyncMs_ >= INTERVAL_MS);
  }
  void synced(std::int64_t atMs) {
    linesWaiting_ = false;
    lastSyncMs_ = atMs;
  }

 private:
  bool linesWaiting_ = false;
  std::optional<std::int64_t> lastSyncMs_;
};

}  // namespace kelvor
