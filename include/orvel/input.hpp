// Orvel — input: keyboard, mouse, typed text, game controllers, force
// feedback, the clipboard and the registry.
#pragma once

#include <cstdint>
#include <string>
#include <orvel/string_arg.hpp>

namespace orvel {

//------------------------------------------------------------------------------
// Keyboard
//------------------------------------------------------------------------------
// Each command reads the whole keyboard when called. Keys are engine scan
// codes: 1 Escape, 28 Return, 29 and 157 Control, 42 and 54 Shift, 57 Space,
// 200 up, 208 down, 203 left, 205 right ... While the window does not have
// the keyboard focus every key reads as up.
int UpKey();
int DownKey();
int LeftKey();
int RightKey();
int ControlKey();     // either Control key
int ShiftKey();       // either Shift key
int SpaceKey();
int EscapeKey();
int ReturnKey();
// 1 while the key with this scan code is held; 0 for codes outside 0-255.
int KeyState(int scanCode);
// The lowest scan code of a held key, 0 when none is held.
int ScanCode();

//------------------------------------------------------------------------------
// Mouse and typed text
//------------------------------------------------------------------------------
int MouseX();
int MouseY();
// The wheel's position: its movement (120 a notch) since the engine started.
int MouseZ();
// Buttons held: 1 left, 2 right, 4 middle, 8 first extra button.
int MouseClick();
// Movement since the last call of the same command.
int MouseDeltaX();
int MouseDeltaY();
int MouseDeltaZ();
// Move the cursor to a point of the display, in display pixels.
void SetMousePosition(int x, int y);
void HideMouse();
void ShowMouse();
// The characters typed since the text was last cleared.
std::string TypedText();
void ClearTypedText();

//------------------------------------------------------------------------------
// Game controllers
//------------------------------------------------------------------------------
// Select a controller by product name (empty or null: any) and by its index
// among the controllers of that name; controllers with force feedback are
// looked at first. Runtime error 4001 when none matches.
void SetControlDevice(StringArg name);
void SetControlDevice(StringArg name, int index);
// The selected controller's name (empty when none).
std::string ControlDevice();
// Fill the checklist with the attached controllers' names; value A is 1 for
// a controller with force feedback.
void ControlDeviceChecklist();

// Readings of the selected controller (all 0 when none is selected).
int JoystickUp();
int JoystickDown();
int JoystickLeft();
int JoystickRight();
int JoystickX();              // -1000 .. 1000
int JoystickY();
int JoystickZ();
int JoystickFireA();          // buttons 0 to 3
int JoystickFireB();
int JoystickFireC();
int JoystickFireD();
int JoystickFireX(int button);    // buttons 0 to 31; 0 for others
int JoystickSliderA();        // 0 .. 65535
int JoystickSliderB();
int JoystickSliderC();        // the velocities of sliders A and B
int JoystickSliderD();
int JoystickTwistX();         // rotations, 0 .. 65535
int JoystickTwistY();
int JoystickTwistZ();
// Hundredths of a degree clockwise from forward, -1 when centred; hats 0 to
// 3 (-1 for others).
int JoystickHatAngle(int hat);
int ControlDeviceX();
int ControlDeviceY();
int ControlDeviceZ();

//------------------------------------------------------------------------------
// Force feedback
//------------------------------------------------------------------------------
// Magnitudes 0 to 100, angles 0 to 360 (the direction the force comes from,
// clockwise from forward), durations in milliseconds (0: until stopped).
// Runtime errors: 4101 no force-feedback controller, 4102 magnitude above
// 100, 4103 negative duration, 4104 angle above 360.
void ForceUp(int magnitude);
void ForceDown(int magnitude);
void ForceLeft(int magnitude);
void ForceRight(int magnitude);
void ForceAngle(int magnitude, int angle, int duration);
void ForcePeriodicShort(int magnitude, int duration);
void ForcePeriodicLong(int magnitude, int duration);
void ForceConstant(int magnitude, int duration);
void ForceDamper(int magnitude, int duration);
void ForceNoEffect();
void ForceAutoCenterOn();
void ForceAutoCenterOff();

//------------------------------------------------------------------------------
// Clipboard
//------------------------------------------------------------------------------
// 1 when the text was put on the clipboard, 0 when it could not be.
int WriteToClipboard(StringArg text);
// The clipboard's text; empty when it holds no text.
std::string GetClipboard();

//------------------------------------------------------------------------------
// Registry (the local-machine root)
//------------------------------------------------------------------------------
// Key paths are separated by "\". Paths and value names longer than 254
// characters make a command do nothing. A missing key or value reads as 0
// or an empty string; so does a string of 254 characters or more.
void WriteToRegistry(StringArg keyPath, StringArg valueName, int value);
void WriteStringToRegistry(StringArg keyPath, StringArg valueName, StringArg text);
int GetRegistry(StringArg keyPath, StringArg valueName);
std::string GetRegistryString(StringArg keyPath, StringArg valueName);

}  // namespace orvel
