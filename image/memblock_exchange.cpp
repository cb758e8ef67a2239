// Orvel images — the exchange with memory blocks: an image's header words
// (width, height, depth) and the rows of its top level, out and in.

#include <algorithm>
#include <cstring>

#include "image/image_internal.hpp"
#include "memblock/memblock.hpp"

namespace orvel::image {
namespace {

// Out: the picture's part of level 0, row after row without padding.
uint32_t GetData(int image, bool get, memblock::ObjectData* data) {
    if (!get) {
        delete[] data->payload;
        data->payload = nullptr;
        return 0;
    }
    ImageRecord* r = Find(image);
    if (!r || !r->texture) return 502;
    gfx::Surface* top = r->texture->Level(0);
    const uint32_t w = static_cast<uint32_t>(std::max(0, std::min(r->width, static_cast<int>(top->Width()))));
    const uint32_t h = static_cast<uint32_t>(std::max(0, std::min(r->height, static_cast<int>(top->Height()))));
    const uint32_t bpp = gfx::FormatBytes(top->GetFormat());
    gfx::LockedRect lr;
    if (top->LockRect(&lr, nullptr, gfx::LOCK_READONLY) != gfx::kOk) return 507;
    const size_t row = static_cast<size_t>(w) * bpp;
    data->header[0] = w;
    data->header[1] = h;
    data->header[2] = static_cast<uint32_t>(r->depth);
    data->payloadSize = static_cast<uint32_t>(row * h);
    data->payload = data->payloadSize ? new uint8_t[data->payloadSize] : nullptr;
    for (uint32_t y = 0; y < h && row; ++y)
        std::memcpy(data->payload + y * row, static_cast<const uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch, row);
    top->UnlockRect();
    return 0;
}

// In: keep an image of the same size and depth, otherwise make it again
// (A1R5G5B5 for depth 16, A8R8G8B8 for 32), then copy the rows.
uint32_t MakeFromData(int image, const memblock::ObjectData& data) {
    const int w = static_cast<int>(data.header[0]), h = static_cast<int>(data.header[1]);
    const int depth = static_cast<int>(data.header[2]);
    if ((depth != 16 && depth != 32) || w < 1 || h < 1) {
        core::ErrorMessage("Failed to create new image");
        return 0;
    }
    ImageRecord* r = Find(image);
    if (!r || r->width != w || r->height != h || r->depth != depth) {
        r = Make(image, w, h, depth == 16 ? gfx::FMT_A1R5G5B5 : gfx::FMT_A8R8G8B8, 0, gfx::POOL_MANAGED);
        if (!r) return 0;
    }
    gfx::Surface* top = r->texture->Level(0);
    gfx::LockedRect lr;
    if (top->LockRect(&lr, nullptr, 0) != gfx::kOk) return 507;
    const size_t row = static_cast<size_t>(w) * (depth / 8);
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch, data.payload + y * row, row);
    top->UnlockRect();
    NotifyChanged(image);
    return 0;
}

}  // namespace

extern const memblock::ObjectExchange kMemblockExchange = {&GetData, &MakeFromData};

}  // namespace orvel::image
