// Orvel display — the display and window commands: title, layout, position,
// size and visibility of the window; display modes and their queries; gamma;
// direct access to the back buffer; device state shortcuts.

#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "display/display_internal.hpp"
#include "platform/window/window.hpp"

#include <orvel/display.hpp>

namespace orvel {

using namespace display;
using namespace gfx;

namespace {

CoreData* Core() { return core::GetCoreData(); }
// The window the window commands act on: the device window, which OverrideHWND can replace, and
// null until one is set.
platform::Window* Win() { return gDisplay.deviceWindow; }

// Apply the window settings: restyle (title, style, placement, show) or only
// show with the show command; then repaint.
void ApplyWindow(bool restyle) {
    CoreData* cd = Core();
    platform::Window* w = Win();
    // With no window, or when the core has a parent window, nothing is restyled or shown, though
    // the settings in gDisplay are still kept for later.
    if (!w || cd->parentWindow) return;
    if (restyle) {
        if (gDisplay.titleSet) w->SetTitle(gDisplay.title);
        w->SetStyle(gDisplay.windowStyle);
        // Window settings hold the client size, so the border for the current style is added to
        // get the outer size passed to the placement.
        w->SetPlacement(cd->windowX, cd->windowY, gDisplay.windowWidth + gDisplay.borderWidth,
                        gDisplay.windowHeight + gDisplay.borderHeight);
        // A restyled window is first shown plainly, then shown again below with the stored command
        // (hide, minimise, maximise and so on).
        w->Show(platform::SW_SHOW);
    }
    w->Show(gDisplay.showCommand);
    platform::PostMessage({w, platform::WM_PAINT, 0, 0, {}});
}

void SyncWindowSize() {
    // While the window commands have set no size of their own, windowWidth is 0; the core's window
    // size is taken so that a restyle does not place a zero-sized window.
    if (gDisplay.windowWidth == 0) {
        gDisplay.windowWidth = Core()->windowWidth;
        gDisplay.windowHeight = Core()->windowHeight;
    }
}

void ShowWith(int command) {
    // The command is stored, so a later restyle through ApplyWindow(true) shows the window the
    // same way again.
    gDisplay.showCommand = command;
    ApplyWindow(false);
}

platform::Window* FindWindowByTitle(const char* title) {
    // Only the device window and the core's main window are searched; any other title gives null,
    // and the to-front and to-back calls then do nothing.
    if (!title) return nullptr;
    platform::Window* w = Win();
    if (w && w->Title() == title) return w;
    CoreData* cd = Core();
    if (cd->mainWindow && cd->mainWindow->Title() == title) return cd->mainWindow;
    return nullptr;
}

}  // namespace

//------------------------------------------------------------------------------
// Window
//------------------------------------------------------------------------------
void SetWindowTitle(StringArg title) {
    // A null title is stored as an empty string but still counts as set, so restyles apply it.
    gDisplay.title = title ? title : "";
    gDisplay.titleSet = true;
    if (Win()) Win()->SetTitle(gDisplay.title);
}

void SetWindowLayout(int style, int icon, int caption) {
    using namespace platform;
    SyncWindowSize();
    // UseFramedBorders also makes the current borders the measured ones, which is what style 1
    // keeps, since that branch leaves the borders alone.
    UseFramedBorders(Win());   // measured once, whatever the window is now
    const int measuredW = gDisplay.measuredBorderWidth, measuredH = gDisplay.measuredBorderHeight;
    if (style == 1) {
        gDisplay.windowStyle = WS_OVERLAPPEDWINDOW;
    } else {
        uint32_t s = WS_POPUP;
        // Styles 2 to 4 are popup variants; any other value except 1 gives a bare popup; all of
        // them have no border.
        if (style == 2) s = WS_POPUPWINDOW | WS_DLGFRAME | WS_THICKFRAME | WS_MAXIMIZEBOX;
        else if (style == 3) s = WS_POPUPWINDOW | WS_DLGFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        else if (style == 4) s = WS_POPUPWINDOW | WS_DLGFRAME | WS_THICKFRAME | WS_MINIMIZEBOX;
        gDisplay.windowStyle = s;
        gDisplay.borderWidth = gDisplay.borderHeight = 0;
    }
    if (caption == 1) {
        gDisplay.windowStyle |= WS_CAPTION;
        // A caption adds the measured framed border less 2, e.g. a measured width of 16 gives a
        // border width of 14.
        gDisplay.borderWidth = measuredW - 2;
        gDisplay.borderHeight = measuredH - 2;
    }
    (void)icon;   // the class icon is the desktop's program icon here
    ApplyWindow(true);
}

void SetWindowPosition(int x, int y) {
    // The size is synced first because ApplyWindow(true) places the window with both position and
    // size.
    SyncWindowSize();
    Core()->windowX = x;
    Core()->windowY = y;
    ApplyWindow(true);
}

void SetWindowSize(int width, int height) {
    // These are client sizes; ApplyWindow adds the style's border, so no sync with the core's size
    // is needed.
    gDisplay.windowWidth = width;
    gDisplay.windowHeight = height;
    ApplyWindow(true);
}

void HideWindow() { ShowWith(platform::SW_HIDE); }
void ShowWindow() { ShowWith(platform::SW_SHOW); }
void MinimiseWindow() { ShowWith(platform::SW_MINIMIZE); }
void MaximiseWindow() { ShowWith(platform::SW_SHOWMAXIMIZED); }
void RestoreWindow() { ShowWith(platform::SW_SHOWNORMAL); }

int WindowExist(StringArg title) {
    if (!title) return 0;
    // Unlike FindWindowByTitle, every top-level title the backend reports is compared, by exact
    // match.
    for (const std::string& t : platform::ActiveBackend().TopLevelTitles())
        if (t == title.c_str()) return 1;
    return 0;
}

void WindowToFront() {
    if (Win()) Win()->ToFront();
}
void WindowToFront(StringArg title) {
    if (platform::Window* w = FindWindowByTitle(title)) w->ToFront();
}
void WindowToBack() {
    if (Win()) Win()->ToBack();
}
void WindowToBack(StringArg title) {
    if (platform::Window* w = FindWindowByTitle(title)) w->ToBack();
}

void OverrideHWND(void* window) {
    if (!window) core::ErrorMessage("Invalid window handle passed to OverrideHWND");
    // The pointer is stored even after the error is reported; later window commands and presenting
    // use this window.
    gDisplay.deviceWindow = static_cast<platform::Window*>(window);
}

int WindowActivated() {
    // Read and clear: a second call returns 0 until the core sets the flag again.
    int v = Core()->windowActivated;
    Core()->windowActivated = 0;
    return v;
}

//------------------------------------------------------------------------------
// Display mode
//------------------------------------------------------------------------------
void SetDisplayMode(int width, int height, int depth) { SetDisplayModeShort(width, height, depth); }

int SetDisplayModeEx(int vertexProcessing, int width, int height, int depth, int windowed, int lockable) {
    // A new device replaces the old one: the libraries let go of their
    // device objects first and make them again after, as the short form does.
    const bool hadDevice = gDisplay.device != nullptr;
    if (hadDevice) RefreshLibraries(0);
    bool ok = SetDisplayModeFull(vertexProcessing, width, height, depth, windowed, lockable);
    if (hadDevice) RefreshLibraries(1);
    return ok ? 1 : 0;
}

void SetWindowOn() {
    CoreData* cd = Core();
    // The device is only re-created when it exists and is full screen; with no device, only the
    // window settings change.
    if (gDisplay.device && !gDisplay.windowed) {
        RefreshLibraries(0);
        SetDisplayModeFull(0, cd->displayWidth, cd->displayHeight, cd->displayDepth, 1, 1);
        RefreshLibraries(1);
        if (Win()) Win()->SetFullscreen(false);
    }
    cd->windowMode = 1;
    // The windowed client area matches the display mode, with framed borders measured and applied
    // around it.
    gDisplay.windowWidth = cd->displayWidth;
    gDisplay.windowHeight = cd->displayHeight;
    gDisplay.windowStyle = platform::WS_OVERLAPPEDWINDOW;
    gDisplay.showCommand = platform::SW_SHOWDEFAULT;
    UseFramedBorders(Win());
    ApplyWindow(true);
}

void SetWindowOff() {
    CoreData* cd = Core();
    gDisplay.windowStyle = platform::WS_POPUP | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;
    int sw = 0, sh = 0;
    // The window first covers the desktop as a borderless popup, before any device change.
    platform::ActiveBackend().DesktopSize(sw, sh);
    gDisplay.windowWidth = sw;
    gDisplay.windowHeight = sh;
    gDisplay.borderWidth = gDisplay.borderHeight = 0;
    ApplyWindow(true);
    // Window mode 3 is set only when a windowed device is switched to full screen here.
    if (gDisplay.device && gDisplay.windowed) {
        cd->windowMode = 3;
        RefreshLibraries(0);
        SetDisplayModeFull(0, cd->displayWidth, cd->displayHeight, cd->displayDepth, 0, 1);
        RefreshLibraries(1);
    }
}

int CheckDisplayMode(int width, int height, int depth) {
    for (const auto& m : gDisplay.adapter.modes) {
        if (static_cast<int>(m.width) != width || static_cast<int>(m.height) != height) continue;
        // Depth must be exactly 16 or 32 to match; a 24-bit R8G8B8 mode counts as 32.
        bool is16 = m.format == FMT_R5G6B5 || m.format == FMT_X1R5G5B5 || m.format == FMT_A1R5G5B5;
        bool is32 = m.format == FMT_X8R8G8B8 || m.format == FMT_A8R8G8B8 || m.format == FMT_R8G8B8;
        if ((depth == 16 && is16) || (depth == 32 && is32)) return 1;
    }
    return 0;
}

int ScreenWidth() { return Core()->displayWidth; }
int ScreenHeight() { return Core()->displayHeight; }
// The depth is the back buffer's from the last mode set-up, while width and height come from the
// core's record.
int ScreenDepth() { return gDisplay.depth; }

int ScreenFPS() {
    // Scenes are added to the running count on each call, and the rate is only recomputed once
    // more than a second has passed; e.g. 90 frames over 1.5 s gives 60. The first call only
    // starts the clock, and in between the last rate is returned.
    if (gDisplay.scenesSinceFps > 0) {
        double now = platform::Seconds();
        gDisplay.fpsFrames += gDisplay.scenesSinceFps;
        gDisplay.scenesSinceFps = 0;
        if (gDisplay.fpsLast == 0.0) gDisplay.fpsLast = now;
        if (now - gDisplay.fpsLast > 1.0) {
            gDisplay.fps = static_cast<int>(gDisplay.fpsFrames / (now - gDisplay.fpsLast));
            gDisplay.fpsFrames = 0;
            gDisplay.fpsLast = now;
        }
    }
    return gDisplay.fps;
}

int HardwareDevice() {
    if (!gDisplay.device) return 0;
    Caps caps;
    gDisplay.device->GetDeviceCaps(&caps);
    // 1 only for a hardware (HAL) device; a software or reference device, like no device, gives 0.
    return caps.deviceType == DEVTYPE_HAL ? 1 : 0;
}

std::string CurrentGraphicsCard() { return gDisplay.adapter.name; }

void PerformChecklistForDisplayModes() {
    core::ChecklistClear();
    std::set<std::tuple<uint32_t, uint32_t, int>> seen;
    for (const auto& m : gDisplay.adapter.modes) {
        int bits = FormatBits(m.format);
        // Formats under 16 bits are skipped, and modes that differ only in format but share width,
        // height and bits are listed once.
        if (bits < 16 || !seen.insert({m.width, m.height, bits}).second) continue;
        char text[64];
        std::snprintf(text, sizeof(text), "%dx%dx%d", m.width, m.height, bits);
        core::ChecklistAdd(text, static_cast<int>(m.width), static_cast<int>(m.height), bits);
    }
}

void PerformChecklistForGraphicsCards() {
    core::ChecklistClear();
    core::ChecklistAdd(gDisplay.adapter.name.c_str());
}

namespace {
Format EnumerationFormat() {
    // Before any mode is set, the display format is unknown, so modes are counted and listed for
    // X8R8G8B8.
    return gDisplay.displayFormat != FMT_UNKNOWN ? gDisplay.displayFormat : FMT_X8R8G8B8;
}
}  // namespace

// The count and the texts are both for adapter 0 and the same format, so an index below the count
// reaches the same mode list.
int DisplayModeCount() {
    return gDisplay.d3d ? static_cast<int>(gDisplay.d3d->GetAdapterModeCount(0, EnumerationFormat())) : 0;
}

std::string DisplayModeText(int index) {
    DisplayModeInfo m;
    // A negative index or a failed enumeration gives an empty string.
    if (!gDisplay.d3d || index < 0 || gDisplay.d3d->EnumAdapterModes(0, EnumerationFormat(), static_cast<uint32_t>(index), &m) != kOk)
        return {};
    // Depth is given coarsely: 32 for the 24- and 32-bit formats, 16 for any other, e.g. "800 x
    // 600 x 32".
    int bits = (m.format == FMT_R8G8B8 || m.format == FMT_A8R8G8B8 || m.format == FMT_X8R8G8B8) ? 32 : 16;
    char text[64];
    std::snprintf(text, sizeof(text), "%ld x %ld x %ld", static_cast<long>(m.width), static_cast<long>(m.height),
                  static_cast<long>(bits));
    return text;
}

int AdapterCount() { return gDisplay.d3d ? static_cast<int>(gDisplay.d3d->GetAdapterCount()) : 0; }

//------------------------------------------------------------------------------
// Gamma
//------------------------------------------------------------------------------
void SetGamma(int red, int green, int blue) {
    // The values are kept even without a device, so GetGamma returns them, but the ramp only
    // reaches a device that exists now.
    gDisplay.gammaRed = red;
    gDisplay.gammaGreen = green;
    gDisplay.gammaBlue = blue;
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        // Each channel is a linear ramp whose step is the given value; with 255, entry 255 is
        // 65025.
        ramp.red[i] = static_cast<uint16_t>(i * red);
        ramp.green[i] = static_cast<uint16_t>(i * green);
        ramp.blue[i] = static_cast<uint16_t>(i * blue);
    }
    if (gDisplay.device) gDisplay.device->SetGammaRamp(ramp);
}

