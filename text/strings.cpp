// Orvel text — string commands.
//
// Character codes, conversions between numbers and text, cutting, case,
// searching, tokens and runs of spaces. Commands that make a new string build
// it in the work string (text/work_string.hpp) and hand back a copy. A null
// argument counts as the empty string. When memory for a result cannot be
// had, the command stores runtime error 101 and returns the empty string.

#include <orvel/strings.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/core.hpp"
#include "text/work_string.hpp"

namespace orvel::text {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
// Runtime error: memory for a result string could not be had.
constexpr uint32_t kErrorStringMemory = 101;

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
namespace {

// The string being tokenised. FirstToken replaces it, so one string is split
// at a time; the library's own copy keeps it safe from other string commands
// and from the caller changing or freeing the original meanwhile.
struct TokenState {
    std::string source;       // copy of the string given to FirstToken
    std::size_t position = 0; // offset where the next search starts
    bool active = false;      // false before FirstToken and once exhausted
};

TokenState gTokens;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
const char* OrEmpty(const char* s) { return s ? s : ""; }

// A command's result: a copy of the first length bytes of text. Reports
// error 101 and gives the empty string when memory runs out.
std::string Result(const char* text, std::size_t length) {
    if (!text) {
        core::SetError(kErrorStringMemory);
        return {};
    }
    try {
        return std::string(text, length);
    } catch (const std::bad_alloc&) {
        core::SetError(kErrorStringMemory);
        return {};
    }
}

std::string Result(const char* text) { return Result(text, text ? std::strlen(text) : 0); }

// Loads s into the work string; null (error 101 already stored) when the
// work string cannot hold it.
char* Load(const char* s) {
    char* work = LoadWorkString(s);
    if (!work) core::SetError(kErrorStringMemory);
    return work;
}

// The next token of the string being tokenised, split at any delimiter byte.
// Leading delimiters are skipped; the delimiter that ends a token is used up.
std::string TakeToken(const char* delimiters) {
    if (!gTokens.active) return {};
    const char* base = gTokens.source.c_str();
    const std::size_t length = gTokens.source.size();
    const char* set = OrEmpty(delimiters);
    std::size_t start = gTokens.position + std::strspn(base + gTokens.position, set);
    if (start >= length) {
        gTokens.active = false;
        gTokens.position = length;
        return {};
    }
    std::size_t end = start + std::strcspn(base + start, set);
    gTokens.position = end < length ? end + 1 : length;
    return Result(base + start, end - start);
}

}  // namespace

}  // namespace orvel::text

