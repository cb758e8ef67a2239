// Orvel core — program folder and media paths.
//
// Loaders first look for a file in the media/ folder beside the executable.
// Names may use "\" or "/" as separators. With media key 0 (always, here)
// the decode and encode routines leave files alone.

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "core/core.hpp"
#include "core/core_internal.hpp"

namespace orvel::core {

const std::string& ProgramFolder() {
    static const std::string folder = [] {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
        if (n <= 0) return std::string("./");
        buf[n] = 0;
        std::string path(buf);
        auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    }();
    return folder;
}

std::string NormalisePath(const char* name) {
    std::string s = name ? name : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

static bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string MediaPath(const char* name) {
    std::string plain = NormalisePath(name);
    if (plain.empty()) return plain;
    std::string rel = plain;
    while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    if (plain[0] != '/') {
        std::string candidate = ProgramFolder() + "media/" + rel;
        if (IsRegularFile(candidate)) return candidate;
    }
    return plain;
}

void MediaDecode(const char*) {
    // Media key 0: files are not scrambled.
}

void MediaEncode(const char*) {}

}  // namespace orvel::core
