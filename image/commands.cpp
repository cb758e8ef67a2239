// Orvel images — the image commands: loading, saving, grabbing, pasting,
// deleting, per-pixel access, translucency and the sampling settings.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "image/image_internal.hpp"
#include "platform/codec/codec.hpp"

#include <orvel/image.hpp>

namespace orvel::image {
namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// The file format a name asks for (by its last four characters).
codec::FileFormat SaveFormat(const std::string& name) {
    // Each command finds its image record by number through image::Find, mostly after
    // image::CheckNumber, and reports trouble through core::SetError codes or core::ErrorMessage
    // texts. Per-pixel access has a fixed order: LockImagePixels stores the level-0 pointer and
    // pitch in the record, WriteImagePixel and ReadImagePixel address texels through them, and
    // UnlockImagePixels releases the lock and clears the pointer. Saving picks the file format
    // from the name's ending, and grabbing copies part of the core's draw surface into a new or
    // reused record. The sampling settings go straight to sampler stage 0 of the device.
    if (name.size() < 4) return codec::FileFormat::kBmp;
    // The ending is lowercased, so "shot.PNG" saves as PNG; unknown endings, and names under four
    // characters, save as BMP.
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending == ".jpg") return codec::FileFormat::kJpg;
    if (ending == ".png") return codec::FileFormat::kPng;
    if (ending == ".dds") return codec::FileFormat::kDds;
    if (ending == ".dib") return codec::FileFormat::kDib;
    return codec::FileFormat::kBmp;
}

// Compression 2 to 5 picks the DXT format of that number; any other value, 1 or negative included,
// gives DXT1.
gfx::Format DxtFormat(int compression) {
    switch (compression) {
    case 2: return gfx::FMT_DXT2;
    case 3: return gfx::FMT_DXT3;
    case 4: return gfx::FMT_DXT4;
    case 5: return gfx::FMT_DXT5;
    default: return gfx::FMT_DXT1;
    }
}

// The locked texel of a row and column, or null when outside the picture.
uint8_t* LockedTexel(const ImageRecord* r, int row, int column) {
    // Bounds come from level 0's full size, not the image's own width and height, and a format
    // with zero bytes per texel addresses nothing. Example: row 2, column 3, pitch 512 and 4 bytes
    // per texel give offset 2*512 + 3*4 = 1036.
    const gfx::Surface* top = r->texture->Level(0);
    const uint32_t bpp = gfx::FormatBytes(top->GetFormat());
    if (bpp == 0 || row < 0 || column < 0 || row >= static_cast<int>(top->Height()) ||
        column >= static_cast<int>(top->Width()))
        return nullptr;
    return r->lockedBits + static_cast<size_t>(row) * r->lockedPitch + static_cast<size_t>(column) * bpp;
}

}  // namespace
}  // namespace orvel::image

namespace orvel {

using image::ImageRecord;
using image::S;

//------------------------------------------------------------------------------
// Loading, saving, grabbing
//------------------------------------------------------------------------------
void LoadImageFile(StringArg fileName, int image) { LoadImageFile(fileName, image, 0, 0); }
void LoadImageFile(StringArg fileName, int image, int textureFlag) { LoadImageFile(fileName, image, textureFlag, 0); }

void LoadImageFile(StringArg fileName, int image, int textureFlag, int divide) {
    if (!image::CheckNumber(image)) return;
    // The number has already passed its check here, so error 506 means only that loading failed.
    if (!image::LoadInto(fileName, image, textureFlag, divide)) core::SetError(506);
}

int SaveImageFile(StringArg fileName, int image) { return SaveImageFile(fileName, image, 0); }

int SaveImageFile(StringArg fileName, int image, int compression) {
    if (!image::CheckNumber(image)) return 0;
    ImageRecord* r = image::Find(image);
    if (!r) {
        core::SetError(502);
        return 0;
    }
    // A null or empty name, or a record without a level-0 surface, ends with error 500.
    const std::string name = fileName ? core::NormalisePath(fileName) : std::string();
    gfx::Surface* top = r->texture ? r->texture->Level(0) : nullptr;
    if (name.empty() || !top) {
        core::SetError(500);
        return 0;
    }
    // The picture's part of level 0, from the top-left corner.
    const gfx::RectL rect{0, 0, std::min(r->width, static_cast<int>(top->Width())),
                          std::min(r->height, static_cast<int>(top->Height()))};
    // The rect clamps the image to level 0; a 100x60 image on a 128x64 level saves 0,0,100,60.
    const codec::FileFormat format = image::SaveFormat(name);
    gfx::Result result = gfx::kErrInvalidCall;
    // With DDS and nonzero compression, the picture is copied with point filtering into a
    // system-memory surface of the chosen DXT format, and that whole surface is saved. The
    // temporary surface is released whether or not this worked.
    if (format == codec::FileFormat::kDds && compression != 0) {
        auto* blocks = new gfx::Surface(static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom),
                                        image::DxtFormat(compression), 0, gfx::POOL_SYSTEMMEM);
        if (blocks->Valid() && codec::LoadSurfaceFromSurface(blocks, nullptr, top, &rect, codec::kFilterPoint, 0) == gfx::kOk)
            result = codec::SaveSurfaceToFile(name, format, blocks, nullptr);
        blocks->Release();
    } else if (rect.right > 0 && rect.bottom > 0) {
        result = codec::SaveSurfaceToFile(name, format, top, &rect);
    }
    if (result != gfx::kOk) {
        core::SetError(500);
        return 0;
    }
    return 1;
}