namespace orvel {

using text::Load;
using text::OrEmpty;
using text::Result;

//------------------------------------------------------------------------------
// Character codes
//------------------------------------------------------------------------------
int Asc(StringArg s) { return s ? static_cast<unsigned char>(s[0]) : 0; }

std::string Chr(int number) {
    char* work = text::WorkString();
    if (!work) return Result(nullptr);
    work[0] = static_cast<char>(number & 0xFF);
    work[1] = 0;
    return Result(work);
}

//------------------------------------------------------------------------------
// Numbers to text and back
//------------------------------------------------------------------------------
std::string Bin(int32_t number) {
    char* work = text::WorkString();
    if (!work) return Result(nullptr);
    const uint32_t bits = static_cast<uint32_t>(number);
    work[0] = '%';
    for (int i = 0; i < 32; ++i) work[1 + i] = (bits >> (31 - i)) & 1 ? '1' : '0';
    work[33] = 0;
    return Result(work);
}

std::string Hex(int32_t number) {
    char* work = text::WorkString();
    if (!work) return Result(nullptr);
    std::snprintf(work, text::WorkStringSize(), "%X", static_cast<unsigned>(number));
    return Result(work);
}

std::string Str(int64_t number) {
    char* work = text::WorkString();
    if (!work) return Result(nullptr);
    std::snprintf(work, text::WorkStringSize(), "%lld", static_cast<long long>(number));
    return Result(work);
}

std::string Str(uint64_t number) {
    char* work = text::WorkString();
    if (!work) return Result(nullptr);
    std::snprintf(work, text::WorkStringSize(), "%llu", static_cast<unsigned long long>(number));
    return Result(work);
}

std::string Str(float number) {
    char* work = text::WorkString();
    if (!work) return Result(nullptr);
    std::snprintf(work, text::WorkStringSize(), "%.12g", static_cast<double>(number));
    return Result(work);
}

std::string Str(double number) {
    char* work = text::WorkString();
    if (!work) return Result(nullptr);
    std::snprintf(work, text::WorkStringSize(), "%.16g", number);
    return Result(work);
}

double Val(StringArg s) { return s ? std::strtod(s, nullptr) : 0.0; }

int64_t ValInteger(StringArg s) {
    return s ? static_cast<int64_t>(std::strtoll(s, nullptr, 10)) : 0;
}

//------------------------------------------------------------------------------
// Cutting and case
//------------------------------------------------------------------------------
int Len(StringArg s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

std::string Left(StringArg s, int count) {
    char* work = Load(s);
    if (!work) return {};
    const std::size_t length = std::strlen(work);
    if (count < 1) work[0] = 0;
    else if (static_cast<std::size_t>(count) < length) work[count] = 0;
    return Result(work);
}

std::string Right(StringArg s, int count) {
    char* work = Load(s);
    if (!work) return {};
    const std::size_t length = std::strlen(work);
    if (count < 1) {
        work[0] = 0;
    } else if (static_cast<std::size_t>(count) < length) {
        std::memmove(work, work + (length - count), count);
        work[count] = 0;
    }
    return Result(work);
}

std::string Mid(StringArg s, int position) {
    char* work = Load(s);
    if (!work) return {};
    const std::size_t length = std::strlen(work);
    if (position < 1 || static_cast<std::size_t>(position) > length) {
        work[0] = 0;
    } else {
        work[0] = work[position - 1];
        work[1] = 0;
    }
    return Result(work);
}

std::string Lower(StringArg s) {
    char* work = Load(s);
    if (!work) return {};
    for (char* p = work; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return Result(work);
}

std::string Upper(StringArg s) {
    char* work = Load(s);
    if (!work) return {};
    for (char* p = work; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return Result(work);
}

std::string Spaces(int count) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    char* work = text::WorkString(n);
    if (!work) return Result(nullptr);
    std::memset(work, ' ', n);
    work[n] = 0;
    return Result(work, n);
}

//------------------------------------------------------------------------------
// Searching and comparing
//------------------------------------------------------------------------------
int FindChar(StringArg s, StringArg characters) {
    if (!s || !characters || !characters[0]) return 0;
    const char* hit = std::strchr(s, characters[0]);
    return hit ? static_cast<int>(hit - s) + 1 : 0;
}

int FindLastChar(StringArg s, StringArg characters) {
    if (!s || !characters || !characters[0]) return 0;
    const char* hit = std::strrchr(s, characters[0]);
    return hit ? static_cast<int>(hit - s) + 1 : 0;
}

int FindSubString(StringArg s, StringArg part) {
    const char* text = OrEmpty(s);
    const char* hit = std::strstr(text, OrEmpty(part));
    return hit ? static_cast<int>(hit - text) + 1 : 0;
}

int CompareStrings(StringArg a, StringArg b) {
    return std::strcmp(OrEmpty(a), OrEmpty(b)) == 0 ? 1 : 0;
}

//------------------------------------------------------------------------------
// In the caller's memory
//------------------------------------------------------------------------------
int AppendString(char* destination, StringArg source) {
    if (!destination) return 0;
    const char* from = OrEmpty(source);
    const std::size_t add = std::strlen(from);
    const std::size_t have = std::strlen(destination);
    // memmove, and the length taken first, so a string may be appended to itself.
    std::memmove(destination + have, from, add);
    destination[have + add] = 0;
    return static_cast<int>(add) + 1;
}

std::string ReverseString(char* s) {
    if (!s) return {};
    const std::size_t length = std::strlen(s);
    std::reverse(s, s + length);
    return Result(s, length);
}

//------------------------------------------------------------------------------
// Tokens
//------------------------------------------------------------------------------
std::string FirstToken(StringArg s, StringArg delimiters) {
    auto& state = text::gTokens;
    try {
        state.source = OrEmpty(s);
    } catch (const std::bad_alloc&) {
        state.source.clear();
        state.active = false;
        core::SetError(text::kErrorStringMemory);
        return {};
    }
    state.position = 0;
    state.active = true;
    return text::TakeToken(delimiters);
}

std::string NextToken(StringArg delimiters) { return text::TakeToken(delimiters); }

}  // namespace orvel
