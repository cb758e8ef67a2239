// Orvel platform/input — the keyboard and the mouse.
//
// Two sources, chosen by the window backend in use:
//   * SDL session: SDL's live keyboard state (pumped first, so a key held
//     now reads as held even before the core has taken the key message) and
//     SDL's relative mouse state; the wheel is counted by an event watch as
//     SDL queues the events.
//   * headless session: the state is kept from the messages posted to the
//     queue (key down and up, activation, mouse moves, buttons, wheel), as
//     they are posted. An input script's keys are read from there in an SDL
//     session too.
// Keys are kept as engine scan codes: set-1 codes of the PC keyboard, with
// 0x80 added for the extended keys.

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/input/input.hpp"
#include "platform/input/input_internal.hpp"
#include "platform/window/window.hpp"

namespace orvel::platform {
namespace {

//------------------------------------------------------------------------------
// Scan code tables
//------------------------------------------------------------------------------
struct CodePair {
    int from;
    uint8_t code;
};

// SDL scan codes of a 105-key keyboard (and the usual extra keys) to engine
// scan codes.
const CodePair kSdlCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90}, {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_CALCULATOR, 0xA1}, {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2}, {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SYSREQ, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF}, {SDL_SCANCODE_AC_SEARCH, 0xE5}, {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8}, {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA}, {SDL_SCANCODE_COMPUTER, 0xEB}, {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// Virtual-key codes to engine scan codes, for key messages that carry no
// scan code. A key that has a left and a right one reads as the left one
// unless the message names the side.
const CodePair kVirtualKeyCodes[] = {
    {VK_ESCAPE, 0x01}, {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06},
    {'6', 0x07}, {'7', 0x08}, {'8', 0x09}, {'9', 0x0A}, {'0', 0x0B}, {VK_OEM_MINUS, 0x0C},
    {VK_OEM_PLUS, 0x0D}, {VK_BACK, 0x0E}, {VK_TAB, 0x0F}, {'Q', 0x10}, {'W', 0x11},
    {'E', 0x12}, {'R', 0x13}, {'T', 0x14}, {'Y', 0x15}, {'U', 0x16}, {'I', 0x17},
    {'O', 0x18}, {'P', 0x19}, {VK_OEM_4, 0x1A}, {VK_OEM_6, 0x1B}, {VK_RETURN, 0x1C},
    {VK_CONTROL, 0x1D}, {VK_LCONTROL, 0x1D}, {'A', 0x1E}, {'S', 0x1F}, {'D', 0x20},
    {'F', 0x21}, {'G', 0x22}, {'H', 0x23}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26},
    {VK_OEM_1, 0x27}, {VK_OEM_7, 0x28}, {VK_OEM_3, 0x29}, {VK_SHIFT, 0x2A}, {VK_LSHIFT, 0x2A},
    {VK_OEM_5, 0x2B}, {'Z', 0x2C}, {'X', 0x2D}, {'C', 0x2E}, {'V', 0x2F}, {'B', 0x30},
    {'N', 0x31}, {'M', 0x32}, {VK_OEM_COMMA, 0x33}, {VK_OEM_PERIOD, 0x34}, {VK_OEM_2, 0x35},
    {VK_RSHIFT, 0x36}, {VK_MULTIPLY, 0x37}, {VK_MENU, 0x38}, {VK_LMENU, 0x38},
    {VK_SPACE, 0x39}, {VK_CAPITAL, 0x3A}, {VK_F1, 0x3B}, {VK_F1 + 1, 0x3C}, {VK_F1 + 2, 0x3D},
    {VK_F1 + 3, 0x3E}, {VK_F1 + 4, 0x3F}, {VK_F1 + 5, 0x40}, {VK_F1 + 6, 0x41},
    {VK_F1 + 7, 0x42}, {VK_F1 + 8, 0x43}, {VK_F1 + 9, 0x44}, {VK_NUMLOCK, 0x45},
    {VK_SCROLL, 0x46}, {VK_NUMPAD0 + 7, 0x47}, {VK_NUMPAD0 + 8, 0x48}, {VK_NUMPAD0 + 9, 0x49},
    {VK_SUBTRACT, 0x4A}, {VK_NUMPAD0 + 4, 0x4B}, {VK_NUMPAD0 + 5, 0x4C}, {VK_NUMPAD0 + 6, 0x4D},
    {VK_ADD, 0x4E}, {VK_NUMPAD0 + 1, 0x4F}, {VK_NUMPAD0 + 2, 0x50}, {VK_NUMPAD0 + 3, 0x51},
    {VK_NUMPAD0, 0x52}, {VK_DECIMAL, 0x53}, {VK_OEM_102, 0x56}, {VK_F1 + 10, 0x57},
    {VK_F1 + 11, 0x58}, {VK_F1 + 12, 0x64}, {VK_F1 + 13, 0x65}, {VK_F1 + 14, 0x66},
    {VK_RCONTROL, 0x9D}, {VK_DIVIDE, 0xB5}, {VK_SNAPSHOT, 0xB7}, {VK_RMENU, 0xB8},
    {VK_PAUSE, 0xC5}, {VK_HOME, 0xC7}, {VK_UP, 0xC8}, {VK_PRIOR, 0xC9}, {VK_LEFT, 0xCB},
    {VK_RIGHT, 0xCD}, {VK_END, 0xCF}, {VK_DOWN, 0xD0}, {VK_NEXT, 0xD1}, {VK_INSERT, 0xD2},
    {VK_DELETE, 0xD3}, {VK_LWIN, 0xDB}, {VK_RWIN, 0xDC}, {VK_APPS, 0xDD},
};

// Mouse messages the window header does not name.
enum : uint32_t {
    kMiddleButtonDown = 0x0207, kMiddleButtonUp = 0x0208,
    kExtraButtonDown = 0x020B, kExtraButtonUp = 0x020C,
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
// What the posted messages say about the keyboard and mouse (headless).
struct PostedInput {
    uint8_t keys[256] = {};        // engine scan codes, 0x80 while held
    bool focused = true;           // the last activation message said active
    bool havePosition = false;     // lastX/lastY hold a position
    int lastX = 0, lastY = 0;      // client position of the last mouse move
    int32_t dx = 0, dy = 0;        // movement not yet read
    int32_t wheel = 0;             // wheel movement not yet read
    uint8_t buttons[4] = {};       // 0x80 while held
};

struct InputPlatformState {
    int starts = 0;                        // nested StartInput calls
    bool controllersStarted = false;       // StartControllerSubsystem succeeded
    bool eventsStarted = false;            // SDL's event subsystem is ours too
    bool warping = false;                  // a cursor warp is being posted
    KeyboardSource keyboardSource = nullptr;  // test hook
    PostedInput posted;                    // headless state
    std::atomic<int32_t> sdlWheel{0};      // SDL wheel movement not yet read
};

InputPlatformState& S() {
    static InputPlatformState state;
    return state;
}

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
int Lookup(const CodePair* table, size_t count, int from) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].from == from) return table[i].code;
    return 0;
}

