// String and CDynamicArray: the operations other modules build on.
#include "support/capture_sink.h"

#include <vorn/base/sys.h>
#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

#include <gtest/gtest.h>

#include <string>

using namespace NVorn;

TEST(String, EmptyAndAssign) {
    String s;
    // Size counts the terminator, so an empty string has Size 1 and "hel" has 4. A null pointer is
    // taken as empty.
    EXPECT_EQ(s.Size(), 1);
    EXPECT_TRUE(s.Equals(""));
    String n(static_cast<const char*>(nullptr));
    EXPECT_TRUE(n.Equals(""));
    s.Assign("hello", 3);
    EXPECT_TRUE(s.Equals("hel"));
    EXPECT_EQ(s.Size(), 4);
    // Assigning from a pointer into the string's own buffer must still work: "hel" + 1 gives "el".
    // Equals compares case-sensitively.
    s.Assign(s.CStr() + 1); // from its own buffer
    EXPECT_TRUE(s.Equals("el"));
    EXPECT_FALSE(s.Equals("El"));
}

TEST(String, AppendConcatFormat) {
    String s("ab");
    s.Append("", 0);
    EXPECT_TRUE(s.Equals("ab"));
    s.Append(String("cd"));
    EXPECT_TRUE(s.Equals("abcd"));
    // Concat returns a new string and leaves s as "abcd", unlike Append, which changes s.
    EXPECT_TRUE(s.Concat(String("!")).Equals("abcd!"));
    EXPECT_TRUE(s.Equals("abcd"));
    s.Format("%d-%s", 7, "x");
    EXPECT_TRUE(s.Equals("7-x"));
}

TEST(String, FormatTruncatesHugeOutputWithOneWarning) {
    CCaptureSink log;
    std::string big(50000, 'z');
    String s;
    // Format goes through a fixed buffer of kFormatBuffer chars, so 50000 characters are cut to
    // kFormatBuffer - 1. The capture sink catches the logged warning.
    s.Format("%s", big.c_str());
    EXPECT_EQ(s.Length(), String::kFormatBuffer - 1);
    EXPECT_TRUE(log.Contains("truncated"));
}

TEST(String, FindAndContains) {
    String s("the -windowed flag");
    EXPECT_EQ(s.Find("-windowed"), 4);
    // Contains takes a printf-style pattern: "-%s" with "win" searches for "-win".
    EXPECT_TRUE(s.Contains("-%s", "win"));
    // A needle longer than the text gives -1 instead of reading past the end.
    EXPECT_EQ(s.Find("the -windowed flag and more"), -1);
    EXPECT_EQ(s.Find("nope"), -1);
    EXPECT_EQ(String("ab").Find("abc"), -1);
}

TEST(String, RemoveTable) {
    struct Case {
        const char* text;
        int start, count;
        const char* expected;
    } cases[] = {
        {"abcdef", 1, 2, "adef"}, {"abcdef", 0, 0, ""},    {"abcdef", 4, 10, "abcd"},
        {"abcdef", -1, 2, ""},    {"abcdef", 7, 1, ""},     {"abcdef", 0, 6, ""},
        {"abcdef", 6, 1, ""},     {"abcdef", 2, -3, ""},
    };
    // The table pins Remove at the edges. Only a start inside the text with a positive count keeps
    // text, and a count running past the end is cut there: 4 + 10 on "abcdef" leaves "abcd". Every
    // other row yields an empty string.
    for (const Case& c : cases) {
        EXPECT_STREQ(String(c.text).Remove(c.start, c.count).CStr(), c.expected)
            << c.text << " " << c.start << " " << c.count;
    }
}

TEST(String, SplitFirstTakesTokensFromTheFront) {
    String s("a,b");
    // SplitFirst returns the text before the first separator and keeps the rest. With no separator
    // left it returns everything and empties the string. A separator of several characters such as
    // "::" is removed whole.
    EXPECT_STREQ(s.SplitFirst(",").CStr(), "a");
    EXPECT_STREQ(s.CStr(), "b");
    EXPECT_STREQ(s.SplitFirst(",").CStr(), "b");
    EXPECT_STREQ(s.CStr(), "");
    String t("x::y::z");
    EXPECT_STREQ(t.SplitFirst("::").CStr(), "x");
    EXPECT_STREQ(t.SplitFirst("::").CStr(), "y");
    EXPECT_STREQ(t.CStr(), "z");
}

