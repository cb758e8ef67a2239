// Orvel core — what the engine's libraries use of the core.
//
// Runtime errors, the string-allocation routine, media paths, the checklist
// and the library table's entry-point types. Libraries include this header;
// programs include <orvel.hpp> instead.
#pragma once

#include <cstdint>
#include <string>

#include "core/core_data.hpp"

namespace orvel::core {

//------------------------------------------------------------------------------
// Core data record
//------------------------------------------------------------------------------
CoreData* GetCoreData();

//------------------------------------------------------------------------------
// Runtime errors
//------------------------------------------------------------------------------
// Store an error number in the runtime error record (replacing any earlier).
void SetError(uint32_t number);
// A "Runtime Error" message box with the text; blocks until closed.
void ErrorMessage(const char* text);
// An information box with a caption.
void InfoMessage(const char* text, const char* caption);
// Warnings are accepted and ignored by design; the files library uses them.
void Warning(uint32_t number);
// "You have hit a FUNCTION declaration mid-program!"
void EarlyExitMessage();

//------------------------------------------------------------------------------
// Strings handed to callers
//------------------------------------------------------------------------------
// size > 0: allocate a block and store it through pointer (earlier block is
// not freed). size 0: free the block the pointer holds (pointer unchanged).
void AllocString(char** pointer, uint32_t size);

//------------------------------------------------------------------------------
// Media files
//------------------------------------------------------------------------------
// The folder of the executable, with a trailing '/'.
const std::string& ProgramFolder();
// Turn "\" into "/" so that both separators work.
std::string NormalisePath(const char* name);
// If <program folder>/media/<name> exists, return it; otherwise the name
// (normalised). The engine's loaders call this before opening a file.
std::string MediaPath(const char* name);
// Descramble / scramble a media file in place (key 0: nothing).
void MediaDecode(const char* fileName);
void MediaEncode(const char* fileName);

//------------------------------------------------------------------------------
// Program
//------------------------------------------------------------------------------
// The command line stored at start: the arguments after the program name,
// joined by spaces (SetCommandLine is called by the entry point).
void SetCommandLine(int argc, char** argv);
const std::string& CommandLineText();

//------------------------------------------------------------------------------
// Checklist
//------------------------------------------------------------------------------
// Empty the checklist, freeing its strings.
void ChecklistClear();
// Append an entry; text may be null. Returns its index (0-based).
int ChecklistAdd(const char* text, int a = 0, int b = 0, int c = 0, int d = 0);

//------------------------------------------------------------------------------
// Library table entry points
//------------------------------------------------------------------------------
struct LibraryEntries {
    bool (*Constructor)();
    void (*Destructor)();
    void (*SetErrorHandler)(ErrorRecord* record);
    void (*PassCoreData)(CoreData* record);
    void (*Update)();
    void (*RefreshD3D)(int mode);
};

}  // namespace orvel::core