// Engine scan code of a posted key message: the scan code and extended flag
// of lParam when it has them, else the virtual key's.
int KeyMessageCode(const Message& m) {
    const int scan = static_cast<int>((static_cast<uint64_t>(m.lParam) >> 16) & 0xFF);
    const bool extended = ((static_cast<uint64_t>(m.lParam) >> 24) & 1) != 0;
    if (scan != 0) return (scan & 0x7F) | (extended ? 0x80 : 0);
    return ScanCodeFromVirtualKey(static_cast<int>(m.wParam & 0xFF));
}

void SetButton(uint8_t* buttons, int index, bool down) { buttons[index] = down ? 0x80 : 0; }

// Keeps the headless state from every posted message.
void ObservePosted(const Message& m) {
    InputPlatformState& s = S();
    PostedInput& p = s.posted;
    switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
        if (int code = KeyMessageCode(m)) p.keys[code] = 0x80;
        break;
    case WM_KEYUP: case WM_SYSKEYUP:
        if (int code = KeyMessageCode(m)) p.keys[code] = 0;
        break;
    case WM_ACTIVATE:
        p.focused = (m.wParam & 0xFFFF) != 0;
        break;
    case WM_MOUSEMOVE: {
        const int x = static_cast<int16_t>(m.lParam & 0xFFFF);
        const int y = static_cast<int16_t>((m.lParam >> 16) & 0xFFFF);
        if (p.havePosition && !s.warping) {
            p.dx += x - p.lastX;
            p.dy += y - p.lastY;
        }
        p.lastX = x;
        p.lastY = y;
        p.havePosition = true;
        break;
    }
    case WM_MOUSEWHEEL:
        p.wheel += static_cast<int16_t>((m.wParam >> 16) & 0xFFFF);
        break;
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: SetButton(p.buttons, 0, m.message == WM_LBUTTONDOWN); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: SetButton(p.buttons, 1, m.message == WM_RBUTTONDOWN); break;
    case kMiddleButtonDown: case kMiddleButtonUp: SetButton(p.buttons, 2, m.message == kMiddleButtonDown); break;
    case kExtraButtonDown: case kExtraButtonUp:
        // The high word names the extra button; only the first one is read.
        if (((m.wParam >> 16) & 0xFFFF) == 1) SetButton(p.buttons, 3, m.message == kExtraButtonDown);
        break;
    default:
        break;
    }
}

