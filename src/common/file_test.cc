#include "common/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>

#include "support/scratch_directory.h"

namespace kelvor {
namespace {

class FileOnDisk : public testing::ScratchDirectoryTest {};

TEST_F(FileOnDisk, WhatIsWrittenIsReadBackWhole) {
  const ByteText cases[] = {
      "", ByteText("zero\0byte\r\nline\n\xff", 17),
      ByteText(200000, 'x') + "end",  // more than one read
  };
  for (const ByteText& content : cases) {
    SCOPED_TRACE(content.size());
    ByteText reason;
    File file = File::open(path("file"), "wb", reason);
    ASSERT_TRUE(file) << reason;
    ASSERT_TRUE(file.write(content, reason)) << reason;
    ASSERT_TRUE(file.close(reason)) << reason;
    EXPECT_FALSE(file);
    EXPECT_EQ(readWholeFile(path("file"), reason), content);
  }
}

TEST_F(FileOnDisk, AMissingFileGivesTheSystemsReason) {
  const ByteText missing = path("no-folder") + "/file";
  ByteText reason;
  const File file = File::open(missing, "rb", reason);
  EXPECT_FALSE(file);
  EXPECT_EQ(errno, ENOENT);  // left for callers that pass over a missing file
  EXPECT_EQ(reason, std::strerror(ENOENT));
  ByteText readReason;
  EXPECT_EQ(readWholeFile(missing, readReason), std::nullopt);
  EXPECT_EQ(readReason, std::strerror(ENOENT));
}

TEST_F(FileOnDisk, AFolderIsNoFileToRead) {
  ByteText reason;
  EXPECT_EQ(readWholeFile(directory_.string(), reason), std::nullopt);
  EXPECT_NE(reason, "");
}

TEST_F(FileOnDisk, MovingHandsTheStreamOver) {
  ByteText reason;
  File opened = File::open(path("file"), "wb", reason);
  File moved(std::move(opened));
  ASSERT_TRUE(moved.write("moved ", reason)) << reason;
  File assigned = File::open(path("other"), "wb", reason);
  assigned = std::move(moved);
  ASSERT_TRUE(assigned.write("twice", reason)) << reason;
  ASSERT_TRUE(assigned.close(reason)) << reason;
  EXPECT_EQ(readWholeFile(path("file"), reason), "moved twice");
}

// Archives grow past 2 GiB, where a `long` offset (32 bits on Windows) ends.
TEST_F(FileOnDisk, StreamsAreMovedAndMeasuredPastTwoGibibytes) {
  constexpr std::uint64_t FAR = (std::uint64_t{5} << 29) + 7;  // 2.5 GiB and a little
  ByteText reason;
  File file = File::open(path("large"), "w+b", reason);
  ASSERT_TRUE(file) << reason;
  ASSERT_TRUE(seekStreamTo(file.stream(), FAR));
  // The bytes before are a hole on most file systems; where they are not
  // and the disk lacks the room, there is nothing to show.
  if (std::fputc('x', file.stream()) == EOF || std::fflush(file.stream()) != 0) {
    GTEST_SKIP() << "no room for a file of 2.5 GiB here";
  }
  EXPECT_EQ(streamLength(file.stream()), FAR + 1);
  ASSERT_TRUE(seekStreamTo(file.stream(), FAR));
  EXPECT_EQ(std::fgetc(file.stream()), 'x');
  ASSERT_TRUE(seekStreamTo(file.stream(), 0));
  EXPECT_EQ(std::fgetc(file.stream()), 0);
}

TEST(FileOnFullDisk, AFailedWriteGivesTheSystemsReason) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ByteText reason;
  File file = File::open("/dev/full", "wb", reason);
  ASSERT_TRUE(file) << reason;
  EXPECT_FALSE(file.write("lost", reason));
  EXPECT_EQ(reason, std::strerror(ENOSPC));
}

}  // namespace
}  // namespace kelvor
