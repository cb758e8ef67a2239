// Orvel — display and window commands.
#pragma once

#include <cstdint>
#include <string>
#include <orvel/string_arg.hpp>

namespace orvel {

// Window
void SetWindowTitle(StringArg title);
// style 1: framed window; 2, 3, 4: popup styles. icon 1: class icon.
// caption 1: adds a caption.
void SetWindowLayout(int style, int icon, int caption);
void SetWindowPosition(int x, int y);
void SetWindowSize(int width, int height);
void HideWindow();
void ShowWindow();
void MinimiseWindow();
void MaximiseWindow();
void RestoreWindow();
int WindowExist(StringArg title);
void WindowToFront();
void WindowToFront(StringArg title);
void WindowToBack();
void WindowToBack(StringArg title);
// The window the device presents into (a platform window of this program).
void OverrideHWND(void* window);
int WindowActivated();

// Display mode
void SetDisplayMode(int width, int height, int depth);
int SetDisplayModeEx(int vertexProcessing, int width, int height, int depth, int windowed, int lockable);
void SetWindowOn();
void SetWindowOff();
int CheckDisplayMode(int width, int height, int depth);
int ScreenWidth();
int ScreenHeight();
int ScreenDepth();
int ScreenFPS();
int HardwareDevice();
std::string CurrentGraphicsCard();
void PerformChecklistForDisplayModes();
void PerformChecklistForGraphicsCards();
int DisplayModeCount();
// "width x height x bits" of a mode of the current enumeration format.
std::string DisplayModeText(int index);
int AdapterCount();

// Gamma: entry i of each channel's ramp is i x value (16-bit, wrapping).
void SetGamma(int red, int green, int blue);
void GetGamma(int* red, int* green, int* blue);

// Direct access to the back buffer. The getters return -1 (the pointer
// reinterpret_cast<void*>(-1)) while the back buffer is not locked.
void LockBackbuffer();
void UnlockBackbuffer();
void* GetBackbufferPtr();
int GetBackbufferWidth();
int GetBackbufferHeight();
int GetBackbufferDepth();
int GetBackbufferPitch();

int SetDisplayDebug();

// Device state shortcuts; each returns the device's result (0: done).
int SetDither(int value);
int SetShadeMode(int value);
int SetLighting(int value);
int SetCullMode(int value);
int SetSpecular(int value);
int SetRenderState(int state, int value);

// A display command this engine does not offer: raises runtime error 116.
void UnsupportedDisplayCommand();

}  // namespace orvel
