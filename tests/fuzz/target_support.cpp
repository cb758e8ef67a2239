// Helpers shared by the fuzz targets (see target.hpp).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/target.hpp"

namespace orvel::fuzz {

const std::string& ScratchFolder() {
    // Made on the first call; an unset or empty TMPDIR falls back to /tmp, and a failed mkdtemp
    // aborts.
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    // Registered after folder is built, so this handler runs before folder is destroyed.
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(ScratchFolder(), ignored);   // links inside are removed, not followed
    }) == 0;
    (void)removedAtExit;
    return folder;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Zero bytes skip fwrite yet leave an empty file; a failing fclose also counts.
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace orvel::fuzz