TEST(String, NumberConversionsFollowTheCLibrary) {
    // Parsing follows atoi/atof: leading whitespace is skipped, parsing stops at the first
    // character that cannot continue the number, and text with no number gives 0.
    EXPECT_EQ(String("  42abc").ToInt(), 42);
    EXPECT_EQ(String("-7").ToInt(), -7);
    EXPECT_EQ(String("x").ToInt(), 0);
    EXPECT_FLOAT_EQ(String(" 2.5e1z").ToFloat(), 25.0f);
}

TEST(Sys, HashAndCompare) {
    EXPECT_EQ(StrHash(""), 0);
    // The hash starts at 0 and folds each byte as h * 31 + byte, so "ab" is 97 * 31 + 98 = 3105.
    EXPECT_EQ(StrHash("a"), 97);
    EXPECT_EQ(StrHash("ab"), 97 * 31 + 98);
    // Wraps in 32 bits; bytes count as signed.
    EXPECT_EQ(StrHash("\xe9"), -23);
    EXPECT_EQ(StrHash("image/png"), -879258763);
    // StrCompare reads bytes as unsigned, so 0xE9 (233) sorts after 'z' (122), unlike the signed
    // bytes of the hash.
    EXPECT_GT(StrCompare("\xe9", "z"), 0); // unsigned bytes
    EXPECT_LT(StrCompare("abc", "abd"), 0);
    EXPECT_EQ(StrCompareN("abcx", "abcy", 3), 0);
    char buffer[8];
    char* end = StrCopy(buffer, "hey");
    // StrCopy returns a pointer past the terminator: for "hey" that is buffer + 4, not the '\0' at
    // buffer + 3.
    EXPECT_EQ(end, buffer + 4);
    EXPECT_FLOAT_EQ(StrToFloat("  \t1.5"), 1.5f);
}

TEST(Sys, CounterIsMonotonic) {
    uint64_t a = GetCounter();
    uint64_t b = GetCounter();
    EXPECT_GE(b, a);
    // A frequency of 1e9 means counter ticks are nanoseconds.
    EXPECT_EQ(GetFrequency(), 1000000000ll);
    EXPECT_GE(CounterSeconds(a, b), 0.0);
}

TEST(DynamicArray, GrowsToExactlyTheNeededSize) {
    CDynamicArray<int> a;
    // Capacity starts at 1 and grows only to the count needed, so three adds give 3. Clear shrinks
    // it back to 1.
    EXPECT_EQ(a.Capacity(), 1);
    a.Add(1);
    a.Add(2);
    a.Add(3);
    EXPECT_EQ(a.Capacity(), 3);
    a.Clear();
    EXPECT_EQ(a.Capacity(), 1);
    EXPECT_EQ(a.Count(), 0);
    a.Add(4);
    EXPECT_EQ(a.Capacity(), 1);
    a.Add(5);
    EXPECT_EQ(a.Capacity(), 2);
    a.Add(6);
    EXPECT_EQ(a.Capacity(), 3);
    EXPECT_EQ(a[0] + a[1] + a[2], 15);
    a.Resize(2);
    EXPECT_EQ(a.Count(), 2);
    // After Resize(2) holds 4 and 5, RemoveAt(0) shifts 5 down to index 0.
    a.RemoveAt(0);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(a[0], 5);
}

TEST(DynamicArray, HoldsStringsAndAddsItsOwnElements) {
    CDynamicArray<String> a;
    a.Add(String("one"));
    // a[0] refers into the array's own storage, which each Add reallocates as capacity grows one
    // at a time. Add has to take the value before the old buffer goes.
    for (int i = 0; i < 20; ++i) a.Add(a[0]); // the source lives in the old buffer
    EXPECT_EQ(a.Count(), 21);
    EXPECT_STREQ(a[20].CStr(), "one");
    CDynamicArray<String> copy(a);
    // The copy constructor copies each String, so changing the copy leaves a unchanged.
    copy[0] = "changed";
    EXPECT_STREQ(a[0].CStr(), "one");
}

TEST(DynamicArray, OwnedVariantDeletesItsElements) {
    // alive counts Items in existence. The owned array deletes its pointers on Clear and when it
    // is destroyed, so the count comes back to 0 both times.
    static int alive = 0;
    struct Item {
        Item() { ++alive; }
        virtual ~Item() { --alive; }
    };
    {
        CDynamicArrayOwned<Item> a;
        a.Add(VORN_NEW(Item));
        a.Add(VORN_NEW(Item));
        EXPECT_EQ(alive, 2);
        a.Clear();
        EXPECT_EQ(alive, 0);
        a.Add(VORN_NEW(Item));
    }
    EXPECT_EQ(alive, 0);
}
