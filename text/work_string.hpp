// Orvel text — the work string.
//
// One zero-filled scratch buffer shared by the string commands and text
// drawing. It holds at least 257 bytes and grows to a string's length plus 2
// before that string is copied in, so a terminator and one spare byte always
// fit. Only one user at a time: anything built in it must be copied out
// before the next string command runs.
#pragma once

#include <cstddef>

namespace orvel::text {

// Smallest size of the work string, in bytes.
constexpr std::size_t kWorkStringMinimum = 257;

// The work string, grown when needed so that it holds at least length + 2
// bytes (and never fewer than 257). Growing replaces the buffer with a new
// zero-filled one: earlier contents are not kept. Null only when memory for
// the new size cannot be had; the old buffer then stays as it was.
char* WorkString(std::size_t length = 0);

// Copy a string into the work string (null counts as the empty string),
// growing it first; returns the work string, or null when it cannot grow.
char* LoadWorkString(const char* s);

// Size of the work string in bytes (0 before first use and after release).
std::size_t WorkStringSize();

// Free the work string; the next use allocates it again.
void ReleaseWorkString();

}  // namespace orvel::text
