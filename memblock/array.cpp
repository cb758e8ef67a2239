// Orvel memory blocks — engine arrays and their exchange with memory blocks.
//
// An array is one allocation: a 16-byte record (count, element size, two
// reserved words), then per element a 4-byte entry (the element's offset in
// the data) and a 1-byte entry (reserved), then the element data. Programs
// and the engine know the array by the address just after the record; the
// layout is described in <orvel/array.hpp>.

#include <cstdlib>
#include <cstring>

#include "memblock/memblock.hpp"

#include <orvel/array.hpp>
#include <orvel/memblock.hpp>

namespace orvel::memblock {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
enum : uint32_t {
    kErrorArrayEmpty = 53,      // an array with no elements
    kErrorArrayMissing = 109,   // a null array
    kErrorArrayIndex = 110,     // index outside the array
    kErrorArrayShape = 111,     // count or element size not allowed
    kErrorRange = 5101,
};

constexpr int kRecordBytes = 16;                  // count, size, two reserved words
constexpr int64_t kMaxDataBytes = int64_t{1} << 30;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
int32_t RecordWord(const void* array, int offset) {
    int32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(array) - offset, 4);
    return word;
}

int32_t Count(const void* array) { return RecordWord(array, 16); }
int32_t ElementSize(const void* array) { return RecordWord(array, 12); }

uint8_t* ElementData(void* array) {
    return static_cast<uint8_t*>(array) + 5 * static_cast<std::size_t>(Count(array));
}

// Address of element index (109, 110 on errors).
uint8_t* Element(const void* array, int index) {
    if (!array) {
        core::SetError(kErrorArrayMissing);
        return nullptr;
    }
    if (index < 0 || index >= Count(array)) {
        core::SetError(kErrorArrayIndex);
        return nullptr;
    }
    return ElementData(const_cast<void*>(array)) + static_cast<std::size_t>(index) * ElementSize(array);
}

// The checks both conversions share: block number, array present, not empty.
bool ConversionArgumentsValid(int memblock, const void* array) {
    if (memblock < 1 || memblock > kMaxNumber) {
        core::SetError(kErrorRange);
        return false;
    }
    if (!array) {
        core::SetError(kErrorArrayMissing);
        return false;
    }
    if (Count(array) <= 0 || ElementSize(array) <= 0) {
        core::SetError(kErrorArrayEmpty);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace orvel::memblock

namespace orvel {

using namespace memblock;

//------------------------------------------------------------------------------
// Arrays
//------------------------------------------------------------------------------
void* MakeArray(int count, int elementSize) {
    if (count < 0 || elementSize < 1 || int64_t{count} * elementSize > kMaxDataBytes) {
        core::SetError(kErrorArrayShape);
        return nullptr;
    }
    const std::size_t bytes = kRecordBytes + 5 * static_cast<std::size_t>(count) +
                              static_cast<std::size_t>(count) * static_cast<std::size_t>(elementSize);
    auto* memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!memory) {
        core::SetError(kErrorArrayShape);
        return nullptr;
    }
    const int32_t record[4] = {count, elementSize, 0, 0};
    std::memcpy(memory, record, sizeof(record));
    uint8_t* array = memory + kRecordBytes;
    for (int i = 0; i < count; ++i) {
        const uint32_t offset = static_cast<uint32_t>(i) * static_cast<uint32_t>(elementSize);
        std::memcpy(array + 4 * static_cast<std::size_t>(i), &offset, 4);
    }
    return array;
}

void FreeArray(void* array) {
    if (array) std::free(static_cast<uint8_t*>(array) - kRecordBytes);
}

int ArrayCount(const void* array) {
    if (!array) {
        core::SetError(kErrorArrayMissing);
        return 0;
    }
    return Count(array);
}

int ArrayElementSize(const void* array) {
    if (!array) {
        core::SetError(kErrorArrayMissing);
        return 0;
    }
    return ElementSize(array);
}

int ArrayValue(const void* array, int index) {
    const uint8_t* at = Element(array, index);
    if (!at) return 0;
    const int width = ElementSize(array) < 4 ? ElementSize(array) : 4;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int>(value);
}

void WriteArrayValue(void* array, int index, int value) {
    uint8_t* at = Element(array, index);
    if (!at) return;
    const int width = ElementSize(array) < 4 ? ElementSize(array) : 4;
    for (int i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

float ArrayFloat(const void* array, int index) {
    const uint8_t* at = Element(array, index);
    if (!at) return 0.0f;
    if (ElementSize(array) < 4) {
        core::SetError(kErrorArrayShape);
        return 0.0f;
    }
    float value;
    std::memcpy(&value, at, 4);
    return value;
}

void WriteArrayFloat(void* array, int index, float value) {
    uint8_t* at = Element(array, index);
    if (!at) return;
    if (ElementSize(array) < 4) {
        core::SetError(kErrorArrayShape);
        return;
    }
    std::memcpy(at, &value, 4);
}

uint8_t* GetArrayElementPtr(void* array, int index) { return Element(array, index); }

//------------------------------------------------------------------------------
// Arrays and memory blocks
//------------------------------------------------------------------------------
void MakeMemblockFromArray(int memblock, void* array) {
    if (!ConversionArgumentsValid(memblock, array)) return;
    const int64_t bytes = int64_t{Count(array)} * ElementSize(array);
    if (bytes > INT32_MAX) {
        core::SetError(5104);
        return;
    }
    uint8_t* block = MakeWithSize(memblock, static_cast<int>(bytes));
    if (block) std::memcpy(block, ElementData(array), static_cast<std::size_t>(bytes));
}

void MakeArrayFromMemblock(void* array, int memblock) {
    if (!ConversionArgumentsValid(memblock, array)) return;
    const uint8_t* block = Address(memblock);
    if (!block) return;
    // Never read past the block: a shorter block fills the first elements
    // and leaves the rest as they were.
    int64_t bytes = int64_t{Count(array)} * ElementSize(array);
    if (bytes > Size(memblock)) bytes = Size(memblock);
    std::memcpy(ElementData(array), block, static_cast<std::size_t>(bytes));
}

}  // namespace orvel
