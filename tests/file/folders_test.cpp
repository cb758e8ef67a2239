// The current folder, listings, the search cursor, file and folder
// operations and the questions about names.

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "core/core.hpp"
#include "file_fixture.hpp"

namespace orvel::test {
namespace {

namespace fs = std::filesystem;

// Before FindFirst the cursor reports type -1 and empty strings; the walk then gives ".", "..",
// and the other names sorted, with type 1 for a folder, 0 for a file and -1 once it has passed the
// last entry.
TEST_F(FileTest, SearchCursor) {
    EXPECT_EQ(GetFileType(), -1) << "before any search";
    EXPECT_EQ(GetFileName(), "");
    EXPECT_EQ(GetFileDate(), "");

    fs::create_directory("sub");
    // b.txt is written before a.txt, so the expected order shows the listing is sorted rather than
    // in creation order.
    WriteAll("b.txt", "b");
    WriteAll("a.txt", "a");
    // This sets a.txt's access and change times to 1000000000 seconds after the epoch, so its date
    // is known.
    struct utimbuf times{1000000000, 1000000000};
    utime("a.txt", &times);

    struct Seen { std::string name; int type; };
    std::vector<Seen> seen;
    FindFirst();
    std::string dateOfA;
    while (GetFileType() != -1) {
        seen.push_back({GetFileName(), GetFileType()});
        if (GetFileName() == "a.txt") dateOfA = GetFileDate();
        FindNext();
    }
    ASSERT_EQ(seen.size(), 5u);
    const Seen expected[] = {{".", 1}, {"..", 1}, {"a.txt", 0}, {"b.txt", 0}, {"sub", 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].name, expected[i].name);
        EXPECT_EQ(seen[i].type, expected[i].type) << expected[i].name;
    }
    const time_t t = 1000000000;
    char text[64];
    // ctime_r writes 24 characters of date text, then a newline and a NUL; GetFileDate must give
    // those 24 characters, in local time, without the newline.
    ctime_r(&t, text);
    EXPECT_EQ(dateOfA, std::string(text, 24));
    EXPECT_EQ(GetFileCreation().size(), 24u);