void GrabImage(int image, int left, int top, int right, int bottom) { GrabImage(image, left, top, right, bottom, 0); }

void GrabImage(int image, int left, int top, int right, int bottom, int textureFlag) {
    if (!image::CheckNumber(image)) return;
    // An empty or inverted area returns silently, with no error.
    if (left >= right || top >= bottom) return;
    gfx::Surface* surface = S.core ? S.core->drawSurface : nullptr;
    if (!surface) {
        core::SetError(500);
        return;
    }
    // The area must lie wholly inside the draw surface, or error 504 is set.
    if (left < 0 || top < 0 || right > static_cast<int>(surface->Width()) || bottom > static_cast<int>(surface->Height())) {
        core::SetError(504);
        return;
    }
    const int w = right - left, h = bottom - top;
    ImageRecord* r = image::Find(image);
    // A record of another size, or one that is locked, is removed and made afresh. One of the same
    // size is written in place and then announced through NotifyChanged.
    if (r && (r->width != w || r->height != h || r->locked)) {
        image::Remove(image);
        r = nullptr;
    }
    codec::Picture picture;
    const gfx::RectL area{left, top, right, bottom};
    if (!codec::ReadSurface(surface, &area, &picture)) {
        core::SetError(500);
        return;
    }
    const bool made = r == nullptr;
    // When Make fails, the command returns without setting an error of its own.
    if (!r) r = image::Make(image, w, h, S.defaultFormat, 0, gfx::POOL_MANAGED);
    if (!r) return;
    // Texture flags 2 and 3 keep the grabbed colours as they are; every other flag applies the
    // current colour key.
    if (textureFlag != 2 && textureFlag != 3) codec::ApplyColourKey(picture, S.colourKey);
    const gfx::RectL part{0, 0, w, h};
    if (codec::WriteSurface(r->texture->Level(0), &part, picture) != gfx::kOk) {
        core::SetError(500);
        return;
    }
    if (!made) image::NotifyChanged(image);
}

void PasteImage(int image, int x, int y) { PasteImage(image, x, y, 0); }

void PasteImage(int image, int x, int y, int transparency) {
    if (!image::CheckNumber(image)) return;
    ImageRecord* r = image::Find(image);
    if (!r) {
        core::SetError(502);
        return;
    }
    // The record's uScale and vScale go with the paste; when no sprite hook is set, nothing is
    // drawn and no error is set.
    if (S.sprite && S.sprite->paste)
        S.sprite->paste(image, static_cast<float>(x), static_cast<float>(y), r->uScale, r->vScale, transparency);
}

void DeleteImage(int image) {
    if (!image::CheckNumber(image)) return;
    if (!image::Find(image)) {
        core::SetError(502);
        return;
    }
    image::Remove(image);
}

int ImageExist(int image) {
    if (!image::CheckNumber(image)) return 0;
    return image::Find(image) ? 1 : 0;
}

std::string ImageFileName(int image) {
    if (!image::CheckNumber(image)) return {};
    ImageRecord* r = image::Find(image);
    return r ? r->fileName : std::string();
}

uint32_t SetImageColourKey(int red, int green, int blue) {
    // Alpha is always full, and each component keeps only its low 8 bits: 255,0,255 gives
    // 0xFFFF00FF, and 256 counts as 0.
    S.colourKey = 0xFF000000u | ((static_cast<uint32_t>(red) & 0xFF) << 16) |
                  ((static_cast<uint32_t>(green) & 0xFF) << 8) | (static_cast<uint32_t>(blue) & 0xFF);
    return S.colourKey;
}

gfx::Texture* MakeImage(int image, int width, int height) {
    if (!image::CheckNumber(image)) return nullptr;
    ImageRecord* r = image::Make(image, width, height, S.defaultFormat, 0, gfx::POOL_MANAGED);
    return r ? r->texture : nullptr;
}

//------------------------------------------------------------------------------
// Per-pixel access
//------------------------------------------------------------------------------
void LockImagePixels(int image) {
    ImageRecord* r = image::Find(image);
    if (!r || !r->texture) return;
    // A second lock leaves the first one and its stored pointer in place.
    if (r->locked) {
        core::ErrorMessage("Failed to lock image for image library as it's already locked");
        return;
    }
    gfx::LockedRect lr;
    if (r->texture->LockRect(0, &lr, nullptr, 0) != gfx::kOk) {
        core::ErrorMessage("Failed to lock image for image library");
        return;
    }
    r->lockedPitch = lr.pitch;
    r->lockedBits = static_cast<uint8_t*>(lr.bits);
    r->locked = 1;
}

