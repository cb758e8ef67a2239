// Orvel — files and folders: the current folder and its listings, a search
// cursor, file and folder operations, other programs, named shared areas,
// and 64 numbered open files with typed reads and writes.
//
// Names accept "\" and "/" as separators; relative names are taken from the
// current folder. FileExist, FileSize, PathExist, OpenToRead, CopyFile (its
// source) and ReadByteFromFile look in the program's media/ folder first.
//
// Most failures are quiet: the command does nothing and returns 0 or "".
// Runtime errors are raised for: 105 OpenToRead of a missing file, 8002
// FindNext after the search ended, 8003 SetDir failed, 8203 OpenToRead on an
// open number, 8213 OpenToRead/OpenToWrite/memory-block transfers with a file
// number outside 1-64, and in the memory-block transfers 8204 file not open,
// 8211 read failed or nothing to read, 8212 write failed, 5101 memory-block
// number outside 1-255, 5103 block missing, 5104 block could not be made.
//
// Values in files are little-endian: byte 1, word 2, long 4 (signed), float
// 4 bytes; WriteString writes the characters and CR LF.
//
// Blocks written into open files (32-bit little-endian counts):
//   file block     size, then the file's bytes
//   folder block   file count, then per file: path length with terminator,
//                  the path relative to the folder ("sub\name", NUL-ended),
//                  a file block. Unpacking writes only inside the target
//                  folder: absolute paths and ".." parts are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <orvel/string_arg.hpp>

namespace orvel {

//------------------------------------------------------------------------------
// The current folder and its listings
//------------------------------------------------------------------------------
void SetDir(StringArg folder);
std::string GetDir();
// Print the current folder and its entries ("<dir>" before folders).
void Dir();
// Print the file-system roots: "/" and the mount points of real file systems.
void DriveList();
// Checklist of the current folder: names, value A 1 for folders.
void PerformChecklistForFiles();
// Checklist of the file-system roots.
void PerformChecklistForDrives();

// The search cursor over the current folder ("." and ".." included; names
// in byte order).
void FindFirst();
void FindNext();
std::string GetFileName();       // "" before FindFirst
int GetFileType();               // 1 folder, 0 file, -1 ended or no search
std::string GetFileDate();       // last write, as the C library's ctime text
std::string GetFileCreation();   // birth time where kept, else status change

//------------------------------------------------------------------------------
// Files and folders
//------------------------------------------------------------------------------
void MakeFile(StringArg name);
void DeleteFile(StringArg name);
void CopyFile(StringArg source, StringArg destination);   // never overwrites
void RenameFile(StringArg name, StringArg newName);       // never overwrites
void MoveFile(StringArg name, StringArg newName);         // never overwrites
void WriteByteToFile(StringArg name, int position, int value);
int ReadByteFromFile(StringArg name, int position);         // -128 to 127
void MakeDirectory(StringArg folder);
void DeleteDirectory(StringArg folder);                      // and all inside

int FileExist(StringArg name);
int64_t FileSize(StringArg name);   // 0 when the file cannot be opened
int PathExist(StringArg name);      // a file or a folder
// Full path of the program file.
std::string AppName();
// The operating system's own folder: "/usr".
std::string WindowsDir();

//------------------------------------------------------------------------------
// Other programs
//------------------------------------------------------------------------------
// Start a program, or open a document with the desktop's handler. A folder
// that is not absolute is taken from the current folder. wait = 1 returns
// once the program (or the document's opener) has ended, or the engine is
// closing.
void ExecuteFile(StringArg file, StringArg parameters, StringArg folder);
void ExecuteFile(StringArg file, StringArg parameters, StringArg folder, int wait);
// Start a program with its parameters split into arguments (quotes group;
// no shell is involved). high = 1 asks for a higher priority where allowed.
// The process id, or 0.
int ExecuteExecutable(StringArg file, StringArg parameters, StringArg folder);
int ExecuteExecutable(StringArg file, StringArg parameters, StringArg folder, int high);
// Ask the process to end (as closing its windows would).
void StopExecutable(int processId);
int ExecutableRunning(int processId);

//------------------------------------------------------------------------------
// Named shared areas (1024 bytes: value at 0, string length at 4, string at 8)
//------------------------------------------------------------------------------
void WriteFilemapValue(StringArg name, int value);
// Strings of at most 1000 characters; longer or null strings are ignored.
void WriteFilemapString(StringArg name, StringArg string);
int ReadFilemapValue(StringArg name);
std::string ReadFilemapString(StringArg name);

//------------------------------------------------------------------------------
// Open files (numbers 1 to 64)
//------------------------------------------------------------------------------
void OpenToRead(int file, StringArg name);
// Creates a new file; an existing file is left alone and the number stays closed.
void OpenToWrite(int file, StringArg name);
void CloseFile(int file);
int FileOpen(int file);
int FileEnd(int file);   // 1 once a read came up short

int ReadByte(int file);                 // 0 to 255
void ReadByte(int file, uint8_t* value);
int ReadWord(int file);                 // 0 to 65535
void ReadWord(int file, uint16_t* value);
int ReadLong(int file);
void ReadLong(int file, int32_t* value);
float ReadFloat(int file);
void ReadFloat(int file, float* value);
// One line: bytes from 32 up and TAB; any other byte ends the line (a CR
// and the LF after it both end it). The end of the file ends it too.
std::string ReadString(int file);

void WriteByte(int file, int value);    // the low 8 bits
void WriteWord(int file, int value);    // the low 16 bits
void WriteLong(int file, int32_t value);
void WriteFloat(int file, float value);
void WriteString(int file, StringArg string);   // null writes an empty line

// Read and discard count bytes.
void SkipBytes(int file, int count);

// File and folder blocks.
void ReadFileBlock(int file, const char* name);
void WriteFileBlock(int file, const char* name);
void ReadDirBlock(int file, const char* folder);
void WriteDirBlock(int file, const char* folder);

// Memory blocks (numbers 1 to 255): with size = 4-byte size then the bytes.
void ReadMemblock(int file, int memblock);
void WriteMemblock(int file, int memblock);
// The block gets as many bytes as the whole file has, read from the current position.
void MakeMemblockFromFile(int memblock, int file);
// The block's bytes only.
void MakeFileFromMemblock(int file, int memblock);

}  // namespace orvel
