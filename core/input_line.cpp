// Orvel core — the input line.
//
// Reads a line from the typed-text buffer that the window procedure fills,
// one character per iteration, and echoes it at the print cursor: Enter or
// Escape end the line (keeping what was typed), Backspace removes the last
// character. Every iteration draws the line again (a frame may have cleared
// the screen), erases what the previous drawing left to the right of it, runs
// one frame and handles the window's messages.
//
// While the line is open an underscore after the text marks where the next
// character goes; it blinks every half second and shows at once whenever
// the line changes. The line's last drawing, after Enter or Escape, carries
// no mark.

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_internal.hpp"
#include "core/print_console.hpp"
#include "platform/window/window.hpp"

#include <orvel/console.hpp>

namespace orvel::core {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
namespace {

constexpr char kEnter = 13, kEscape = 27, kBackspace = 8;
constexpr uint32_t kBlinkMilliseconds = 500;   // cursor mark shown, then hidden, this long
constexpr size_t kFirstLineBlock = 32;         // room the line starts with
const char kCursorMark[] = "_";

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct InputLineState {
    int blink = 1;   // 1: the cursor mark shows; 0 once the line has ended
};

InputLineState gInput;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
void EmptyTypedText() {
    if (gCoreData.typedText) gCoreData.typedText[0] = 0;
    gCore.typedLength = 0;
    gCore.lastCharacter = 0;
}

int TypedLength() { return gCoreData.typedText ? static_cast<int>(std::strlen(gCoreData.typedText)) : 0; }

// The input line: read until Enter, Escape or the end of the program.
std::string ReadLine() {
    CoreData& cd = gCoreData;
    EmptyTypedText();
    const int x0 = cd.printX, y0 = cd.printY;
    int right = x0;              // right edge of the last drawing
    int markLeft = 0, markRight = 0;   // where the mark was last drawn (empty: none)
    std::string line;
    line.reserve(kFirstLineBlock);
    int taken = 0;               // characters taken from the typed-text buffer
    bool ended = false;
    uint32_t changed = platform::Ticks();   // the blink restarts here
    gInput.blink = 1;
    for (;;) {
        // At most one new character per iteration, in typing order. A buffer
        // emptied meanwhile takes the line's last character back with it.
        const int typed = TypedLength();
        if (typed < taken) {
            if (!line.empty()) line.pop_back();
            --taken;
            changed = platform::Ticks();
        } else if (typed > taken) {
            const char c = cd.typedText[taken++];
            if (c == kEnter || c == kEscape) {
                ended = true;
            } else if (c == kBackspace) {
                if (!line.empty()) line.pop_back();
            } else {
                line.push_back(c);
            }
            changed = platform::Ticks();
        }
        gInput.blink = ended ? 0 : ((platform::Ticks() - changed) / kBlinkMilliseconds) % 2 == 0;

        // Draw the line (and the mark) at the start, then erase whatever the
        // previous drawing left beyond its end.
        if (markRight > markLeft) ConsoleErase(markLeft, markRight, y0);
        markLeft = markRight = 0;
        cd.printX = x0;
        cd.printY = y0;
        ConsolePrint(line.c_str(), false);
        if (gInput.blink) {
            markLeft = cd.printX;
            ConsolePrint(kCursorMark, false);
            markRight = cd.printX;
        }
        if (cd.printX < right) ConsoleErase(cd.printX, right, y0);
        right = cd.printX;

        // One frame, then the window's messages.
        if (gCore.displayReady) FrameRoutine();
        const int ending = Pump();
        MediaUpdates();
        if (ending || ended) break;
    }
    // Ended by the program's end rather than a key: take the mark away.
    if (markRight > markLeft) ConsoleErase(markLeft, markRight, y0);
    // The line ends as a printed line does, scrolling when it reaches the
    // bottom, so the next line stays in view.
    ConsolePrint("", true);
    return line;
}

}  // namespace

}  // namespace orvel::core

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

std::string Input() { return core::ReadLine(); }

int64_t InputInteger() {
    const std::string line = core::ReadLine();
    return std::strtoll(line.c_str(), nullptr, 10);
}

double InputFloat() {
    const std::string line = core::ReadLine();
    return std::strtod(line.c_str(), nullptr);
}

}  // namespace orvel
