// The print console and the input line: Print and PrintInline with text
// and numbers, placing the print cursor, reading a name and a number typed
// at the input line, and the screen scrolling when the page is full.
//
// Keys: type a name and press Enter, then a number (1 to 30) and Enter;
// then any key ends.

#include <orvel.hpp>

using namespace orvel;

void AppMain() {
    SetWindowTitle("Print console");
    SetInk(RGB(160, 255, 160), 0);

    Print("Hello from the print console.");
    Print(42);     // integers print in decimal
    Print(2.5);    // and floats as they read
    PrintInline("This line goes on ");
    PrintInline("in pieces ");
    Print("and ends here.");
    PrintBlankLine();

    SetInk(RGB(255, 255, 255), 0);
    PrintInline("What is your name? ");
    std::string name = Input();
    if (name.empty()) name = "stranger";
    PrintInline("How many lines shall I count, " + name + "? ");
    int64_t count = InputInteger();
    if (count < 1) count = 1;
    if (count > 30) count = 30;

    // Enough lines fill the page, and the screen scrolls up to make room.
    SetInk(RGB(255, 220, 120), 0);
    for (int i = 1; i <= count; ++i) Print("Line " + Str(i) + ": " + Str(i * i) + " is " + Str(i) + " squared");

    SetInk(RGB(120, 200, 255), 0);
    Print("Goodbye, " + name + ". Press any key to end.");

    // The print cursor can go anywhere: a note in the top-right corner.
    SetCursor(420, 4);
    SetInk(RGB(255, 120, 120), 0);
    PrintInline("(placed with SetCursor)");
    WaitKey();
}
