// Orvel memory blocks — the block tables, the commands over blocks and the
// block routines other libraries use.
//
// Two tables indexed by number hold each block's address (null: the number
// is free) and size. Blocks are zero-filled heap memory owned by this
// library; values inside them are little-endian.

#include <cstdlib>
#include <cstring>
#include <limits>

#include "memblock/memblock.hpp"

#include <orvel/memblock.hpp>

namespace orvel::memblock {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
enum : uint32_t {
    kErrorRange = 5101,        // number out of range
    kErrorInUse = 5102,        // MakeMemblock on a number in use
    kErrorMissing = 5103,      // the block does not exist
    kErrorAllocation = 5104,   // allocation failed
    kErrorPosition = 5105,     // position or length outside the block
    kErrorSize = 5106,         // MakeMemblock size 0 or negative
    kErrorByteValue = 5107,    // byte value outside 0-255
    kErrorWordValue = 5108,    // word value outside 0-65535
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct MemblockState {
    uint8_t* address[kTableSize];   // block memory by number; null = free number
    int32_t size[kTableSize];       // size in bytes by number (what programs see)
    int32_t allocated[kTableSize];  // bytes actually allocated by number
    CoreData* core;                 // the core data record (PassCoreData)
};

MemblockState gState{};

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
bool InRange(int number, int highest) { return number >= 1 && number <= highest; }

// The block of a command: range (5101), then existence (5103).
uint8_t* CheckedBlock(int number) {
    if (!InRange(number, kMaxNumber)) {
        core::SetError(kErrorRange);
        return nullptr;
    }
    if (!gState.address[number]) {
        core::SetError(kErrorMissing);
        return nullptr;
    }
    return gState.address[number];
}

// Address of a width-byte value at position, or null (5101, 5103, 5105).
uint8_t* CheckedValue(int number, int position, int width) {
    uint8_t* block = CheckedBlock(number);
    if (!block) return nullptr;
    if (position < 0 || static_cast<int64_t>(position) > static_cast<int64_t>(gState.size[number]) - width) {
        core::SetError(kErrorPosition);
        return nullptr;
    }
    return block + position;
}

void StoreLittle(uint8_t* at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LoadLittle(const uint8_t* at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}

}  // namespace

//------------------------------------------------------------------------------
// Block routines for other libraries
//------------------------------------------------------------------------------
uint8_t* MakeWithSize(int number, int size) {
    if (!InRange(number, kMaxNumber)) {
        core::SetError(kErrorRange);
        return nullptr;
    }
    Free(number);
    if (size <= 0) {
        core::SetError(kErrorSize);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
    if (!block) {
        core::SetError(kErrorAllocation);
        return nullptr;
    }
    gState.address[number] = block;
    gState.size[number] = size;
    gState.allocated[number] = size;
    return block;
}

void Free(int number) {
    if (!InRange(number, kMaxNumber)) return;
    std::free(gState.address[number]);
    gState.address[number] = nullptr;
    gState.size[number] = 0;
    gState.allocated[number] = 0;
}

int Exists(int number) { return InRange(number, kMaxNumber) && gState.address[number] ? 1 : 0; }

int Size(int number) { return Exists(number) ? gState.size[number] : 0; }

void SetSize(int number, int size) {
    if (!Exists(number) || size < 0) return;
    gState.size[number] = size < gState.allocated[number] ? size : gState.allocated[number];
}

uint8_t* Address(int number) { return Exists(number) ? gState.address[number] : nullptr; }

int32_t* SizeTable() { return gState.size; }

uint8_t** AddressTable() { return gState.address; }

extern const BlockRoutines kBlockRoutines = {
    &MakeWithSize, &Free, &Exists, &Size, &SetSize, &Address, &SizeTable, &AddressTable,
};

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor() {
    std::memset(gState.address, 0, sizeof(gState.address));
    std::memset(gState.size, 0, sizeof(gState.size));
    std::memset(gState.allocated, 0, sizeof(gState.allocated));
    return true;
}

void Destructor() {
    for (int number = 1; number <= kMaxNumber; ++number) Free(number);
}

// Runtime errors go through core::SetError, which writes the shared record.
void SetErrorHandler(ErrorRecord*) {}

void PassCoreData(CoreData* record) {
    gState.core = record;
    TakeExchanges();
}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, nullptr,
};

}  // namespace orvel::memblock

namespace orvel {

using namespace memblock;

//------------------------------------------------------------------------------
// Blocks
//------------------------------------------------------------------------------
void MakeMemblock(int number, int size) {
    if (!InRange(number, kMaxNumber)) {
        core::SetError(kErrorRange);
        return;
    }
    if (gState.address[number]) {
        core::SetError(kErrorInUse);
        return;
    }
    // A failed allocation leaves the number free with no size recorded.
    MakeWithSize(number, size);
}

void DeleteMemblock(int number) {
    if (CheckedBlock(number)) Free(number);
}

int MemblockExist(int number) {
    if (!InRange(number, kMaxNumber)) {
        core::SetError(kErrorRange);
        return 0;
    }
    return gState.address[number] ? 1 : 0;
}

uint8_t* GetMemblockPtr(int number) {
    if (!InRange(number, kMaxNumber)) {
        core::SetError(kErrorRange);
        return nullptr;
    }
    return gState.address[number];
}

int GetMemblockSize(int number) {
    if (!InRange(number, kMaxNumber)) {
        core::SetError(kErrorRange);
        return 0;
    }
    return gState.address[number] ? gState.size[number] : 0;
}

//------------------------------------------------------------------------------
// Reading and writing
//------------------------------------------------------------------------------
void WriteMemblockByte(int number, int position, int value) {
    uint8_t* at = CheckedValue(number, position, 1);
    if (!at) return;
    if (static_cast<uint32_t>(value) > 0xFFu) {
        core::SetError(kErrorByteValue);
        return;
    }
    *at = static_cast<uint8_t>(value);
}

void WriteMemblockByte(int number, int position, uint8_t value) {
    if (uint8_t* at = CheckedValue(number, position, 1)) *at = value;
}

int MemblockByte(int number, int position) {
    const uint8_t* at = CheckedValue(number, position, 1);
    return at ? *at : 0;
}

void WriteMemblockWord(int number, int position, int value) {
    uint8_t* at = CheckedValue(number, position, 2);
    if (!at) return;
    if (static_cast<uint32_t>(value) > 0xFFFFu) {
        core::SetError(kErrorWordValue);
        return;
    }
    StoreLittle(at, static_cast<uint32_t>(value), 2);
}

void WriteMemblockWord(int number, int position, uint16_t value) {
    if (uint8_t* at = CheckedValue(number, position, 2)) StoreLittle(at, value, 2);
}

int MemblockWord(int number, int position) {
    const uint8_t* at = CheckedValue(number, position, 2);
    return at ? static_cast<int>(LoadLittle(at, 2)) : 0;
}

void WriteMemblockDword(int number, int position, int32_t value) {
    WriteMemblockDword(number, position, static_cast<uint32_t>(value));
}

void WriteMemblockDword(int number, int position, uint32_t value) {
    if (uint8_t* at = CheckedValue(number, position, 4)) StoreLittle(at, value, 4);
}

uint32_t MemblockDword(int number, int position) {
    const uint8_t* at = CheckedValue(number, position, 4);
    return at ? LoadLittle(at, 4) : 0;
}

void WriteMemblockFloat(int number, int position, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteMemblockDword(number, position, bits);
}

float MemblockFloat(int number, int position) {
    const uint8_t* at = CheckedValue(number, position, 4);
    if (!at) return 0.0f;
    uint32_t bits = LoadLittle(at, 4);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void CopyMemblock(int from, int to, int positionFrom, int positionTo, int bytes) {
    if (!InRange(from, kMaxCopyNumber) || !InRange(to, kMaxCopyNumber)) {
        core::SetError(kErrorRange);
        return;
    }
    if (!gState.address[from] || !gState.address[to]) {
        core::SetError(kErrorMissing);
        return;
    }
    const int64_t sizeFrom = gState.size[from];
    const int64_t sizeTo = gState.size[to];
    // A negative count would wrap into a huge copy: it is refused like any
    // other length outside the blocks.
    if (positionFrom < 0 || positionFrom >= sizeFrom || positionTo < 0 || positionTo >= sizeTo ||
        bytes < 0 || int64_t{positionFrom} + bytes > sizeFrom || int64_t{positionTo} + bytes > sizeTo) {
        core::SetError(kErrorPosition);
        return;
    }
    std::memmove(gState.address[to] + positionTo, gState.address[from] + positionFrom,
                 static_cast<std::size_t>(bytes));
}

}  // namespace orvel
