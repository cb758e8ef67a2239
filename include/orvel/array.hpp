// Orvel — engine arrays: a flat run of equally sized elements that programs
// can hand to the engine by address (memory blocks copy to and from them).
//
// An array is known by the address MakeArray returns. The record around it:
//
//   address - 16   int32   element count
//   address - 12   int32   element size in bytes
//   address -  8   int32   reserved (0)
//   address -  4   int32   reserved (0)
//   address + 0            one 4-byte entry per element: the element's byte
//                          offset from the start of the element data
//   address + 4 x count    one 1-byte entry per element: reserved (0)
//   address + 5 x count    the element data, count x size bytes, zero-filled
//
// Runtime errors: 109 array missing (null), 110 index outside the array,
// 111 count or element size not allowed.
#pragma once

#include <cstdint>

namespace orvel {

// A zero-filled array of count elements (count 0 or more, element size 1 or
// more, count x size at most 1 GiB). Null (error 111) on bad arguments or
// when memory runs out.
void* MakeArray(int count, int elementSize);
// Free an array made by MakeArray; null does nothing.
void FreeArray(void* array);

int ArrayCount(const void* array);
int ArrayElementSize(const void* array);

// Integer access: the element's first min(size, 4) bytes, little-endian
// (elements of 1 to 3 bytes read unsigned, 4 bytes and more signed 32-bit).
int ArrayValue(const void* array, int index);
void WriteArrayValue(void* array, int index, int value);
// Float access for elements of 4 bytes or more (the first 4 bytes); 111 for
// smaller elements.
float ArrayFloat(const void* array, int index);
void WriteArrayFloat(void* array, int index, float value);
// Address of an element's data (elements of any size); null on error.
uint8_t* GetArrayElementPtr(void* array, int index);

}  // namespace orvel
