// Orvel text — the work string shared by string commands and text drawing.

#include "text/work_string.hpp"

#include <cstring>
#include <memory>
#include <new>

namespace orvel::text {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
namespace {

struct WorkStringState {
    std::unique_ptr<char[]> buffer;  // zero-filled when made; null until first use
    std::size_t size = 0;            // bytes in buffer
};

WorkStringState gWork;

}  // namespace

//------------------------------------------------------------------------------
// Work string
//------------------------------------------------------------------------------
char* WorkString(std::size_t length) {
    std::size_t wanted = kWorkStringMinimum;
    if (length > wanted - 2) {
        if (length > static_cast<std::size_t>(-1) - 2) return nullptr;
        wanted = length + 2;
    }
    if (gWork.buffer && gWork.size >= wanted) return gWork.buffer.get();
    char* fresh = new (std::nothrow) char[wanted]();
    if (!fresh) return nullptr;
    gWork.buffer.reset(fresh);
    gWork.size = wanted;
    return fresh;
}

char* LoadWorkString(const char* s) {
    const std::size_t length = s ? std::strlen(s) : 0;
    char* work = WorkString(length);
    if (!work) return nullptr;
    if (length) std::memmove(work, s, length);  // s may lie in the work string
    work[length] = 0;
    return work;
}

std::size_t WorkStringSize() { return gWork.size; }

void ReleaseWorkString() {
    gWork.buffer.reset();
    gWork.size = 0;
}

}  // namespace orvel::text
