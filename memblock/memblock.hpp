// Orvel memory blocks — what other libraries use of the memory-block library.
//
// Two parts:
//  * the block routines (make with size, free, size, set size, address, the
//    table addresses), for the file and multiplayer libraries. They are also
//    published as `memblock::kBlockRoutines`, so that a library can take them
//    through a weak reference and work when memory blocks are not built;
//  * the exchange with the libraries that own bitmaps, images, sounds and
//    meshes. Each of them defines, in its own namespace,
//        extern const memblock::ObjectExchange kMemblockExchange = {...};
//    (bitmap::, image::, sound::, basic3d::) and the memory-block library
//    takes it at PassCoreData. BlockFromObject and ObjectFromBlock do the
//    memory-block half of the conversions: number checks, the block and its
//    header, the size checks.
//
// Block layouts (32-bit little-endian header words, payload right after):
//   bitmap, image  width, height, depth in bits; rows from the top without
//                  padding (width x height x depth / 8 bytes)
//   sound          format tag, channels, samples per second, average bytes per
//                  second, block align, bits per sample, extra size; samples
//   mesh           FVF code, vertex size, vertex count; vertices, three per
//                  triangle
#pragma once

#include <cstdint>

#include "core/core.hpp"

namespace orvel::memblock {

//------------------------------------------------------------------------------
// Numbers
//------------------------------------------------------------------------------
constexpr int kMaxNumber = 257;          // commands: 1 to 257
constexpr int kMaxCopyNumber = 255;      // CopyMemblock and file transfers: 1 to 255
constexpr int kTransferBlock = 257;      // used by the multiplayer library
constexpr int kTableSize = kMaxNumber + 1;

//------------------------------------------------------------------------------
// Block routines for other libraries
//------------------------------------------------------------------------------
// Make a zero-filled block, freeing any block with that number first; the
// block's address, or null (runtime errors as MakeMemblock: 5101, 5106, 5104).
uint8_t* MakeWithSize(int number, int size);
// Free a block if present (no errors).
void Free(int number);
// 1 when the block exists (no errors).
int Exists(int number);
// Size in bytes; 0 when missing or out of range (no errors).
int Size(int number);
// Change the recorded size of an existing block without reallocating. The
// size stays within what was allocated (a larger size is clamped to it).
void SetSize(int number, int size);
// Address; null when missing or out of range (no errors).
uint8_t* Address(int number);
// The tables, indexed by number (kTableSize entries; entry 0 unused).
int32_t* SizeTable();
uint8_t** AddressTable();

struct BlockRoutines {
    uint8_t* (*makeWithSize)(int number, int size);
    void (*free)(int number);
    int (*exists)(int number);
    int (*size)(int number);
    void (*setSize)(int number, int size);
    uint8_t* (*address)(int number);
    int32_t* (*sizeTable)();
    uint8_t** (*addressTable)();
};
extern const BlockRoutines kBlockRoutines;

//------------------------------------------------------------------------------
// Exchange with bitmaps, images, sounds and meshes
//------------------------------------------------------------------------------
enum class ObjectKind : int { kBitmap, kImage, kSound, kMesh };
constexpr int kObjectKinds = 4;

// Header words of each kind: 3 for bitmaps, images and meshes, 7 for sounds.
constexpr int kMaxHeaderWords = 7;
int HeaderWords(ObjectKind kind);

// An object's data as the owning library hands it out or takes it in.
struct ObjectData {
    uint32_t header[kMaxHeaderWords];    // the kind's header words, in block order
    uint8_t* payload;                    // pixel rows, samples or vertices
    uint32_t payloadSize;                // bytes at payload
};

struct ObjectExchange {
    // get = true: fill data with the header words and a temporary copy of the
    // payload (the owner's memory). get = false: free that copy (data is what
    // the get call filled). Returns 0, or the runtime error number to raise
    // (the object is missing, a surface could not be locked ...).
    uint32_t (*getData)(int object, bool get, ObjectData* data);
    // Make or remake the object from header words and a payload that lies
    // inside the memory block (checked against the block's size before the
    // call). Returns 0 or the runtime error number to raise.
    uint32_t (*make)(int object, const ObjectData& data);
};

// The exchange of a kind; null while its library is not built.
const ObjectExchange* Exchange(ObjectKind kind);
// Replace the exchange of a kind (tests install their own; null removes it).
void SetExchange(ObjectKind kind, const ObjectExchange* exchange);

// "MakeMemblockFrom<kind>": checks the block number (5101) and the object
// number (bitmap 0 to 21,999,999 else 1001; image 1 to 22,000,000 else 501;
// sound 1 to 21,999,999 else 3001; mesh 1 to 21,999,999 else 7001), takes the
// object's data (without its library the object counts as missing: 1002, 502,
// 3004, 7003), replaces any block with that number by header + payload
// (5104 when it cannot be made) and lets the owner free its copy.
void BlockFromObject(ObjectKind kind, int memblock, int object);
// "Make<kind>FromMemblock": checks the object number (same ranges), the block
// number (5101) and the block (5103), checks that the header and the payload
// it describes lie inside the block (5105), then hands both to the owner
// (without its library: the object cannot be made, 1002, 502, 3004, 7003).
void ObjectFromBlock(ObjectKind kind, int object, int memblock);

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
extern const core::LibraryEntries kEntries;

// Takes the exchanges of the built libraries (called from PassCoreData).
void TakeExchanges();

}  // namespace orvel::memblock