void GetGamma(int* red, int* green, int* blue) {
    if (!red || !green || !blue) {
        core::ErrorMessage("Invalid pointers passed to GetGamma");
        return;
    }
    *red = gDisplay.gammaRed;
    *green = gDisplay.gammaGreen;
    *blue = gDisplay.gammaBlue;
}

//------------------------------------------------------------------------------
// Back buffer access
//------------------------------------------------------------------------------
void LockBackbuffer() {
    // Only one lock at a time: a second call while locked does nothing.
    if (!gDisplay.device || gDisplay.lockedBackbuffer) return;
    Surface* s = nullptr;
    if (gDisplay.device->GetBackBuffer(0, &s) != kOk) return;
    LockedRect lr;
    if (s->LockRect(&lr, nullptr, LOCK_NOSYSLOCK) != kOk) {
        // The back buffer reference is released when the lock fails, and kept until
        // UnlockBackbuffer when it succeeds.
        s->Release();
        return;
    }
    gDisplay.lockedBackbuffer = s;
    gDisplay.lockedBits = lr.bits;
    gDisplay.lockedWidth = static_cast<int>(s->Width());
    gDisplay.lockedHeight = static_cast<int>(s->Height());
    // Width, height, depth and pitch are cached here so the getters below work without touching
    // the surface.
    gDisplay.lockedDepth = FormatBits(s->GetFormat());
    gDisplay.lockedPitch = lr.pitch;
}

