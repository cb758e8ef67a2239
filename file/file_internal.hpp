// Orvel files — state and helpers shared by the file library's sources.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.hpp"
#include "memblock/memblock.hpp"
#include "platform/system/filesystem.hpp"
#include "platform/system/regular_file.hpp"

namespace orvel::file {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr int kMaxFiles = 64;   // open files 1 to 64

// Warning and runtime error numbers.
enum : uint32_t {
    kSourceMissing = 105,       // also the OpenToRead runtime error
    kDestinationExists = 106,
    kDeleteRefused = 117,
    kFindNothing = 8001,
    kFindEnded = 8002,
    kSetDirFailed = 8003,
    kMakeFileFailed = 8021,
    kDeleteFileFailed = 8022,
    kRenameFailed = 8024,
    kMoveFailed = 8025,
    kMakeFolderFailed = 8101,
    kDeleteFolderFailed = 8102,
    kExecuteFailed = 8103,
    kOpenReadFailed = 8201,
    kOpenWriteFailed = 8202,
    kNumberOpen = 8203,
    kNotOpen = 8204,
    kReadFailed = 8211,
    kWriteFailed = 8212,
    kNumberRange = 8213,
};

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
struct OpenFile {
    std::FILE* stream = nullptr;   // null when the number is not open
    bool reading = false;          // opened by OpenToRead
    uint32_t endFlag = 0;          // 1 once a read came up short
    std::string keptName;          // resolved name of a file opened to read
};

struct SearchCursor {
    bool open = false;                              // FindFirst succeeded
    int status = 0;                                 // -1 once the search has ended
    std::vector<platform::FolderEntry> entries;     // the folder when FindFirst ran
    std::size_t index = 0;                          // current entry
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct FileState {
    OpenFile files[kMaxFiles + 1];                  // by number; entry 0 unused
    SearchCursor search;                            // the one search cursor
    int waitingProcess = 0;                         // process of the last waiting ExecuteFile
    const memblock::BlockRoutines* blocks = nullptr;  // memory-block routines; null when not built
    CoreData* core = nullptr;                       // the core data record
};

extern FileState gFiles;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// A name with "\" turned into "/" (null: empty).
std::string Name(const char* name);
// The name looked up in the media folder first.
std::string MediaName(const char* name);
// A plain file that can be opened for reading (folders cannot).
bool ReadableFile(const std::string& path);
// Print a line through the core's print routine (nothing before it exists).
void PrintLine(const std::string& text);

// The open file of a number. runtimeErrors: report 8213 and 8204 as runtime
// errors (memory-block transfers), otherwise as warnings.
OpenFile* Slot(int number, bool runtimeErrors);
// Read up to count bytes; a short read sets the end flag. Returns the count read.
std::size_t ReadBytes(OpenFile& file, void* data, std::size_t count);
// Write count bytes; false (and warning 8212) on failure.
bool WriteBytes(OpenFile& file, const void* data, std::size_t count);
void PutLittle32(uint8_t* at, uint32_t value);
uint32_t GetLittle32(const uint8_t* at);

// Library entry points.
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
extern const core::LibraryEntries kEntries;

}  // namespace orvel::file
