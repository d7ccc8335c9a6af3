#include "common/unicode_text.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(UnicodeText, EveryPlaneGoesBothWaysUnchanged) {
  const struct {
    const char* script;
    ByteText utf8;
    std::u16string utf16;
  } cases[] = {
      {"ASCII", "kelvor_out.kora", u"kelvor_out.kora"},
      {"empty", "", u""},
      {"Latin-1", "M\xc3\xbcller", u"M\u00fcller"},
      {"Greek", "\xce\xb4\xce\xad\xce\xbd\xcf\x84\xcf\x81\xce\xbf",
       u"\u03b4\u03ad\u03bd\u03c4\u03c1\u03bf"},
      {"CJK", "\xe6\x95\xb0\xe6\x8d\xae", u"\u6570\u636e"},
      {"emoji, a surrogate pair", "\xf0\x9f\x8c\xbf", u"\U0001F33F"},
      {"the last code point", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
      {"a zero", ByteText("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8);
  }
}

TEST(UnicodeText, Utf8ThatIsNotValidIsRefused) {
  const struct {
    const char* fault;
    ByteText bytes;
  } cases[] = {
      {"a Latin-1 byte", "M\xfcller"},
      {"a stray continuation byte", "a\x80"},
      {"a sequence cut short", "\xe6\x95"},
      {"a sequence cut by an ASCII byte", "\xe6\x95x"},
      {"an overlong slash", "\xc0\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf"},
      {"an encoded surrogate", "\xed\xa0\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"},
      {"byte FF", "\xff\xfe.kora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(utf16FromUtf8(c.bytes), std::nullopt);
  }
}

TEST(UnicodeText, Utf16WithALoneSurrogateIsRefused) {
  const struct {
    const char* fault;
    std::u16string units;
  } cases[] = {
      {"a high surrogate at the end", u"a\xd83c"},
      {"a high surrogate before a letter", u"\xd83cx"},
      {"two high surrogates", u"\xd83c\xd83c\xdf3f"},
      {"a low surrogate alone", u"\xdf3f.kora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(utf8FromUtf16(c.units), std::nullopt);
  }
}

}  // namespace
}  // namespace kelvor
