// Orvel platform/codec — DDS files: reading the header and the levels of a
// texture or a cube map, and writing one level of a surface.
//
// Layout: "DDS ", a 124-byte header (with a 32-byte pixel format), then the
// levels of each face from the largest down, face after face. Uncompressed
// rows are packed (width x bytes per pixel); block formats are stored as
// rows of 4x4 blocks. Every level must lie inside the file.

#include <cstring>

#include "platform/codec/codec.hpp"

namespace orvel::codec {

namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
constexpr size_t kFileHeaderBytes = 4 + kHeaderSize;

// Header flag bits. EncodeDds writes caps, height, width and pixel format, plus linear size for
// block formats or pitch for the others; ParseDds reads only the mip count bit.
enum : uint32_t {
    kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8, kFlagPixelFormat = 0x1000,
    kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000,
};
enum : uint32_t {
    kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000,
};
// Of these, EncodeDds writes only kCapsTexture, and ParseDds tests only the caps2 cube-map,
// all-faces and volume bits.
enum : uint32_t {
    kCapsTexture = 0x1000, kCapsComplex = 0x8, kCapsMipmap = 0x400000,
    kCaps2Cubemap = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000,
};

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
// A plain format as a DDS pixel format describes it.
struct MaskFormat {
    gfx::Format format;
    uint32_t kind;        // kPfRgb, kPfLuminance or kPfAlpha (with kPfAlphaPixels when it has alpha)
    uint32_t bits;
    // Each mask picks a channel out of a pixel `bits` wide; a channel the format lacks has mask 0.
    uint32_t r, g, b, a;
};

// Each format appears once. FormatFromPixelFormat returns the first entry that matches, and
// EncodeDds finds a surface's entry by its format.
constexpr MaskFormat kMaskFormats[] = {
    {gfx::FMT_A8R8G8B8, kPfRgb | kPfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {gfx::FMT_X8R8G8B8, kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {gfx::FMT_A8B8G8R8, kPfRgb | kPfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {gfx::FMT_X8B8G8R8, kPfRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {gfx::FMT_A2B10G10R10, kPfRgb | kPfAlphaPixels, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {gfx::FMT_A2R10G10B10, kPfRgb | kPfAlphaPixels, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {gfx::FMT_R8G8B8, kPfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {gfx::FMT_R5G6B5, kPfRgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {gfx::FMT_A1R5G5B5, kPfRgb | kPfAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {gfx::FMT_X1R5G5B5, kPfRgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {gfx::FMT_A4R4G4B4, kPfRgb | kPfAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {gfx::FMT_X4R4G4B4, kPfRgb, 16, 0xF00, 0xF0, 0xF, 0},
    {gfx::FMT_A8R3G3B2, kPfRgb | kPfAlphaPixels, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {gfx::FMT_R3G3B2, kPfRgb, 8, 0xE0, 0x1C, 0x3, 0},
    {gfx::FMT_L8, kPfLuminance, 8, 0xFF, 0, 0, 0},
    {gfx::FMT_A8L8, kPfLuminance | kPfAlphaPixels, 16, 0xFF, 0, 0, 0xFF00},
    {gfx::FMT_A4L4, kPfLuminance | kPfAlphaPixels, 8, 0xF, 0, 0, 0xF0},
    {gfx::FMT_A8, kPfAlpha, 8, 0, 0, 0, 0xFF},
};

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
// Writes little-endian into bytes that already exist, with no bounds check, so `out` must already
// be sized, as EncodeDds does with assign.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// pf points at the 32-byte pixel format: flags at 4, FourCC at 8, bit count at 12, then the red,
// green, blue and alpha masks at 16 to 28.
gfx::Format FormatFromPixelFormat(const uint8_t* pf) {
    const uint32_t flags = Le32(pf + 4), fourCC = Le32(pf + 8), bits = Le32(pf + 12);
    const uint32_t r = Le32(pf + 16), g = Le32(pf + 20), b = Le32(pf + 24), a = Le32(pf + 28);
    // A FourCC is turned into a gfx::Format by a plain cast, and EncodeDds writes the format back
    // as the FourCC, so both depend on the FMT_DXT values being the codes themselves.
    if (flags & kPfFourCC) {
        switch (fourCC) {
        case gfx::FMT_DXT1: case gfx::FMT_DXT2: case gfx::FMT_DXT3: case gfx::FMT_DXT4: case gfx::FMT_DXT5:
            return static_cast<gfx::Format>(fourCC);
        default:
            // Plain formats may also be named by their number.
            for (const MaskFormat& m : kMaskFormats)
                if (m.format == fourCC) return m.format;
            return gfx::FMT_UNKNOWN;
        }
    }
    // Every table entry has exactly one kind bit, so a file that sets two of them matches nothing
    // and gives FMT_UNKNOWN.
    const uint32_t kind = flags & (kPfRgb | kPfLuminance | kPfAlpha);
    const bool hasAlpha = (flags & (kPfAlphaPixels | kPfAlpha)) != 0;
    for (const MaskFormat& m : kMaskFormats) {
        if ((m.kind & ~kPfAlphaPixels) != kind || m.bits != bits) continue;
        // The alpha-only entry carries no kPfAlphaPixels, so for kind kPfAlpha the flag is
        // expected clear. For example, 16-bit RGB with masks 0x7C00, 0x3E0, 0x1F gives A1R5G5B5
        // when alpha is flagged with mask 0x8000, and X1R5G5B5 when it is not.
        if (((m.kind & kPfAlphaPixels) != 0) != (hasAlpha && kind != kPfAlpha)) continue;
        if (m.r != r || m.g != g || m.b != b) continue;
        // The alpha mask is compared only when the file claims alpha, so a stray alpha mask on an
        // X format is ignored.
        if (hasAlpha && m.a != a) continue;
        return m.format;
    }
    return gfx::FMT_UNKNOWN;
}

// Counts levels as both sides halve down to 1, each side stopping at 1. For 8x2 that is 8x2, 4x1,
// 2x1 and 1x1, so 4.
uint32_t FullChain(uint32_t w, uint32_t h) {
    uint32_t levels = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++levels;
    }
    return levels;
}

}  // namespace

//------------------------------------------------------------------------------
// Sizes
//------------------------------------------------------------------------------
bool IsBlockFormat(gfx::Format f) {
    return f == gfx::FMT_DXT1 || f == gfx::FMT_DXT2 || f == gfx::FMT_DXT3 || f == gfx::FMT_DXT4 ||
           f == gfx::FMT_DXT5;
}

// Block formats round each side up to whole 4x4 blocks of 8 bytes (DXT1) or 16 bytes (others). For
// DXT5 at 10x6 that is 3 x 2 x 16 = 96. Plain formats are packed rows with no padding.
size_t LevelBytes(gfx::Format f, uint32_t w, uint32_t h) {
    if (IsBlockFormat(f))
        return static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * (f == gfx::FMT_DXT1 ? 8 : 16);
    return static_cast<size_t>(w) * h * gfx::FormatBytes(f);
}

//------------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------------
bool ParseDds(const uint8_t* d, size_t n, DdsFile* out) {
    if (!d || !out || n < kFileHeaderBytes || std::memcmp(d, "DDS ", 4) != 0) return false;
    const uint8_t* h = d + 4;
    // Both the header size and the pixel-format size must be exact, or the fields read at fixed
    // offsets below mean nothing.
    if (Le32(h) != kHeaderSize || Le32(h + 72) != kPixelFormatSize) return false;
    const uint32_t flags = Le32(h + 4), height = Le32(h + 8), width = Le32(h + 12);
    const uint32_t mipCount = Le32(h + 24), caps2 = Le32(h + 108);
    // Capping sides at kMaxSide keeps every level's byte count small, and so does the levels check
    // below: at 8192 a full chain is 14 levels.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    if (caps2 & kCaps2Volume) return false;
    const gfx::Format format = FormatFromPixelFormat(h + 72);
    if (format == gfx::FMT_UNKNOWN) return false;
    // mipCount counts only when its flag is set; a count of 0 means one level. A count longer than
    // the chain the size allows is refused.
    uint32_t levels = (flags & kFlagMipCount) && mipCount > 0 ? mipCount : 1;
    if (levels > FullChain(width, height)) return false;
    uint32_t faces = 1;
    // A file marked as a cube map must list all six faces and have square ones; volume textures
    // were refused above.
    if (caps2 & kCaps2Cubemap) {
        // Only complete cube maps with square faces.
        if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces || width != height) return false;
        faces = 6;
    }
    DdsFile file;
    file.faces = faces;
    file.info.width = width;
    file.info.height = height;
    file.info.depth = 1;
    file.info.mipLevels = levels;
    file.info.format = format;
    file.info.resourceType = faces == 6 ? kResourceCubeTexture : kResourceTexture;
    file.info.fileFormat = FileFormat::kDds;
    // Levels lie back to back after the 128 header bytes. Testing offset > n before n - offset
    // keeps the unsigned subtraction from wrapping. Bytes after the last level are allowed.
    size_t offset = kFileHeaderBytes;
    for (uint32_t face = 0; face < faces; ++face) {
        uint32_t w = width, hh = height;
        for (uint32_t level = 0; level < levels; ++level) {
            const size_t bytes = LevelBytes(format, w, hh);
            if (bytes == 0 || offset > n || bytes > n - offset) return false;
            file.levels.push_back({w, hh, offset, bytes});
            offset += bytes;
            w = w > 1 ? w / 2 : 1;
            hh = hh > 1 ? hh / 2 : 1;
        }
    }
    *out = std::move(file);
    return true;
}

//------------------------------------------------------------------------------
// Writing
//------------------------------------------------------------------------------
bool EncodeDds(const gfx::Surface* surface, std::vector<uint8_t>& out) {
    if (!surface) return false;
    const gfx::Format f = surface->GetFormat();
    const uint32_t w = surface->Width(), h = surface->Height();
    const MaskFormat* mask = nullptr;
    for (const MaskFormat& m : kMaskFormats)
        if (m.format == f) mask = &m;
    const bool blocks = IsBlockFormat(f);
    // Only formats in the table or DXT blocks can be described by the pixel format written below.
    if (!blocks && !mask) return false;
    const size_t bytes = LevelBytes(f, w, h);
    // The buffer starts zeroed, so fields left unset (depth, mip count, reserved words, the caps
    // words after the first) read as 0.
    out.assign(kFileHeaderBytes + bytes, 0);
    std::memcpy(out.data(), "DDS ", 4);
    const size_t hd = 4;
    Put32(out, hd + 0, kHeaderSize);
    Put32(out, hd + 4, kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | (blocks ? kFlagLinearSize : kFlagPitch));
    Put32(out, hd + 8, h);
    Put32(out, hd + 12, w);
    // Block formats record the whole level's size; plain ones record one packed row, width x bytes
    // per pixel.
    Put32(out, hd + 16, blocks ? static_cast<uint32_t>(bytes) : w * gfx::FormatBytes(f));
    const size_t pf = hd + 72;
    Put32(out, pf + 0, kPixelFormatSize);
    if (blocks) {
        Put32(out, pf + 4, kPfFourCC);
        Put32(out, pf + 8, f);
    } else {
        Put32(out, pf + 4, mask->kind);
        Put32(out, pf + 12, mask->bits);
        Put32(out, pf + 16, mask->r);
        Put32(out, pf + 20, mask->g);
        Put32(out, pf + 24, mask->b);
        Put32(out, pf + 28, mask->a);
    }
    // Only the texture cap is set and no mip count, so the file holds a single level.
    Put32(out, hd + 104, kCapsTexture);
    // The surface's rows without their padding (block rows for DXT).
    uint8_t* dst = out.data() + kFileHeaderBytes;
    const uint32_t rows = blocks ? (h + 3) / 4 : h;
    // bytes is rows times the bytes of one row, so the division is exact. For DXT1 at 10x6: 2
    // block rows and 48 bytes, so 24 per row. Only rowBytes of each surface row are copied, which
    // drops any padding.
    const size_t rowBytes = bytes / rows;
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(dst + y * rowBytes, surface->Row(static_cast<int>(y)), rowBytes);
    return true;
}

}  // namespace orvel::codec
