/*
 * Runs StateStore and StateSaver on real files in a temporary folder of each test's own. The tests
 * save or write a file, load it again and compare both the state and what was written to standard
 * error, which ScopedOutputCapture collects. The states differ only in their count, so a load
 * shows which of two saves is in the file.
 */
#include "state/state_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "common/print_message.h"
#include "state/state_format.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

Fingerprint sampleState(std::uint16_t count) {
  // `count` is the newest slot too, as in a ring that has not wrapped.
  return Fingerprint{"SOLA-KORA", "M2.04", count, false, count, ByteText(33, 'r')};
}

class StateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test runs at the same time out of each other's folders.
    directory =
        fs::temp_directory_path() / ("kelvor-state-" + std::to_string(std::random_device{}()));
    fs::create_directories(directory);
  }
  void TearDown() override { fs::remove_all(directory); }

  // SetUp makes neither "nested" nor "kelvor", so a save into this folder has to create both
  // levels.
  ByteText folder() const { return (directory / "nested" / "kelvor").string(); }
  static ByteText read(const ByteText& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteText(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void write(const ByteText& path, const ByteText& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path directory;
};

TEST_F(StateStoreTest, SavesIntoNewFoldersAndLoadsBack) {
  const StateStore store(folder());
  ByteText reason;
  ASSERT_TRUE(store.save(sampleState(40), reason)) << reason;
  // The second save has to replace the first: 45 is loaded below, and the folder holds one entry.
  ASSERT_TRUE(store.save(sampleState(45), reason)) << reason;

  const ByteText path = store.pathFor("SOLA-KORA", "M2.04");
  EXPECT_EQ(path, (fs::path(folder()) / "SOLA-KORA_M2.04.state").string());
  EXPECT_EQ(read(path), formatState(sampleState(45)));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1)
      << "no temporary file left behind";
  // Starts after the saves, so that the diagnostics compared below come from the two loads alone.
  ScopedOutputCapture capture;
  EXPECT_EQ(store.load("SOLA-KORA", "M2.04"), sampleState(45));
  EXPECT_FALSE(store.load("SOLA-KORA", "M2.05")) << "another version has its own state";
  EXPECT_EQ(capture.diagnostics(), "") << "no state is no news";
}

TEST_F(StateStoreTest, UnusableFilesAreNoStateWithANote) {
  // This store uses the existing folder itself, because write() creates no folders.
  const StateStore store(directory.string());
  const ByteText path = store.pathFor("SOLA-KORA", "M2.04");
  Fingerprint otherVersion = sampleState(40);
  otherVersion.versionText = "M2.05";
  const struct {
    const char* name;
    ByteText content;
    const char* why;
  } cases[] = {
      {"Empty", "", "not a kelvor state file"},
      {"Truncated", formatState(sampleState(40)).substr(0, 80), "not the 7 lines"},
      {"Binary", ByteText(300, '\xff'), "not a kelvor state file"},
      {"AnotherInstrumentsState", formatState(otherVersion), "the state of another instrument"},
      {"Huge", formatState(sampleState(40)) + ByteText(100000, '#'), "longer than any"},
  };
  for (const auto& c : cases) {
    write(path, c.content);
    ScopedOutputCapture capture;
    EXPECT_FALSE(store.load("SOLA-KORA", "M2.04")) << c.name;
    EXPECT_NE(capture.diagnostics().find("kelvor: note: the state file " + path + " is unusable"),
              ByteText::npos)
        << c.name << capture.diagnostics();
    EXPECT_NE(capture.diagnostics().find(c.why), ByteText::npos) << capture.diagnostics();
  }
  // A folder where the file should be cannot be read either.
  fs::remove(path);
  // Whether opening the folder fails or only reading from it does, load has to give a note and no
  // state.
  fs::create_directory(path);
  ScopedOutputCapture capture;
  EXPECT_FALSE(store.load("SOLA-KORA", "M2.04"));
  EXPECT_NE(capture.diagnostics().find("is unusable"), ByteText::npos);
}

TEST_F(StateStoreTest, OnlyACompleteDownloadIsRemembered) {
  const StateStore store(directory.string());
  ByteText reason;
  ASSERT_TRUE(store.save(sampleState(40), reason));
  StateSaver saver(store);
  WalkEnd end;
  // The newest dataset is there in every round of the loop, so only the status can keep the saver
  // from storing it.
  end.newest = sampleState(45);
  for (int status : {1, 2, 3, 130, 143}) {
    end.status = status;
    saver.walkEnded(end);
    ScopedOutputCapture capture;
    EXPECT_EQ(store.load("SOLA-KORA", "M2.04"), sampleState(40)) << status;
  }
  end.status = 0;
  // Now the status is right but there is nothing to store, so the state of 40 must stay.
  end.newest.reset();  // no complete reply of the newest slot
  saver.walkEnded(end);
  ScopedOutputCapture capture;
  EXPECT_EQ(store.load("SOLA-KORA", "M2.04"), sampleState(40));
  end.newest = sampleState(45);
  saver.walkEnded(end);
  EXPECT_EQ(store.load("SOLA-KORA", "M2.04"), sampleState(45));
  EXPECT_EQ(capture.diagnostics(), "");
}

TEST_F(StateStoreTest, AnUnwritableFolderIsOneWarning) {
  // A regular file stands where a parent folder is needed. That makes the save fail even for a
  // root user, whom permission bits would not stop.
  const ByteText blocked = (directory / "a-file").string();
  write(blocked, "not a folder\n");
  const StateStore store(blocked + "/kelvor");
  StateSaver saver(store);
  WalkEnd end;
  end.newest = sampleState(45);
  ScopedOutputCapture capture;
  saver.walkEnded(end);
  const ByteText& warnings = capture.diagnostics();
  // rfind from position 0 can match only at the start, so this is a test for a prefix; the
  // system's reason after it may vary.
  EXPECT_EQ(warnings.rfind("kelvor: warning: cannot remember this download for the next "
                           "--new-only run: " +
                               store.pathFor("SOLA-KORA", "M2.04") + ": ",
                           0),
            0U)
      << warnings;
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1);
  // The failed save must not have replaced or changed the file that was in its way.
  EXPECT_EQ(read(blocked), "not a folder\n");
}

}  // namespace
}  // namespace kelvor
