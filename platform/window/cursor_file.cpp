// Orvel platform/window — cursor files (.cur).
//
// A cursor file is an icon directory of images, each a device-independent
// bitmap (colour rows then a 1-bit AND mask, height doubled) or a PNG. We
// take the image closest to 32x32 and give it as 32x32 ARGB. Every length is
// checked against what is left; a damaged file is refused.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window/window.hpp"
#include "platform/system/regular_file.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// stb_image refuses PNGs wider or taller than 1024, which bounds the memory one cursor can need.
#define STBI_MAX_DIMENSIONS 1024
#define ORVEL_STB_HEADER <stb_image.h>
#include "common/stb_include.hpp"

namespace orvel::platform {
namespace {

// Little-endian readers. Callers must first check that 2 or 4 bytes remain.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Nearest-neighbour resize of a w x h ARGB image to 32x32.
void ResizeTo32(const std::vector<uint32_t>& src, int w, int h, std::vector<uint32_t>& out) {
    // Output pixel (x, y) takes source pixel (x*w/32, y*h/32). For a 48-wide image, x = 31 reads
    // column 46. w and h must be positive and src must hold w*h pixels.
    out.assign(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            out[y * 32 + x] = src[static_cast<size_t>(y * h / 32) * w + (x * w / 32)];
}

// Reads the bitmap header: width at 4, the doubled height at 8, bit count at 14, compression at
// 16, colours used at 32. A negative (top-down) height is refused.
bool DecodeDib(const uint8_t* data, size_t size, std::vector<uint32_t>& argb, int& w, int& h) {
    if (size < 40) return false;
    uint32_t headerSize = U32(data);
    int32_t width = static_cast<int32_t>(U32(data + 4));
    int32_t height2 = static_cast<int32_t>(U32(data + 8));
    uint16_t bits = U16(data + 14);
    uint32_t compression = U32(data + 16);
    uint32_t colours = U32(data + 32);
    if (headerSize < 40 || headerSize > size || width <= 0 || width > 256 || height2 <= 0 ||
        height2 > 512 || compression != 0)
        return false;
    // The stored height covers the colour rows and the mask, so 64 means a 32-row image. A stored
    // height of 1 gives 0 and is refused.
    int height = height2 / 2;
    if (height <= 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // Uses colours-used when it is non-zero, otherwise 2^bits; 8-bit with 0 gives 256.
    size_t paletteCount = bits <= 8 ? (colours ? colours : (1u << bits)) : 0;
    if (paletteCount > 256) return false;
    size_t offset = headerSize;
    // Bounds are checked as length > size - offset, which cannot overflow. offset never exceeds
    // size, because headerSize <= size was checked.
    if (paletteCount * 4 > size - offset) return false;
    const uint8_t* palette = data + offset;
    offset += paletteCount * 4;
    // Rows are padded to 4 bytes. Width 20 at 4 bits is 80 bits, which gives 12 bytes; its mask
    // row is 4 bytes.
    size_t xorStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    if (xorStride * height > size - offset) return false;
    const uint8_t* xorRows = data + offset;
    offset += xorStride * height;
    // A truncated mask is not an error: it becomes null and no pixel is made transparent through
    // it.
    const uint8_t* andRows = (andStride * height <= size - offset) ? data + offset : nullptr;
    argb.assign(static_cast<size_t>(width) * height, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = xorRows + xorStride * (height - 1 - y);  // bottom-up
        for (int x = 0; x < width; ++x) {
            uint32_t p = 0;
            if (bits == 32) {
                p = U32(row + x * 4);
                if (p >> 24) anyAlpha = true;
            } else if (bits == 24) {
                p = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
            } else {
                int perByte = 8 / bits;
                // Pixels are packed high bits first. At 4 bits, x = 3 reads byte 1 with shift 0,
                // its low nibble.
                int index = (row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
                // An index past the palette stays black.
                if (static_cast<size_t>(index) < paletteCount) {
                    const uint8_t* c = palette + index * 4;
                    p = c[0] | (c[1] << 8) | (c[2] << 16);
                }
            }
            argb[static_cast<size_t>(y) * width + x] = p;
        }
    }
    // If any 32-bit pixel has non-zero alpha, the alpha is kept and the mask ignored. Otherwise,
    // including all 24-bit and palette images, a set mask bit gives 0 (fully transparent) and a
    // clear one makes the pixel opaque.
    if (!anyAlpha) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* mask = andRows ? andRows + andStride * (height - 1 - y) : nullptr;
            for (int x = 0; x < width; ++x) {
                bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
                uint32_t& p = argb[static_cast<size_t>(y) * width + x];
                p = (p & 0x00FFFFFF) | (transparent ? 0u : 0xFF000000u);
                if (transparent) p = 0;
            }
        }
    }
    w = width;
    h = height;
    return true;
}

}  // namespace

// Expects reserved 0 and type 2, then count 16-byte entries from offset 6. A width or height byte
// of 0 means 256. The entry with the smallest |w-32|+|h-32| wins, and the earlier one on ties:
// 48x48 and 16x16 both score 32.
bool ParseCursor(const uint8_t* data, size_t size, CursorImage& out) {
    if (!data || size < 6 || U16(data) != 0 || U16(data + 2) != 2) return false;
    int count = U16(data + 4);
    if (count == 0 || 6 + static_cast<size_t>(count) * 16 > size) return false;
    int best = -1, bestScore = 1 << 30;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + i * 16;
        int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        int score = std::abs(w - 32) + std::abs(h - 32);
        if (score < bestScore) { bestScore = score; best = i; }
    }
    const uint8_t* e = data + 6 + best * 16;
    // The entry holds the hotspot at bytes 4 and 6, the image length at 8 and its offset at 12.
    uint32_t length = U32(e + 8), offset = U32(e + 12);
    // A length of at least 8 keeps the PNG signature compare inside the image.
    if (offset > size || length > size - offset || length < 8) return false;
    const uint8_t* image = data + offset;
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(image, kPng, 8) == 0) {
        int comp = 0;
        // Four channels are forced; the RGBA bytes are repacked as ARGB.
        stbi_uc* px = stbi_load_from_memory(image, static_cast<int>(length), &w, &h, &comp, 4);
        if (!px) return false;
        argb.resize(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < argb.size(); ++i)
            argb[i] = (static_cast<uint32_t>(px[i * 4 + 3]) << 24) | (px[i * 4] << 16) |
                      (px[i * 4 + 1] << 8) | px[i * 4 + 2];
        stbi_image_free(px);
    } else if (!DecodeDib(image, length, argb, w, h)) {
        return false;
    }
    ResizeTo32(argb, w, h, out.argb);
    // The hotspot is scaled by the decoded image size, not the directory's. For example, 24 in a
    // 48-wide image becomes 16.
    out.hotX = U16(e + 4) * 32 / w;
    out.hotY = U16(e + 6) * 32 / h;
    return true;
}

bool LoadCursorFile(const std::string& path, CursorImage& out) {
    std::vector<uint8_t> data;
    // Files over 1 MiB (1048576 bytes) are refused before parsing.
    if (!ReadRegularFile(path, data, 1u << 20)) return false;
    return ParseCursor(data.data(), data.size(), out);
}

}  // namespace orvel::platform
