// Orvel platform/codec — DXT1 to DXT5 blocks: compression on stb_dxt and
// our own decoder (the device samples block textures through it).
//
// Colour blocks: two 5-6-5 end points and 2-bit indices. In DXT1 a first
// end point not above the second selects three colours and transparent
// black; DXT2 to DXT5 always use four colours. DXT2/DXT3 carry explicit
// 4-bit alpha, DXT4/DXT5 two alpha end points with 3-bit indices. DXT2 and
// DXT4 hold colours premultiplied by alpha; they decode as stored.

#include <algorithm>
#include <cstring>

#include "platform/codec/codec.hpp"

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#define ORVEL_STB_HEADER <stb_dxt.h>
#include "common/stb_include.hpp"

namespace orvel::codec {

namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
inline uint32_t Expand565(uint32_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8)
        out |= (((((a >> s) & 0xFF) * wa + ((b >> s) & 0xFF) * wb) / div) & 0xFF) << s;
    return out;
}

// The four colours of a colour block; the last is transparent black in the
// three-colour mode of DXT1.
void Palette(const uint8_t* block, bool dxt1, uint32_t pal[4]) {
    const uint32_t c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    pal[0] = Expand565(c0);
    pal[1] = Expand565(c1);
    if (!dxt1 || c0 > c1) {
        pal[2] = Mix(pal[0], pal[1], 2, 1, 3);
        pal[3] = Mix(pal[0], pal[1], 1, 2, 3);
    } else {
        pal[2] = Mix(pal[0], pal[1], 1, 1, 2);
        pal[3] = 0;
    }
}

// Decode one block into a 4x4 ARGB tile.
void DecodeBlock(gfx::Format f, const uint8_t* block, uint32_t tile[16]) {
    const bool dxt1 = f == gfx::FMT_DXT1;
    const uint8_t* colour = dxt1 ? block : block + 8;
    uint32_t pal[4];
    Palette(colour, dxt1, pal);
    const uint32_t indices = colour[4] | (colour[5] << 8) | (colour[6] << 16) | (static_cast<uint32_t>(colour[7]) << 24);
    for (int i = 0; i < 16; ++i) tile[i] = pal[(indices >> (2 * i)) & 3];
    if (dxt1) return;
    if (f == gfx::FMT_DXT2 || f == gfx::FMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
            tile[i] = (tile[i] & 0x00FFFFFFu) | ((a * 17) << 24);
        }
        return;
    }
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alpha[8] = {a0, a1};
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) tile[i] = (tile[i] & 0x00FFFFFFu) | (alpha[(bits >> (3 * i)) & 7] << 24);
}


int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 24; s += 8) {
        int x = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
        d += x * x;
    }
    return d;
}

