// Orvel input — entry points, the keyboard, the mouse and typed text.
//
// Nothing is polled in the background: every key command reads the whole
// keyboard when it is called, every mouse command reads the mouse and adds
// its movement to running totals. The mouse position and the typed text are
// the core's (its window procedure keeps them); this library reads them and
// moves, shows and hides the cursor.

#include <cmath>
#include <cstring>

#include "core/core.hpp"
#include "input/input_internal.hpp"
#include "platform/input/input.hpp"
#include "platform/window/window.hpp"

#include <orvel/input.hpp>

namespace orvel::input {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
enum ScanCodes : int {
    kEscape = 1, kReturn = 28, kLeftControl = 29, kLeftShift = 42, kRightShift = 54,
    kSpace = 57, kRightControl = 157, kUp = 200, kLeft = 203, kRight = 205, kDown = 208,
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
InputState gInput;

namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// Read the keyboard into the key buffer; a keyboard that cannot be read
// (the window is not in front) reads as no key held.
void ReadKeys() {
    if (!platform::ReadKeyboard(gInput.keys)) std::memset(gInput.keys, 0, sizeof(gInput.keys));
}

bool Held(int code) { return (gInput.keys[code] & 0x80) != 0; }

// A named key command: when the key is down the buffer is zeroed.
int NamedKey(bool down) {
    if (!down) return 0;
    std::memset(gInput.keys, 0, sizeof(gInput.keys));
    return 1;
}

// Read the mouse and add its movement to the totals. When it cannot be read
// (even at a second try) the state is zeroed and the totals stay.
void PollMouse() {
    platform::MouseReading r{};
    if (!platform::ReadMouse(r) && !platform::ReadMouse(r)) {
        gInput.mouse = platform::MouseReading{};
        return;
    }
    gInput.mouse = r;
    gInput.totalX += r.dx;
    gInput.totalY += r.dy;
    gInput.totalZ += r.wheel;
    gInput.wheel += r.wheel;
}

platform::Window* MainWindow() { return gInput.core ? gInput.core->mainWindow : nullptr; }

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
bool Constructor() {
    ReleaseController();
    const bool started = gInput.platformStarted;
    gInput = InputState{};
    gInput.platformStarted = started;
    if (!gInput.platformStarted) {
        platform::StartInput();
        gInput.platformStarted = true;
    }
    ResetControllerState();
    return true;
}

void Destructor() {
    ReleaseController();
    if (gInput.platformStarted) platform::StopInput();
    gInput.platformStarted = false;
    gInput.core = nullptr;
}

void SetErrorHandler(ErrorRecord* record) { gInput.errors = record; }

void PassCoreData(CoreData* record) {
    gInput.core = record;
    gInput.wheel = 0;
    ReleaseController();
    platform::ResetInputDevices();
    std::memset(gInput.keys, 0, sizeof(gInput.keys));
    gInput.mouse = platform::MouseReading{};
    SelectController("", 0);
}

}  // namespace

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, nullptr,
};

}  // namespace orvel::input

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

using input::gInput;
using input::Held;
using input::NamedKey;
using input::ReadKeys;

//------------------------------------------------------------------------------
// Keyboard
//------------------------------------------------------------------------------
int UpKey() { ReadKeys(); return NamedKey(Held(input::kUp)); }
int DownKey() { ReadKeys(); return NamedKey(Held(input::kDown)); }
int LeftKey() { ReadKeys(); return NamedKey(Held(input::kLeft)); }
int RightKey() { ReadKeys(); return NamedKey(Held(input::kRight)); }
int ControlKey() { ReadKeys(); return NamedKey(Held(input::kLeftControl) || Held(input::kRightControl)); }
int ShiftKey() { ReadKeys(); return NamedKey(Held(input::kLeftShift) || Held(input::kRightShift)); }
// Space counts as down for any non-zero state, not only the held bit.
int SpaceKey() { ReadKeys(); return NamedKey(gInput.keys[input::kSpace] != 0); }
int EscapeKey() { ReadKeys(); return NamedKey(Held(input::kEscape)); }
int ReturnKey() { ReadKeys(); return NamedKey(Held(input::kReturn)); }

