// Orvel platform — opening files that the engine reads.
//
// Every loader (pictures, cursors, sounds, music, files read into memory
// blocks) opens its file here. A name given by a program may be a folder, a
// named pipe or a device: the open never waits for a writer (O_NONBLOCK), only
// a regular file is accepted, and the size comes from fstat, never from
// seeking to the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvel::platform {

// Open a regular file for reading (blocking reads, close-on-exec). Returns
// the descriptor, or -1 when the name is missing, unreadable or anything but
// a regular file. size, when given, receives the file's size in bytes.
int OpenRegularFile(const std::string& path, uint64_t* size = nullptr);

// True when path names a regular file that can be opened for reading.
bool IsReadableRegularFile(const std::string& path);

// The whole content of a regular file of at most limit bytes. False (and
// bytes empty) when the file cannot be opened, is larger than limit or
// cannot be read in full.
bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t limit = UINT64_MAX);

}  // namespace orvel::platform
