// Orvel — the type of the commands' string arguments.
#pragma once

#include <cstddef>
#include <string>

namespace orvel {

// A command's string argument: a C string (a null pointer is a missing
// string) or a std::string, so that Text(10, 10, "Score " + Str(score))
// reads as it is written. It only points at the text, which must live for
// the call (a temporary lives to the end of the statement that makes it).
class StringArg {
public:
    StringArg(const char* text) : text_(text) {}
    StringArg(std::nullptr_t) : text_(nullptr) {}
    StringArg(const std::string& text) : text_(text.c_str()) {}

    operator const char*() const { return text_; }
    const char* c_str() const { return text_; }

private:
    const char* text_;
};

}  // namespace orvel
