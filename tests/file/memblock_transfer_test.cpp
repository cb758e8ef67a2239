// Open files and memory blocks: blocks with and without their size, a block
// as large as the whole file, and sizes a file does not hold.

#include "file_fixture.hpp"

#include <orvel/memblock.hpp>

namespace orvel::test {
namespace {

TEST_F(FileTest, MemoryBlockTransfers) {
    MakeMemblock(1, 5);
    for (int i = 0; i < 5; ++i) WriteMemblockByte(1, i, 10 + i);
    OpenToWrite(1, "blocks.bin");
    WriteMemblock(1, 1);
    MakeFileFromMemblock(1, 1);
    CloseFile(1);
    EXPECT_EQ(ReadAll("blocks.bin"), Le32(5) + "\x0A\x0B\x0C\x0D\x0E" + "\x0A\x0B\x0C\x0D\x0E");

    OpenToRead(1, "blocks.bin");
    ReadMemblock(1, 2);
    ASSERT_EQ(GetMemblockSize(2), 5);
    EXPECT_EQ(MemblockByte(2, 4), 14);
    // The whole file's size (14), read from the current position (5 left).
    MakeMemblockFromFile(3, 1);
    ASSERT_EQ(GetMemblockSize(3), 14);
    EXPECT_EQ(MemblockByte(3, 4), 14);
    EXPECT_EQ(MemblockByte(3, 5), 0);
    EXPECT_EQ(FileEnd(1), 1);
    CloseFile(1);

    struct Row { const char* name; std::function<void()> call; uint32_t error; };
    const Row rows[] = {
        {"file 65", [] { ReadMemblock(65, 1); }, 8213},
        {"file not open", [] { WriteMemblock(5, 1); }, 8204},
        {"block 256", [] { OpenToWrite(5, "x.bin"); WriteMemblock(5, 256); }, 5101},
        {"block missing", [] { MakeFileFromMemblock(5, 9); }, 5103},
    };
    for (const Row& r : rows) EXPECT_EQ(ErrorOf(r.call), r.error) << r.name;
}

TEST_F(FileTest, ReadMemblockRefusesASizeTheFileDoesNotHold) {
    WriteAll("lying.bin", Le32(1000000) + "abc");
    OpenToRead(1, "lying.bin");
    EXPECT_EQ(ErrorOf([] { ReadMemblock(1, 4); }), 8211u);
    EXPECT_EQ(MemblockExist(4), 0);
    CloseFile(1);
    WriteAll("empty.bin", "");
    OpenToRead(1, "empty.bin");
    EXPECT_EQ(ErrorOf([] { MakeMemblockFromFile(4, 1); }), 8211u);
}

}  // namespace
}  // namespace orvel::test
