// FTP listing lines: what servers send, and what a damaged line must not do.

#include <gtest/gtest.h>

#include <string>

#include "platform/inet/inet.hpp"

namespace orvel::platform {
namespace {

// One row of the table: which parser gets the line, the line itself, and whether it must be
// accepted; name, folder and size are checked only when ok is true, so refused rows leave them
// empty or zero.
struct LineCase {
    bool machine;         // machine listing, else long listing
    std::string line;
    bool ok;
    std::string name;
    bool folder;
    // Expected size: folders expect 0 even when the line shows 4096, and a machine line whose size
    // field overflows is still accepted with 0, while a long line with an overflowing size is
    // refused.
    uint64_t size;
};

TEST(FtpListing, ParsesEntriesAndRefusesOthers) {
    // Rows expect "." and ".." and lines without a name to be refused, and machine fact names to
    // match whatever their case, as in "Type=File;Size=12".
    const LineCase cases[] = {
        // Machine listings.
        {true, "modify=20240101;perm=r;size=6;type=file;unique=a1; a b;c.txt", true, "a b;c.txt", false, 6},
        {true, "type=dir;sizd=4096;modify=20240101; sub", true, "sub", true, 0},
        {true, "Type=File;Size=12; upper.txt", true, "upper.txt", false, 12},
        {true, "type=OS.unix=symlink;size=3; link", true, "link", false, 3},
        {true, "type=file;size=99999999999999999999999; huge", true, "huge", false, 0},
        {true, "type=cdir;modify=20240101; .", false, "", false, 0},
        {true, "type=pdir; ..", false, "", false, 0},
        {true, "size=5; no-type", false, "", false, 0},
        {true, "type=file;size=5;", false, "", false, 0},
        {true, "", false, "", false, 0},
        // Long listings, Unix style.
        {false, "-rw-r--r--   1 owner    group        1234 Jan 01 10:00 file name.txt", true, "file name.txt", false, 1234},
        {false, "drwxr-xr-x   2 owner    group        4096 Dec 31  2023 folder", true, "folder", true, 0},
        {false, "lrwxrwxrwx 1 o g 7 Mar 3 12:00 link -> target", true, "link", false, 7},
        {false, "-rw-r--r-- 1 owner 99 Feb 2 2024 no-group.bin", true, "no-group.bin", false, 99},
        {false, "total 12", false, "", false, 0},
        {false, "drwxr-xr-x 2 o g 4096 Jan 1 10:00 ..", false, "", false, 0},
        {false, "-rw-r--r-- 1 o g lots Jan 1 10:00 x", false, "", false, 0},
        {false, "-rw-r--r-- 1 o g 99999999999999999999999 Jan 1 10:00 x", false, "", false, 0},
        {false, "-rw-r--r-- 1 o g 5 Jan 1 10:00", false, "", false, 0},
        {false, "-rw", false, "", false, 0},
        // Long listings, DOS style.
        {false, "01-15-24  10:00AM       <DIR>          Folder Name", true, "Folder Name", true, 0},
        {false, "01-15-24  10:00AM              2048 dos file.txt", true, "dos file.txt", false, 2048},
        {false, "01-15-24  10:00AM", false, "", false, 0},
    };
    for (const LineCase& c : cases) {
        // All rows share one test, so the trace names the line behind any failure.
        SCOPED_TRACE(c.line);
        FtpEntry e;
        bool ok = c.machine ? ParseMachineListingLine(c.line, e) : ParseListLine(c.line, e);
        // Acceptance must match before any field is read; the field checks below use EXPECT so a
        // mismatch in each of the three is reported.
        ASSERT_EQ(ok, c.ok);
        // Nothing is asserted about what a refused parse left in e.
        if (!ok) continue;
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.folder, c.folder);
        EXPECT_EQ(e.size, c.size);
    }
}

}  // namespace
}  // namespace orvel::platform
