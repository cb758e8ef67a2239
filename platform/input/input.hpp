// Orvel platform — keyboard, mouse, game controllers, force feedback and the
// clipboard, as the input library reads them.
//
// Keyboard: 256 bytes, one per engine scan code (the PC keyboard's set-1
// codes; extended keys at 128 and up: arrows 200/208/203/205, right Control
// 157 ...), 0x80 while a key is held. In an SDL session the state is SDL's
// live keyboard state; in a headless session it is kept from the key
// messages posted to the queue (tests, the input script). While the program's
// window lacks the keyboard focus the keyboard cannot be read.
//
// Mouse: relative movement and wheel (120 a notch) since the previous read,
// and four buttons (left, right, middle, first extra).
//
// Controllers: a driver lists the attached controllers and opens one; the
// SDL driver reads joysticks and game controllers and drives force feedback
// through SDL's haptic support. Tests may install a driver of their own.
//
// Clipboard: plain text in the window's code page (Windows-1252), through
// the desktop clipboard in an SDL session and an in-process clipboard when
// headless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvel::platform {

class Window;

//------------------------------------------------------------------------------
// Start and stop
//------------------------------------------------------------------------------
// Start the input platform: watch posted messages, start the controller
// subsystem (false when controllers are not available; the keyboard and
// mouse work all the same). Calls nest; each Start needs a Stop.
bool StartInput();
void StopInput();
// Forget held keys, pending movement and wheel (the devices are new).
void ResetInputDevices();

//------------------------------------------------------------------------------
// Keyboard and mouse
//------------------------------------------------------------------------------
// Read the whole keyboard: 256 bytes, 0x80 for a held key. False (keys left
// untouched) while the program's window does not have the keyboard focus,
// unless an input script is loaded: its keys are read regardless.
bool ReadKeyboard(uint8_t keys[256]);

struct MouseReading {
    int32_t dx, dy;       // movement since the previous read (pixels)
    int32_t wheel;        // wheel movement since the previous read (120 a notch)
    uint8_t buttons[4];   // 0x80 while held: left, right, middle, first extra
};
// Read the mouse: movement since the previous read. False while the window
// lacks the focus; movement made meanwhile is dropped. (With an input script
// loaded, its buttons are read regardless of the focus.)
bool ReadMouse(MouseReading& out);

// Move the cursor to a client-area position of the window. The jump is not
// counted as mouse movement.
void WarpCursor(Window& window, int x, int y);

// Engine scan code of an SDL scan code, or of a virtual-key code; 0 for a key
// the engine's keyboard has no code for.
int ScanCodeFromSdl(int sdlScancode);
int ScanCodeFromVirtualKey(int virtualKey);

// Test hook: read the keyboard from this routine instead of the session's
// keyboard (null restores the session's). It returns false when the
// keyboard cannot be read.
using KeyboardSource = bool (*)(uint8_t keys[256]);
void SetKeyboardSource(KeyboardSource source);

//------------------------------------------------------------------------------
// Game controllers
//------------------------------------------------------------------------------
// One reading of a controller.
struct ControllerState {
    int32_t x, y, z;              // -1000 .. 1000
    int32_t rx, ry, rz;           // rotations, 0 .. 65535 (centre 32768)
    int32_t slider[2];            // 0 .. 65535
    int32_t pov[4];               // hundredths of a degree clockwise from
                                  // forward; -1 when centred or absent
    uint8_t buttons[128];         // 0x80 while held
    int32_t sliderVelocity[2];    // slider units a second, between reads
};

struct ControllerInfo {
    std::string name;             // product name
    bool forceFeedback;           // force-feedback effects can be played
};

// A force-feedback effect. Directions are polar, the direction the force
// comes from: hundredths of a degree clockwise from forward.
enum class ForceKind { Constant, Periodic, Damper };
struct ForceEffect {
    ForceKind kind;
    int32_t magnitude;            // -10000 .. 10000 (damper: the coefficient)
    int32_t direction;            // hundredths of a degree
    uint64_t durationMicros;      // 0: endless
    uint32_t periodMicros;        // periodic effects
    int axis;                     // damper: 0 x axis, 1 y axis
};

enum class EffectUpdate { Done, Recreate, Failed };

class Controller {
public:
    virtual ~Controller() = default;
    virtual const std::string& Name() const = 0;
    virtual bool ForceFeedback() const = 0;
    // Poll and read the controller; false (state untouched) when it cannot
    // be read, e.g. after it was unplugged.
    virtual bool Read(ControllerState& out) = 0;
    // Effects: a handle >= 0, or -1 when the effect cannot be made.
    virtual int CreateEffect(const ForceEffect& effect) = 0;
    // Replace an effect's parameters (Recreate: the effect must be made
    // again).
    virtual EffectUpdate UpdateEffect(int handle, const ForceEffect& effect) = 0;
    virtual bool StartEffect(int handle) = 0;
    virtual void StopEffect(int handle) = 0;
    virtual void ReleaseEffect(int handle) = 0;
    virtual void SetAutoCentre(bool on) = 0;
};

class ControllerDriver {
public:
    virtual ~ControllerDriver() = default;
    // The attached controllers in the driver's order.
    virtual std::vector<ControllerInfo> Enumerate() = 0;
    // Open the controller at this position of Enumerate's list; null when it
    // cannot be opened.
    virtual std::unique_ptr<Controller> Open(int index) = 0;
};

// The controller driver in use: SDL's unless a test installed another.
ControllerDriver& Controllers();
// Test hook: use this driver (null: SDL's again).
void InstallControllerDriver(std::unique_ptr<ControllerDriver> driver);

//------------------------------------------------------------------------------
// Clipboard
//------------------------------------------------------------------------------
// Put text on the clipboard; false when the clipboard cannot be written.
bool SetClipboardText(const std::string& text);
// The clipboard's text; false when it holds no text.
bool GetClipboardText(std::string& text);

}  // namespace orvel::platform