void UnlockImagePixels(int image) {
    ImageRecord* r = image::Find(image);
    if (!r || !r->texture || !r->locked) return;
    // Clearing lockedBits means no texel can be addressed through a stale pointer after the
    // unlock.
    r->texture->UnlockRect(0);
    r->locked = 0;
    r->lockedBits = nullptr;
}

void WriteImagePixel(int image, int row, int column, int alpha, int red, int green, int blue) {
    ImageRecord* r = image::Find(image);
    if (!r || !r->texture) return;
    if (!r->locked) {
        core::ErrorMessage("Unable to modify texture data for image library as it isn't locked");
        return;
    }
    uint8_t* texel = image::LockedTexel(r, row, column);
    if (!texel) return;
    // The colour is packed as ARGB; WritePixel turns it into the texture's own format.
    const uint32_t colour = (static_cast<uint32_t>(alpha) << 24) | ((static_cast<uint32_t>(red) & 0xFF) << 16) |
                            ((static_cast<uint32_t>(green) & 0xFF) << 8) | (static_cast<uint32_t>(blue) & 0xFF);
    gfx::WritePixel(r->texture->GetFormat(), texel, colour);
}

void ReadImagePixel(int image, int row, int column, int& red, int& green, int& blue) {
    ImageRecord* r = image::Find(image);
    if (!r || !r->texture) return;
    if (!r->locked) {
        core::ErrorMessage("Unable to get texture data for image library as it isn't locked");
        return;
    }
    const uint8_t* texel = image::LockedTexel(r, row, column);
    if (!texel) return;
    const uint32_t c = gfx::ReadPixel(r->texture->GetFormat(), texel);
    // When the image is missing or unlocked, or the texel lies outside the picture, the three
    // outputs are left as the caller passed them.
    red = static_cast<int>((c >> 16) & 0xFF);
    green = static_cast<int>((c >> 8) & 0xFF);
    blue = static_cast<int>(c & 0xFF);
}

void SetImageTranslucency(int image, int alpha) {
    ImageRecord* r = image::Find(image);
    if (!r || !r->texture) return;
    // This locks level 0 by itself, separate from the per-pixel lock, and unlocks it before
    // returning.
    gfx::LockedRect lr;
    if (r->texture->LockRect(0, &lr, nullptr, 0) != gfx::kOk) {
        core::ErrorMessage("Failed to lock texture in translucency for image library");
        return;
    }
    const gfx::Surface* top = r->texture->Level(0);
    // Only 4-byte formats are changed; any other format is unlocked untouched.
    if (gfx::FormatBytes(top->GetFormat()) == 4) {
        const int w = std::min(r->width, static_cast<int>(top->Width()));
        const int h = std::min(r->height, static_cast<int>(top->Height()));
        const uint32_t a = static_cast<uint32_t>(alpha) << 24;
        // Texels that are exactly 0 stay transparent black, and every other texel takes the new
        // alpha in its top byte. Example: alpha 128 turns 0xFF336699 into 0x80336699.
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch);
            for (int x = 0; x < w; ++x)
                if (row[x] != 0) row[x] = (row[x] & 0x00FFFFFFu) | a;
        }
    }
    r->texture->UnlockRect(0);
}

//------------------------------------------------------------------------------
// Sampling settings and memory mode
//------------------------------------------------------------------------------
void SetImageFiltering(int on) {
    if (!S.device) return;
    // On gives linear filtering for magnification, minification and mipmaps; off turns all three
    // to none.
    const uint32_t f = on ? gfx::FILTER_LINEAR : gfx::FILTER_NONE;
    S.device->SetSamplerState(0, gfx::SAMP_MAGFILTER, f);
    S.device->SetSamplerState(0, gfx::SAMP_MINFILTER, f);
    S.device->SetSamplerState(0, gfx::SAMP_MIPFILTER, f);
}

void SetImageMipmapMode(int mode) {
    if (!S.device || mode < 0 || mode > 2) return;
    // Mode 0 is none, 1 point and 2 linear; a mode outside 0 to 2 is ignored without a message.
    const uint32_t f = mode == 0 ? gfx::FILTER_NONE : mode == 1 ? gfx::FILTER_POINT : gfx::FILTER_LINEAR;
    S.device->SetSamplerState(0, gfx::SAMP_MIPFILTER, f);
}

void SetImageMipmapBias(float bias) {
    if (!S.device) return;
    uint32_t bits;
    // The sampler state takes a 32-bit value, so the float's bit pattern is copied across as it
    // is.
    std::memcpy(&bits, &bias, 4);
    S.device->SetSamplerState(0, gfx::SAMP_MIPMAPLODBIAS, bits);
}

void SetImageMemoryMode(int mode) {
    if (mode < 0 || mode > 2) {
        core::ErrorMessage("Invalid memory mode specified");
        return;
    }
    // The mode is only stored here.
    S.memoryMode = mode;
}

}  // namespace orvel
