// File blocks and folder blocks: the exact bytes, a whole tree packed and
// unpacked elsewhere, and folder blocks that try to write outside their
// target.

#include <map>

#include <sys/stat.h>

#include "file_fixture.hpp"

namespace orvel::test {
namespace {

namespace fs = std::filesystem;

// Every file below root, relative path -> content; folders as "<dir>".
std::map<std::string, std::string> Tree(const fs::path& root) {
    // Keys are paths relative to root, so two trees at different places compare equal when they
    // hold the same names and bytes; a folder maps to "<dir>" so that it never equals an empty
    // file.
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        std::ifstream in(e.path(), std::ios::binary);
        // For a folder the stream is never read, so only a file's own bytes land in the map.
        tree[rel] = e.is_directory() ? "<dir>"
                                     : std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tree;
}

// The expected layout is a little-endian file count, then for each file its path length counting
// the closing NUL, the path relative to the folder with backslash separators, the content length
// and the content; "a.txt" is 5 characters plus NUL, giving 6, and "sub\b.txt" gives 10.
TEST_F(FileTest, FolderBlockBytes) {
    fs::create_directories("src/sub");
    WriteAll("src/a.txt", "AA");
    WriteAll("src/sub/b.txt", "B");
    OpenToWrite(1, "pack.bin");
    WriteDirBlock(1, "src");
    CloseFile(1);
    // The count is 2 because only files get entries and "sub" has none of its own; the test also
    // fixes the order, with a.txt ahead of sub\b.txt.
    const std::string expected = Le32(2) + Le32(6) + std::string("a.txt\0", 6) + Le32(2) + "AA" +
                                 Le32(10) + std::string("sub\\b.txt\0", 10) + Le32(1) + "B";
    EXPECT_EQ(ReadAll("pack.bin"), expected);
}

// A file block is just a 32-bit length and the bytes, with no name; the name comes from the caller
// when the block is read back.
TEST_F(FileTest, FileBlockMakesItsFolders) {
    WriteAll("one.txt", "first");
    OpenToWrite(1, "file.bin");
    WriteFileBlock(1, "one.txt");
    CloseFile(1);
    EXPECT_EQ(ReadAll("file.bin"), Le32(5) + "first");
    OpenToRead(1, "file.bin");
    // Backslashes in the target are taken as separators, and the missing folders deep/er are made
    // before the file is written.
    ReadFileBlock(1, "deep\\er\\copy.txt");
    EXPECT_EQ(ReadAll("deep/er/copy.txt"), "first");
}

// The files cover an empty file, every byte value from 0 to 255, 200000 bytes whose values wrap
// past 255, and a name with spaces, all three levels deep.
TEST_F(FileTest, TreeSurvivesPackingAndUnpacking) {
    fs::create_directories("tree/empty folder is not packed");
    fs::create_directories("tree/x/y/z");
    WriteAll("tree/top.txt", "top");
    WriteAll("tree/x/empty.bin", "");
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    WriteAll("tree/x/y/bytes.bin", all);
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    WriteAll("tree/x/y/z/big.bin", big);
    WriteAll("tree/x/y/z/name with spaces.txt", "spaces");

    OpenToWrite(1, "tree.bin");
    WriteDirBlock(1, "tree");
    CloseFile(1);
    OpenToRead(1, "tree.bin");
    // The target "restored\copy" does not exist yet, so reading must make both levels.
    ReadDirBlock(1, "restored\\copy");
    CloseFile(1);

    auto original = Tree("tree");
    // A folder with no files produces no entry, so the restore cannot make it; it is dropped
    // before the comparison.
    original.erase("empty folder is not packed");
    EXPECT_EQ(Tree("restored/copy"), original);
    // The 8 entries are top.txt, x, x/empty.bin, x/y, x/y/bytes.bin, x/y/z and the two files in z,
    // so this proves Tree really walked the whole source.
    EXPECT_EQ(original.size(), 8u);
}

// Seven entries each try a different way out of the target: an absolute path, a leading backslash,
// "..", ".." nested behind a folder, ".." with forward slashes and a drive name; only the last one
// is harmless.
TEST_F(FileTest, FolderBlockWritesNothingOutsideItsTarget) {
    fs::create_directories("target");
    auto entry = [&](const std::string& path, const std::string& content) {
        return Le32(static_cast<uint32_t>(path.size() + 1)) + path + std::string(1, '\0') +
               Le32(static_cast<uint32_t>(content.size())) + content;
    };
    // dir_ is the current folder, so an escape here would show up as outside.txt next to target.
    const std::string outside = dir_.path() + "/outside.txt";
    std::string block = Le32(7) +
        entry(outside, "absolute") +
        entry("\\rooted.txt", "rooted") +
        entry("..\\up.txt", "up") +
        entry("sub\\..\\..\\up2.txt", "up2") +
        entry("sub/../../up3.txt", "up3") +
        entry("C:\\drive.txt", "drive") +
        entry("fine\\ok.txt", "ok");
    WriteAll("hostile.bin", block);
    OpenToRead(1, "hostile.bin");
    // Refused entries must still have their content skipped, otherwise the good entry after them
    // would be read from the wrong offset.
    ReadDirBlock(1, "target");
    CloseFile(1);

    EXPECT_EQ(ReadAll("target/fine/ok.txt"), "ok") << "a good entry after refused ones";
    // "/rooted.txt" looks at the filesystem root, and "target/C:/drive.txt" checks that the drive
    // name did not become a folder inside the target.
    for (const char* name : {"outside.txt", "up.txt", "up2.txt", "up3.txt", "/rooted.txt", "target/C:/drive.txt"})
        EXPECT_FALSE(fs::exists(name)) << name;
    // Two entries means the folder fine and the file fine/ok.txt, and nothing else under target.
    EXPECT_EQ(Tree("target").size(), 2u) << "only fine/ and fine/ok.txt";
}

// The target holds a link to an outside file, a link to an outside folder, a second hard name for
// an outside file and a FIFO; each hostile entry aims at one of them.
TEST_F(FileTest, FolderBlockNeverWritesThroughLinksInItsTarget) {
    fs::create_directories("outside");
    fs::create_directories("target");
    WriteAll("outside/victim.txt", "keep");
    WriteAll("outside/linked.txt", "keep");
    fs::create_symlink("../outside/victim.txt", "target/file-link");
    fs::create_symlink("../outside", "target/folder-link");
    fs::create_hard_link("outside/linked.txt", "target/hard-link");
    // ASSERT stops the test if the pipe cannot be made, since the pipe entry would then check
    // nothing.
    ASSERT_EQ(mkfifo("target/pipe", 0600), 0);
    // The snapshot covers names and contents, so an overwrite through either link or the hard
    // link, or a new file or folder made through the folder link, changes it.
    const auto before = Tree("outside");
    auto entry = [&](const std::string& path, const std::string& content) {
        return Le32(static_cast<uint32_t>(path.size() + 1)) + path + std::string(1, '\0') +
               Le32(static_cast<uint32_t>(content.size())) + content;
    };
    const std::string block = Le32(7) +
        entry("file-link", "through a link to a file") +
        entry("folder-link\\victim.txt", "through a link to a folder") +
        entry("folder-link\\new.txt", "a new file through a link") +
        entry("folder-link\\deeper\\new.txt", "a new folder through a link") +
        entry("hard-link", "through a second name") +
        entry("pipe", "into a pipe") +
        entry("fine\\ok.txt", "ok");
    WriteAll("links.bin", block);
    OpenToRead(1, "links.bin");
    ReadDirBlock(1, "target");
    CloseFile(1);

    EXPECT_EQ(Tree("outside"), before);
    EXPECT_EQ(ReadAll("target/fine/ok.txt"), "ok") << "a good entry after refused ones";
    // The link itself must be left as a link and not replaced by a plain file.
    EXPECT_TRUE(fs::is_symlink("target/file-link"));
}

// Each row gives a block and the end flag expected after reading it: a count with no entries
// reaches the end, a path length of 0x7FFFFFFF with 3 bytes behind it is refused before those
// bytes are consumed, so the end is not reached, and a huge content length writes the 5 bytes
// present and then hits the end.
TEST_F(FileTest, TruncatedFolderBlocksStopQuietly) {
    struct Row { const char* name; std::string block; int end; };
    const Row rows[] = {
        {"a count with nothing behind it", Le32(1000000), 1},
        {"a path longer than any real one", Le32(1) + Le32(0x7FFFFFFF) + "abc", 0},
        {"content cut off", Le32(1) + Le32(4) + std::string("a.t\0", 4) + Le32(0x7FFFFFF0) + "short", 1},
    };
    // Each pass rewrites cut.bin and reuses file number 1 and the folder "cut", so every row is
    // closed before the next one opens.
    for (const Row& r : rows) {
        WriteAll("cut.bin", r.block);
        OpenToRead(1, "cut.bin");
        ReadDirBlock(1, "cut");
        EXPECT_EQ(FileEnd(1), r.end) << r.name;
        CloseFile(1);
    }
    // The third row leaves a.t holding only the bytes that were actually in the block.
    EXPECT_EQ(ReadAll("cut/a.t"), "short") << "the bytes that were there";
}

}  // namespace
}  // namespace orvel::test