// Counts the wheel as SDL queues its events (any thread may queue).
int SDLCALL WatchWheel(void*, SDL_Event* e) {
    if (e->type == SDL_MOUSEWHEEL) {
        int y = e->wheel.y;
        if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        S().sdlWheel += y * 120;
    }
    return 1;
}

bool SdlSession() { return !ActiveBackend().Headless(); }

}  // namespace

//------------------------------------------------------------------------------
// Start and stop
//------------------------------------------------------------------------------
bool StartInput() {
    InputPlatformState& s = S();
    if (s.starts++ == 0) {
        SetPostObserver(&ObservePosted);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        s.eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
        if (s.eventsStarted) SDL_AddEventWatch(&WatchWheel, nullptr);
        s.controllersStarted = StartControllerSubsystem();
    }
    return s.controllersStarted;
}

void StopInput() {
    InputPlatformState& s = S();
    if (s.starts == 0 || --s.starts > 0) return;
    SetPostObserver(nullptr);
    if (s.controllersStarted) StopControllerSubsystem();
    s.controllersStarted = false;
    if (s.eventsStarted) {
        SDL_DelEventWatch(&WatchWheel, nullptr);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    s.eventsStarted = false;
}

void ResetInputDevices() {
    InputPlatformState& s = S();
    s.posted = PostedInput{};
    s.sdlWheel = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetRelativeMouseState(nullptr, nullptr);
}

//------------------------------------------------------------------------------
// Keyboard
//------------------------------------------------------------------------------
int ScanCodeFromSdl(int sdlScancode) {
    return Lookup(kSdlCodes, sizeof(kSdlCodes) / sizeof(kSdlCodes[0]), sdlScancode);
}

int ScanCodeFromVirtualKey(int virtualKey) {
    return Lookup(kVirtualKeyCodes, sizeof(kVirtualKeyCodes) / sizeof(kVirtualKeyCodes[0]), virtualKey);
}

void SetKeyboardSource(KeyboardSource source) { S().keyboardSource = source; }

bool ReadKeyboard(uint8_t keys[256]) {
    InputPlatformState& s = S();
    if (s.keyboardSource) return s.keyboardSource(keys);
    if (!SdlSession()) {
        if (!s.posted.focused) return false;
        std::memcpy(keys, s.posted.keys, 256);
        return true;
    }
    SDL_PumpEvents();
    // A scripted run reads the script's keys with the real ones, focus or not
    // (a window under a bare X server may never get it).
    const bool scripted = InputScriptLoaded();
    const bool focused = SDL_GetKeyboardFocus() != nullptr;
    if (!focused && !scripted) return false;
    std::memset(keys, 0, 256);
    if (focused) {
        int count = 0;
        const Uint8* held = SDL_GetKeyboardState(&count);
        for (const CodePair& pair : kSdlCodes)
            if (pair.from < count && held[pair.from]) keys[pair.code] = 0x80;
    }
    if (scripted)
        for (int i = 0; i < 256; ++i) keys[i] |= s.posted.keys[i];
    return true;
}

//------------------------------------------------------------------------------
// Mouse
//------------------------------------------------------------------------------
bool ReadMouse(MouseReading& out) {
    InputPlatformState& s = S();
    if (!SdlSession()) {
        PostedInput& p = s.posted;
        out.dx = p.dx;
        out.dy = p.dy;
        out.wheel = p.wheel;
        std::memcpy(out.buttons, p.buttons, 4);
        p.dx = p.dy = p.wheel = 0;
        return p.focused;
    }
    SDL_PumpEvents();
    int dx = 0, dy = 0;
    SDL_GetRelativeMouseState(&dx, &dy);
    const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
    const int32_t wheel = s.sdlWheel.exchange(0);
    const bool scripted = InputScriptLoaded();   // its clicks, as its keys
    if (!SDL_GetKeyboardFocus()) {
        if (!scripted) return false;
        out = MouseReading{};
        std::memcpy(out.buttons, s.posted.buttons, 4);
        return true;
    }
    out.dx = dx;
    out.dy = dy;
    out.wheel = wheel;
    out.buttons[0] = (held & SDL_BUTTON_LMASK) ? 0x80 : 0;
    out.buttons[1] = (held & SDL_BUTTON_RMASK) ? 0x80 : 0;
    out.buttons[2] = (held & SDL_BUTTON_MMASK) ? 0x80 : 0;
    out.buttons[3] = (held & SDL_BUTTON_X1MASK) ? 0x80 : 0;
    if (scripted)
        for (int i = 0; i < 4; ++i) out.buttons[i] |= s.posted.buttons[i];
    return true;
}

void WarpCursor(Window& window, int x, int y) {
    // SDL drops the jump from its relative movement itself; the headless
    // window posts a move, which must not count either.
    S().warping = true;
    window.WarpMouse(x, y);
    S().warping = false;
}

}  // namespace orvel::platform
