#include "common/file.h"

#include <gtest/gtest.h>

#include <cerrno>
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