int KeyState(int scanCode) {
    ReadKeys();
    if (scanCode < 0 || scanCode > 255) return 0;
    return Held(scanCode) ? 1 : 0;
}

int ScanCode() {
    ReadKeys();
    for (int code = 0; code < 256; ++code)
        if (gInput.keys[code] != 0) return code;
    return 0;
}

//------------------------------------------------------------------------------
// Mouse
//------------------------------------------------------------------------------
int MouseX() {
    input::PollMouse();
    return gInput.core ? gInput.core->mouseX : 0;
}

int MouseY() {
    input::PollMouse();
    return gInput.core ? gInput.core->mouseY : 0;
}

int MouseZ() {
    input::PollMouse();
    return gInput.wheel;
}

int MouseClick() {
    input::PollMouse();
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        if (gInput.mouse.buttons[i] & 0x80) bits |= 1 << i;
    gInput.mouse = platform::MouseReading{};
    return bits;
}

int MouseDeltaX() {
    input::PollMouse();
    const int32_t total = gInput.totalX;
    gInput.totalX = 0;
    return total;
}

int MouseDeltaY() {
    input::PollMouse();
    const int32_t total = gInput.totalY;
    gInput.totalY = 0;
    return total;
}

int MouseDeltaZ() {
    input::PollMouse();
    const int32_t total = gInput.totalZ;
    gInput.totalZ = 0;
    return total;
}

void SetMousePosition(int x, int y) {
    CoreData* cd = gInput.core;
    platform::Window* window = input::MainWindow();
    if (!cd || !window) return;
    const platform::IntRect client = window->ClientRect();
    const platform::IntRect frame = window->WindowRect();
    const int cw = client.Width(), ch = client.Height();
    // Display pixels to client pixels: divide by the single-precision ratio
    // of the display size to the client size, truncating.
    int cx = x, cy = y;
    if (cw > 0 && ch > 0 && cd->windowWidth > 0 && cd->windowHeight > 0) {
        const float ratioX = static_cast<float>(cd->windowWidth) / static_cast<float>(cw);
        const float ratioY = static_cast<float>(cd->windowHeight) / static_cast<float>(ch);
        cx = static_cast<int>(std::trunc(static_cast<float>(x) / ratioX));
        cy = static_cast<int>(std::trunc(static_cast<float>(y) / ratioY));
    }
    // The core's position becomes the screen position of that point; a
    // framed window adds its client area's place on the screen.
    int px = cx, py = cy;
    if (frame.Height() != ch) {
        const int border = (frame.Width() - cw) / 2;
        px += frame.left + border;
        py += frame.top - border + (frame.Height() - ch);
    }
    cd->mouseX = px;
    cd->mouseY = py;
    platform::WarpCursor(*window, cx, cy);
}

// The core's flag keeps hiding and showing balanced: the cursor is hidden
// or shown once, however often the commands are called.
void HideMouse() {
    CoreData* cd = gInput.core;
    if (!cd || cd->mouseVisible != 1) return;
    cd->mouseVisible = 0;
    if (platform::Window* w = input::MainWindow()) w->SetCursorVisible(false);
}

void ShowMouse() {
    CoreData* cd = gInput.core;
    if (!cd || cd->mouseVisible != 0) return;
    cd->mouseVisible = 1;
    if (platform::Window* w = input::MainWindow()) w->SetCursorVisible(true);
}

//------------------------------------------------------------------------------
// Typed text
//------------------------------------------------------------------------------
std::string TypedText() {
    const CoreData* cd = gInput.core;
    return cd && cd->typedText ? std::string(cd->typedText) : std::string();
}

void ClearTypedText() {
    CoreData* cd = gInput.core;
    if (cd && cd->typedText) cd->typedText[0] = 0;
}

}  // namespace orvel
