// Orvel — memory blocks: numbered, zero-filled runs of bytes.
//
// Blocks are numbered 1 to 257 (CopyMemblock and the file transfers take 1 to
// 255; 257 is the transfer block of the multiplayer library). Positions are
// byte offsets; every multi-byte value is little-endian. A failing command
// stores a runtime error number and returns 0:
//   5101 number out of range        5102 MakeMemblock on a number in use
//   5103 the block does not exist   5104 allocation failed
//   5105 position or length outside the block
//   5106 MakeMemblock size 0 or negative
//   5107 byte value outside 0-255   5108 word value outside 0-65535
//   109  array missing              53   array empty
#pragma once

#include <climits>
#include <concepts>
#include <cstdint>

#include <orvel/array.hpp>

namespace orvel {

//------------------------------------------------------------------------------
// Blocks
//------------------------------------------------------------------------------
void MakeMemblock(int number, int size);
void DeleteMemblock(int number);
int MemblockExist(int number);
// Address of the first byte; null when the block is missing.
uint8_t* GetMemblockPtr(int number);
// Size in bytes; 0 when the block is missing.
int GetMemblockSize(int number);

//------------------------------------------------------------------------------
// Reading and writing
//------------------------------------------------------------------------------
// A value of width w may be read or written at 0 <= position <= size - w.
// Byte and word stores check the value's range (5107, 5108), whatever the
// integer type that carries it; the 8-bit and 16-bit forms take the value
// as it arrives (256 arrives as 0).
void WriteMemblockByte(int number, int position, int value);
void WriteMemblockByte(int number, int position, uint8_t value);
int MemblockByte(int number, int position);
void WriteMemblockWord(int number, int position, int value);
void WriteMemblockWord(int number, int position, uint16_t value);
int MemblockWord(int number, int position);
// Dword and float stores take any value and store it bit for bit (a wider
// integer stores its low 32 bits).
void WriteMemblockDword(int number, int position, int32_t value);
void WriteMemblockDword(int number, int position, uint32_t value);

// Any other integer type goes to the checked int form with its value (one
// outside int's range is out of range there too), or to the dword store.
namespace memblock_detail {
template <std::integral Integer>
constexpr int CheckedInt(Integer value) {
    if constexpr (std::is_signed_v<Integer>)
        return static_cast<int64_t>(value) >= INT_MIN && static_cast<int64_t>(value) <= INT_MAX
                   ? static_cast<int>(value) : -1;
    else
        return static_cast<uint64_t>(value) <= static_cast<uint64_t>(INT_MAX) ? static_cast<int>(value) : -1;
}
}  // namespace memblock_detail
template <std::integral Integer>
    requires(!std::same_as<Integer, int> && !std::same_as<Integer, uint8_t>)
void WriteMemblockByte(int number, int position, Integer value) {
    WriteMemblockByte(number, position, memblock_detail::CheckedInt(value));
}
template <std::integral Integer>
    requires(!std::same_as<Integer, int> && !std::same_as<Integer, uint16_t>)
void WriteMemblockWord(int number, int position, Integer value) {
    WriteMemblockWord(number, position, memblock_detail::CheckedInt(value));
}
template <std::integral Integer>
    requires(!std::same_as<Integer, int32_t> && !std::same_as<Integer, uint32_t>)
void WriteMemblockDword(int number, int position, Integer value) {
    WriteMemblockDword(number, position, static_cast<uint32_t>(value));
}
uint32_t MemblockDword(int number, int position);
void WriteMemblockFloat(int number, int position, float value);
float MemblockFloat(int number, int position);

// Copy bytes between blocks 1 to 255 (a block onto itself moves the bytes as
// memmove does, so overlapping ranges are safe).
void CopyMemblock(int from, int to, int positionFrom, int positionTo, int bytes);

//------------------------------------------------------------------------------
// Arrays (see <orvel/array.hpp>)
//------------------------------------------------------------------------------
// The block gets the array's element data: count x element size bytes, no
// header. Any block with that number is replaced.
void MakeMemblockFromArray(int memblock, void* array);
// Copy the block into the array's element data; at most the array's data
// size and at most the block's size are copied. A missing block does nothing.
void MakeArrayFromMemblock(void* array, int memblock);

}  // namespace orvel
