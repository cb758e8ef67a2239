// String commands: conversions, cutting, searching, tokens, the caller's
// memory and the shared work string.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include <orvel/strings.hpp>

#include "text/work_string.hpp"

namespace orvel {
namespace {

// One labelled comparison: each `got` is built as a std::string when its case is made, so a later
// case's call cannot change an earlier result.
struct Case {
    const char* what;
    std::string got;
    std::string want;
};

// Uses EXPECT rather than ASSERT, so every failing case in a list is reported, each labelled with
// its `what`.
void ExpectCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(StringConversions, FormatsAndCharacterCodes) {
    // Bin always gives 32 two's-complement digits after '%', so -1 is all ones and INT_MIN only
    // the top bit. Hex is upper case with no leading zeros, and 0 gives "0". A float Str shows 12
    // significant digits of the widened value: 0.1f is 0.1000000014901..., which rounds to
    // 0.10000000149. Chr keeps the low byte, so 256 + 66 gives 66, 'B'; Chr(0) is empty because a
    // zero byte ends the string.
    ExpectCases({
        {"Bin 5", Bin(5), "%00000000000000000000000000000101"},
        {"Bin -1", Bin(-1), "%11111111111111111111111111111111"},
        {"Bin INT_MIN", Bin(INT_MIN), "%10000000000000000000000000000000"},
        {"Hex 255", Hex(255), "FF"},
        {"Hex -1", Hex(-1), "FFFFFFFF"},
        {"Hex 0", Hex(0), "0"},
        {"Str int -5", Str(-5), "-5"},
        {"Str float 0.1 (widened, 12 digits)", Str(0.1f), "0.10000000149"},
        {"Str float 1/3", Str(1.0f / 3.0f), "0.333333343267"},
        {"Str double 0.1", Str(0.1), "0.1"},
        {"Str double 1/3 (16 digits)", Str(1.0 / 3.0), "0.3333333333333333"},
        {"Chr 65", Chr(65), "A"},
        {"Chr keeps the low byte", Chr(256 + 66), "B"},
        {"Chr 0 is empty", Chr(0), ""},
    });
    EXPECT_EQ(Asc("A"), 65);
    // The first byte is read as unsigned, and a null string gives 0.
    EXPECT_EQ(Asc("\xFF"), 255);  // bytes are unsigned
    EXPECT_EQ(Asc(nullptr), 0);
}

TEST(StringConversions, TextToNumbers) {
    EXPECT_DOUBLE_EQ(Val("3.25"), 3.25);
    // Val parses the leading number and stops at the first byte that cannot continue it, so
    // "-1.5e2xyz" gives -150; with no number at all it gives 0.
    EXPECT_DOUBLE_EQ(Val("-1.5e2xyz"), -150.0);
    EXPECT_DOUBLE_EQ(Val("abc"), 0.0);
    EXPECT_DOUBLE_EQ(Val(nullptr), 0.0);
    // The result is 64-bit. Parsing is decimal, so "0x10" stops at the 'x' after "0" and gives 0.
    EXPECT_EQ(ValInteger("9000000000"), 9000000000LL);  // beyond 32 bits
    EXPECT_EQ(ValInteger("-12x"), -12);
    EXPECT_EQ(ValInteger("0x10"), 0);  // decimal only
    EXPECT_EQ(ValInteger(nullptr), 0);
}

TEST(StringCutting, EdgeCases) {
    // Mid with one count returns the single character at a 1-based position; 0, negative or past
    // the end gives "". Left and Right clamp the count to the length, and zero or negative counts
    // give "".
    ExpectCases({
        {"Mid at 3", Mid("abc", 3), "c"},
        {"Mid at 1", Mid("abc", 1), "a"},
        {"Mid past the end", Mid("abc", 4), ""},
        {"Mid at 0", Mid("abc", 0), ""},
        {"Mid negative", Mid("abc", -1), ""},
        {"Left 2", Left("abc", 2), "ab"},
        {"Left -2", Left("abc", -2), ""},
        {"Left 0", Left("abc", 0), ""},
        {"Left beyond", Left("abc", 5), "abc"},
        {"Right 2", Right("abc", 2), "bc"},
        {"Right 0", Right("abc", 0), ""},
        {"Right beyond", Right("abc", 5), "abc"},
        {"Right negative", Right("abc", -1), ""},
        {"Left of missing", Left(nullptr, 2), ""},
        {"Spaces 3", Spaces(3), "   "},
        {"Spaces 0", Spaces(0), ""},
        {"Spaces -3", Spaces(-3), ""},
        {"Upper", Upper("Hello, World 1"), "HELLO, WORLD 1"},
        {"Lower", Lower("Hello, World 1"), "hello, world 1"},
    });
    // A null string has length 0.
    EXPECT_EQ(Len("abc"), 3);
    EXPECT_EQ(Len(nullptr), 0);
}

// Strings longer than the work string's first 257 bytes make it grow, and
// the results must still hold every byte.
TEST(StringCutting, LongStringsGrowTheWorkString) {
    // text is 5 + 1000 + 3 = 1008 bytes. Left 1004 keeps "START" plus 999 x's. Position 1006 is
    // the 'E', because START is 1-5 and the x's are 6-1005.
    const std::string body(1000, 'x');
    const std::string text = "START" + body + "END";
    EXPECT_EQ(Right(text.c_str(), 3), "END");
    EXPECT_EQ(Left(text.c_str(), 1004), "START" + body.substr(0, 999));
    EXPECT_EQ(Mid(text.c_str(), 1006), "E");
    EXPECT_EQ(Upper(text.c_str()), "START" + std::string(1000, 'X') + "END");
    EXPECT_EQ(Spaces(5000), std::string(5000, ' '));
    // A short string after a long one is cut at its own end.
    EXPECT_EQ(Lower("AB"), "ab");
}

// The work string is made lazily with 257 zeroed bytes. A request for n fits while n + 2 <= size,
// so 255 returns the same pointer. A request for 1000 gives 1002 bytes, all zero, even though the
// old bytes were set to 'q' first: the old contents are not carried over.
TEST(WorkString, AtLeast257BytesGrowsToLengthPlusTwoZeroFilled) {
    text::ReleaseWorkString();
    EXPECT_EQ(text::WorkStringSize(), 0u);

    char* work = text::WorkString();
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(text::WorkStringSize(), 257u);
    for (std::size_t i = 0; i < 257; ++i) ASSERT_EQ(work[i], 0) << i;

    EXPECT_EQ(text::WorkString(255), work);  // 255 + 2 still fits
    std::memset(work, 'q', 257);
    char* grown = text::WorkString(1000);
    ASSERT_NE(grown, nullptr);
    ASSERT_EQ(text::WorkStringSize(), 1002u);
    for (std::size_t i = 0; i < 1002; ++i) ASSERT_EQ(grown[i], 0) << i;

    // The text is copied into the work string, and null loads an empty string.
    char* loaded = text::LoadWorkString("hello");
    EXPECT_STREQ(loaded, "hello");
    EXPECT_STREQ(text::LoadWorkString(nullptr), "");
    text::ReleaseWorkString();
}

TEST(StringSearch, PositionsAndComparisons) {
    // Positions are 1-based and 0 means not found. An empty needle gives 1 for FindSubString but 0
    // for FindChar and FindLastChar. CompareStrings gives 1 for an exact, case-sensitive match and
    // 0 otherwise, and treats null as "".
    EXPECT_EQ(FindSubString("hello", "ll"), 3);
    EXPECT_EQ(FindSubString("hello", "lo"), 4);
    EXPECT_EQ(FindSubString("hello", "lll"), 0);
    EXPECT_EQ(FindSubString("hello", ""), 1);
    EXPECT_EQ(FindSubString(nullptr, "a"), 0);
    EXPECT_EQ(FindChar("hello", "l"), 3);
    EXPECT_EQ(FindChar("hello", "lx"), 3);  // only the first byte counts
    EXPECT_EQ(FindLastChar("hello", "l"), 4);
    EXPECT_EQ(FindChar("hello", "z"), 0);
    EXPECT_EQ(FindChar("hello", ""), 0);
    EXPECT_EQ(FindLastChar("hello", ""), 0);
    EXPECT_EQ(CompareStrings("abc", "abc"), 1);
    EXPECT_EQ(CompareStrings("abc", "abC"), 0);
    EXPECT_EQ(CompareStrings("abc", "ab"), 0);
    EXPECT_EQ(CompareStrings(nullptr, ""), 1);
}

TEST(StringTokens, SplitsOneStringAtATime) {
    // Leading and repeated delimiters are skipped. Once the string is used up, each call returns
    // "".
    EXPECT_EQ(FirstToken(",,alpha,beta;;gamma;", ",;"), "alpha");
    EXPECT_EQ(NextToken(",;"), "beta");
    EXPECT_EQ(NextToken(",;"), "gamma");
    EXPECT_EQ(NextToken(",;"), "");
    EXPECT_EQ(NextToken(",;"), "");

    // The delimiters may change from call to call.
    EXPECT_EQ(FirstToken("a b,c d", " "), "a");
    // The remaining text is "b,c d": split at ',' it gives "b", then split at ' ' the rest "c d"
    // gives "c".
    EXPECT_EQ(NextToken(","), "b");
    EXPECT_EQ(NextToken(" "), "c");
    EXPECT_EQ(NextToken(" "), "d");

    // A new FirstToken starts over on its own string.
    EXPECT_EQ(FirstToken("one two", " "), "one");
    // A second FirstToken drops what was left of "one two".
    EXPECT_EQ(FirstToken("three four", " "), "three");
    EXPECT_EQ(NextToken(" "), "four");

    // A string of nothing but delimiters has no tokens. Null delimiters leave the whole string as
    // one token.
    EXPECT_EQ(FirstToken(",,,", ","), "");
    EXPECT_EQ(NextToken(","), "");
    EXPECT_EQ(FirstToken(nullptr, ","), "");
    EXPECT_EQ(FirstToken("whole", nullptr), "whole");
}

// The tokeniser keeps its own copy: other string commands (which use the
// work string) and changes to the caller's buffer do not disturb it.
TEST(StringTokens, SurviveOtherCommandsAndCallerChanges) {
    // The caller's buffer is zeroed, and the work string is reused and grown, between the
    // tokeniser's calls.
    char line[] = "red green blue";
    EXPECT_EQ(FirstToken(line, " "), "red");
    std::memset(line, 0, sizeof line);
    EXPECT_EQ(Upper("something else entirely"), "SOMETHING ELSE ENTIRELY");
    EXPECT_EQ(Spaces(600).size(), 600u);
    EXPECT_EQ(NextToken(" "), "green");
    EXPECT_EQ(NextToken(" "), "blue");
}

TEST(StringCallerMemory, AppendAndReverseInPlace) {
    // A null source leaves the buffer unchanged, and a null destination gives 0. Appending the
    // buffer onto itself doubles the text to 10 bytes, which 32 bytes hold.
    char buffer[32] = "ab";
    EXPECT_EQ(AppendString(buffer, "cde"), 4);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(AppendString(buffer, nullptr), 1);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(AppendString(buffer, buffer), 6);  // onto itself
    EXPECT_STREQ(buffer, "abcdeabcde");
    EXPECT_EQ(AppendString(nullptr, "x"), 0);

    // The reversal happens in the caller's buffer, which also holds the result. With an odd length
    // the middle byte stays where it is.
    EXPECT_EQ(ReverseString(buffer), "edcbaedcba");
    EXPECT_STREQ(buffer, "edcbaedcba");
    char odd[] = "xyz";
    EXPECT_EQ(ReverseString(odd), "zyx");
    EXPECT_EQ(ReverseString(nullptr), "");
}

}  // namespace
}  // namespace orvel
