#include "common/same_file.h"

#include <filesystem>
#include <system_error>

namespace kelvor {

bool isSameFile(const ByteText& first, const ByteText& second) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::equivalent(first, second, error)) return true;
  // Not both there yet: compare where they would be.
  const auto resolved = [](const ByteText& path) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(path, ignored);
    fs::path canonical = fs::weakly_canonical(absolute, ignored);
    return canonical.empty() ? absolute.lexically_normal() : canonical;
  };
  return resolved(first) == resolved(second);
}

}  // namespace kelvor
