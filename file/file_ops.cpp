// Orvel files — making, deleting, copying, renaming and moving files, and
// patching or peeking single bytes.

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file_internal.hpp"

#include <orvel/file.hpp>

namespace orvel::file {
namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
bool Exists(const std::string& path) {
    struct stat st;
    // lstat keeps a dangling symbolic link counting as an existing name, so it is never replaced;
    // an empty name is never looked up.
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// Copy a plain file to a name that must not exist yet. On failure nothing is
// left at the destination. Returns 0, or the warning number.
uint32_t CopyNew(const std::string& source, const std::string& destination) {
    const int in = platform::OpenRegularFile(source);
    if (in < 0) return kSourceMissing;
    struct stat st;
    if (fstat(in, &st) != 0) {
        close(in);
        return kSourceMissing;
    }
    // O_EXCL fails if the name exists, even one made after an earlier check; any open failure
    // reports 106, and the copy takes the source's permission bits, e.g. 0644 stays 0644.
    const int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        close(in);
        return kDestinationExists;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof(buffer));
        // An interrupted read is retried; 0 is end of file and success, any other error ends the
        // copy as failed.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // write may take only part of a chunk, so this loop continues from done; e.g. 65536 bytes
        // written as 40000 then 25536 take two passes.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
    }
    close(in);
    if (close(out) != 0) ok = false;
    if (!ok) {
        unlink(destination.c_str());
        return kDestinationExists;
    }
    return 0;
}

// Rename without ever replacing an existing name; across file systems a
// plain file is copied and the original removed. Returns success.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // The file system cannot refuse to replace: check, then rename.
        if (Exists(to)) return false;
        return std::rename(from.c_str(), to.c_str()) == 0;
    }
    // EXDEV means different file systems; any other error, including an existing target, is
    // failure.
    if (errno != EXDEV) return false;
    struct stat st;
    // Only a plain file is copied across file systems; since lstat is used, a link or folder
    // fails.
    if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (CopyNew(from, to) != 0) return false;
    // The original is removed only after a complete copy; if unlink fails, the copy remains and
    // false is returned.
    return unlink(from.c_str()) == 0;
}

// RenameFile and MoveFile: the same apart from their warning number.
void Relocate(const char* name, const char* newName, uint32_t failure) {
    const std::string from = Name(name);
    const std::string to = Name(newName);
    // An empty or existing destination warns 106 before any rename is tried; only then does an
    // empty source or failed rename give the caller's number, 8024 or 8025.
    if (to.empty() || Exists(to)) {
        core::Warning(kDestinationExists);
        return;
    }
    if (from.empty() || !RenameNoReplace(from, to)) core::Warning(failure);
}

}  // namespace
}  // namespace orvel::file

namespace orvel {

using namespace file;

//------------------------------------------------------------------------------
// Files
//------------------------------------------------------------------------------
void MakeFile(StringArg name) {
    const std::string path = Name(name);
    // O_TRUNC empties an existing file instead of refusing it, unlike OpenToWrite; the descriptor
    // is closed at once, leaving a file of zero bytes.
    const int fd = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        core::Warning(kMakeFileFailed);
        return;
    }
    close(fd);
}

void DeleteFile(StringArg name) {
    const std::string path = Name(name);
    struct stat st;
    // lstat means a symbolic link is removed itself, not its target; a folder is refused with
    // 8022.
    if (path.empty() || lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        core::Warning(kDeleteFileFailed);
        return;
    }
    // A name in use (EBUSY or ETXTBSY) gives 117, any other unlink failure 8022.
    if (unlink(path.c_str()) != 0) core::Warning(errno == EBUSY || errno == ETXTBSY ? kDeleteRefused : kDeleteFileFailed);
}

void CopyFile(StringArg source, StringArg destination) {
    const std::string from = MediaName(source);
    if (!ReadableFile(from)) {
        core::Warning(kSourceMissing);
        return;
    }
    const std::string to = Name(destination);
    // The source is decoded before the copy and encoded again after it, whether or not the copy
    // worked, and only then is any failure warned.
    core::MediaDecode(from.c_str());
    const uint32_t failure = to.empty() ? kDestinationExists : CopyNew(from, to);
    core::MediaEncode(from.c_str());
    if (failure) core::Warning(failure);
}

void RenameFile(StringArg name, StringArg newName) { Relocate(name, newName, kRenameFailed); }

void MoveFile(StringArg name, StringArg newName) { Relocate(name, newName, kMoveFailed); }

//------------------------------------------------------------------------------
// Single bytes
//------------------------------------------------------------------------------
void WriteByteToFile(StringArg name, int position, int value) {
    const std::string path = Name(name);
    if (!ReadableFile(path)) {
        core::Warning(kSourceMissing);
        return;
    }
    // No O_CREAT or O_TRUNC: the file must already exist and its other bytes are kept.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        core::Warning(kOpenWriteFailed);
        return;
    }
    struct stat st;
    // Only positions inside the current size are written, so the file never grows: for a 10-byte
    // file, 10 or -1 is ignored without a warning. Only the low byte is kept, e.g. 300 writes 44.
    if (fstat(fd, &st) == 0 && position >= 0 && position < st.st_size) {
        const uint8_t byte = static_cast<uint8_t>(value);
        if (pwrite(fd, &byte, 1, position) != 1) core::Warning(kWriteFailed);
    }
    close(fd);
}

int ReadByteFromFile(StringArg name, int position) {
    const std::string path = MediaName(name);
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0) {
        core::Warning(kSourceMissing);
        return 0;
    }
    // The byte is signed, so 128 to 255 come back negative (0xFF gives -1); a negative position or
    // one at or past the end gives 0.
    int8_t byte = 0;
    if (position < 0 || pread(fd, &byte, 1, position) != 1) byte = 0;
    close(fd);
    return byte;
}

}  // namespace orvel
