// Orvel platform/gfx — the device factory: one adapter (the software
// rasteriser), its display modes (the window backend's desktop modes in every
// plain format of 16 and 32 bits), capabilities and format checks.

#include <cstdio>
#include <cstring>

#include "platform/gfx/device.hpp"
#include "platform/window/window.hpp"

namespace orvel::gfx {
namespace {

// Result that CreateDevice returns instead of building a device while this is not kOk. It stays
// set across calls until SetDeviceCreationFailure is called again with kOk.
Result gCreationFailure = kOk;

// Display formats a desktop adapter enumerates, and their bits.
bool IsDisplayFormat(Format f) {
    // These are the five 16- and 32-bit RGB layouts accepted as adapter formats and enumerated by
    // ModesFor. The alpha and no-alpha variants of one size count alike.
    return f == FMT_X8R8G8B8 || f == FMT_A8R8G8B8 || f == FMT_R5G6B5 || f == FMT_X1R5G5B5 ||
           f == FMT_A1R5G5B5;
}

// Builds the mode list for a format from the backend's desktop modes. Any format that
// IsDisplayFormat rejects yields an empty list.
std::vector<DisplayModeInfo> ModesFor(Format f) {
    std::vector<DisplayModeInfo> out;
    if (!IsDisplayFormat(f)) return out;
    // Modes are matched on bit depth alone, and each is tagged with the asked-for format. A
    // 1920x1080 32-bit desktop mode therefore appears under both FMT_X8R8G8B8 and FMT_A8R8G8B8,
    // and every 16-bit mode appears under each of the three 16-bit formats.
    int bits = FormatBits(f);
    for (const auto& m : platform::ActiveBackend().DisplayModes())
        if (m.bits == bits)
            out.push_back({static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height),
                           static_cast<uint32_t>(m.refresh), f});
    return out;
}

bool IsDepthFormat(Format f) {
    return f == FMT_D16_LOCKABLE || f == FMT_D32 || f == FMT_D15S1 || f == FMT_D24S8 ||
           f == FMT_D24X8 || f == FMT_D24X4S4 || f == FMT_D16;
}

}  // namespace

// CreateDevice fails with this result from now on. Pass kOk to allow devices to be created again.
void SetDeviceCreationFailure(Result result) { gCreationFailure = result; }

// Each call allocates a new object with new. The argument is ignored.
Direct3D* CreateDirect3D(uint32_t) { return new Direct3D(); }

Result Direct3D::GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* id) const {
    if (adapter != 0 || !id) return kErrInvalidCall;
    // Zeroing first leaves vendorId and deviceId at 0. Each snprintf below is bounded by its own
    // field size.
    std::memset(id, 0, sizeof(*id));
    std::snprintf(id->driver, sizeof(id->driver), "orvel-soft");
    std::snprintf(id->description, sizeof(id->description), "Orvel Software Rasteriser");
    std::snprintf(id->deviceName, sizeof(id->deviceName), "\\\\.\\DISPLAY1");
    return kOk;
}

Result Direct3D::GetAdapterDisplayMode(uint32_t adapter, DisplayModeInfo* mode) const {
    if (adapter != 0 || !mode) return kErrInvalidCall;
    int w = 0, h = 0;
    // This reports the backend's current desktop size with a fixed 60 and FMT_X8R8G8B8. It does
    // not depend on ModesFor's list.
    platform::ActiveBackend().DesktopSize(w, h);
    *mode = {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 60, FMT_X8R8G8B8};
    return kOk;
}

uint32_t Direct3D::GetAdapterModeCount(uint32_t adapter, Format format) const {
    // The list is rebuilt from the backend on every call. Any adapter other than 0 has no modes.
    return adapter == 0 ? static_cast<uint32_t>(ModesFor(format).size()) : 0;
}

Result Direct3D::EnumAdapterModes(uint32_t adapter, Format format, uint32_t index, DisplayModeInfo* mode) const {
    if (adapter != 0 || !mode) return kErrInvalidCall;
    // The list is rebuilt here too, so index counts against the backend's modes at this moment. If
    // those change after GetAdapterModeCount, entries can shift.
    auto modes = ModesFor(format);
    if (index >= modes.size()) return kErrInvalidCall;
    *mode = modes[index];
    return kOk;
}

