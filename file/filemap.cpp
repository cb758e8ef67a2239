// Orvel files — named shared areas for talking to other processes.
//
// Each area is 1024 bytes: a signed 32-bit value at 0, a string length at 4
// and a NUL-terminated string of at most 1000 characters at 8 (integers
// little-endian). Every command maps the area, acts and unmaps it; there is
// no lock, so a reader may see a half-written value or string.

#include <cstring>

#include "file/file_internal.hpp"
#include "platform/system/shared_memory.hpp"

#include <orvel/file.hpp>

namespace orvel::file {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr std::size_t kAreaSize = 1024;
constexpr std::size_t kValueOffset = 0;
constexpr std::size_t kLengthOffset = 4;
constexpr std::size_t kStringOffset = 8;
constexpr std::size_t kMaxString = 1000;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
uint8_t* MapArea(const char* name, bool writable) {
    if (!name) return nullptr;
    return static_cast<uint8_t*>(platform::MapSharedArea(name, kAreaSize, writable));
}

}  // namespace
}  // namespace orvel::file

namespace orvel {

using namespace file;

void WriteFilemapValue(StringArg name, int value) {
    uint8_t* area = MapArea(name, true);
    if (!area) return;
    PutLittle32(area + kValueOffset, static_cast<uint32_t>(value));
    platform::UnmapSharedArea(area, kAreaSize);
}

void WriteFilemapString(StringArg name, StringArg string) {
    if (!string) return;
    const std::size_t length = std::strlen(string);
    if (length > kMaxString) return;
    uint8_t* area = MapArea(name, true);
    if (!area) return;
    PutLittle32(area + kLengthOffset, static_cast<uint32_t>(length));
    std::memcpy(area + kStringOffset, string, length + 1);
    platform::UnmapSharedArea(area, kAreaSize);
}

int ReadFilemapValue(StringArg name) {
    const uint8_t* area = MapArea(name, false);
    if (!area) return 0;
    const int value = static_cast<int32_t>(GetLittle32(area + kValueOffset));
    platform::UnmapSharedArea(const_cast<uint8_t*>(area), kAreaSize);
    return value;
}

std::string ReadFilemapString(StringArg name) {
    const uint8_t* area = MapArea(name, false);
    if (!area) return std::string();
    // Another process writes this area: the string ends at its terminator or
    // at the end of the area, whichever comes first.
    const char* text = reinterpret_cast<const char*>(area + kStringOffset);
    std::string value(text, strnlen(text, kAreaSize - kStringOffset));
    platform::UnmapSharedArea(const_cast<uint8_t*>(area), kAreaSize);
    return value;
}

}  // namespace orvel
