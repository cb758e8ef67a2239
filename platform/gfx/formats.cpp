// Orvel platform/gfx — pixel formats: sizes and conversion to and from
// ARGB 8888.

#include <cstring>

#include "platform/gfx/device.hpp"

namespace orvel::gfx {

// Block-compressed DXT formats, the index formats and FMT_UNKNOWN fall to the default of 0.
// FormatBytes then gives 0 for them, and WritePixel writes nothing.
int FormatBits(Format f) {
    switch (f) {
    case FMT_R8G8B8: return 24;
    case FMT_A8R8G8B8: case FMT_X8R8G8B8: case FMT_A2B10G10R10: case FMT_A2R10G10B10:
    case FMT_G16R16: case FMT_A8B8G8R8: case FMT_X8B8G8R8: case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8: case FMT_V16U16: case FMT_D32: case FMT_D24S8: case FMT_D24X8:
    case FMT_D24X4S4:
        return 32;
    case FMT_R5G6B5: case FMT_X1R5G5B5: case FMT_A1R5G5B5: case FMT_A4R4G4B4:
    case FMT_A8R3G3B2: case FMT_X4R4G4B4: case FMT_A8L8: case FMT_L6V5U5: case FMT_V8U8:
    case FMT_A8P8: case FMT_D16: case FMT_D16_LOCKABLE: case FMT_D15S1:
        return 16;
    case FMT_R3G3B2: case FMT_A8: case FMT_P8: case FMT_L8: case FMT_A4L4:
        return 8;
    case FMT_A16B16G16R16: return 64;
    default: return 0;
    }
}

// Integer division: the 64-bit FMT_A16B16G16R16 gives 8, and 24-bit R8G8B8 gives 3.
uint32_t FormatBytes(Format f) { return static_cast<uint32_t>(FormatBits(f) / 8); }

// Widens 5 bits to 8 by repeating the top bits below. For 31, 248|7 = 255; for 16, 128|4 = 132; 0
// stays 0.
static inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
// Same for 6 bits: 63 gives 252|3 = 255, and 32 gives 128|2 = 130.
static inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
// Multiplying by 17 repeats the nibble in both halves, so 15 gives 255 and 8 gives 136.
static inline uint32_t Expand4(uint32_t v) { return v * 17; }

// Decodes the pixel at p into ARGB 8888, with alpha in the top byte. 16- and 24-bit values are
// assembled from bytes, low byte first, while 32-bit ones are copied in host order. Unlisted
// formats give 0.
uint32_t ReadPixel(Format f, const uint8_t* p) {
    switch (f) {
    case FMT_A8R8G8B8: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    // Layouts with an X channel ignore the stored top bits and come out opaque.
    case FMT_X8R8G8B8: { uint32_t v; std::memcpy(&v, p, 4); return v | 0xFF000000u; }
    case FMT_A8B8G8R8: case FMT_X8B8G8R8: {
        uint32_t v; std::memcpy(&v, p, 4);
        uint32_t a = f == FMT_X8B8G8R8 ? 0xFF000000u : (v & 0xFF000000u);
        // Swaps red and blue. A stored 0x11223344 in A8B8G8R8 (red 0x44) reads as 0x11443322.
        return a | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
    // The three bytes are stored blue first, then green, then red, and alpha is forced to 255.
    case FMT_R8G8B8: return 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
    case FMT_R5G6B5: {
        uint32_t v = p[0] | (p[1] << 8);
        return 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) | Expand5(v & 31);
    }
    case FMT_X1R5G5B5: case FMT_A1R5G5B5: {
        uint32_t v = p[0] | (p[1] << 8);
        // X1R5G5B5 is always opaque. A1R5G5B5 is opaque only with bit 15 set, and otherwise has
        // alpha 0.
        uint32_t a = f == FMT_X1R5G5B5 || (v & 0x8000) ? 0xFF000000u : 0;
        return a | (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
    }
    case FMT_A4R4G4B4: case FMT_X4R4G4B4: {
        uint32_t v = p[0] | (p[1] << 8);
        uint32_t a = f == FMT_X4R4G4B4 ? 0xFF000000u : Expand4(v >> 12) << 24;
        return a | (Expand4((v >> 8) & 15) << 16) | (Expand4((v >> 4) & 15) << 8) | Expand4(v & 15);
    }
    case FMT_A8R3G3B2: {
        uint32_t v = p[0] | (p[1] << 8);
        uint32_t r = (v >> 5) & 7, g = (v >> 2) & 7, b = v & 3;
        // 3-bit channels scale by 255/7 (7 gives 255, 3 gives 109), and 2-bit blue by 85 (3 gives
        // 255). The high byte is alpha as stored.
        return ((v >> 8) << 24) | ((r * 255 / 7) << 16) | ((g * 255 / 7) << 8) | (b * 85);
    }
    case FMT_R3G3B2: {
        uint32_t v = p[0], r = (v >> 5) & 7, g = (v >> 2) & 7, b = v & 3;
        return 0xFF000000u | ((r * 255 / 7) << 16) | ((g * 255 / 7) << 8) | (b * 85);
    }
    case FMT_A8: return static_cast<uint32_t>(p[0]) << 24;
    // Luminance is copied into red, green and blue, so 0x80 reads as 0xFF808080.
    case FMT_L8: return 0xFF000000u | (p[0] * 0x010101u);
    case FMT_A8L8: return (static_cast<uint32_t>(p[1]) << 24) | (p[0] * 0x010101u);
    // The high nibble is alpha and the low nibble is luminance. Each is widened with Expand4.
    case FMT_A4L4: return (Expand4(p[0] >> 4) << 24) | (Expand4(p[0] & 15) * 0x010101u);
    case FMT_A2R10G10B10: {
        uint32_t v; std::memcpy(&v, p, 4);
        // Keeps the top 8 of each 10-bit channel: red bits 22..29, green 12..19, blue 2..9. The
        // 2-bit alpha is scaled by 85, so 3 gives 255.
        return ((v >> 30) * 85u << 24) | (((v >> 22) & 0xFF) << 16) | (((v >> 12) & 0xFF) << 8) | ((v >> 2) & 0xFF);
    }
    case FMT_A2B10G10R10: {
        uint32_t v; std::memcpy(&v, p, 4);
        return ((v >> 30) * 85u << 24) | (((v >> 2) & 0xFF) << 16) | (((v >> 12) & 0xFF) << 8) | ((v >> 22) & 0xFF);
    }
    // Signed bump formats come out offset by 128 (-128 -> 0, 0 -> 128,
    // 127 -> 255): u in red, v in green; the sampler takes the offset off.
    case FMT_V8U8: return 0xFF000000u | (((p[0] ^ 0x80u) & 0xFF) << 16) | (((p[1] ^ 0x80u) & 0xFF) << 8);
    // The third byte is unsigned luminance and goes to blue without the offset.
    case FMT_X8L8V8U8: return 0xFF000000u | ((p[0] ^ 0x80u) << 16) | ((p[1] ^ 0x80u) << 8) | p[2];
    // All four signed bytes are offset. The fourth goes to alpha and the third to blue.
    case FMT_Q8W8V8U8: return ((p[3] ^ 0x80u) << 24) | ((p[0] ^ 0x80u) << 16) | ((p[1] ^ 0x80u) << 8) | (p[2] ^ 0x80u);
    default: return 0;
    }
}

// Narrows ARGB 8888 to a format by dropping each channel's low bits, leaving the packed value in
// the low bits of the result. 0xFF808080 to R5G6B5 gives (16<<11)|(32<<5)|16 = 0x8410, which
// ReadPixel turns back into 0xFF848484.
uint32_t PackColour(Format f, uint32_t c) {
    uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (f) {
    case FMT_A8R8G8B8: case FMT_X8R8G8B8: return c;
    case FMT_A8B8G8R8: case FMT_X8B8G8R8: return (a << 24) | (b << 16) | (g << 8) | r;
    // Alpha is dropped. WritePixel stores only the low three bytes.
    case FMT_R8G8B8: return c & 0xFFFFFF;
    case FMT_R5G6B5: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    // The X variants store their unused top bits as ones.
    case FMT_X1R5G5B5: return 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case FMT_A1R5G5B5: return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case FMT_A4R4G4B4: return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case FMT_X4R4G4B4: return 0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case FMT_A8R3G3B2: return (a << 8) | ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
    case FMT_R3G3B2: return ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
    case FMT_A8: return a;
    // The weights 77 + 150 + 29 sum to 256, so >>8 is a weighted average. White gives 255*256>>8 =
    // 255.
    case FMT_L8: return (r * 77 + g * 150 + b * 29) >> 8;
    case FMT_A8L8: return (a << 8) | ((r * 77 + g * 150 + b * 29) >> 8);
    case FMT_A4L4: return ((a >> 4) << 4) | (((r * 77 + g * 150 + b * 29) >> 8) >> 4);
    // 8 bits are widened to 10 by repeating the top two bits below: 255 gives 1023 and 128 gives
    // 514. The 8-bit alpha keeps only its top 2 bits.
    case FMT_A2R10G10B10: return ((a >> 6) << 30) | (((r << 2) | (r >> 6)) << 20) | (((g << 2) | (g >> 6)) << 10) | ((b << 2) | (b >> 6));
    case FMT_A2B10G10R10: return ((a >> 6) << 30) | (((b << 2) | (b >> 6)) << 20) | (((g << 2) | (g >> 6)) << 10) | ((r << 2) | (r >> 6));
    // Formats not listed, including the bump formats ReadPixel decodes, pack to 0. WritePixel
    // still stores FormatBytes of that 0.
    default: return 0;
    }
}

// Stores the packed value byte by byte, low byte first, for 1 to 3 bytes, and in host order for 4.
// That matches how ReadPixel reads each size. An 8-byte format hits the default and writes
// nothing.
void WritePixel(Format f, uint8_t* p, uint32_t argb) {
    uint32_t v = PackColour(f, argb);
    switch (FormatBytes(f)) {
    case 4: std::memcpy(p, &v, 4); break;
    case 3: p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); p[2] = static_cast<uint8_t>(v >> 16); break;
    case 2: p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); break;
    case 1: p[0] = static_cast<uint8_t>(v); break;
    default: break;
    }
}

}  // namespace orvel::gfx
