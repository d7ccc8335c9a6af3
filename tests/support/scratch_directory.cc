/*
 * Gives each test a randomly named directory under the system's temporary directory, made before
 * the test body runs and deleted with its contents afterwards.
 */
#include "support/scratch_directory.h"

#include <random>
#include <string>
#include <system_error>

#include "common/file.h"

namespace kelvor::testing {

void ScratchDirectoryTest::SetUp() {
  std::random_device random;
  directory_ = std::filesystem::temp_directory_path() /
               ("kelvor_test_" + std::to_string(random()) + std::to_string(random()));
  // create_directory returns false when the directory already exists, so a name clash fails the
  // test instead of sharing files.
  ASSERT_TRUE(std::filesystem::create_directory(directory_));
}

void ScratchDirectoryTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

ByteText ScratchDirectoryTest::path(const char* name) const { return (directory_ / name).string(); }

ByteText ScratchDirectoryTest::contentOf(const ByteText& path) {
  ByteText ignored;
  return readWholeFile(path, ignored).value_or(ByteText());
}

}  // namespace kelvor::testing
