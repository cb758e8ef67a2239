// Orvel — the print console and the input line.
//
// Print writes at the print cursor in the ink colours and moves the cursor to
// the start of the next line; when a line would end below the bottom of the
// window the screen scrolls up. PrintInline leaves the cursor after the text.
// The input line echoes what is typed at the print cursor until Enter or
// Escape, with Backspace removing the last character.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <orvel/string_arg.hpp>

namespace orvel {

//------------------------------------------------------------------------------
// Printing
//------------------------------------------------------------------------------
// A null string prints nothing. Integers print in decimal, floats as "%g".
void Print(StringArg text);
void Print(int64_t number);
void Print(float number);
void PrintInline(StringArg text);
void PrintInline(int64_t number);
void PrintInline(float number);
// An empty line: the cursor goes to the start of the next line.
void PrintBlankLine();

// Other argument types go to the forms above, so Print(5), Print(2.5) and
// Print(someString) work as they read.
// A char prints as the character it holds.
inline void Print(char c) { const char text[2] = {c, 0}; Print(text); }
inline void PrintInline(char c) { const char text[2] = {c, 0}; PrintInline(text); }
template <std::integral T> void Print(T number) { Print(static_cast<int64_t>(number)); }
template <std::integral T> void PrintInline(T number) { PrintInline(static_cast<int64_t>(number)); }
template <std::floating_point T> void Print(T number) { Print(static_cast<float>(number)); }
template <std::floating_point T> void PrintInline(T number) { PrintInline(static_cast<float>(number)); }

// Place the print cursor (display pixels).
void SetCursor(int x, int y);
// Clear the screen to black and put the print cursor at 0, 0.
void ClearPrintScreen();

//------------------------------------------------------------------------------
// Input line
//------------------------------------------------------------------------------
// Read a line typed at the print cursor (ended by Enter or Escape, which keep
// what was typed); the cursor then moves to the start of the next line.
std::string Input();
// The typed line read as a decimal 64-bit integer / double (0 without digits).
int64_t InputInteger();
double InputFloat();

}  // namespace orvel