Result Direct3D::GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* caps) const {
    if (adapter != 0 || !caps) return kErrInvalidCall;
    // Fields not set below, such as textureCaps, rasterCaps and primitiveMiscCaps, stay 0.
    std::memset(caps, 0, sizeof(*caps));
    caps->deviceType = type;
    caps->maxTextureWidth = caps->maxTextureHeight = 8192;   // as CreateTexture accepts
    caps->maxSimultaneousTextures = kStages;
    caps->maxTextureBlendStages = kStages;
    caps->maxActiveLights = 8;
    // 0xFFFFFF is 16777215, used both as the primitive limit and as the vertex index limit.
    caps->maxPrimitiveCount = 0xFFFFFF;
    caps->maxVertexIndex = 0xFFFFFF;
    return kOk;
}

Result Direct3D::CheckDeviceFormat(uint32_t adapter, DeviceType, Format adapterFormat, uint32_t usage,
                                   uint32_t, Format check) const {
    if (adapter != 0) return kErrInvalidCall;
    // FMT_UNKNOWN is let through as an adapter format, alongside the five display formats.
    if (!IsDisplayFormat(adapterFormat) && adapterFormat != FMT_UNKNOWN) return kErrNotAvailable;
    // With USAGE_DEPTHSTENCIL only depth formats pass, and without it depth formats are refused.
    // So no format passes for both kinds of use.
    if (usage & USAGE_DEPTHSTENCIL) return IsDepthFormat(check) ? kOk : kErrNotAvailable;
    if (IsDepthFormat(check)) return kErrNotAvailable;
    switch (check) {
    case FMT_A8R8G8B8: case FMT_X8R8G8B8: case FMT_R5G6B5: case FMT_X1R5G5B5: case FMT_A1R5G5B5:
    case FMT_A4R4G4B4: case FMT_X4R4G4B4: case FMT_A8: case FMT_L8: case FMT_A8L8:
        return kOk;
    // These layouts are accepted as textures but refused once USAGE_RENDERTARGET is set.
    case FMT_R8G8B8: case FMT_A8R3G3B2: case FMT_R3G3B2: case FMT_A4L4: case FMT_A2R10G10B10:
    case FMT_A2B10G10R10: case FMT_A8B8G8R8: case FMT_X8B8G8R8:
        return (usage & USAGE_RENDERTARGET) ? kErrNotAvailable : kOk;
    case FMT_DXT1: case FMT_DXT2: case FMT_DXT3: case FMT_DXT4: case FMT_DXT5:
        return (usage & USAGE_RENDERTARGET) ? kErrNotAvailable : kOk;
    default:
        // Everything else is refused, including the bump, palette, 16-bit-per-channel and index
        // formats.
        return kErrNotAvailable;
    }
}

Result Direct3D::CheckDepthStencilMatch(uint32_t adapter, DeviceType, Format, Format renderTarget,
                                        Format depthStencil) const {
    if (adapter != 0) return kErrInvalidCall;
    if (!IsDepthFormat(depthStencil)) return kErrNotAvailable;
    // The depth format only has to be a depth format, and the target needs at least 16 bits.
    // R5G6B5 with D24S8 therefore matches, but L8 (8 bits) or any DXT format (FormatBits gives 0)
    // does not.
    return FormatBits(renderTarget) >= 16 ? kOk : kErrNotAvailable;
}

Result Direct3D::CreateDevice(uint32_t adapter, DeviceType, void*, uint32_t behaviourFlags,
                              PresentParameters* pp, Device** out) {
    // These checks run before *out is cleared, so a failure here leaves *out as the caller had it.
    // Every later failure leaves it nullptr.
    if (!out || !pp || adapter != 0) return kErrInvalidCall;
    *out = nullptr;
    // The injected failure is checked before the parameters, so it is returned even for a back
    // buffer that would otherwise be rejected.
    if (gCreationFailure != kOk) return gCreationFailure;
    // Width and height must each lie in 1..16384.
    if (pp->backBufferWidth == 0 || pp->backBufferHeight == 0 || pp->backBufferWidth > 16384 ||
        pp->backBufferHeight > 16384)
        return kErrInvalidCall;
    // These are the same five formats IsDisplayFormat accepts. *pp is passed on to the Device
    // constructor only once they pass.
    if (pp->backBufferFormat != FMT_X8R8G8B8 && pp->backBufferFormat != FMT_A8R8G8B8 &&
        pp->backBufferFormat != FMT_R5G6B5 && pp->backBufferFormat != FMT_X1R5G5B5 &&
        pp->backBufferFormat != FMT_A1R5G5B5)
        return kErrInvalidCall;
    *out = new Device(*pp, behaviourFlags);
    return kOk;
}

}  // namespace orvel::gfx
