#include "common/file_sync.h"

#include <gtest/gtest.h>

#include <thread>

namespace kelvor {
namespace {

// Where the sync runs, and what `wait` then gives.
TEST(SyncRunner, RunsEachSyncInTheBackgroundOrOnTheCallersThread) {
  for (const bool inBackground : {true, false}) {
    SCOPED_TRACE(inBackground ? "in the background" : "on the caller's thread");
    // Declared before the runner, so they outlive its destructor, which joins a thread that may
    // still use them.
    std::thread::id syncThread;
    int calls = 0;
    SyncRunner runner(
        [&](std::FILE* /*file*/, ByteText& osReason) {
          syncThread = std::this_thread::get_id();
          if (++calls < 2) return true;
          osReason = "Input/output error";
          return false;
        },
        inBackground);
    ByteText reason;
    EXPECT_TRUE(runner.wait(reason)) << "nothing started yet";

    runner.start(stdout);
    EXPECT_TRUE(runner.wait(reason));
    // Read after wait has joined the thread, so there is no race on syncThread.
    EXPECT_EQ(syncThread == std::this_thread::get_id(), !inBackground);

    runner.start(stdout);
    EXPECT_FALSE(runner.wait(reason));
    EXPECT_EQ(reason, "Input/output error");
    // Emptied to show that wait sets the reason again.
    reason.clear();
    EXPECT_FALSE(runner.wait(reason)) << "a failure stays";
    EXPECT_EQ(reason, "Input/output error");
    EXPECT_EQ(calls, 2);
  }
}

}  // namespace
}  // namespace kelvor