    // One more FindNext after the end raises 8002.
    EXPECT_EQ(ErrorOf([] { FindNext(); }), 8002u) << "past the end";
}

// Checklist entries count from 1, and entries 1 and 2 are "." and "..", so a.txt is at 3 and sub
// at 4; ValueA is 0 for a file and 1 for a folder.
TEST_F(FileTest, ChecklistsAndCurrentFolder) {
    fs::create_directory("sub");
    WriteAll("a.txt", "a");
    PerformChecklistForFiles();
    ASSERT_EQ(ChecklistQuantity(), 4);
    EXPECT_EQ(ChecklistString(3), "a.txt");
    EXPECT_EQ(ChecklistValueA(3), 0);
    EXPECT_EQ(ChecklistString(4), "sub");
    EXPECT_EQ(ChecklistValueA(4), 1);

    PerformChecklistForDrives();
    ASSERT_GE(ChecklistQuantity(), 1);
    EXPECT_EQ(ChecklistString(1), "/");
    for (int i = 1; i <= ChecklistQuantity(); ++i) EXPECT_TRUE(fs::is_directory(ChecklistString(i))) << i;

    // canonical because the temporary path may pass through links, and GetDir reports the resolved
    // folder.
    EXPECT_EQ(fs::path(GetDir()), fs::canonical(dir_.path()));
    SetDir("sub");
    EXPECT_EQ(fs::path(GetDir()), fs::canonical(dir_.path()) / "sub");
    // Back to the test folder before the failure cases; a missing folder and a null name both
    // raise 8003.
    SetDir("..");
    EXPECT_EQ(ErrorOf([] { SetDir("no such folder"); }), 8003u);
    EXPECT_EQ(ErrorOf([] { SetDir(nullptr); }), 8003u);
    // AppName is the executable path the kernel reports for this process, and WindowsDir is fixed
    // at "/usr".
    EXPECT_EQ(AppName(), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(WindowsDir(), "/usr");
}

// The print console as Dir and DriveList see it.
std::vector<std::string> gPrinted;
void CapturePrint(const char* text, bool) { gPrinted.push_back(text); }

TEST_F(FileTest, DirAndDriveListPrint) {
    fs::create_directory("sub");
    WriteAll("a.txt", "a");
    // The core's print routine is swapped for the capture and restored before any assertion, so a
    // failing check cannot leave the capture in place.
    CoreData* cd = core::GetCoreData();
    const PrintRoutine kept = cd->print;
    cd->print = &CapturePrint;
    gPrinted.clear();
    Dir();
    const std::vector<std::string> listing = gPrinted;
    gPrinted.clear();
    DriveList();
    cd->print = kept;
    // Dir prints the folder followed by ":", then one line per entry, with "<dir>" in front of
    // folders.
    EXPECT_EQ(listing, (std::vector<std::string>{fs::canonical(dir_.path()).string() + ":", "<dir>.", "<dir>..",
                                                 "a.txt", "<dir>sub"}));
    ASSERT_FALSE(gPrinted.empty());
    EXPECT_EQ(gPrinted[0], "/");
}

// CopyFile and RenameFile do nothing when the destination exists, and a refused rename leaves its
// source in place; MoveFile takes a backslash path into an existing folder.
TEST_F(FileTest, FileOperationsNeverOverwrite) {
    WriteAll("a.txt", "A");
    WriteAll("b.txt", "B");
    CopyFile("a.txt", "b.txt");
    EXPECT_EQ(ReadAll("b.txt"), "B");
    CopyFile("a.txt", "c.txt");
    EXPECT_EQ(ReadAll("c.txt"), "A");
    RenameFile("c.txt", "b.txt");
    EXPECT_EQ(ReadAll("b.txt"), "B");
    EXPECT_TRUE(fs::exists("c.txt"));
    fs::create_directory("sub");
    MoveFile("c.txt", "sub\\d.txt");
    EXPECT_FALSE(fs::exists("c.txt"));
    EXPECT_EQ(ReadAll("sub/d.txt"), "A");

    MakeFile("sub\\e.txt");
    EXPECT_TRUE(fs::is_regular_file("sub/e.txt"));
    WriteAll("b.txt", "truncate me");
    // MakeFile on an existing file cuts it to zero bytes.
    MakeFile("b.txt");
    EXPECT_EQ(fs::file_size("b.txt"), 0u);
    DeleteFile("b.txt");
    EXPECT_FALSE(fs::exists("b.txt"));
    DeleteFile("sub");
    EXPECT_TRUE(fs::is_directory("sub")) << "DeleteFile leaves folders alone";
}

// Positions count from 0 and a byte comes back signed: 0xFF reads as -1 and 0x7F as 127, while
// position 3, the size, and -1 both give 0.
TEST_F(FileTest, SingleBytes) {
    WriteAll("bytes.bin", std::string("\x01\xFF\x7F", 3));
    EXPECT_EQ(ReadByteFromFile("bytes.bin", 1), -1);
    EXPECT_EQ(ReadByteFromFile("bytes.bin", 2), 127);
    EXPECT_EQ(ReadByteFromFile("bytes.bin", 3), 0);
    EXPECT_EQ(ReadByteFromFile("bytes.bin", -1), 0);
    WriteByteToFile("bytes.bin", 0, 0x41);
    // Position 3 equals the file size, so nothing is appended; only existing bytes are
    // overwritten.
    WriteByteToFile("bytes.bin", 3, 0x42);
    EXPECT_EQ(ReadAll("bytes.bin"), std::string("A\xFF\x7F", 3)) << "outside the file nothing is written";
    // A missing file is not created by a byte write.
    WriteByteToFile("missing.bin", 0, 1);
    EXPECT_FALSE(fs::exists("missing.bin"));
}

// DeleteDirectory removes a folder with everything inside it, without following the link in
// made/in into keep.
TEST_F(FileTest, Folders) {
    MakeDirectory("made");
    EXPECT_TRUE(fs::is_directory("made"));
    fs::create_directories("made/in/deeper");
    WriteAll("made/in/deeper/f.txt", "f");
    // A link inside leads outside the folder: deleting the folder must not
    // follow it.
    fs::create_directory("keep");
    WriteAll("keep/k.txt", "k");
    fs::create_directory_symlink(fs::absolute("keep"), "made/in/link");
    DeleteDirectory("made");
    EXPECT_FALSE(fs::exists("made"));
    EXPECT_EQ(ReadAll("keep/k.txt"), "k");

    // A name that is no folder deletes nothing (not the current folder's files).
    WriteAll("plain.txt", "p");
    DeleteDirectory("plain.txt");
    DeleteDirectory("no such folder");
    EXPECT_EQ(ReadAll("plain.txt"), "p");
    EXPECT_TRUE(fs::exists("keep/k.txt"));
}

// FileExist is 1 only for a plain file, PathExist is 1 for a folder, and FileSize gives 0 for a
// missing name.
TEST_F(FileTest, NamesAndTheMediaFolder) {
    WriteAll("here.txt", "12345");
    fs::create_directory("sub");
    EXPECT_EQ(FileExist("here.txt"), 1);
    EXPECT_EQ(FileExist("sub"), 0) << "a folder is no file";
    EXPECT_EQ(PathExist("sub"), 1);
    EXPECT_EQ(PathExist("nothing"), 0);
    EXPECT_EQ(FileSize("here.txt"), 5);
    EXPECT_EQ(FileSize("nothing"), 0);

    // Names are looked up in the program's media/ folder first.
    const fs::path media = fs::path(core::ProgramFolder()) / "media";
    // The process id keeps the probe name apart from other runs and from files already in media.
    const std::string probe = "orvel-file-test-" + std::to_string(getpid()) + ".txt";
    // Remembered so the test removes media only if it made it.
    const bool madeMedia = !fs::exists(media);
    fs::create_directories(media);
    WriteAll((media / probe).string(), "media!");
    EXPECT_EQ(FileExist(probe.c_str()), 1);
    EXPECT_EQ(FileSize(probe.c_str()), 6);
    // Opening through the media lookup works for file numbers as well, and ReadString returns the
    // whole one-line file.
    OpenToRead(3, probe.c_str());
    EXPECT_EQ(ReadString(3), "media!");
    CloseFile(3);
    fs::remove(media / probe);
    if (madeMedia) fs::remove(media);
}

}  // namespace
}  // namespace orvel::test
