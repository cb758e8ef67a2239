// Orvel display — the device: adapters and their modes, setting a display
// mode, the depth-stencil search, the screen surfaces, the scene, presenting
// and recovery from a lost device.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "display/display_internal.hpp"
#include "platform/window/window.hpp"

namespace orvel::display {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
DisplayState gDisplay;

namespace {

using namespace gfx;

// Modes are enumerated format by format in this order; the order matters because duplicates are
// only merged with the entry just before them.
constexpr Format kModeFormats[] = {FMT_X8R8G8B8, FMT_A8R8G8B8, FMT_X1R5G5B5,
                                   FMT_A1R5G5B5, FMT_R5G6B5,   FMT_A2R10G10B10};

// DepthStencilSearch tries these in order and takes the first that passes both checks, so
// FMT_D24S8 wins whenever the adapter accepts it.
constexpr Format kDepthSearch[] = {
    FMT_D24S8, FMT_R8G8B8, FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5,
    FMT_A4R4G4B4, FMT_R3G3B2, FMT_A8, FMT_A8R3G3B2, FMT_X4R4G4B4, FMT_A8P8, FMT_P8, FMT_L8,
    FMT_A8L8, FMT_A4L4, FMT_V8U8, FMT_L6V5U5, FMT_X8L8V8U8, FMT_Q8W8V8U8, FMT_V16U16,
    FMT_D16_LOCKABLE, FMT_D32, FMT_D15S1, FMT_D16, FMT_D24X8, FMT_D24X4S4};

// The core record arrives through PassCoreData and is null until then, so the helpers check it
// before use.
CoreData* Core() { return gDisplay.core; }

// Surfaces published in the core data record.
void ReleaseScreenSurfaces() {
    // drawSurface only aliases screenSurface, so it is cleared without a separate release.
    CoreData* cd = Core();
    if (!cd) return;
    if (cd->screenSurface) cd->screenSurface->Release();
    if (cd->screenDepthSurface) cd->screenDepthSurface->Release();
    cd->screenSurface = nullptr;
    cd->screenDepthSurface = nullptr;
    cd->drawSurface = nullptr;
}

void TakeScreenSurfaces() {
    CoreData* cd = Core();
    if (!cd || !gDisplay.device) return;
    // Releasing first keeps repeated calls from holding a second reference to the same surfaces.
    ReleaseScreenSurfaces();
    // The device's current target and depth surface are set back on the device, drawSurface is
    // pointed at the screen, and currentBitmap is set to 0 so drawing goes to the screen.
    gDisplay.device->GetRenderTarget(0, &cd->screenSurface);
    gDisplay.device->GetDepthStencilSurface(&cd->screenDepthSurface);
    if (cd->screenSurface) gDisplay.device->SetRenderTarget(0, cd->screenSurface);
    gDisplay.device->SetDepthStencilSurface(cd->screenDepthSurface);
    cd->drawSurface = cd->screenSurface;
    cd->currentBitmap = 0;
}

void FindHardwareInfo() {
    if (!gDisplay.d3d) {
        core::ErrorMessage("Invalid D3D device for FindHardWareInfo");
        return;
    }
    Adapter& a = gDisplay.adapter;
    // Each failed query is only reported, and enumeration continues with whatever it returned.
    if (gDisplay.d3d->GetAdapterDisplayMode(0, &a.current) != kOk) core::ErrorMessage("Failed to get adapter display mode");
    if (gDisplay.d3d->GetDeviceCaps(0, DEVTYPE_HAL, &a.caps) != kOk) core::ErrorMessage("Failed to get device caps");
    if (gDisplay.d3d->GetAdapterIdentifier(0, 0, &a.identifier) != kOk) core::ErrorMessage("Failed to get adapter identifier");
    // The name is copied up to the first zero byte, at most 256 bytes.
    a.name.assign(a.identifier.description, strnlen(a.identifier.description, 256));
    a.modes.clear();
    for (Format f : kModeFormats) {
        uint32_t count = gDisplay.d3d->GetAdapterModeCount(0, f);
        for (uint32_t i = 0; i < count; ++i) {
            DisplayModeInfo m;
            if (gDisplay.d3d->EnumAdapterModes(0, f, i, &m) != kOk) {
                core::ErrorMessage("Failed to enumerate adapter display modes");
                continue;
            }
            // A mode equal in size and bits to the one just before replaces it.
            if (!a.modes.empty()) {
                const DisplayModeInfo& last = a.modes.back();
                // Example: two 800x600 32-bit entries in a row leave only the second; equal modes
                // that are not adjacent both stay.
                if (last.width == m.width && last.height == m.height &&
                    FormatBits(last.format) == FormatBits(m.format)) {
                    a.modes.back() = m;
                    continue;
                }
            }
            a.modes.push_back(m);
        }
    }
}

Format DepthStencilSearch(Format displayFormat) {
    for (Format f : kDepthSearch) {
        // A candidate must be usable as a depth-stencil format on adapter 0 and must match the
        // display format as both adapter and target format; FMT_UNKNOWN means none did.
        if (gDisplay.d3d->CheckDeviceFormat(0, DEVTYPE_HAL, displayFormat, USAGE_DEPTHSTENCIL, 1, f) != kOk) continue;
        if (gDisplay.d3d->CheckDepthStencilMatch(0, DEVTYPE_HAL, displayFormat, displayFormat, f) != kOk) continue;
        return f;
    }
    return FMT_UNKNOWN;
}

// Create the device on the device window; false with the error set.
bool CreateDevice() {
    // An existing device is ended and released first, so calling again rebuilds the device from
    // scratch.
    if (gDisplay.device) {
        EndScene();
        gDisplay.device->Release();
        gDisplay.device = nullptr;
    }
    gDisplay.pp.deviceWindow = gDisplay.deviceWindow;
    // The flag starts at 0 and becomes 1 only when the software fallback succeeds.
    if (Core()) Core()->softwareVertexProcessing = 0;
    Result r = gDisplay.d3d->CreateDevice(0, DEVTYPE_HAL, gDisplay.deviceWindow, gDisplay.behaviourFlags,
                                          &gDisplay.pp, &gDisplay.device);
    if (r != kOk) {
        // The retry swaps the hardware vertex processing bit for the software one and keeps every
        // other behaviour flag.
        r = gDisplay.d3d->CreateDevice(0, DEVTYPE_HAL, gDisplay.deviceWindow,
                                       (gDisplay.behaviourFlags & ~CREATE_HARDWARE_VP) | CREATE_SOFTWARE_VP,
                                       &gDisplay.pp, &gDisplay.device);
        if (r != kOk) {
            core::ErrorMessage("Unable to create device");
            // Only these three results get an error number; any other failure leaves just the
            // message.
            if (r == kErrInvalidCall) core::SetError(1511);
            else if (r == kErrNotAvailable) core::SetError(1512);
            else if (r == kErrOutOfVideoMemory) core::SetError(1513);
            gDisplay.device = nullptr;
            return false;
        }
        if (Core()) Core()->softwareVertexProcessing = 1;
    }
    if (!gDisplay.device) {
        core::SetError(1511);
        return false;
    }
    Device* d = gDisplay.device;
    // Every new device starts from the same state: linear filtering on sampler 0, dithering,
    // z-buffering, Gouraud shading and lighting on, specular off, no culling, and a fixed ambient
    // colour.
    d->SetSamplerState(0, SAMP_MAGFILTER, FILTER_LINEAR);
    d->SetSamplerState(0, SAMP_MINFILTER, FILTER_LINEAR);
    d->SetSamplerState(0, SAMP_MIPFILTER, FILTER_LINEAR);
    d->SetRenderState(RS_DITHERENABLE, 1);
    d->SetRenderState(RS_ZENABLE, 1);
    d->SetRenderState(RS_SHADEMODE, SHADE_GOURAUD);
    d->SetRenderState(RS_SPECULARENABLE, 0);
    d->SetRenderState(RS_LIGHTING, 1);
    d->SetRenderState(RS_CULLMODE, CULL_NONE);
    d->SetRenderState(RS_AMBIENT, 0xFF323232);
    // A hosted display (nonzero parentWindow) skips the first black clear.
    if (!Core() || !Core()->parentWindow) d->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    return true;
}

// Needs the d3d interface and the size, depth, windowed, lockable and behaviour fields that
// SetDisplayModeFull sets before calling this.
bool DeviceSetup() {
    if (!gDisplay.d3d) {
        core::ErrorMessage("Invalid D3D pointer for Setup ( )");
        core::SetError(1510);
        return false;
    }
    gDisplay.swapEffect = SWAP_COPY;
    gDisplay.autoDepthStencil = true;
    PresentParameters& pp = gDisplay.pp;
    // Starting from an empty record keeps fields from an earlier setup from carrying over.
    pp = PresentParameters{};
    pp.backBufferWidth = static_cast<uint32_t>(gDisplay.width);
    pp.backBufferHeight = static_cast<uint32_t>(gDisplay.height);
    pp.backBufferCount = static_cast<uint32_t>(gDisplay.backBufferCount);
    pp.flags = gDisplay.lockable ? 1 : 0;
    pp.fullScreenRefreshRate = 0;
    if (!gDisplay.windowed) {
        gDisplay.displayFormat = FMT_R8G8B8;
        // Each adapter mode matching size and bits overwrites the format, so the last match in
        // enumeration order wins; with no match FMT_R8G8B8 stays.
        for (const auto& m : gDisplay.adapter.modes)
            if (static_cast<int>(m.width) == gDisplay.width && static_cast<int>(m.height) == gDisplay.height &&
                FormatBits(m.format) == gDisplay.depth)
                gDisplay.displayFormat = m.format;
        pp.windowed = 0;
        gDisplay.depthFormat = DepthStencilSearch(gDisplay.displayFormat);
    } else {
        pp.windowed = 1;
        // The desktop's format at the mode's depth (the back buffer takes
        // the requested depth; the window converts when presenting).
        gDisplay.displayFormat = gDisplay.depth == 16 ? FMT_R5G6B5 : gDisplay.desktopMode.format;
        pp.presentationInterval = kPresentIntervalDefault;
        gDisplay.depthFormat = DepthStencilSearch(gDisplay.displayFormat);
        if (gDisplay.depthFormat == FMT_UNKNOWN) core::ErrorMessage("Failed to find valid stencil buffer");
    }
    pp.backBufferFormat = gDisplay.displayFormat;
    pp.swapEffect = gDisplay.swapEffect;
    pp.enableAutoDepthStencil = gDisplay.autoDepthStencil ? 1 : 0;
    pp.autoDepthStencilFormat = gDisplay.depthFormat;
    // Vertical sync selects an interval of one; otherwise presenting is immediate.
    pp.presentationInterval = gDisplay.verticalSync ? kPresentIntervalOne : kPresentIntervalImmediate;
    return CreateDevice();
}

// PresentScreen calls this when Present reports a lost device: a lost device is only flagged, and
// one that can be reset is rebuilt at its last size.
void CheckDeviceLoss() {
    Device* d = gDisplay.device;
    if (!d) return;
    Result r = d->TestCooperativeLevel();
    if (r == kErrDeviceLost) {
        gDisplay.deviceLost = true;
        return;
    }
    if (r == kErrDeviceNotReset) {
        CoreData* cd = Core();
        // The display size and depth are captured first and written back to both the window and
        // display fields, so the rebuilt mode matches the one in use before the loss.
        int w = cd->displayWidth, h = cd->displayHeight, depth = cd->displayDepth;
        RefreshLibraries(0);
        cd->windowWidth = cd->displayWidth = w;
        cd->windowHeight = cd->displayHeight = h;
        cd->displayDepth = depth;
        // Rebuilds with hardware vertex processing and a lockable back buffer, between the
        // libraries' release and restore passes.
        SetDisplayModeFull(0, w, h, depth, gDisplay.windowed ? 1 : 0, 1);
        RefreshLibraries(1);
        if (!cd->parentWindow) ClearToColour(0, 0, 0);
        gDisplay.deviceLost = false;
    }
}

}  // namespace

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
bool Constructor() {
    // Every field is reset, then windowed mode becomes the default.
    gDisplay = DisplayState{};
    gDisplay.windowed = true;
    gDisplay.d3d = CreateDirect3D(32);
    if (!gDisplay.d3d) {
        core::ErrorMessage("Unable to create Direct3D interface");
        return false;
    }
    gDisplay.deviceWindow = nullptr;   // no foreground window of ours yet
    // Each gamma channel starts at 255.
    gDisplay.gammaRed = gDisplay.gammaGreen = gDisplay.gammaBlue = 255;
    FindHardwareInfo();
    gDisplay.windowStyle = platform::WS_OVERLAPPEDWINDOW;
    gDisplay.showCommand = platform::SW_SHOWDEFAULT;
    // The desktop mode is read once here; windowed setups take their 32-bit format from it.
    gDisplay.d3d->GetAdapterDisplayMode(0, &gDisplay.desktopMode);
    // A screen saver is the desktop's business on Linux; nothing to switch off.
    return true;
}

void Destructor() {
    // Surfaces are released before the device, and the device before the interface; a locked back
    // buffer is unlocked before its release.
    ReleaseScreenSurfaces();
    if (gDisplay.lockedBackbuffer) {
        gDisplay.lockedBackbuffer->UnlockRect();
        gDisplay.lockedBackbuffer->Release();
        gDisplay.lockedBackbuffer = nullptr;
    }
    if (gDisplay.device) gDisplay.device->Release();
    if (gDisplay.d3d) gDisplay.d3d->Release();
    gDisplay.device = nullptr;
    gDisplay.d3d = nullptr;
    gDisplay.adapter.modes.clear();
    gDisplay.core = nullptr;
}

void SetErrorHandler(ErrorRecord* record) { gDisplay.errorRecord = record; }

// Mode 0 only records the core data and takes its main window as the device window. Any other mode
// also clears to black and takes the screen surfaces, and both of those do nothing while no device
// exists.
void PassCoreData(CoreData* record, int mode) {
    gDisplay.core = record;
    if (mode == 0) {
        gDisplay.deviceWindow = record ? record->mainWindow : nullptr;
        return;
    }
    ClearToColour(0, 0, 0);
    TakeScreenSurfaces();
}

// The library entry table passes core data with mode 1.
static void PassCoreDataEntry(CoreData* record) { PassCoreData(record, 1); }

gfx::Device* GetDevice() { return gDisplay.device; }
gfx::Direct3D* GetDirect3D() { return gDisplay.d3d; }
void SetDeviceWindow(platform::Window* window) { gDisplay.deviceWindow = window; }
platform::Window* DeviceWindow() { return gDisplay.deviceWindow; }
bool IsWindowed() { return gDisplay.windowed; }
int SetupCount() { return gDisplay.setupCount; }
bool DeviceLost() { return gDisplay.deviceLost; }

//------------------------------------------------------------------------------
// Setting the display mode
//------------------------------------------------------------------------------
bool SetDisplayModeFull(int vertexProcessing, int width, int height, int depth, int windowed, int lockable) {
    // Checks run in a fixed order: size, depth, windowed flag, mode lookup, vertex processing,
    // then lockable. Before DeviceSetup, only modeDiffX/Y and, for depth 0, the record's depth
    // change, so a rejected call leaves the rest of the state as it was.
    CoreData* cd = Core();
    if (width < 1 || height < 1) {
        core::ErrorMessage("Invalid display resolution");
        core::SetError(1501);
        return false;
    }
    if (depth == 0) {
        // Depth 0 means the bits of the adapter's current format.
        depth = FormatBits(gDisplay.adapter.current.format);
        if (cd) cd->displayDepth = depth;
    }
    if (depth == 24) {
        core::ErrorMessage("Invalid bit depth specified");
        core::SetError(1514);
        return false;
    }
    if (depth != 16 && depth != 32) {
        core::ErrorMessage("Invalid bit depth specified");
        core::SetError(1502);
        return false;
    }
    if (windowed > 1 || windowed < 0) {
        core::ErrorMessage("Invalid display mode specified");
        core::SetError(1503);
        return false;
    }
    // Exact mode, else the first larger one of the same bits.
    const DisplayModeInfo* chosen = nullptr;
    for (const auto& m : gDisplay.adapter.modes)
        if (static_cast<int>(m.width) == width && static_cast<int>(m.height) == height && FormatBits(m.format) == depth) {
            chosen = &m;
            break;
        }
    int useWidth = width, useHeight = height;
    gDisplay.modeDiffX = gDisplay.modeDiffY = 0;
    if (!chosen) {
        // The fallback takes the first mode in list order that is strictly larger in both
        // dimensions, not the smallest one. Example: 700x500 at 32 bits with no exact match, where
        // 800x600 is the first larger mode, gives a back buffer of 800x600 and modeDiffX/Y of
        // 100/100.
        for (const auto& m : gDisplay.adapter.modes)
            if (static_cast<int>(m.width) > width && static_cast<int>(m.height) > height && FormatBits(m.format) == depth) {
                chosen = &m;
                break;
            }
        if (!chosen) {
            core::ErrorMessage("Display mode not supported");
            core::SetError(depth == 16 ? 1505 : 1507);
            return false;
        }
        useWidth = static_cast<int>(chosen->width);
        useHeight = static_cast<int>(chosen->height);
        gDisplay.modeDiffX = useWidth - width;
        gDisplay.modeDiffY = useHeight - height;
    }
    uint32_t creation;
    // 0 selects hardware, 1 or 2 software, and 0x20 or 0x40 are passed on as creation flags
    // unchanged; any other value fails with 1508.
    switch (vertexProcessing) {
    case 0: creation = CREATE_HARDWARE_VP; break;
    case 1: case 2: creation = CREATE_SOFTWARE_VP; break;
    case 0x20: case 0x40: creation = static_cast<uint32_t>(vertexProcessing); break;
    default:
        core::ErrorMessage("Unknown vertex processing mode");
        core::SetError(1508);
        return false;
    }
    if (lockable > 1 || lockable < 0) {
        core::ErrorMessage("Invalid lockable flag");
        core::SetError(1509);
        return false;
    }
    gDisplay.width = useWidth;
    gDisplay.height = useHeight;
    gDisplay.depth = depth;
    gDisplay.windowed = windowed == 1;
    gDisplay.backBufferCount = 1;
    // Every device is created with the multithreaded flag as well as the chosen processing flag.
    gDisplay.behaviourFlags = creation | CREATE_MULTITHREADED;
    gDisplay.lockable = lockable == 1;
    if (!DeviceSetup()) {
        core::ErrorMessage("Unable to setup 3D device");
        return false;
    }
    if (cd) {
        // The record keeps the requested size; the back buffer may be larger.
        cd->displayWidth = width;
        cd->displayHeight = height;
        cd->displayDepth = depth;
    }
    // After the device exists, the screen surfaces are taken, the window is fitted and a scene is
    // opened, in that order.
    TakeScreenSurfaces();
    FitWindowToMode();
    BeginScene();
    // setupCount is tested before it increments, so the first successful setup posts nothing and
    // each later one posts "EMBEDME", which WindowProcedure skips as a title.
    if (gDisplay.setupCount++ > 0 && cd && cd->mainWindow)
        platform::PostMessage({cd->mainWindow, platform::WM_SETTEXT, 0, 0, "EMBEDME"});
    return true;
}

// Keeps the current windowed flag and uses hardware vertex processing with a lockable back buffer;
// the libraries release their resources before the change and restore them after.
void SetDisplayModeShort(int width, int height, int depth) {
    RefreshLibraries(0);
    SetDisplayModeFull(0, width, height, depth, gDisplay.windowed ? 1 : 0, 1);
    RefreshLibraries(1);
    if (!Core() || !Core()->parentWindow) ClearToColour(0, 0, 0);
}

void UseFramedBorders(platform::Window* window) {
    // Borders are measured once and cached. An unhosted window lacking a full caption first gets
    // the overlapped style so the measurement includes a frame.
    if (!gDisplay.bordersMeasured && window) {
        const bool hosted = gDisplay.core && gDisplay.core->parentWindow;
        if (!hosted && (window->Style() & platform::WS_CAPTION) != platform::WS_CAPTION)
            window->SetStyle(platform::WS_OVERLAPPEDWINDOW);
        const platform::IntRect outer = window->WindowRect(), client = window->ClientRect();
        // Example: an outer size of 816x639 around a client area of 800x600 gives borders of 16 by
        // 39.
        gDisplay.measuredBorderWidth = outer.Width() - client.Width();
        gDisplay.measuredBorderHeight = outer.Height() - client.Height();
        gDisplay.bordersMeasured = true;
    }
    gDisplay.borderWidth = gDisplay.measuredBorderWidth;
    gDisplay.borderHeight = gDisplay.measuredBorderHeight;
}

void FitWindowToMode() {
    CoreData* cd = Core();
    platform::Window* w = cd ? cd->mainWindow : nullptr;
    if (!cd || !w) return;
    const bool hosted = cd->parentWindow != 0;
    // Mode 1 sizes a framed window around the display, 2 fills the work area, 3 uses the display
    // size and goes full screen unless windowed, 4 covers the desktop. Hosted windows are not
    // moved in modes 1, 2 and 4, but mode 3 moves them too.
    switch (cd->windowMode) {
    case 1: {
        UseFramedBorders(w);
        if (!hosted) {
            platform::IntRect outer = w->WindowRect();
            // Example: a 640x480 display with 16 by 39 borders gives an outer size of 656x519 at
            // the current position.
            w->SetPlacement(outer.left, outer.top, cd->displayWidth + gDisplay.borderWidth,
                            cd->displayHeight + gDisplay.borderHeight);
            w->Show(platform::SW_SHOW);
        }
        break;
    }
    case 2:
        if (!hosted) {
            platform::IntRect work = platform::ActiveBackend().WorkArea();
            w->SetPlacement(work.left, work.top, work.Width(), work.Height());
        }
        gDisplay.borderWidth = gDisplay.borderHeight = 0;
        break;
    case 3: {
        platform::IntRect outer = w->WindowRect();
        w->SetPlacement(outer.left, outer.top, cd->displayWidth, cd->displayHeight);
        w->SetFullscreen(!gDisplay.windowed);
        gDisplay.borderWidth = gDisplay.borderHeight = 0;
        break;
    }
    default: {
        if (cd->windowMode == 4 && !hosted) {
            int sw, sh;
            platform::ActiveBackend().DesktopSize(sw, sh);
            w->SetPlacement(0, 0, sw, sh);
        }
        gDisplay.borderWidth = gDisplay.borderHeight = 0;
        break;
    }
    }
}

//------------------------------------------------------------------------------
// Scene and presenting
//------------------------------------------------------------------------------
void BeginScene() {
    // inScene is set only when BeginScene succeeds, and scenesSinceFps counts each scene opened.
    if (gDisplay.device && gDisplay.device->BeginScene() == kOk) {
        gDisplay.inScene = true;
        ++gDisplay.scenesSinceFps;
    }
}

void EndScene() {
    // Only an open scene is ended, so repeated calls do nothing.
    if (gDisplay.device && gDisplay.inScene) {
        gDisplay.device->EndScene();
        gDisplay.inScene = false;
    }
}

void ClearToColour(int red, int green, int blue) {
    if (!gDisplay.device) return;
    // Alpha goes in the top byte, then red, green and blue: red 255, green 128, blue 0 gives
    // 0xFFFF8000.
    uint32_t colour = 0xFF000000u + static_cast<uint32_t>(red) * 65536u + static_cast<uint32_t>(green) * 256u +
                      static_cast<uint32_t>(blue);
    uint32_t flags = CLEAR_TARGET;
    // The depth buffer is cleared too only when setup requested an automatic depth-stencil and the
    // device currently has one.
    if (gDisplay.autoDepthStencil && gDisplay.device->CurrentDepthStencil()) flags |= CLEAR_ZBUFFER;
    gDisplay.device->Clear(0, nullptr, flags, colour, 1.0f, 0);
}

// The areas to present are picked in priority order: the present list, then everything outside the
// core's regions, then the frame around the present source, then the whole back buffer. Only the
// last failed Present result is kept.
void PresentScreen() {
    Device* d = gDisplay.device;
    CoreData* cd = Core();
    if (!d || !cd) return;
    platform::Window* w = gDisplay.deviceWindow;
    if (!w) return;
    platform::IntRect client = w->ClientRect();
    // Example: a 1280x960 client over a 640x480 display gives a scale of 2, so source
    // {10,10,20,20} is presented to {20,20,40,40}.
    const float sx = static_cast<float>(client.Width()) / static_cast<float>(cd->displayWidth);
    const float sy = static_cast<float>(client.Height()) / static_cast<float>(cd->displayHeight);
    auto scaled = [&](const RectL& r) {
        return RectL{static_cast<int32_t>(r.left * sx), static_cast<int32_t>(r.top * sy),
                     static_cast<int32_t>(r.right * sx), static_cast<int32_t>(r.bottom * sy)};
    };
    Result result = kOk;
    auto present = [&](const RectL& src) {
        // Empty or inverted rectangles are skipped, which drops the zero-size strips the splitting
        // below can produce.
        if (src.left >= src.right || src.top >= src.bottom) return;
        RectL dst = scaled(src);
        Result r = d->Present(&src, &dst, w);
        if (r != kOk) result = r;
    };
    const int dw = cd->displayWidth, dh = cd->displayHeight;
    if (!gDisplay.presentList.empty()) {
        for (const RectL& r : gDisplay.presentList) present(r);
    } else if (cd->presentRegionCount > 0 && cd->presentRegions) {
        // Every part of the display not covered by a region, row band by band.
        std::vector<RectL> parts{{0, 0, dw, dh}};
        for (int i = 0; i < cd->presentRegionCount; ++i) {
            const Rect& c = cd->presentRegions[i];
            std::vector<RectL> next;
            for (const RectL& p : parts) {
                // Each region splits every part it overlaps into the bands above, left of, right
                // of and below the overlap. Example: on 640x480 the region {100,100,200,200}
                // leaves {0,0,640,100}, {0,100,100,200}, {200,100,640,200} and {0,200,640,480}.
                RectL cut{std::max(p.left, c.left), std::max(p.top, c.top), std::min(p.right, c.right),
                          std::min(p.bottom, c.bottom)};
                if (cut.left >= cut.right || cut.top >= cut.bottom) { next.push_back(p); continue; }
                next.push_back({p.left, p.top, p.right, cut.top});
                next.push_back({p.left, cut.top, cut.left, cut.bottom});
                next.push_back({cut.right, cut.top, p.right, cut.bottom});
                next.push_back({p.left, cut.bottom, p.right, p.bottom});
            }
            parts.swap(next);
        }
        for (const RectL& p : parts) present(p);
    } else if (cd->presentSource.right != 0) {
        // Only the four strips around the source rectangle are presented.
        const Rect& s = cd->presentSource;
        present({0, 0, dw, s.top});
        present({0, s.top, s.left, s.bottom});
        present({s.right, s.top, dw, s.bottom});
        present({0, s.bottom, dw, dh});
    } else if (gDisplay.modeDiffX == 0 && gDisplay.modeDiffY == 0) {
        // With no mode difference the whole back buffer is presented to the whole client area.
        result = d->Present(nullptr, nullptr, w);
    } else {
        // When a larger mode was chosen, only the requested area at the top left of the back
        // buffer is presented, stretched over the client area.
        RectL src{0, 0, dw, dh};
        RectL dst{0, 0, client.Width(), client.Height()};
        result = d->Present(&src, &dst, w);
    }
    if (result == kErrDeviceLost) CheckDeviceLoss();
}

// Mode 0 releases the screen surfaces before the libraries release theirs, and mode 1 takes the
// surfaces back before the libraries restore. Each library's RefreshD3D is then called in this
// fixed order, and empty slots are skipped.
void RefreshLibraries(int mode) {
    if (mode == 0) ReleaseScreenSurfaces();
    if (mode == 1) TakeScreenSurfaces();
    using namespace core;
    static const Library kOrder[] = {kText, kBasic2D, kSprites, kImages, kInput, kSystem, kMemblocks, kBitmaps,
                                     kAnimation, kMultiplayer, kObjects, kCameras, kTerrain, kLights,
                                     kParticles, kMaths3D, kSounds, kMusic};
    for (Library lib : kOrder) {
        const LibraryEntries* e = gTable.slots[lib];
        if (e && e->RefreshD3D) e->RefreshD3D(mode);
    }
}

void RestoreWindowed() {
    // Only a full-screen device is reset; the screen surfaces are released before the reset and
    // taken again after it.
    if (!gDisplay.device || gDisplay.windowed) return;
    gDisplay.pp.windowed = 1;
    ReleaseScreenSurfaces();
    gDisplay.device->Reset(&gDisplay.pp);
    gDisplay.windowed = true;
    TakeScreenSurfaces();
}

// The display library's entries: constructor, destructor, error handler and the core-data pass
// (mode 1), with the last two slots empty.
extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreDataEntry, nullptr, nullptr,
};

}  // namespace orvel::display
