// Orvel platform — folders, listings, file times and file systems (POSIX).

#include "platform/system/filesystem.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel::platform {
namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// Fill entry from statx relative to a folder descriptor (AT_FDCWD: the
// current folder). Links are followed; a broken link reports the link.
bool StatAt(int folderFd, const char* path, FolderEntry& entry) {
    // Two statx calls: the first, with AT_SYMLINK_NOFOLLOW, tells whether the path itself is a
    // symbolic link; only then is a second call made that follows it.
    struct statx sx;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    bool link = false;
    struct statx own;
    if (statx(folderFd, path, AT_SYMLINK_NOFOLLOW, mask, &own) != 0) return false;
    if (S_ISLNK(own.stx_mode)) {
        link = true;
        // When the link's target cannot be read, as with a broken link, the fields keep the link's
        // own data, and link stays true.
        if (statx(folderFd, path, 0, mask, &sx) != 0) sx = own;
    } else {
        sx = own;
    }
    entry.link = link;
    entry.folder = S_ISDIR(sx.stx_mode);
    entry.regular = S_ISREG(sx.stx_mode);
    entry.size = entry.folder ? 0 : sx.stx_size;
    entry.writeTime = sx.stx_mtime.tv_sec;
    entry.accessTime = sx.stx_atime.tv_sec;
    // The birth time is used only when the kernel reports it in stx_mask; otherwise the
    // status-change time takes its place.
    entry.creationTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    return true;
}

// Undo the octal escapes (\040 for a space ...) of /proc/self/mounts.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs a backslash and exactly three octal digits, so a lone or short backslash
        // is copied as it is.
        auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            // With the loop's own ++i, this skips the three digits: "a\040b" gives "a", then 32 (a
            // space), then "b".
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// File-system types the kernel marks "nodev": kept in memory or made up by
// the kernel (proc, sysfs, tmpfs, overlay ...).
std::set<std::string> VirtualFileSystems() {
    std::set<std::string> types;
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        // A "nodev" line holds two fields, while a real file-system line has only the type, so
        // first is never "nodev" there.
        if (first == "nodev" && !second.empty()) types.insert(second);
    }
    return types;
}

}  // namespace

//------------------------------------------------------------------------------
// Paths and listings
//------------------------------------------------------------------------------
bool StatPath(const std::string& path, FolderEntry& entry) {
    if (path.empty()) return false;
    auto slash = path.find_last_of('/');
    // The name is the text after the last '/', or the whole path when there is none.
    entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
    return StatAt(AT_FDCWD, path.c_str(), entry);
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    // The folder's descriptor lets StatAt look up each name inside the listed folder rather than
    // the current one.
    const int fd = dirfd(dir);
    while (const dirent* d = readdir(dir)) {
        FolderEntry entry;
        entry.name = d->d_name;
        // A failed stat drops the entry from the listing instead of ending it.
        if (!StatAt(fd, d->d_name, entry)) continue;  // vanished meanwhile
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    // "." ranks 0, ".." 1 and all other names 2, so those two lead; ties are broken by
    // std::string's byte-wise order.
    auto rank = [](const std::string& name) { return name == "." ? 0 : name == ".." ? 1 : 2; };
    std::sort(entries.begin(), entries.end(), [&](const FolderEntry& a, const FolderEntry& b) {
        if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
        return a.name < b.name;
    });
    return true;
}

std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    // getcwd fails with ERANGE when the path is longer than the buffer, so the buffer doubles
    // until it fits; any other error gives an empty string.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

bool ChangeFolder(const std::string& folder) { return !folder.empty() && chdir(folder.c_str()) == 0; }

std::string ProgramPath() {
    std::vector<char> buffer(PATH_MAX);
    // readlink writes no terminating NUL, so the string is built from the n bytes it returns.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return std::string();
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string SystemFolder() { return "/usr"; }

std::vector<std::string> FileSystemRoots() {
    // "/" is seeded first, so a later "/" line from the mounts list is caught by the duplicate
    // check below.
    std::vector<std::string> roots{"/"};
    const std::set<std::string> virtualTypes = VirtualFileSystems();
    std::ifstream in("/proc/self/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        if (virtualTypes.count(type)) continue;
        // Mount points are unescaped before the duplicate check, so comparisons use the real path.
        mountPoint = Unescape(mountPoint);
        if (std::find(roots.begin(), roots.end(), mountPoint) == roots.end()) roots.push_back(mountPoint);
    }
    return roots;
}

std::string TimeText(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    char buffer[64] = {};
    if (!ctime_r(&t, buffer)) return std::string();
    char text[32];
    // ctime_r's text ends in a newline after 24 characters; "%.24s" keeps only those 24.
    std::snprintf(text, sizeof(text), "%.24s", buffer);
    return text;
}

}  // namespace orvel::platform
