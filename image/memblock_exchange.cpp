// Orvel images — the exchange with memory blocks: an image's header words
// (width, height, depth) and the rows of its top level, out and in.

#include <algorithm>
#include <cstring>

#include "image/image_internal.hpp"
#include "memblock/memblock.hpp"

namespace orvel::image {
namespace {

// Formats whose texels go into a block as they are: the two a block makes
// images in again, and X8R8G8B8, which shares A8R8G8B8's layout.
bool StoredAsIs(gfx::Format f) { return f == gfx::FMT_A8R8G8B8 || f == gfx::FMT_X8R8G8B8 || f == gfx::FMT_A1R5G5B5; }

// Out: the picture's part of level 0, row after row without padding. Any
// other format (grey, grey with alpha, 24-bit, 5-6-5 ...) goes out as 32-bit
// ARGB, so the block makes an image of the same colours again.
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
    const gfx::Format format = top->GetFormat();
    const bool asIs = StoredAsIs(format);
    const uint32_t bpp = gfx::FormatBytes(format), outBpp = asIs ? bpp : 4;
    gfx::LockedRect lr;
    if (top->LockRect(&lr, nullptr, gfx::LOCK_READONLY) != gfx::kOk) return 507;
    const size_t row = static_cast<size_t>(w) * outBpp;
    data->header[0] = w;
    data->header[1] = h;
    data->header[2] = asIs ? static_cast<uint32_t>(r->depth) : 32u;
    data->payloadSize = static_cast<uint32_t>(row * h);
    data->payload = data->payloadSize ? new uint8_t[data->payloadSize] : nullptr;
    for (uint32_t y = 0; y < h && row; ++y) {
        const uint8_t* in = static_cast<const uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch;
        uint8_t* out = data->payload + y * row;
        if (asIs) {
            std::memcpy(out, in, row);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t argb = gfx::ReadPixel(format, in + static_cast<size_t>(x) * bpp);
            std::memcpy(out + static_cast<size_t>(x) * 4, &argb, 4);
        }
    }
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