// A DXT1 block with transparent texels: the three-colour mode, index 3 for
// every texel below alpha 128.
void CompressDxt1Transparent(const uint32_t tile[16], uint8_t out[8]) {
    uint32_t opaque = 0;
    bool any = false;
    for (int i = 0; i < 16; ++i)
        if ((tile[i] >> 24) >= 128) { opaque = tile[i]; any = true; break; }
    if (!any) {
        const uint8_t clear[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(out, clear, 8);
        return;
    }
    // End points from stb_dxt on the opaque texels (the others take the colour
    // of one of them, so they do not pull the end points).
    uint8_t rgba[64];
    for (int i = 0; i < 16; ++i) {
        uint32_t c = (tile[i] >> 24) >= 128 ? tile[i] : opaque;
        rgba[4 * i] = static_cast<uint8_t>(c >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(c >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(c);
        rgba[4 * i + 3] = 255;
    }
    uint8_t probe[8];
    stb_compress_dxt_block(probe, rgba, 0, STB_DXT_HIGHQUAL);
    uint32_t c0 = probe[0] | (probe[1] << 8), c1 = probe[2] | (probe[3] << 8);
    if (c0 > c1) std::swap(c0, c1);   // first end point not above the second: three colours
    out[0] = static_cast<uint8_t>(c0);
    out[1] = static_cast<uint8_t>(c0 >> 8);
    out[2] = static_cast<uint8_t>(c1);
    out[3] = static_cast<uint8_t>(c1 >> 8);
    uint32_t pal[4];
    Palette(out, true, pal);
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t index = 3;
        if ((tile[i] >> 24) >= 128) {
            index = 0;
            int best = Distance(tile[i], pal[0]);
            for (uint32_t k = 1; k < 3; ++k) {
                int d = Distance(tile[i], pal[k]);
                if (d < best) { best = d; index = k; }
            }
        }
        indices |= index << (2 * i);
    }
    for (int b = 0; b < 4; ++b) out[4 + b] = static_cast<uint8_t>(indices >> (8 * b));
}

void CompressBlock(gfx::Format f, uint32_t tile[16], uint8_t* out) {
    if (f == gfx::FMT_DXT2 || f == gfx::FMT_DXT4) {
        for (int i = 0; i < 16; ++i) {
            const uint32_t a = tile[i] >> 24;
            uint32_t c = tile[i] & 0xFF000000u;
            for (int s = 0; s < 24; s += 8) c |= ((((tile[i] >> s) & 0xFF) * a + 127) / 255) << s;
            tile[i] = c;
        }
    }
    if (f == gfx::FMT_DXT1) {
        for (int i = 0; i < 16; ++i)
            if ((tile[i] >> 24) < 128) {
                CompressDxt1Transparent(tile, out);
                return;
            }
    }
    uint8_t rgba[64];
    for (int i = 0; i < 16; ++i) {
        rgba[4 * i] = static_cast<uint8_t>(tile[i] >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(tile[i] >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(tile[i]);
        rgba[4 * i + 3] = static_cast<uint8_t>(tile[i] >> 24);
    }
    if (f == gfx::FMT_DXT1) {
        stb_compress_dxt_block(out, rgba, 0, STB_DXT_HIGHQUAL);
        // A single-colour block may come out with equal end points, which
        // would read as the three-colour mode; the index then must not be 3.
        const uint32_t c0 = out[0] | (out[1] << 8), c1 = out[2] | (out[3] << 8);
        if (c0 <= c1) {
            uint32_t indices = out[4] | (out[5] << 8) | (out[6] << 16) | (static_cast<uint32_t>(out[7]) << 24);
            for (int i = 0; i < 16; ++i)
                if (((indices >> (2 * i)) & 3) == 3) indices &= ~(3u << (2 * i));
            for (int b = 0; b < 4; ++b) out[4 + b] = static_cast<uint8_t>(indices >> (8 * b));
        }
        return;
    }
    uint8_t dxt5[16];
    stb_compress_dxt_block(dxt5, rgba, 1, STB_DXT_HIGHQUAL);
    if (f == gfx::FMT_DXT4 || f == gfx::FMT_DXT5) {
        std::memcpy(out, dxt5, 16);
        return;
    }
    // DXT2/DXT3: explicit alpha, rounded to 4 bits, and the colour block.
    for (int i = 0; i < 8; ++i) {
        uint32_t lo = ((tile[2 * i] >> 24) * 15 + 127) / 255, hi = ((tile[2 * i + 1] >> 24) * 15 + 127) / 255;
        out[i] = static_cast<uint8_t>(lo | (hi << 4));
    }
    std::memcpy(out + 8, dxt5 + 8, 8);
}

}  // namespace

//------------------------------------------------------------------------------
// Compression and decoding
//------------------------------------------------------------------------------
void CompressDxt(gfx::Format f, const uint32_t* argb, uint32_t w, uint32_t h, uint8_t* out) {
    if (!IsBlockFormat(f) || !argb || !out || w == 0 || h == 0) return;
    const size_t blockBytes = f == gfx::FMT_DXT1 ? 8 : 16;
    for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
            uint32_t tile[16];
            // Edge blocks repeat the last row and column.
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    uint32_t sx = std::min(bx * 4 + x, w - 1), sy = std::min(by * 4 + y, h - 1);
                    tile[y * 4 + x] = argb[static_cast<size_t>(sy) * w + sx];
                }
            CompressBlock(f, tile, out + (static_cast<size_t>(by) * ((w + 3) / 4) + bx) * blockBytes);
        }
    }
}

void DecodeDxt(gfx::Format f, const uint8_t* blocks, uint32_t w, uint32_t h, uint32_t* out) {
    if (!IsBlockFormat(f) || !blocks || !out) return;
    const size_t blockBytes = f == gfx::FMT_DXT1 ? 8 : 16;
    for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
            uint32_t tile[16];
            DecodeBlock(f, blocks + (static_cast<size_t>(by) * ((w + 3) / 4) + bx) * blockBytes, tile);
            for (uint32_t y = 0; y < 4 && by * 4 + y < h; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < w; ++x)
                    out[static_cast<size_t>(by * 4 + y) * w + bx * 4 + x] = tile[y * 4 + x];
        }
    }
}

}  // namespace orvel::codec
