// Orvel files — the 64 numbered open files: opening and closing, typed reads
// and writes, lines, skipping, and transfers to and from memory blocks.

#include <cerrno>
#include <climits>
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
enum : uint32_t { kBlockRange = 5101, kBlockMissing = 5103, kBlockNotMade = 5104 };

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// Read a little-endian value of width bytes; a short read sets the end flag
// and leaves the missing high bytes 0.
uint32_t ReadValue(int number, int width) {
    OpenFile* file = Slot(number, false);
    if (!file) return 0;
    uint8_t bytes[4] = {};
    ReadBytes(*file, bytes, static_cast<std::size_t>(width));
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint32_t{bytes[i]} << (8 * i);
    return value;
}

void WriteValue(int number, uint32_t value, int width) {
    OpenFile* file = Slot(number, false);
    if (!file) return;
    uint8_t bytes[4];
    PutLittle32(bytes, value);
    WriteBytes(*file, bytes, static_cast<std::size_t>(width));
}

// Bytes between the read position and the end of the file.
int64_t BytesLeft(OpenFile& file) {
    struct stat st;
    const long at = std::ftell(file.stream);
    if (at < 0 || fstat(fileno(file.stream), &st) != 0) return 0;
    return st.st_size > at ? st.st_size - at : 0;
}

// The checks of the memory-block transfers: the memory-block library, the
// file (8213, 8204) and the block number (5101).
OpenFile* TransferSlot(int number, int memblock) {
    if (!gFiles.blocks) return nullptr;
    OpenFile* file = Slot(number, true);
    if (!file) return nullptr;
    if (memblock < 1 || memblock > memblock::kMaxCopyNumber) {
        core::SetError(kBlockRange);
        return nullptr;
    }
    return file;
}

// The slot an open command fills; none when the number is out of range (a
// runtime error) or a file is open under it (a runtime error when reading, a
// warning when writing).
OpenFile* FreeSlot(int number, bool runtimeErrorWhenOpen) {
    if (number < 1 || number > kMaxFiles) {
        core::SetError(kNumberRange);
        return nullptr;
    }
    OpenFile& file = gFiles.files[number];
    if (file.stream) {
        (runtimeErrorWhenOpen ? &core::SetError : &core::Warning)(kNumberOpen);
        return nullptr;
    }
    return &file;
}

bool Flush(OpenFile& file) {
    if (std::fflush(file.stream) == 0) return true;
    std::clearerr(file.stream);
    return false;
}

}  // namespace
}  // namespace orvel::file

namespace orvel {

using namespace file;

//------------------------------------------------------------------------------
// Opening and closing
//------------------------------------------------------------------------------
void OpenToRead(int number, StringArg name) {
    OpenFile* file = FreeSlot(number, true);
    if (!file) return;
    const std::string path = MediaName(name);
    if (!ReadableFile(path)) {
        core::SetError(kSourceMissing);
        return;
    }
    core::MediaDecode(path.c_str());
    const int fd = platform::OpenRegularFile(path);
    std::FILE* stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!stream) {
        if (fd >= 0) close(fd);
        core::MediaEncode(path.c_str());
        core::Warning(kOpenReadFailed);
        return;
    }
    file->stream = stream;
    file->reading = true;
    file->endFlag = 0;
    file->keptName = path;
}

void OpenToWrite(int number, StringArg name) {
    OpenFile* file = FreeSlot(number, false);
    if (!file) return;
    const std::string path = Name(name);
    // O_EXCL: an existing file is never replaced, not even one made between
    // a check and the creation.
    const int fd = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        core::Warning(errno == EEXIST ? kDestinationExists : kOpenWriteFailed);
        return;
    }
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        core::Warning(kOpenWriteFailed);
        return;
    }
    file->stream = stream;
    file->reading = false;
    file->endFlag = 0;
    file->keptName.clear();
}

void CloseFile(int number) {
    OpenFile* file = Slot(number, false);
    if (!file) return;
    if (std::fclose(file->stream) != 0 && !file->reading) core::Warning(kWriteFailed);
    if (file->reading) core::MediaEncode(file->keptName.c_str());
    *file = OpenFile{};
}

int FileOpen(int number) {
    if (number < 1 || number > kMaxFiles) {
        core::Warning(kNumberRange);
        return 0;
    }
    return gFiles.files[number].stream ? 1 : 0;
}

int FileEnd(int number) {
    if (number < 1 || number > kMaxFiles) {
        core::Warning(kNumberRange);
        return 0;
    }
    return gFiles.files[number].endFlag ? 1 : 0;
}

//------------------------------------------------------------------------------
// Typed reads
//------------------------------------------------------------------------------
int ReadByte(int number) { return static_cast<int>(ReadValue(number, 1)); }
void ReadByte(int number, uint8_t* value) {
    const uint8_t v = static_cast<uint8_t>(ReadValue(number, 1));
    if (value) *value = v;
}

int ReadWord(int number) { return static_cast<int>(ReadValue(number, 2)); }
void ReadWord(int number, uint16_t* value) {
    const uint16_t v = static_cast<uint16_t>(ReadValue(number, 2));
    if (value) *value = v;
}

