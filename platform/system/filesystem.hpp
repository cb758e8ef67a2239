// Orvel platform — folders, folder listings, file times, file systems and
// the program's own path, on POSIX.
//
// Listings are returned in a fixed order so that every walk of a folder sees
// the same sequence on every machine: "." and ".." first, then the other
// names sorted byte by byte.
//
// There are no drives: the file-system roots are "/" and the mount points of
// the machine's real file systems (those /proc/filesystems does not mark
// "nodev"). The system folder, the counterpart of the operating system's own
// folder, is "/usr": it holds the installed system's programs, libraries and
// shared data such as fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvel::platform {

// One file or folder as a listing reports it.
struct FolderEntry {
    std::string name;        // the name inside its folder (no path)
    bool folder = false;     // a folder, or a symbolic link to one
    bool regular = false;    // a plain file, or a symbolic link to one
    bool link = false;       // a symbolic link (followed for the other fields)
    uint64_t size = 0;       // bytes (0 for folders)
    int64_t writeTime = 0;   // last change of the content, seconds since 1970
    int64_t accessTime = 0;  // last access, seconds since 1970
    int64_t creationTime = 0;  // birth time where the file system keeps one, else status change
};

// Facts about one path (links followed; a broken link reports itself).
// False when nothing is there.
bool StatPath(const std::string& path, FolderEntry& entry);

// The entries of a folder, "." and ".." included, in listing order. False
// when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// The current folder (no trailing '/'); empty when it cannot be read.
std::string CurrentFolder();
bool ChangeFolder(const std::string& folder);

// Full path of the running program file.
std::string ProgramPath();
// The operating system's own folder ("/usr").
std::string SystemFolder();
// "/" first, then the mount points of real (not virtual) file systems.
std::vector<std::string> FileSystemRoots();

// The C library's ctime text of a time without its newline ("%.24s").
std::string TimeText(int64_t seconds);

}  // namespace orvel::platform
