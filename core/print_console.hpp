// Orvel core — the print console as the rest of the core sees it: the
// record's print routine, and the drawing steps the input line shares.
#pragma once

#include <cstdint>

namespace orvel::core {

// The record's print routine: text at the print cursor; with newline the
// cursor goes to the start of the next line, scrolling the screen when that
// line would reach below the bottom of the window. A null text does nothing.
void ConsolePrint(const char* text, bool newline);

// Fill from x = left to x = right (exclusive), one line high from y = top,
// with the background: the background ink once the display is ready.
void ConsoleErase(int left, int right, int top);

// Height of a line of the console (the height of " ").
int ConsoleLineHeight();

// Free the memory console that stands in for the screen before the display
// is ready (nothing when there is none).
void CloseConsole();

// Test hook: the memory console's pixels (32-bit XRGB, width * 4 per row);
// null while there is none.
const uint32_t* ConsoleMemorySurface(int& width, int& height);

}  // namespace orvel::core
