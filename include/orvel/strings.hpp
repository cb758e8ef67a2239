// Orvel — string commands: character codes, number conversions, cutting,
// case, searching, tokens and runs of spaces.
//
// Strings are zero-terminated byte strings. A null argument is a missing
// string and counts as the empty string. Positions are 1-based; 0 means
// "not found".
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <orvel/string_arg.hpp>

namespace orvel {

//------------------------------------------------------------------------------
// Character codes
//------------------------------------------------------------------------------
// The first byte as 0 to 255; 0 for an empty or missing string.
int Asc(StringArg s);
// A one-character string of the number's low byte (empty for byte 0).
std::string Chr(int number);

//------------------------------------------------------------------------------
// Numbers to text and back
//------------------------------------------------------------------------------
// "%" and the 32 bits, most significant first, as '0' and '1'.
std::string Bin(int32_t number);
// Upper-case hexadecimal of the 32 bits, no leading zeros ("%X").
std::string Hex(int32_t number);
// Decimal text: the whole value for integers of every type and size, "%.12g"
// for floats, "%.16g" for doubles.
std::string Str(int64_t number);
std::string Str(uint64_t number);
std::string Str(float number);
std::string Str(double number);
template <std::integral Integer>
std::string Str(Integer number) {
    if constexpr (std::is_signed_v<Integer>)
        return Str(static_cast<int64_t>(number));
    else
        return Str(static_cast<uint64_t>(number));
}
// The string read as a decimal floating-point number; 0 when it holds none.
double Val(StringArg s);
// The string read as a decimal 64-bit integer; 0 when it holds none.
int64_t ValInteger(StringArg s);

//------------------------------------------------------------------------------
// Cutting and case
//------------------------------------------------------------------------------
// Length in bytes.
int Len(StringArg s);
// The first count characters; empty for count < 1.
std::string Left(StringArg s, int count);
// The last count characters; empty for count < 1.
std::string Right(StringArg s, int count);
// The character at position (1 = first); empty outside the string.
std::string Mid(StringArg s, int position);
std::string Lower(StringArg s);
std::string Upper(StringArg s);
// count spaces; empty for a negative count.
std::string Spaces(int count);

//------------------------------------------------------------------------------
// Searching and comparing
//------------------------------------------------------------------------------
// Position of the first / last occurrence in s of the first byte of
// characters; 0 when absent or when characters is empty.
int FindChar(StringArg s, StringArg characters);
int FindLastChar(StringArg s, StringArg characters);
// Position of the first occurrence of part in s; 0 when absent. An empty
// part is found at position 1.
int FindSubString(StringArg s, StringArg part);
// 1 when both strings are equal byte for byte, else 0.
int CompareStrings(StringArg a, StringArg b);

//------------------------------------------------------------------------------
// In the caller's memory
//------------------------------------------------------------------------------
// Appends source to destination in place and returns the length of source
// plus 1. The destination must have room for both strings and the
// terminator. A missing destination is left alone (result 0).
int AppendString(char* destination, StringArg source);
// Reverses s in place and returns a copy of the result.
std::string ReverseString(char* s);

//------------------------------------------------------------------------------
// Tokens
//------------------------------------------------------------------------------
// FirstToken takes a copy of s and returns its first token, split at any of
// the delimiter bytes; NextToken returns the following ones. One string is
// tokenised at a time: FirstToken starts over. Empty when no token is left.
std::string FirstToken(StringArg s, StringArg delimiters);
std::string NextToken(StringArg delimiters);

}  // namespace orvel
