#include "support/scratch_directory.h"

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace kelvor::testing {

void ScratchDirectoryTest::SetUp() {
  std::random_device random;
  directory_ = std::filesystem::temp_directory_path() /
               ("kelvor_test_" + std::to_string(random()) + std::to_string(random()));
  ASSERT_TRUE(std::filesystem::create_directory(directory_));
}

void ScratchDirectoryTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

ByteText ScratchDirectoryTest::path(const char* name) const { return (directory_ / name).string(); }

ByteText ScratchDirectoryTest::contentOf(const ByteText& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteText(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kelvor::testing
