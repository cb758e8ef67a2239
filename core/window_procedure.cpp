// Orvel core — the window procedure: window messages become the input state
// the engine polls (key code, typed text, mouse position and buttons) and the
// request to end.

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/core_internal.hpp"
#include "display/display.hpp"

#include <orvel/core.hpp>

namespace orvel::core {

namespace {

using namespace platform;

// Posts WM_QUIT to the engine's main window, not to the window the message named; destroy, close
// and Escape all end the program through this call.
void PostQuit() { PostMessage({gCore.window.get(), WM_QUIT, 0, 0, {}}); }

// Append a character to the typed-text buffer, doubling it as it fills.
void AppendTyped(char c) {
    CoreData& cd = gCoreData;
    // A buffer whose first byte is zero counts as emptied, so writing a terminator at index 0 is
    // enough to make the next character start again at index 0.
    if (cd.typedText && cd.typedText[0] == 0) gCore.typedLength = 0;
    // The first typed character allocates 32 bytes; the capacity and length start from there.
    if (!cd.typedText) {
        AllocString(&cd.typedText, 32);
        gCore.typedCapacity = 32;
        gCore.typedLength = 0;
    }
    // The buffer grows once the length passes capacity minus 4: with capacity 32, appending at
    // length 29 first doubles it to 64. The copy takes length+1 bytes so the terminator comes
    // along, and the old buffer goes back through AllocString with size 0 before the pointer is
    // replaced.
    if (gCore.typedLength > gCore.typedCapacity - 4) {
        int capacity = gCore.typedCapacity * 2;
        char* grown = nullptr;
        AllocString(&grown, static_cast<uint32_t>(capacity));
        std::memcpy(grown, cd.typedText, static_cast<size_t>(gCore.typedLength) + 1);
        AllocString(&cd.typedText, 0);
        cd.typedText = grown;
        gCore.typedCapacity = capacity;
    }
    // The margin kept above leaves room for the character and its terminator.
    cd.typedText[gCore.typedLength++] = c;
    cd.typedText[gCore.typedLength] = 0;
}

// Scale a client position to display pixels: the ratio rounded to single
// precision, the product truncated toward zero.
int ScaleMouse(int value, int windowSize, int clientSize) {
    // A zero or negative client size returns the position unscaled, which also avoids dividing by
    // zero.
    if (clientSize <= 0) return value;
    // Example: display width 640 over client 320 gives ratio 2.0, so x 100 becomes 200; over
    // client 1280 the ratio is 0.5, so x 101 gives 50.5 and then 50.
    float ratio = static_cast<float>(windowSize) / static_cast<float>(clientSize);
    return static_cast<int>(std::trunc(ratio * static_cast<float>(value)));
}

// True only for text longer than seven characters whose first seven match "PARENT|" ignoring case,
// so "parent|12" matches and "PARENT|" alone does not.
bool IsParentText(const std::string& text) {
    if (text.size() <= 7) return false;
    static const char kPrefix[] = "PARENT|";
    for (int i = 0; i < 7; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != kPrefix[i]) return false;
    return true;
}

}  // namespace

intptr_t WindowProcedure(const Message& m) {
    CoreData& cd = gCoreData;
    // A message that names no window is handled as if it were for the main window.
    Window* window = m.window ? m.window : gCore.window.get();
    switch (m.message) {
    case WM_DESTROY:
        gCore.closing = true;
        PostQuit();
        return 0;
    case WM_MOVE: case WM_SIZE: case WM_PAINT: case WM_SIZING: case WM_MOVING:
        // Repaint by presenting the back buffer again (framed windows).
        if (cd.windowMode == 1 && gCore.displayReady && display::GetDevice()) {
            // The scene is closed before presenting and reopened after, so drawing continues
            // inside an open scene.
            display::EndScene();
            display::PresentScreen();
            display::BeginScene();
        }
        return 1;
    case WM_ACTIVATE: {
        // Only the low 16 bits of wParam carry the state; states 1 and 2 set windowActivated, and
        // nothing here clears it again.
        int state = static_cast<int>(m.wParam & 0xFFFF);
        if ((m.lParam == 0 || reinterpret_cast<Window*>(m.lParam) == window) && (state == 1 || state == 2))
            cd.windowActivated = 1;
        return 0;
    }
    case WM_SETTEXT:
        if (cd.parentWindow == 0 && IsParentText(m.text)) {
            // The digits after the prefix are read as decimal, so "PARENT|4711" gives 4711. If
            // there are no digits, strtol yields 0 and a later PARENT text can still set the host.
            cd.parentWindow = std::strtol(m.text.c_str() + 7, nullptr, 10);
            return 0;
        }
        // Once hosted, title text sent to the main window is swallowed while a host text module is
        // set.
        if (cd.parentWindow && window == gCore.window.get() && cd.hostTextModule) return 0;
        // "EMBEDME" is the text SetDisplayModeFull posts after each later setup; it is never
        // applied as a title.
        if (window && m.text != "EMBEDME") window->SetTitle(m.text);
        return 1;
    case WM_CLOSE:
        gCore.closing = true;
        PostQuit();
        return 1;
    case WM_ERASEBKGND:
        return 1;
    case WM_KEYDOWN:
        // Each key-down message stores the 16-bit key code and adds one to the press count.
        gCore.keyCode = static_cast<uint16_t>(m.wParam);
        ++gCore.keyPresses;
        if (m.wParam == VK_ESCAPE) {
            // escapeStatus is set on every Escape press, even when Escape does not end the
            // program.
            if (gCore.escapeStatus) *gCore.escapeStatus = 1;
            if (cd.escapeEndsProgram) {
                gCore.closing = true;
                PostQuit();
            }
        }
        return 1;
    case WM_KEYUP:
        // Releasing any key clears both the key code and the last character.
        gCore.lastCharacter = 0;
        gCore.keyCode = 0;
        return 1;
    case WM_CHAR:
        // Only the low byte of wParam is kept, both in the typed text and in lastCharacter.
        AppendTyped(static_cast<char>(m.wParam & 0xFF));
        gCore.lastCharacter = static_cast<uint8_t>(m.wParam & 0xFF);
        return 1;
    // System keys update the key code and the count like normal keys, but return 0 and skip the
    // Escape handling.
    case WM_SYSKEYDOWN:
        gCore.keyCode = static_cast<uint16_t>(m.wParam);
        ++gCore.keyPresses;
        return 0;
    case WM_SYSKEYUP:
        gCore.keyCode = 0;
        return 1;
    case WM_MOUSEMOVE: {
        // Each coordinate is a signed 16-bit half of lParam, so a low half of 0xFFFB gives x = -5
        // for a point left of the client area.
        int x = static_cast<int16_t>(m.lParam & 0xFFFF), y = static_cast<int16_t>((m.lParam >> 16) & 0xFFFF);
        // Without a window the display size stands in for the client size, giving a ratio of 1.
        IntRect client = window ? window->ClientRect() : IntRect{0, 0, cd.windowWidth, cd.windowHeight};
        cd.mouseX = ScaleMouse(x, cd.windowWidth, client.Width());
        cd.mouseY = ScaleMouse(y, cd.windowHeight, client.Height());
        // The optional cursor callback reapplies the current cursor on every move.
        if (cd.setCursorShape) cd.setCursorShape(gCore.currentCursor);
        return 0;
    }
    case WM_LBUTTONDOWN:
        // Bit 1 is the left button and bit 2 the right; presses are counted on down only, and a
        // click also focuses an unfocused window.
        cd.mouseButtons |= 1;
        ++gCore.mousePresses;
        if (window && !window->HasFocus()) window->Focus();
        return 0;
    case WM_LBUTTONUP:
        cd.mouseButtons &= ~1;
        return 0;
    case WM_RBUTTONDOWN:
        cd.mouseButtons |= 2;
        ++gCore.mousePresses;
        if (window && !window->HasFocus()) window->Focus();
        return 0;
    case WM_RBUTTONUP:
        cd.mouseButtons &= ~2;
        return 0;
    case WM_USER + 1:
        // A nonzero wParam shows the cursor and zero hides it.
        if (window) window->SetCursorVisible(m.wParam != 0);
        return 1;
    default:
        return 0;
    }
}

}  // namespace orvel::core

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

// With this flag cleared, Escape still sets the key code and escapeStatus but no longer ends the
// program.
void DisableEscapeKey() { core::gCoreData.escapeEndsProgram = 0; }
void EnableEscapeKey() { core::gCoreData.escapeEndsProgram = 1; }

}  // namespace orvel
