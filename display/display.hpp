// Orvel display — what the core and the other libraries use of the display:
// the device, the scene, presenting, display modes and library refreshes.
#pragma once

#include <cstdint>

#include "core/core.hpp"
#include "platform/gfx/device.hpp"

namespace orvel::platform { class Window; }

namespace orvel::display {

extern const core::LibraryEntries kEntries;

// Entry points with the display's own signatures.
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
// Mode 0: keep the record and the main window; 1: also clear to black and
// take the screen surfaces.
void PassCoreData(CoreData* record, int mode);

// The device (null until a display mode is set) and the factory.
gfx::Device* GetDevice();
gfx::Direct3D* GetDirect3D();

// The window the device presents into.
void SetDeviceWindow(platform::Window* window);
platform::Window* DeviceWindow();

// Set display mode, full form: vertex processing 0, 1, 2, 0x20 or 0x40;
// depth 0 (desktop), 16 or 32; windowed 0 or 1; lockable 0 or 1.
bool SetDisplayModeFull(int vertexProcessing, int width, int height, int depth, int windowed, int lockable);
// Short form: refresh libraries, re-create the device, refresh again, clear.
void SetDisplayModeShort(int width, int height, int depth);

void BeginScene();
void EndScene();
void PresentScreen();
void ClearToColour(int red, int green, int blue);
void RefreshLibraries(int mode);
void RestoreWindowed();
bool IsWindowed();

// Fit the window to the current mode by the core's window mode.
void FitWindowToMode();

// Test hooks.
int SetupCount();                  // display mode set-ups done
bool DeviceLost();

}  // namespace orvel::display
