/*
 * Checks that arguments and environment values arrive as the program's byte texts. The Windows
 * tests expect UTF-8 made from wide strings; the others expect the same bytes back, valid UTF-8 or
 * not. The environment tests set KELVOR_TEST_FOLDER for the whole process and remove it at the
 * end, which also covers the unset case.
 */
#include "common/program_text.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace kelvor {
namespace {

#ifdef _WIN32
// The quoted word must arrive as one argument, spaces kept and quotes gone. U+1F33F takes two
// UTF-16 units and four UTF-8 bytes, so the pair has to be joined.
TEST(ProgramText, TheWideCommandLineArrivesInUtf8) {
  ByteText problem;
  EXPECT_EQ(argumentsOfCommandLine(
                L"kelvor.exe -o \"M\u00fcller \u03b4\u03ad\u03bd\u03c4\u03c1\u03bf \u6570\u636e "
                L"\U0001F33F.kora\" 7",
                problem),
            (std::vector<ByteText>{"kelvor.exe", "-o",
                                   "M\xc3\xbcller \xce\xb4\xce\xad\xce\xbd\xcf\x84\xcf\x81\xce\xbf "
                                   "\xe6\x95\xb0\xe6\x8d\xae \xf0\x9f\x8c\xbf.kora",
                                   "7"}));
}

// Such a name has no UTF-8 form: the argument is refused, not mended into
// the name of another file.
TEST(ProgramText, AnArgumentWithALoneSurrogateIsRefused) {
  ByteText problem;
  // The high surrogate is followed by 'x' instead of a low one. Counting starts at the program's
  // name, which makes this argument 2.
  EXPECT_EQ(argumentsOfCommandLine(L"kelvor.exe -o \xd83cx.kora 7", problem), std::nullopt);
  EXPECT_EQ(problem,
            "argument 2 is not valid Unicode text (it holds a lone surrogate); rename the file or "
            "folder it names");
}

TEST(ProgramText, EnvironmentVariablesArriveInUtf8) {
  ASSERT_TRUE(
      SetEnvironmentVariableW(L"KELVOR_TEST_FOLDER", L"C:\\Users\\M\u00fcller\\\u6570\u636e"));
  EXPECT_EQ(environmentVariable("KELVOR_TEST_FOLDER"),
            "C:\\Users\\M\xc3\xbcller\\\xe6\x95\xb0\xe6\x8d\xae");
  // Longer than the MAX_PATH characters offered at first, so this takes the path that enlarges the
  // buffer.
  ASSERT_TRUE(SetEnvironmentVariableW(L"KELVOR_TEST_FOLDER", std::wstring(400, L'x').c_str()));
  EXPECT_EQ(environmentVariable("KELVOR_TEST_FOLDER"), ByteText(400, 'x'));
  SetEnvironmentVariableW(L"KELVOR_TEST_FOLDER", nullptr);
  EXPECT_EQ(environmentVariable("KELVOR_TEST_FOLDER"), std::nullopt);
}
#else
TEST(ProgramText, ArgumentsAndEnvironmentAreTheBytesAsTheyAre) {
  char program[] = "kelvor";
  // Neither 0xff nor 0xfe can occur in UTF-8, so a conversion or check on the way would show.
  char name[] = "\xff\xfe.kora";
  char* argv[] = {program, name, nullptr};
  ByteText problem;
  EXPECT_EQ(programArguments(2, argv, problem), (std::vector<ByteText>{"kelvor", "\xff\xfe.kora"}));
  ASSERT_EQ(setenv("KELVOR_TEST_FOLDER", "/home/\xff\xfe", 1), 0);
  EXPECT_EQ(environmentVariable("KELVOR_TEST_FOLDER"), "/home/\xff\xfe");
  unsetenv("KELVOR_TEST_FOLDER");
  EXPECT_EQ(environmentVariable("KELVOR_TEST_FOLDER"), std::nullopt);
}
#endif

}  // namespace
}  // namespace kelvor
