// Orvel files — file blocks and folder blocks inside open files.
//
// A file block is a 32-bit size and the file's bytes. A folder block is a
// 32-bit file count, then per file the length of its path with terminator,
// the path relative to the folder (folder names each followed by "\"), and a
// file block. Folder blocks come from outside: unpacking checks every length
// against what the file holds and writes only below the target folder.

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file_internal.hpp"

#include <orvel/file.hpp>

namespace orvel::file {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr std::size_t kChunk = 1 << 16;         // bytes moved per step
constexpr int32_t kMaxEntryPath = 4096;         // longest path a folder block may name

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
struct PackedFile {
    std::string path;       // on disk, "/" separators
    std::string entryPath;  // in the block, "\" separators
};

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// Create every folder of path before its last "/" (those that exist are kept).
void MakeParentFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);
}

void MakeFolders(const std::string& folder) {
    MakeParentFolders(folder);
    mkdir(folder.c_str(), 0777);
}

enum class PutResult { kWritten, kUnreadable, kWriteFailed };

// Write a file block of the named file. A file that cannot be read writes
// nothing.
PutResult PutFileBlock(OpenFile& file, const std::string& path) {
    uint64_t fileSize = 0;
    const int fd = platform::OpenRegularFile(path, &fileSize);
    if (fd < 0 || fileSize > UINT32_MAX) {
        if (fd >= 0) close(fd);
        core::Warning(kOpenReadFailed);
        return PutResult::kUnreadable;
    }
    const uint32_t size = static_cast<uint32_t>(fileSize);
    uint8_t sizeBytes[4];
    PutLittle32(sizeBytes, size);
    bool ok = WriteBytes(file, sizeBytes, 4);
    std::vector<char> buffer(kChunk);
    for (uint32_t left = size; ok && left > 0;) {
        const std::size_t step = left < kChunk ? left : kChunk;
        ssize_t got = read(fd, buffer.data(), step);
        if (got < 0 && errno == EINTR) continue;
        // A file that shrank meanwhile is padded with zeros, so the block
        // keeps the size it announced.
        if (got <= 0) {
            std::memset(buffer.data(), 0, step);
            got = static_cast<ssize_t>(step);
        }
        ok = WriteBytes(file, buffer.data(), static_cast<std::size_t>(got));
        left -= static_cast<uint32_t>(got);
    }
    close(fd);
    return ok ? PutResult::kWritten : PutResult::kWriteFailed;
}

// Read a file block and write its bytes to the open file fd (-1: read and
// discard). fd is closed.
void TakeFileBlock(OpenFile& file, int fd) {
    uint8_t sizeBytes[4];
    if (ReadBytes(file, sizeBytes, 4) < 4) {
        if (fd >= 0) close(fd);
        return;
    }
    uint32_t left = GetLittle32(sizeBytes);
    // Copied in steps, so a size that the file does not hold costs nothing
    // beyond the bytes that are there.
    std::vector<char> buffer(kChunk);
    while (left > 0) {
        const std::size_t step = left < kChunk ? left : kChunk;
        const std::size_t got = ReadBytes(file, buffer.data(), step);
        if (fd >= 0 && got > 0 && write(fd, buffer.data(), got) != static_cast<ssize_t>(got)) {
            core::Warning(kWriteFailed);
            close(fd);
            fd = -1;
        }
        if (got < step) break;
        left -= static_cast<uint32_t>(got);
    }
    if (fd >= 0) close(fd);
}

// The files below folder, in listing order, with their block paths. Links
// to folders are not entered (a link cannot make the walk go round);
// anything that is not a plain file (pipes, devices) is left out, and so
// are files too large for a 32-bit size.
void CollectFiles(const std::string& folder, const std::string& prefix, std::vector<PackedFile>& out) {
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries)) return;
    for (const platform::FolderEntry& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        const std::string path = folder + "/" + e.name;
        if (e.folder) {
            if (!e.link) CollectFiles(path, prefix + e.name + "\\", out);
        } else if (e.regular) {
            if (e.size > UINT32_MAX) {
                core::Warning(kOpenReadFailed);
                continue;
            }
            out.push_back({path, prefix + e.name});
        }
    }
}

// An entry path of a folder block made safe to write below the target, with
// "/" separators; empty when it would leave the target (absolute, a drive
// letter, a ".." part) or names no file.
std::string SafeEntryPath(const std::string& entryPath) {
    std::string path = entryPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] == '/') return std::string();
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return std::string();
    std::string part;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (part == "..") return std::string();
            part.clear();
        } else {
            part += path[i];
        }
    }
    if (path.back() == '/') return std::string();
    return path;
}

