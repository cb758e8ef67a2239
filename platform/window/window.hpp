// Orvel platform — windows, the message queue, message boxes, cursors,
// display modes and time.
//
// The core's window procedure is written against Win32-numbered messages, so
// every backend turns its own events into those messages and posts them to
// one queue. Backends are picked from a table in order of preference: SDL2
// when a display is there, headless otherwise; ORVEL_BACKEND=sdl|headless
// forces one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvel::platform {

//------------------------------------------------------------------------------
// Win32 message numbers and codes used by the core
//------------------------------------------------------------------------------
enum : uint32_t {
    WM_NULL = 0x0000, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006, WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
    WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_MOUSEWHEEL = 0x020A,
    WM_SIZING = 0x0214, WM_MOVING = 0x0216, WM_USER = 0x0400,
};

// Window styles.
enum : uint32_t {
    WS_OVERLAPPEDWINDOW = 0x00CF0000, WS_POPUP = 0x80000000, WS_CAPTION = 0x00C00000,
    WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000, WS_DLGFRAME = 0x00400000, WS_BORDER = 0x00800000,
    WS_POPUPWINDOW = 0x80880000,
};

// Show commands.
enum : int {
    SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9, SW_SHOWDEFAULT = 10,
};

// Virtual-key codes (the ones the engine names; letters and digits are ASCII).
enum : int {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
    VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
    VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D,
    VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
    VK_OEM_102 = 0xE2,
};

// Message box styles.
enum : uint32_t { MB_OK = 0, MB_ICONERROR = 0x10, MB_ICONINFORMATION = 0x40 };

struct IntRect {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class Window;

// One queued message, as the window procedure receives it.
struct Message {
    Window* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    std::string text;   // WM_SETTEXT carries its text here (lParam unused)
};

inline intptr_t MakeLParam(int low, int high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(high & 0xFFFF) << 16) |
                                 static_cast<uint32_t>(low & 0xFFFF));
}

struct DisplayMode {
    int width, height, bits, refresh;
};

// A window. Sizes are outer sizes unless named client.
class Window {
public:
    virtual ~Window() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() const = 0;
    virtual void SetStyle(uint32_t style) = 0;
    virtual uint32_t Style() const = 0;
    // Place and size the window (outer rectangle).
    virtual void SetPlacement(int x, int y, int width, int height) = 0;
    virtual void Show(int showCommand) = 0;
    virtual bool Visible() const = 0;
    virtual IntRect ClientRect() const = 0;   // left/top 0
    virtual IntRect WindowRect() const = 0;   // on the desktop
    virtual void ToFront() = 0;
    virtual void ToBack() = 0;
    virtual void SetFullscreen(bool on) = 0;
    virtual bool HasFocus() const = 0;
    virtual void Focus() = 0;
    // Show 32-bit XRGB pixels: the source rectangle of the image stretched to
    // the destination rectangle of the client area.
    virtual void Present(const uint32_t* pixels, int width, int height, int pitchBytes,
                         const IntRect& source, const IntRect& dest) = 0;
    // True when the window still shows the last presented image by itself,
    // so presenting an unchanged back buffer again can be skipped.
    virtual bool KeepsLastPresent() const { return false; }
    virtual void SetCursorVisible(bool visible) = 0;
    // Cursor image: 32x32 ARGB with a hot spot; null pixels selects the system arrow (busy = true: wait cursor).
    virtual void SetCursorImage(const uint32_t* argb32x32, int hotX, int hotY, bool busy) = 0;
    virtual void WarpMouse(int x, int y) = 0;
};

// A window system backend.
class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    virtual bool Headless() const = 0;
    virtual std::unique_ptr<Window> CreateWindow(const std::string& title, uint32_t style,
                                                 int x, int y, int width, int height) = 0;
    // Turn pending system events into queued messages.
    virtual void PollEvents() = 0;
    virtual int ShowMessageBox(const std::string& text, const std::string& caption,
                               uint32_t style) = 0;
    virtual void DesktopSize(int& width, int& height) const = 0;
    virtual IntRect WorkArea() const = 0;
    virtual std::vector<DisplayMode> DisplayModes() const = 0;
    virtual std::vector<std::string> TopLevelTitles() const = 0;
};

//------------------------------------------------------------------------------
// Backend selection and the message queue
//------------------------------------------------------------------------------
// Start the backend (first call): ORVEL_BACKEND, else SDL2 when DISPLAY or
// WAYLAND_DISPLAY is set and SDL starts, else headless.
Backend& ActiveBackend();
// Stop the backend (windows must be gone).
void ShutdownBackend();
// Force a backend by name for the next ActiveBackend call ("sdl", "headless").
void RequestBackend(const char* name);

void PostMessage(Message message);
// Take the oldest queued message; false when the queue is empty.
bool PeekMessage(Message& out);
void ClearMessages();
// Shown every message as it is posted (the input layer keeps a headless
// session's keyboard and mouse state from them). One observer; null removes it.
using PostObserver = void (*)(const Message& message);
void SetPostObserver(PostObserver observer);

// Milliseconds since the platform started (monotonic).
uint32_t Ticks();
// Microseconds, for frame statistics.
double Seconds();
void SleepMilliseconds(int ms);

//------------------------------------------------------------------------------
// Headless test hooks
//------------------------------------------------------------------------------
// Every present calls this with the client image (32-bit XRGB, width*4 pitch).
using FrameObserver = std::function<void(const uint32_t* pixels, int width, int height)>;
void SetFrameObserver(FrameObserver observer);
// The last presented client image (empty before the first present).
const std::vector<uint32_t>& LastFrame(int& width, int& height);
int PresentedFrameCount();
// Message boxes shown while headless: "caption: text" each.
const std::vector<std::string>& RecordedMessageBoxes();
void ClearRecordedMessageBoxes();
// Write the last presented client image as a PNG; false on failure.
bool SaveLastFrame(const std::string& path);

//------------------------------------------------------------------------------
// Input script (ORVEL_SCRIPT): runs against the message queue on any backend
//------------------------------------------------------------------------------
// Parse a script; false with an error text when it does not parse.
bool LoadInputScript(const std::string& script, std::string* error);
// Advance the script to the current time: posts due messages, takes shots.
// Called by the pump before it empties the queue.
void RunInputScript();
bool InputScriptActive();
// A script was loaded (an empty one unloads it): its keys are read from the
// posted messages even in a real window, whose own key state never has them.
bool InputScriptLoaded();
// Virtual-key code for a key name ("space", "a", "f1" ...); 0 when unknown.
int KeyNameToVirtualKey(const std::string& name);

//------------------------------------------------------------------------------
// Cursor files (.cur)
//------------------------------------------------------------------------------
struct CursorImage {
    int hotX = 0, hotY = 0;
    std::vector<uint32_t> argb;  // 32x32
};
// Read the image of a .cur file nearest to 32x32; false for a missing or
// damaged file.
bool LoadCursorFile(const std::string& path, CursorImage& out);
bool ParseCursor(const uint8_t* data, std::size_t size, CursorImage& out);

}  // namespace orvel::platform
