#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "common/byte_text.h"

namespace kelvor::testing {

// A test with a fresh directory of its own, removed afterwards.
class ScratchDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The path of `name` in the directory.
  ByteText path(const char* name) const;
  // The whole content of `path`, byte for byte; empty when it cannot be read.
  static ByteText contentOf(const ByteText& path);

  std::filesystem::path directory_;
};

}  // namespace kelvor::testing
