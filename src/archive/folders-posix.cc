/*
 * Creates a folder by recursion: makeFolders climbs to the first parent that exists and makes the
 * rest on the way back. The reason for a failure travels in errno, which createFolders turns into
 * text.
 */
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "common/native_path.h"
#include "common/os_error_text.h"
#include "archive/folders.h"

namespace kelvor {
namespace {

ByteText parentFolder(const ByteText& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == ByteText::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates `folder` and its missing parents, readable by the user only.
bool makeFolders(const ByteText& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    // stat succeeded, so errno has to be set by hand.
    errno = ENOTDIR;
    return false;
  }
  const ByteText parent = parentFolder(folder);
  // "/" and "." are their own parents, which ends the climb.
  if (parent != folder && !makeFolders(parent)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool createFolders(const ByteText& folder, ByteText& osReason) {
  const std::optional<NativePath> native = NativePath::of(folder, osReason);
  if (!native) return false;
  if (makeFolders(native->text())) return true;
  osReason = osErrorText();
  return false;
}

}  // namespace kelvor
