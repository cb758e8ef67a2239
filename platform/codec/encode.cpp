// Orvel platform/codec — writing picture files: BMP and DIB (24-bit), JPG,
// PNG (with alpha) and TGA on the codec's own copy of stb_image_write; DDS
// through our writer, in the surface's own format.

#include <cstdio>
#include <cstring>

#include "platform/codec/codec.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
// The writer is compiled into this file alone, with static linkage and without its stdio entry
// points, so only the callback writers used below exist here.
#define ORVEL_STB_HEADER <stb_image_write.h>
#include "common/stb_include.hpp"

namespace orvel::codec {

namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr int kJpegQuality = 95;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
void Append(void* context, void* data, int size) {
    // Called by the writer as many times as it likes for one file; each chunk is appended in
    // order, so `out` ends up holding the whole file.
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// ARGB pixels as RGB or RGBA bytes for the writers.
std::vector<uint8_t> Bytes(const Picture& p, int comp) {
    // Rows stay packed with no padding, in R, G, B order with alpha last: ARGB 0x80FF4020 gives FF
    // 40 20 for three components, and FF 40 20 80 for four.
    std::vector<uint8_t> out(p.pixels.size() * static_cast<size_t>(comp));
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint32_t c = p.pixels[i];
        uint8_t* o = out.data() + i * comp;
        o[0] = static_cast<uint8_t>(c >> 16);
        o[1] = static_cast<uint8_t>(c >> 8);
        o[2] = static_cast<uint8_t>(c);
        if (comp == 4) o[3] = static_cast<uint8_t>(c >> 24);
    }
    return out;
}

}  // namespace

//------------------------------------------------------------------------------
// Encoding and saving
//------------------------------------------------------------------------------
bool EncodeSurface(FileFormat format, gfx::Surface* surface, const gfx::RectL* rect, std::vector<uint8_t>& out) {
    out.clear();
    if (!surface) return false;
    if (format == FileFormat::kDds) {
        // A rectangle covering the whole surface is treated like null, so the DDS is written
        // straight from the surface with no copy.
        const bool whole = !rect || (rect->left == 0 && rect->top == 0 &&
                                     rect->right == static_cast<int32_t>(surface->Width()) &&
                                     rect->bottom == static_cast<int32_t>(surface->Height()));
        if (whole) return EncodeDds(surface, out);
        // A part of the surface: copy it into a surface of its own first.
        Picture part;
        if (!ReadSurface(surface, rect, &part)) return false;
        // The copy keeps the source surface's format, so the DDS is written in that format;
        // WriteSurface converts the ARGB picture back into it, recompressing block formats.
        auto* copy = new gfx::Surface(part.width, part.height, surface->GetFormat(), 0, gfx::POOL_SYSTEMMEM);
        bool ok = copy->Valid() && WriteSurface(copy, nullptr, part) == gfx::kOk && EncodeDds(copy, out);
        // The copy is released whether or not the encode worked.
        copy->Release();
        return ok;
    }
    Picture p;
    if (!ReadSurface(surface, rect, &p)) return false;
    // The writers take int sizes.
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    int ok = 0;
    switch (format) {
    case FileFormat::kBmp:
    case FileFormat::kDib: {
        std::vector<uint8_t> rgb = Bytes(p, 3);
        // BMP and DIB give the same bytes; with three components the alpha is dropped.
        ok = stbi_write_bmp_to_func(&Append, &out, w, h, 3, rgb.data());
        break;
    }
    case FileFormat::kJpg: {
        std::vector<uint8_t> rgb = Bytes(p, 3);
        ok = stbi_write_jpg_to_func(&Append, &out, w, h, 3, rgb.data(), kJpegQuality);
        break;
    }
    case FileFormat::kPng: {
        std::vector<uint8_t> rgba = Bytes(p, 4);
        // The stride is w * 4 because Bytes packs rows with no padding.
        ok = stbi_write_png_to_func(&Append, &out, w, h, 4, rgba.data(), w * 4);
        break;
    }
    case FileFormat::kTga: {
        std::vector<uint8_t> rgba = Bytes(p, 4);
        ok = stbi_write_tga_to_func(&Append, &out, w, h, 4, rgba.data());
        break;
    }
    // Any other format leaves ok at 0, so the call fails with an empty buffer.
    default:
        break;
    }
    // A writer that fails may already have appended bytes; clearing means a caller never sees a
    // partial file.
    if (!ok) out.clear();
    return ok != 0 && !out.empty();
}

gfx::Result SaveSurfaceToFile(const std::string& path, FileFormat format, gfx::Surface* surface,
                              const gfx::RectL* rect) {
    std::vector<uint8_t> bytes;
    // The whole file is encoded in memory before the file is opened, so a failed encode never
    // creates or truncates it.
    if (!EncodeSurface(format, surface, rect, bytes)) return gfx::kErrInvalidCall;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return gfx::kErrInvalidCall;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may only reach the file on close, so a failed fclose counts as a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        // A partly written file is deleted rather than left behind.
        std::remove(path.c_str());
        return gfx::kErrInvalidCall;
    }
    return gfx::kOk;
}

}  // namespace orvel::codec
