#include "common/same_file.h"

#include <filesystem>
#include <system_error>

#include "common/native_path.h"

namespace kelvor {

bool isSameFile(const ByteText& first, const ByteText& second) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path firstPath = filesystemPath(first, error);
  const fs::path secondPath = filesystemPath(second, error);
  // A path that names no file is the same only as itself.
  if (error) return first == second;
  if (fs::equivalent(firstPath, secondPath, error)) return true;
  // Not both there yet: compare where they would be.
  const auto resolved = [](const fs::path& path) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(path, ignored);
    fs::path canonical = fs::weakly_canonical(absolute, ignored);
    return canonical.empty() ? absolute.lexically_normal() : canonical;
  };
  return resolved(firstPath) == resolved(secondPath);
}

}  // namespace kelvor
