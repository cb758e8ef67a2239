// Open files: numbers, opening rules, typed values, lines and the end flag.

#include "file_fixture.hpp"

namespace orvel::test {
namespace {

// 0 and 65 lie outside 1 to 64: both opens raise 8213 and out.bin is never made, while a typed
// read on such a number raises nothing.
TEST_F(FileTest, FileNumbers) {
    WriteAll("in.bin", "x");
    for (int n : {0, 65}) {
        EXPECT_EQ(ErrorOf([&] { OpenToRead(n, "in.bin"); }), 8213u) << n;
        EXPECT_EQ(ErrorOf([&] { OpenToWrite(n, "out.bin"); }), 8213u) << n;
        EXPECT_EQ(ErrorOf([&] { ReadByte(n); }), 0u) << "typed reads only warn";
    }
    EXPECT_FALSE(std::filesystem::exists("out.bin"));

    EXPECT_EQ(ErrorOf([] { OpenToRead(64, "in.bin"); }), 0u);
    EXPECT_EQ(FileOpen(64), 1);
    EXPECT_EQ(ReadByte(64), 'x');
    // Opening a number that is already open raises 8203; a missing file raises 105 and leaves the
    // number closed.
    EXPECT_EQ(ErrorOf([] { OpenToRead(64, "in.bin"); }), 8203u);
    CloseFile(64);
    EXPECT_EQ(FileOpen(64), 0);
    EXPECT_EQ(ErrorOf([] { OpenToRead(1, "missing.bin"); }), 105u);
    EXPECT_EQ(FileOpen(1), 0);
}

// OpenToWrite on a name that exists raises no error, but the number stays closed and the file
// keeps its bytes.
TEST_F(FileTest, OpenToWriteLeavesAnExistingFileAlone) {
    WriteAll("keep.txt", "precious");
    EXPECT_EQ(ErrorOf([] { OpenToWrite(1, "keep.txt"); }), 0u);
    EXPECT_EQ(FileOpen(1), 0);
    EXPECT_EQ(ReadAll("keep.txt"), "precious");
}

TEST_F(FileTest, TypedValuesAreLittleEndianWithoutPadding) {
    OpenToWrite(1, "values.bin");
    WriteByte(1, 0x1FF);
    WriteWord(1, 0x12345);
    WriteLong(1, -2);
    WriteFloat(1, 1.5f);
    WriteString(1, "hi");
    WriteString(1, nullptr);
    CloseFile(1);
    // The explicit length of 17 is needed because the expected bytes contain NULs.
    EXPECT_EQ(ReadAll("values.bin"), std::string("\xFF" "\x45\x23" "\xFE\xFF\xFF\xFF" "\x00\x00\xC0\x3F" "hi\r\n" "\r\n", 17));

    OpenToRead(1, "values.bin");
    EXPECT_EQ(ReadByte(1), 0xFF);
    uint16_t word = 0;
    ReadWord(1, &word);
    EXPECT_EQ(word, 0x2345);
    int32_t value = 0;
    ReadLong(1, &value);
    EXPECT_EQ(value, -2);
    EXPECT_EQ(ReadFloat(1), 1.5f);
    EXPECT_EQ(ReadString(1), "hi");
    EXPECT_EQ(ReadString(1), "");
    // After the last CR LF the end flag is still 0; only a read that finds no bytes, which returns
    // 0, sets it.
    EXPECT_EQ(FileEnd(1), 0);
    EXPECT_EQ(ReadByte(1), 0) << "a read at the end gives 0";
    EXPECT_EQ(FileEnd(1), 1);
}

// A tab is kept, CR LF ends a line, other control bytes and a lone LF end a line and are dropped,
// a lone CR does not eat the byte after it, and bytes from 128 up stay in the text.
TEST_F(FileTest, ReadStringLineRules) {
    struct Row { const char* name; std::string content; std::vector<std::string> lines; };
    const Row rows[] = {
        {"CR LF, then a last line", "ab\tc\r\nxy", {"ab\tc", "xy"}},
        {"control bytes end a line", std::string("a\x01" "b\nc", 5), {"a", "b", "c"}},
        {"a lone CR keeps the next line whole", "one\rtwo", {"one", "two"}},
        {"bytes from 128 up are text", "\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WriteAll("lines.txt", r.content);
        OpenToRead(2, "lines.txt");
        for (std::size_t i = 0; i < r.lines.size(); ++i) {
            EXPECT_EQ(FileEnd(2), 0);
            EXPECT_EQ(ReadString(2), r.lines[i]);
        }
        // Here the flag is 1 without a further read, because the last line ended at the end of the
        // file and not at a line break.
        EXPECT_EQ(FileEnd(2), 1) << "the last line met the end of the file";
        CloseFile(2);
        std::filesystem::remove("lines.txt");
    }
}

// After skipping one byte, ReadLong finds only 02 03 and takes them low byte first with the upper
// bytes 0, giving 0x0302, and sets the end flag.
TEST_F(FileTest, ShortReadsAndSkips) {
    WriteAll("short.bin", "\x01\x02\x03");
    OpenToRead(1, "short.bin");
    SkipBytes(1, 1);
    EXPECT_EQ(FileEnd(1), 0);
    EXPECT_EQ(ReadLong(1), 0x0302) << "the bytes that came";
    EXPECT_EQ(FileEnd(1), 1);
    CloseFile(1);
    OpenToRead(1, "short.bin");
    // A skip far past the end sets the end flag at once.
    SkipBytes(1, 1 << 30);
    EXPECT_EQ(FileEnd(1), 1);
}

}  // namespace
}  // namespace orvel::test
