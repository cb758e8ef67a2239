// Test helpers: picture files and texels.

#include "image/picture_files.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/core_internal.hpp"
#include "image/image.hpp"
#include "platform/codec/codec.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define ORVEL_STB_HEADER <stb/stb_image_write.h>
#include "common/stb_include.hpp"

namespace orvel::test {

// Builds the whole file in memory: 54 bytes of headers (a 14-byte file header and a 40-byte info
// header), then the pixel rows. The result is handed to WriteBytes. argb must hold at least w * h
// entries, row after row from the top.
bool WriteBmp24(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
    // Each BMP row is padded to a multiple of 4 bytes. For w = 5, 15 bytes of pixels round up to a
    // 16-byte row.
    const int row = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + static_cast<uint32_t>(row * h);
    std::vector<uint8_t> b(size, 0);
    // Stores v little-endian, lowest byte first, as every multi-byte BMP field is laid out.
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i)); };
    b[0] = 'B'; b[1] = 'M';
    // Offset 2 holds the file size, offset 10 where the pixels start (54), and offset 14 the info
    // header's own size (40).
    put32(2, size); put32(10, 54); put32(14, 40);
    put32(18, static_cast<uint32_t>(w)); put32(22, static_cast<uint32_t>(h));
    // One colour plane and 24 bits per pixel. The compression field at offset 30 stays 0 from the
    // zero fill, meaning uncompressed.
    b[26] = 1; b[28] = 24;
    // The pixel data size counts the row padding too.
    put32(34, static_cast<uint32_t>(row * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = argb[static_cast<size_t>(y) * w + x];
            // Rows are stored bottom-up, so picture row y lands in file row h - 1 - y. Padding
            // bytes keep their zero fill.
            uint8_t* p = b.data() + 54 + static_cast<size_t>(h - 1 - y) * row + x * 3;
            // BMP pixels run blue, green, red, so the low byte of the ARGB word goes first and the
            // top byte (alpha) is dropped.
            p[0] = static_cast<uint8_t>(c); p[1] = static_cast<uint8_t>(c >> 8); p[2] = static_cast<uint8_t>(c >> 16);
        }
    return WriteBytes(path, b);
}

// stbi_write_png_to_func streams the encoded PNG through the callback into out. The stride w *
// channels means the rows of bytes are tightly packed, with no padding.
bool WriteGreyPng(const std::string& path, int w, int h, int channels, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    auto append = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    // The file is written only when encoding succeeded, since stb returns 0 on failure and &&
    // stops there.
    return stbi_write_png_to_func(append, &out, w, h, channels, bytes.data(), w * channels) && WriteBytes(path, out);
}

// Reorders each ARGB word into R, G, B, A bytes, the order stb expects for 4 channels. For
// example, 0x80FF0000 becomes FF 00 00 80.
bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[i * 4] = static_cast<uint8_t>(argb[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(argb[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(argb[i]);
        rgba[i * 4 + 3] = static_cast<uint8_t>(argb[i] >> 24);
    }
    std::vector<uint8_t> out;
    auto append = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    return stbi_write_png_to_func(append, &out, w, h, 4, rgba.data(), w * 4) && WriteBytes(path, out);
}

std::vector<uint32_t> ImageTexels(int n) {
    gfx::Texture* t = image::GetTexture(n);
    codec::Picture p;
    // An empty vector comes back both when image n has no texture and when level 0 cannot be read.
    if (!t || !codec::ReadSurface(t->Level(0), nullptr, &p)) return {};
    return p.pixels;
}

// The pixel's address is the start of row y plus x times the bytes per pixel. gfx::ReadPixel
// decodes those bytes according to the surface's format. The caller must keep x and y inside the
// surface.
uint32_t SurfacePixel(gfx::Surface* s, int x, int y) {
    return gfx::ReadPixel(s->GetFormat(), s->Row(y) + static_cast<size_t>(x) * s->BytesPerPixel());
}

uint32_t ScreenPixel(int x, int y) { return SurfacePixel(core::gCoreData.screenSurface, x, y); }

// Red rises with x and green with y, each from 0 to 255. Blue runs from 16 to 255 along the
// diagonal. With alpha set, alpha falls from 255 on the top row to 0 on the bottom row. w and h
// must both be at least 2, because the steps divide by w - 1 and h - 1.
std::vector<uint32_t> Gradient(int w, int h, bool alpha) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For w = 5 and x = 2, r = 2 * 255 / 4 = 127. The integer division rounds down.
            const uint32_t r = static_cast<uint32_t>(x * 255 / (w - 1)), g = static_cast<uint32_t>(y * 255 / (h - 1));
            // At (0,0) blue is 16. At the bottom-right corner (w - 1 + h - 1) * 239 / (w + h - 2)
            // is 239, so blue is 16 + 239 = 255.
            const uint32_t b = 16 + static_cast<uint32_t>((x + y) * 239 / (w + h - 2));   // never pure black
            const uint32_t a = alpha ? static_cast<uint32_t>(255 - y * 255 / (h - 1)) : 255u;
            out[static_cast<size_t>(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return out;
}

}  // namespace orvel::test
