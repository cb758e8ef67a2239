// Orvel files — the library's state, its entry points and the helpers its
// sources share (names, the open-file table, byte transfers).

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file_internal.hpp"

namespace orvel {
// The memory-block routines, when memory blocks are built.
namespace memblock { extern const BlockRoutines kBlockRoutines __attribute__((weak)); }
}  // namespace orvel

namespace orvel::file {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
FileState gFiles;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
std::string Name(const char* name) { return core::NormalisePath(name); }

std::string MediaName(const char* name) { return core::MediaPath(name); }

bool ReadableFile(const std::string& path) { return platform::IsReadableRegularFile(path); }

// Fetches the record through core::GetCoreData on each call rather than gFiles.core, and drops the
// text when either the record or its print routine is null.
void PrintLine(const std::string& text) {
    CoreData* core = core::GetCoreData();
    if (core && core->print) core->print(text.c_str(), true);
}

// Both failures below go through the one routine picked here: core::SetError when runtimeErrors is
// set, core::Warning otherwise.
OpenFile* Slot(int number, bool runtimeErrors) {
    auto report = runtimeErrors ? &core::SetError : &core::Warning;
    // Valid numbers are 1 to kMaxFiles inclusive, since entry 0 of the table is unused; e.g. 0 and
    // 65 both report 8213.
    if (number < 1 || number > kMaxFiles) {
        report(kNumberRange);
        return nullptr;
    }
    OpenFile& file = gFiles.files[number];
    // A null stream marks an unopened number; closing resets the entry to OpenFile{} so the number
    // reads as unopened again.
    if (!file.stream) {
        report(kNotOpen);
        return nullptr;
    }
    return &file;
}

std::size_t ReadBytes(OpenFile& file, void* data, std::size_t count) {
    // An empty request returns before fread, so it never sets the end flag.
    if (count == 0) return 0;
    const std::size_t got = std::fread(data, 1, count, file.stream);
    // Any short read sets endFlag, which FileEnd reports; only a stream error also warns, and
    // clearerr lets later reads on the stream try again.
    if (got < count) {
        file.endFlag = 1;
        if (std::ferror(file.stream)) {
            core::Warning(kReadFailed);
            std::clearerr(file.stream);
        }
    }
    return got;
}

bool WriteBytes(OpenFile& file, const void* data, std::size_t count) {
    if (count == 0) return true;
    // A partial write counts as failure, though the bytes already handed to the stream are not
    // taken back.
    if (std::fwrite(data, 1, count, file.stream) == count) return true;
    core::Warning(kWriteFailed);
    std::clearerr(file.stream);
    return false;
}

void PutLittle32(uint8_t* at, uint32_t value) {
    // Least significant byte first: 0x12345678 is stored as 78 56 34 12, and GetLittle32 reverses
    // it.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittle32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
namespace {
// Unlike CloseFile, this never calls MediaEncode for files opened to read, and it also discards
// the search cursor.
void CloseAll() {
    for (int number = 1; number <= kMaxFiles; ++number) {
        OpenFile& file = gFiles.files[number];
        if (file.stream) std::fclose(file.stream);
        file = OpenFile{};
    }
    gFiles.search = SearchCursor{};
}
}  // namespace

bool Constructor() {
    // Starts from an empty table and no waiting process; it always reports success.
    CloseAll();
    gFiles.waitingProcess = 0;
    return true;
}

// Closes every file without the media-encode step.
void Destructor() { CloseAll(); }

// Runtime errors go through core::SetError, which writes the shared record.
void SetErrorHandler(ErrorRecord*) {}

void PassCoreData(CoreData* record) {
    gFiles.core = record;
    // The address of a weak declaration is null when the memory-block library is not linked, which
    // TransferSlot treats as no transfers being possible.
    gFiles.blocks = &memblock::kBlockRoutines;
}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, nullptr,
};

}  // namespace orvel::file