void UnlockBackbuffer() {
    if (!gDisplay.lockedBackbuffer) return;
    gDisplay.lockedBackbuffer->UnlockRect();
    gDisplay.lockedBackbuffer->Release();
    gDisplay.lockedBackbuffer = nullptr;
    gDisplay.lockedBits = nullptr;
    // -1 in every field marks the unlocked state, which the getters also return.
    gDisplay.lockedWidth = gDisplay.lockedHeight = gDisplay.lockedDepth = gDisplay.lockedPitch = -1;
}

void* GetBackbufferPtr() {
    // Without a lock, the pointer is -1 rather than null.
    return gDisplay.lockedBackbuffer ? gDisplay.lockedBits : reinterpret_cast<void*>(static_cast<intptr_t>(-1));
}
int GetBackbufferWidth() { return gDisplay.lockedBackbuffer ? gDisplay.lockedWidth : -1; }
int GetBackbufferHeight() { return gDisplay.lockedBackbuffer ? gDisplay.lockedHeight : -1; }
int GetBackbufferDepth() { return gDisplay.lockedBackbuffer ? gDisplay.lockedDepth : -1; }
int GetBackbufferPitch() { return gDisplay.lockedBackbuffer ? gDisplay.lockedPitch : -1; }

int SetDisplayDebug() {
    core::ErrorMessage("SetDisplayDebug mode disabled");
    // Always reports an error, then returns 1.
    return 1;
}

//------------------------------------------------------------------------------
// Device state shortcuts
//------------------------------------------------------------------------------
int SetRenderState(int state, int value) {
    // Without a device this returns 0; otherwise the device's own result is passed back.
    if (!gDisplay.device) return 0;
    return gDisplay.device->SetRenderState(static_cast<uint32_t>(state), static_cast<uint32_t>(value));
}
// These shortcuts all go through SetRenderState, so each one also returns 0 without a device.
int SetDither(int value) { return SetRenderState(RS_DITHERENABLE, value); }
int SetShadeMode(int value) { return SetRenderState(RS_SHADEMODE, value); }
int SetLighting(int value) { return SetRenderState(RS_LIGHTING, value); }
int SetCullMode(int value) { return SetRenderState(RS_CULLMODE, value); }
int SetSpecular(int value) { return SetRenderState(RS_SPECULARENABLE, value); }

// Records core error 116; nothing else is done.
void UnsupportedDisplayCommand() { core::SetError(116); }

}  // namespace orvel