// Open (creating or emptying) the file at a safe entry path below the open
// target folder root. Every folder along the path and the file itself are
// opened relative to the one before with no link followed, so a link planted
// in the target (to a file or a folder anywhere) is never written through;
// nor is a file with a second hard link, or a pipe or device. -1 when the
// file cannot be opened that way.
int OpenBelow(int root, const std::string& path) {
    int folder = dup(root);
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); folder >= 0 && slash != std::string::npos;
         start = slash + 1, slash = path.find('/', start)) {
        const std::string part = path.substr(start, slash - start);
        if (part.empty() || part == ".") continue;
        mkdirat(folder, part.c_str(), 0777);   // one that exists is kept
        const int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    if (folder < 0) return -1;
    // O_NONBLOCK: a pipe planted under the name must not wait for a reader.
    const int fd = openat(folder, path.c_str() + start, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    close(folder);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1 || ftruncate(fd, 0) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Unpack the entries of a folder block below the open folder rootFd.
void ReadDirEntries(OpenFile& file, int rootFd) {
    uint8_t word[4];
    if (ReadBytes(file, word, 4) < 4) return;
    const uint32_t count = GetLittle32(word);
    std::vector<char> entry;
    for (uint32_t i = 0; i < count; ++i) {
        if (ReadBytes(file, word, 4) < 4) return;
        const int32_t length = static_cast<int32_t>(GetLittle32(word));
        if (length <= 0) continue;
        if (length > kMaxEntryPath) {
            core::Warning(kReadFailed);   // not a folder block: stop here
            return;
        }
        entry.assign(static_cast<std::size_t>(length) + 1, 0);
        if (ReadBytes(file, entry.data(), static_cast<std::size_t>(length)) < static_cast<std::size_t>(length))
            return;
        const std::string safe = SafeEntryPath(std::string(entry.data()));
        int fd = -1;
        if (!safe.empty()) {
            fd = OpenBelow(rootFd, safe);
            if (fd < 0) core::Warning(kOpenWriteFailed);
        }
        TakeFileBlock(file, fd);   // an unsafe entry is read and dropped
    }
}

}  // namespace
}  // namespace orvel::file

namespace orvel {

using namespace file;

//------------------------------------------------------------------------------
// File blocks
//------------------------------------------------------------------------------
void WriteFileBlock(int number, const char* name) {
    OpenFile* file = Slot(number, false);
    if (!file) return;
    const std::string path = Name(name);
    if (path.empty()) {
        core::Warning(kOpenReadFailed);
        return;
    }
    PutFileBlock(*file, path);
}

void ReadFileBlock(int number, const char* name) {
    OpenFile* file = Slot(number, false);
    if (!file) return;
    const std::string path = Name(name);
    int fd = -1;
    if (!path.empty()) {
        MakeParentFolders(path);
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) core::Warning(kOpenWriteFailed);
    }
    TakeFileBlock(*file, fd);
}

//------------------------------------------------------------------------------
// Folder blocks
//------------------------------------------------------------------------------
void WriteDirBlock(int number, const char* folder) {
    OpenFile* file = Slot(number, false);
    if (!file) return;
    std::string root = Name(folder);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    struct stat st;
    if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        core::Warning(kOpenReadFailed);
        return;
    }
    std::vector<PackedFile> files;
    CollectFiles(root, "", files);
    uint8_t word[4];
    PutLittle32(word, static_cast<uint32_t>(files.size()));
    if (!WriteBytes(*file, word, 4)) return;
    for (const PackedFile& f : files) {
        const uint32_t length = static_cast<uint32_t>(f.entryPath.size() + 1);
        PutLittle32(word, length);
        if (!WriteBytes(*file, word, 4) || !WriteBytes(*file, f.entryPath.c_str(), length)) return;
        // A file that vanished since the walk still gets its (empty) block,
        // so the count written above stays true.
        const PutResult result = PutFileBlock(*file, f.path);
        if (result == PutResult::kWriteFailed) return;
        if (result == PutResult::kUnreadable) {
            PutLittle32(word, 0);
            if (!WriteBytes(*file, word, 4)) return;
        }
    }
}

void ReadDirBlock(int number, const char* folder) {
    OpenFile* file = Slot(number, false);
    if (!file) return;
    std::string root = Name(folder);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty()) {
        core::Warning(kOpenWriteFailed);
        return;
    }
    MakeFolders(root);
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        core::Warning(kOpenWriteFailed);
        return;
    }
    ReadDirEntries(*file, rootFd);
    close(rootFd);
}

}  // namespace orvel