int ReadLong(int number) { return static_cast<int32_t>(ReadValue(number, 4)); }
void ReadLong(int number, int32_t* value) {
    const int32_t v = static_cast<int32_t>(ReadValue(number, 4));
    if (value) *value = v;
}

float ReadFloat(int number) {
    const uint32_t bits = ReadValue(number, 4);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
void ReadFloat(int number, float* value) {
    const float v = ReadFloat(number);
    if (value) *value = v;
}

std::string ReadString(int number) {
    OpenFile* file = Slot(number, false);
    if (!file) return std::string();
    std::string line;
    for (;;) {
        const int c = std::fgetc(file->stream);
        if (c == EOF) {
            file->endFlag = 1;
            break;
        }
        if (c >= 32 || c == '\t') {
            line += static_cast<char>(c);
            continue;
        }
        // A CR ends the line together with the LF after it; any other byte
        // after a CR belongs to the next line and is kept for it.
        if (c == '\r') {
            const int next = std::fgetc(file->stream);
            if (next != '\n' && next != EOF) std::ungetc(next, file->stream);
        }
        break;
    }
    return line;
}

//------------------------------------------------------------------------------
// Typed writes
//------------------------------------------------------------------------------
void WriteByte(int number, int value) { WriteValue(number, static_cast<uint32_t>(value), 1); }
void WriteWord(int number, int value) { WriteValue(number, static_cast<uint32_t>(value), 2); }
void WriteLong(int number, int32_t value) { WriteValue(number, static_cast<uint32_t>(value), 4); }

void WriteFloat(int number, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteValue(number, bits, 4);
}

void WriteString(int number, StringArg string) {
    OpenFile* file = Slot(number, false);
    if (!file) return;
    std::string line = string ? string.c_str() : "";
    line += "\r\n";
    WriteBytes(*file, line.data(), line.size());
}

void SkipBytes(int number, int count) {
    OpenFile* file = Slot(number, false);
    if (!file || count <= 0) return;
    char buffer[1 << 14];
    for (std::size_t left = static_cast<std::size_t>(count); left > 0;) {
        const std::size_t step = left < sizeof(buffer) ? left : sizeof(buffer);
        if (ReadBytes(*file, buffer, step) < step) break;
        left -= step;
    }
}

//------------------------------------------------------------------------------
// Memory blocks
//------------------------------------------------------------------------------
void ReadMemblock(int number, int memblock) {
    OpenFile* file = TransferSlot(number, memblock);
    if (!file) return;
    uint8_t sizeBytes[4] = {};
    if (ReadBytes(*file, sizeBytes, 4) < 4) {
        core::SetError(kReadFailed);
        return;
    }
    // The size comes from the file: it must be positive and there must be
    // that many bytes left to read.
    const int32_t size = static_cast<int32_t>(GetLittle32(sizeBytes));
    if (size <= 0 || size > BytesLeft(*file)) {
        core::SetError(kReadFailed);
        return;
    }
    uint8_t* block = gFiles.blocks->makeWithSize(memblock, size);
    if (!block) {
        core::SetError(kBlockNotMade);
        return;
    }
    if (ReadBytes(*file, block, static_cast<std::size_t>(size)) < static_cast<std::size_t>(size))
        core::SetError(kReadFailed);
}

void MakeMemblockFromFile(int memblock, int number) {
    OpenFile* file = TransferSlot(number, memblock);
    if (!file) return;
    struct stat st;
    if (fstat(fileno(file->stream), &st) != 0 || st.st_size <= 0) {
        core::SetError(kReadFailed);
        return;
    }
    if (st.st_size > INT_MAX) {
        core::SetError(kBlockNotMade);
        return;
    }
    const int size = static_cast<int>(st.st_size);
    uint8_t* block = gFiles.blocks->makeWithSize(memblock, size);
    if (!block) {
        core::SetError(kBlockNotMade);
        return;
    }
    // From the current position: what is left may be less than the size
    // (the rest of the block stays zero and the end flag is set).
    ReadBytes(*file, block, static_cast<std::size_t>(size));
}

namespace {
// Write a memory block's bytes to an open file, after its size as a
// little-endian dword when `withSize`.
void WriteBlock(int number, int memblock, bool withSize) {
    OpenFile* file = TransferSlot(number, memblock);
    if (!file) return;
    const uint8_t* block = gFiles.blocks->address(memblock);
    if (!block) {
        core::SetError(kBlockMissing);
        return;
    }
    const int size = gFiles.blocks->size(memblock);
    uint8_t sizeBytes[4];
    PutLittle32(sizeBytes, static_cast<uint32_t>(size));
    if ((withSize && !WriteBytes(*file, sizeBytes, 4)) || !WriteBytes(*file, block, static_cast<std::size_t>(size)) ||
        !Flush(*file))
        core::SetError(kWriteFailed);
}
}  // namespace

void WriteMemblock(int number, int memblock) { WriteBlock(number, memblock, true); }

void MakeFileFromMemblock(int number, int memblock) { WriteBlock(number, memblock, false); }

}  // namespace orvel
