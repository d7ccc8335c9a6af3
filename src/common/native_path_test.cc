/*
 * Tests native paths end to end: files are written through File, read back and listed with
 * listFolder in a scratch directory, so a name altered on the way would show. The platform decides
 * part of the tests: Windows refuses names that are not UTF-8 and prefixes long paths, while POSIX
 * takes any bytes but zero.
 */
#include "common/native_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/file.h"
#include "common/folder_listing.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

class NativePathOnDisk : public testing::ScratchDirectoryTest {
 protected:
  // `name` in the scratch directory, as kelvor's byte text.
  ByteText inScratch(const ByteText& name) const { return directory_.string() + "/" + name; }

  // The names of the files in `folder`, sorted, as kelvor lists a folder.
  static std::vector<ByteText> namesIn(const ByteText& folder) {
    std::error_code error;
    std::vector<ByteText> names;
    for (const FolderEntry& entry : listFolder(folder, error)) {
      // The folders listed in these tests may hold files only; a subfolder fails the expectation.
      EXPECT_TRUE(entry.isRegularFile) << entry.name;
      names.push_back(entry.name);
    }
    EXPECT_FALSE(error) << error.message();
    std::sort(names.begin(), names.end());
    return names;
  }

  // A failed ASSERT returns from this helper alone: the failure is recorded, but the calling test
  // runs on.
  static void writeFile(const ByteText& path, const ByteText& content) {
    ByteText reason;
    File file = File::open(path, "wb", reason);
    ASSERT_TRUE(file) << path << ": " << reason;
    ASSERT_TRUE(file.write(content, reason)) << reason;
    ASSERT_TRUE(file.close(reason)) << reason;
  }
};

// On POSIX systems the bytes; on Windows the wide names.
TEST_F(NativePathOnDisk, NamesInAnyScriptAreCreatedReadAndListedAsTheyAre) {
  std::vector<ByteText> names = {
      "M\xc3\xbcller_\xc3\xa9t\xc3\xa9.kora",                  // Latin-1
      "\xce\xb4\xce\xad\xce\xbd\xcf\x84\xcf\x81\xce\xbf.csv",  // Greek
      "\xe6\x95\xb0\xe6\x8d\xae.svg",                          // CJK
      "\xf0\x9f\x8c\xbf.kora",                                 // an emoji, two UTF-16 units
  };
  // Each file holds its own name, so two names that ended up as one file would show when read
  // back.
  for (const ByteText& name : names) writeFile(inScratch(name), name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(namesIn(directory_.string()), names);
  for (const ByteText& name : names) EXPECT_EQ(contentOf(inScratch(name)), name);
}

TEST_F(NativePathOnDisk, APathLongerThan260CharactersWorks) {
  ByteText folder = directory_.string();
  // Built in levels because common file systems limit a single name to about 255 bytes, and
  // create_directory makes only the last level of a path.
  for (const char letter : {'a', 'b', 'c'}) {
    folder += "/" + ByteText(90, letter);
    std::error_code error;
    std::filesystem::create_directory(filesystemPath(folder, error), error);
    ASSERT_FALSE(error) << folder << ": " << error.message();
  }
  const ByteText file = folder + "/\xe6\x95\xb0\xe6\x8d\xae.kora";
  // The three levels add 273 bytes and the file name with its slash 12, so the scratch directory's
  // path must supply at least 16.
  ASSERT_GT(file.size(), 300u);
  writeFile(file, "long");
  EXPECT_EQ(contentOf(file), "long");
  EXPECT_EQ(namesIn(folder), std::vector<ByteText>{"\xe6\x95\xb0\xe6\x8d\xae.kora"});
}

TEST_F(NativePathOnDisk, AZeroByteInANameIsRefused) {
  ByteText reason;
  // The explicit length keeps the zero byte; the literal alone would end after "a".
  EXPECT_FALSE(File::open(inScratch(ByteText("a\0b", 3)), "wb", reason));
  EXPECT_EQ(reason, "the file name holds a zero byte");
  // Shows that no file named "a", the part before the zero byte, was made instead.
  EXPECT_EQ(namesIn(directory_.string()), std::vector<ByteText>{});
}

#ifdef _WIN32
// A name that is not UTF-8 names no file: refused with the reason, and no
// file of some other name made.
TEST_F(NativePathOnDisk, NamesThatAreNotUtf8AreRefused) {
  // A lone Latin-1 byte, the surrogate U+D800 written as three bytes, and two bytes that never
  // occur in UTF-8.
  for (const ByteText name : {"M\xfcller.kora", "\xed\xa0\x80.kora", "\xff\xfe.kora"}) {
    SCOPED_TRACE(name);
    ByteText reason;
    EXPECT_FALSE(File::open(inScratch(name), "wb", reason));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(reason, "the file name is not valid UTF-8 text");
  }
  EXPECT_EQ(namesIn(directory_.string()), std::vector<ByteText>{});
}

TEST(NativePath, LongPathsAreMadeAbsoluteWithThePrefix) {
  // 300 letters pass the limit of 248 (MAX_PATH less 12) whatever stands before them. The paths
  // need not exist, as GetFullPathNameW does not look for the file. Short paths come back as
  // given, ".." included; long ones have slashes, "." and ".." resolved before the prefix goes on.
  const std::wstring longName(300, L'x');
  const struct {
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {L"kelvor_out.kora", L"kelvor_out.kora"},
      {L"C:\\data\\..\\kelvor_out.kora", L"C:\\data\\..\\kelvor_out.kora"},
      {L"C:\\data\\" + longName, L"\\\\?\\C:\\data\\" + longName},
      {L"C:/data/./old/../" + longName, L"\\\\?\\C:\\data\\" + longName},
      {L"\\\\server\\share\\" + longName, L"\\\\?\\UNC\\server\\share\\" + longName},
      {L"\\\\?\\C:\\" + longName, L"\\\\?\\C:\\" + longName},
      {L"\\\\.\\COM42", L"\\\\.\\COM42"},
  };
  for (const auto& c : cases) EXPECT_EQ(withLongPathPrefix(c.path), c.expected);
}
#else
// A name is bytes: one that is no UTF-8 works as any other.
TEST_F(NativePathOnDisk, PosixNamesAreBytesUtf8OrNot) {
  const ByteText name = "\xff\xfe.kora";
  writeFile(inScratch(name), "bytes");
  EXPECT_EQ(contentOf(inScratch(name)), "bytes");
  EXPECT_EQ(namesIn(directory_.string()), std::vector<ByteText>{name});
}
#endif

}  // namespace
}  // namespace kelvor
