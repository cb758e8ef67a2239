// The calls a program writes with the integer types it happens to hold
// (timer values, 64-bit integers, sizes, masked colours) and with the
// strings the string commands return: each must compile against the public
// headers alone and reach the command with its value.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/engine_fixture.hpp"

#include <orvel.hpp>

namespace orvel::test {
namespace {

TEST_F(CoreTest, IntegersOfEveryTypeReachTheirCommandWithTheirValue) {
    EXPECT_EQ(Str(5u), "5");
    EXPECT_EQ(Str(5L), "5");
    EXPECT_EQ(Str(-5LL), "-5");
    EXPECT_EQ(Str(uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_EQ(Str(ValInteger("9000000000")), "9000000000");
    EXPECT_EQ(Str(uint32_t{4000000000u}), "4000000000");
    EXPECT_EQ(Str(static_cast<short>(-7)), "-7");
    EXPECT_FALSE(Str(Timer()).empty());
    EXPECT_EQ(Str(5), "5");
    EXPECT_EQ(Str(0.5), "0.5");

    MakeMemblock(1, 8);
    const uint32_t colour = 0xFF8040C0u, u = 0xBEEF0000u;
    const std::vector<int> v(7);
    EXPECT_EQ(ErrorOf([&] { WriteMemblockByte(1, 0, colour & 0xFF); }), 0u);
    EXPECT_EQ(MemblockByte(1, 0), 0xC0);
    EXPECT_EQ(ErrorOf([&] { WriteMemblockWord(1, 2, u >> 16); }), 0u);
    EXPECT_EQ(MemblockWord(1, 2), 0xBEEF);
    EXPECT_EQ(ErrorOf([&] { WriteMemblockDword(1, 4, v.size()); }), 0u);
    EXPECT_EQ(MemblockDword(1, 4), 7u);
    EXPECT_EQ(ErrorOf([] { WriteMemblockDword(1, 4, 5L); }), 0u);
    EXPECT_EQ(MemblockDword(1, 4), 5u);
    // A value that does not fit is refused as the int form refuses it, not
    // cut down to its low bits.
    EXPECT_EQ(ErrorOf([&] { WriteMemblockByte(1, 0, colour); }), 5107u);
    EXPECT_EQ(ErrorOf([] { WriteMemblockByte(1, 0, int64_t{1} << 32); }), 5107u);
    EXPECT_EQ(ErrorOf([&] { WriteMemblockWord(1, 2, u); }), 5108u);
    EXPECT_EQ(MemblockByte(1, 0), 0xC0);
    EXPECT_EQ(MemblockWord(1, 2), 0xBEEF);
    DeleteMemblock(1);
}

TEST_F(EngineTest, StringResultsAndStdStringsAreStringArguments) {
    const int score = 42;
    Text(10, 10, "Score " + Str(score));
    CenterText(320, 10, Upper("score ") + Str(score));
    EXPECT_EQ(TextWidth("Score " + Str(score)), TextWidth("Score 42"));
    const std::string name = "abc";
    EXPECT_EQ(Len(name), 3);
    EXPECT_EQ(Upper(Lower("MiXeD")), "MIXED");
    EXPECT_EQ(FindSubString(name, std::string("c")), 3);
    EXPECT_EQ(Left(Right(name, 2), 1), "b");
    // A null pointer is still a missing string.
    const char* missing = nullptr;
    EXPECT_EQ(Len(missing), 0);
    EXPECT_EQ(TextWidth(missing), 0);
    Print(Str(5));
    PrintInline(name);
    Print(missing);
    SetWindowTitle(std::string("Title ") + Str(1));
    EXPECT_EQ(WindowExist("Title " + Str(1)), 1);
    TempDir dir;
    EXPECT_EQ(FileExist(dir / "none.txt"), 0);
    LoadImageFile(dir / "none.png", 1);   // a missing file: runtime error, as with a C string
    EXPECT_EQ(ImageExist(1), 0);
}

}  // namespace
}  // namespace orvel::test
