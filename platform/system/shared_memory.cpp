// Orvel platform — named memory areas shared with other processes (POSIX).

#include "platform/system/shared_memory.hpp"

#include <cstdio>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel::platform {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr std::size_t kMaxObjectName = 250;   // below the file-name limit of 255

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// The shared-memory object of a name; empty when the name cannot have one.
std::string ObjectName(const std::string& name) {
    if (name.empty()) return std::string();
    std::string object = "/orvel-area." + std::to_string(geteuid()) + ".";
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        if (plain) {
            object += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
            object += escaped;
        }
    }
    return object.size() <= kMaxObjectName ? object : std::string();
}

}  // namespace

//------------------------------------------------------------------------------
// Areas
//------------------------------------------------------------------------------
void* MapSharedArea(const std::string& name, std::size_t size, bool writable) {
    const std::string object = ObjectName(name);
    if (object.empty() || size == 0) return nullptr;
    const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    // Only an area of our own: another user cannot plant one under our name.
    bool usable = fstat(fd, &st) == 0 && st.st_uid == geteuid() && S_ISREG(st.st_mode);
    if (usable && static_cast<std::size_t>(st.st_size) < size)
        usable = ftruncate(fd, static_cast<off_t>(size)) == 0;
    void* area = MAP_FAILED;
    if (usable) area = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    return area == MAP_FAILED ? nullptr : area;
}

void UnmapSharedArea(void* area, std::size_t size) {
    if (area) munmap(area, size);
}

bool RemoveSharedArea(const std::string& name) {
    const std::string object = ObjectName(name);
    return !object.empty() && shm_unlink(object.c_str()) == 0;
}

}  // namespace orvel::platform
