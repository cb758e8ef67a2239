// Orvel bitmaps — the exchange with memory blocks: a bitmap's header words
// (width, height, depth) and its rows without padding, out and in. Bitmap 0
// is the screen.

#include <algorithm>
#include <cstring>

#include "bitmap/bitmap.hpp"
#include "memblock/memblock.hpp"

namespace orvel::bitmap {
namespace {

uint32_t GetData(int bitmap, bool get, memblock::ObjectData* data) {
    if (!get) {
        delete[] data->payload;
        data->payload = nullptr;
        return 0;
    }
    const BitmapRecord* r = S.bitmaps.Find(bitmap);
    gfx::Surface* surface = SurfaceOf(bitmap);
    if (!r || !surface) return 1002;
    const uint32_t w = std::min(static_cast<uint32_t>(std::max(0, r->width)), surface->Width());
    const uint32_t h = std::min(static_cast<uint32_t>(std::max(0, r->height)), surface->Height());
    const size_t row = static_cast<size_t>(w) * surface->BytesPerPixel();
    data->header[0] = w;
    data->header[1] = h;
    data->header[2] = static_cast<uint32_t>(gfx::FormatBits(surface->GetFormat()));
    data->payloadSize = static_cast<uint32_t>(row * h);
    data->payload = data->payloadSize ? new uint8_t[data->payloadSize] : nullptr;
    // Surfaces are plain memory: the rows are read in place.
    for (uint32_t y = 0; y < h && row; ++y) std::memcpy(data->payload + y * row, surface->Row(static_cast<int>(y)), row);
    return 0;
}

// Rows of the block's depth, which must be the bitmaps' (the screen's) depth.
uint32_t MakeFromData(int bitmap, const memblock::ObjectData& data) {
    const int w = static_cast<int>(data.header[0]), h = static_cast<int>(data.header[1]);
    const int depth = static_cast<int>(data.header[2]);
    if (w < 1 || h < 1 || depth != S.bits) {
        core::ErrorMessage("Failed to create new bitmap");
        return 0;
    }
    gfx::Surface* surface = nullptr;
    if (bitmap == 0) {
        // The screen keeps its size: the block's rows go to its top-left.
        surface = SurfaceOf(0);
    } else if (MakeBitmap(bitmap, w, h)) {
        surface = SurfaceOf(bitmap);
    }
    if (!surface) return 0;
    const size_t row = static_cast<size_t>(w) * (depth / 8);
    const uint32_t rows = std::min(static_cast<uint32_t>(h), surface->Height());
    const size_t copy = std::min(row, static_cast<size_t>(surface->Width()) * surface->BytesPerPixel());
    for (uint32_t y = 0; y < rows; ++y) std::memcpy(surface->Row(static_cast<int>(y)), data.payload + y * row, copy);
    return 0;
}

}  // namespace

extern const memblock::ObjectExchange kMemblockExchange = {&GetData, &MakeFromData};

}  // namespace orvel::bitmap
