// Orvel images — the image table: loading files into textures, making and
// removing images, lookups and services for other libraries, and the
// library's entry points.
//
// Loading follows the file's kind: colour-keyed files (anything but ".dds",
// ".png" and ".tga") go into a texture of the default format with the colour
// key applied, the others keep their own format and alpha. Texture flag 1
// makes one level (at the file's size divided by the divide argument), 2 a
// cube texture, anything else a full mip chain.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "display/display.hpp"
#include "image/image_internal.hpp"
#include "platform/codec/codec.hpp"

namespace orvel {
// The sprite library's routines and the 3D objects' texture-reference
// cleaner; weak, so that either library may be absent.
namespace sprite { extern const image::SpriteHooks kImageHooks __attribute__((weak)); }
namespace basic3d { void ClearObjectsOfTextureRef(gfx::Texture* texture) __attribute__((weak)); }
}  // namespace orvel

namespace orvel::image {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr int kDivideOneTexel = 16384;

// Formats tried, in order, when the preferred default format is refused.
constexpr gfx::Format kFormatFallbacks[] = {
    gfx::FMT_A8R8G8B8, gfx::FMT_X8R8G8B8, gfx::FMT_A1R5G5B5, gfx::FMT_A2B10G10R10, gfx::FMT_A4R4G4B4,
    gfx::FMT_A8R3G3B2, gfx::FMT_R8G8B8, gfx::FMT_R5G6B5, gfx::FMT_X1R5G5B5, gfx::FMT_R3G3B2,
    gfx::FMT_X4R4G4B4, gfx::FMT_G16R16};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
ImageState S;

namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
bool EndsWith(const std::string& name, const char* ending) {
    // Only the name is lowered, so the ending must be given in lower case; then "ship.PNG" and
    // "ship.png" both match ".png".
    const size_t n = std::strlen(ending);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ending[i]) return false;
    return true;
}

// Tests the name the program gave, not the resolved path. "ship.PNG" keeps its own format and
// alpha, while "ship.bmp" or a name with no extension is colour-keyed.
bool ColourKeyed(const std::string& name) {
    return !EndsWith(name, ".dds") && !EndsWith(name, ".png") && !EndsWith(name, ".tga");
}

// Case-blind equality for LoadInternalImage's lookup. Lengths must match first, so "a.png" never
// matches "a.png2".
bool SameName(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// When the absolute form can't be built, the path is returned as given. Otherwise "." and ".."
// parts are removed lexically, without touching the disk.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// Gives the fraction of the texture the picture covers, capped at 1. A 100-texel-wide picture in a
// 128-wide texture gives 0.78125; a zero texture side gives 1.0 rather than a division by zero.
float Scale(int size, uint32_t textureSize) {
    if (textureSize == 0) return 1.0f;
    return std::min(1.0f, static_cast<float>(size) / static_cast<float>(textureSize));
}

// A null record is ignored. A still-locked level 0 is unlocked before the texture is released, and
// ownedData is freed whether or not there was a texture.
void FreeRecord(ImageRecord* r) {
    if (!r) return;
    if (r->texture) {
        if (r->locked) r->texture->UnlockRect(0);
        r->texture->Release();
    }
    std::free(r->ownedData);
    delete r;
}

// What loading a file gives: the texture, the loaded size and the file's.
struct Loaded {
    gfx::Texture* texture = nullptr;
    int width = 0, height = 0;           // loaded size (limited to level 0)
    int fileWidth = 0, fileHeight = 0;   // the file's own size
};

// Load a texture from a file (see the banner for the rules).
Loaded LoadTexture(const std::string& path, const std::string& name, int divide, int textureFlag, int cubeFlag) {
    Loaded out;
    // The file is read once: its header for the sizes, then its picture.
    codec::ImageInfo info;
    std::vector<uint8_t> bytes;
    // A missing device, an unreadable file or an unreadable header all end here with the same
    // message and an empty result, before any texture is made.
    if (!S.device || !codec::ReadFileBytes(path, bytes) || !codec::InfoFromMemory(bytes.data(), bytes.size(), &info)) {
        core::ErrorMessage("Failed to load texture for image library");
        return out;
    }
    out.fileWidth = static_cast<int>(info.width);
    out.fileHeight = static_cast<int>(info.height);
    int w = out.fileWidth, h = out.fileHeight;
    // A 256×128 file with divide 4 loads as 64×32. Divide 0, 1 or a negative value keeps the
    // file's size.
    if (divide >= 1 && divide != kDivideOneTexel) {
        // A divide larger than the picture leaves one texel, not none.
        w = std::max(1, w / divide);
        h = std::max(1, h / divide);
    }
    const bool keyed = ColourKeyed(name);
    const uint32_t key = keyed ? S.colourKey : 0;
    gfx::Texture* texture = nullptr;
    // A cube load uses the divided width as its edge length. kDivideOneTexel overrides every other
    // choice, cubes included, with a 1×1 texture of the default format into which nothing is
    // loaded.
    if (cubeFlag == 2 && divide != kDivideOneTexel) {
        codec::CreateCubeTextureFromFile(S.device, path, static_cast<uint32_t>(w), 0, 0, gfx::FMT_UNKNOWN,
                                         gfx::POOL_MANAGED, codec::kDefault, codec::kDefault, 0, nullptr, &texture);
    } else if (divide == kDivideOneTexel) {
        S.device->CreateTexture(1, 1, 1, 0, S.defaultFormat, gfx::POOL_MANAGED, &texture);
    } else if (textureFlag == 1) {
        // Keyed files are converted into the default format; the others keep the texture format
        // the codec maps from the file's own format.
        const gfx::Format f = keyed ? S.defaultFormat : codec::TextureFormatFor(info.format);
        // The load below writes the whole level; a 32-bit one needs no
        // zeroing first.
        const bool fillsWhole = codec::StoresArgbAsIs(f);
        if (S.device->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 0, f, gfx::POOL_MANAGED,
                                    &texture, !fillsWhole) == gfx::kOk) {
            gfx::RectL rect{0, 0, w, h};
            if (codec::LoadSurfaceFromMemory(texture->Level(0), &rect, bytes.data(), bytes.size(), nullptr,
                                             codec::kFilterPoint, key, nullptr) != gfx::kOk) {
                // A failed surface load drops the texture, so the caller sees the same failure as
                // a failed create.
                texture->Release();
                texture = nullptr;
            }
        }
    } else if (keyed) {
        // Full mip chains: keyed files are scaled to w×h in the default format with the key
        // applied. The branch below takes size and format from the file and applies no key.
        codec::CreateTextureFromMemory(S.device, bytes.data(), bytes.size(), static_cast<uint32_t>(w),
                                       static_cast<uint32_t>(h), 0, 0, S.defaultFormat, gfx::POOL_MANAGED,
                                       codec::kFilterPoint, codec::kDefault, key, nullptr, &texture);
    } else {
        codec::CreateTextureFromMemory(S.device, bytes.data(), bytes.size(), codec::kDefault, codec::kDefault, 0, 0,
                                       gfx::FMT_UNKNOWN, gfx::POOL_MANAGED, codec::kDefault, codec::kDefault, 0,
                                       nullptr, &texture);
    }
    if (!texture) {
        core::ErrorMessage("Failed to load texture for image library");
        return out;
    }
    const gfx::Surface* top = texture->Level(0);
    out.texture = texture;
    // The size is capped by level 0's real size, so width and height never claim more texels than
    // the top level holds.
    out.width = std::min(w, static_cast<int>(top->Width()));
    out.height = std::min(h, static_cast<int>(top->Height()));
    return out;
}

}  // namespace

//------------------------------------------------------------------------------
// Internal routines
//------------------------------------------------------------------------------
ImageRecord* Find(int image) { return S.images.Find(image); }

bool CheckNumber(int image) {
    // Only program numbers 1 to kMaxNumber pass. The negative numbers used by LoadInternalImage
    // fail here too, with error 501.
    if (image < 1 || image > kMaxNumber) {
        core::SetError(501);
        return false;
    }
    return true;
}

void NotifyChanged(int image) {
    // Without the sprite library, or without its routine, changes go unannounced.
    if (S.sprite && S.sprite->imageChanged) S.sprite->imageChanged(image);
}

void Remove(int image) {
    // The record leaves the list first. Then 3D objects drop the texture while it is still alive,
    // and only after that is it released.
    ImageRecord* r = S.images.Remove(image);
    if (!r) return;
    if (r->texture && S.clearObjects) S.clearObjects(r->texture);
    FreeRecord(r);
}

bool LoadInto(const char* fileName, int image, int textureFlag, int divide) {
    // The old image goes before anything else, so a failed load or a null name leaves the number
    // empty rather than keeping the previous picture.
    Remove(image);
    if (!fileName) return false;
    auto* r = new ImageRecord;
    r->fileName = fileName;
    const std::string path = core::MediaPath(fileName);
    r->fullPath = FullPath(path);
    // The media file is decoded before the read, and encoded again right after it whether or not
    // the load worked.
    core::MediaDecode(path.c_str());
    // Flag 1 passes cube flag 0; any other flag passes itself on as the cube flag, so only flag 2
    // makes a cube.
    Loaded loaded = textureFlag == 1 ? LoadTexture(path, r->fileName, divide, 1, 0)
                                     : LoadTexture(path, r->fileName, divide, textureFlag, textureFlag);
    core::MediaEncode(path.c_str());
    if (!loaded.texture) {
        delete r;
        return false;
    }
    r->texture = loaded.texture;
    const gfx::Surface* top = loaded.texture->Level(0);
    // Single-level loads record the loaded size and its share of level 0. Mip-chain and cube loads
    // record the file's own size with scales 1.0, whatever size level 0 came out.
    if (textureFlag == 1) {
        r->width = loaded.width;
        r->height = loaded.height;
        r->uScale = Scale(loaded.width, top->Width());
        r->vScale = Scale(loaded.height, top->Height());
    } else {
        r->width = loaded.fileWidth;
        r->height = loaded.fileHeight;
        r->uScale = r->vScale = 1.0f;
    }
    r->depth = gfx::FormatBits(top->GetFormat());
    r->locked = 0;
    S.images.Add(image, r);
    NotifyChanged(image);
    return true;
}

ImageRecord* Make(int image, int width, int height, gfx::Format format, uint32_t usage, gfx::Pool pool) {
    gfx::Texture* texture = nullptr;
    // The texture is created before the old image is removed. A size under 1 or a refused create
    // therefore leaves any existing image at this number untouched.
    if (!S.device || width < 1 || height < 1 ||
        S.device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, usage, format, pool,
                                &texture) != gfx::kOk) {
        core::ErrorMessage("Failed to create new image");
        return nullptr;
    }
    // A number in use gets a fresh record; the old one is freed, not lost.
    Remove(image);
    auto* r = new ImageRecord;
    r->texture = texture;
    r->width = width;
    r->height = height;
    // Depth comes from the requested format. The scales come from level 0: they are 1.0 when the
    // device makes exactly width×height.
    r->depth = gfx::FormatBits(format);
    r->uScale = Scale(width, texture->Level(0)->Width());
    r->vScale = Scale(height, texture->Level(0)->Height());
    S.images.Add(image, r);
    NotifyChanged(image);
    return r;
}

//------------------------------------------------------------------------------
// Lookups and services
//------------------------------------------------------------------------------
bool Exists(int image) { return Find(image) != nullptr; }
gfx::Texture* GetTexture(int image) { ImageRecord* r = Find(image); return r ? r->texture : nullptr; }
int GetWidth(int image) { ImageRecord* r = Find(image); return r ? r->width : -1; }
int GetHeight(int image) { ImageRecord* r = Find(image); return r ? r->height : -1; }
int GetDepth(int image) { ImageRecord* r = Find(image); return r ? r->depth : -1; }
float GetUScale(int image) { ImageRecord* r = Find(image); return r ? r->uScale : 1.0f; }
float GetVScale(int image) { ImageRecord* r = Find(image); return r ? r->vScale : 1.0f; }
std::string GetFileName(int image) { ImageRecord* r = Find(image); return r ? r->fileName : std::string(); }

int LoadInternalImage(const char* fileName, int textureFlag) {
    if (!fileName) return 0;
    int found = 0;
    // Searches every image, program numbers included, in creation order, and keeps the first
    // match. A name matched in any case returns that number without reloading.
    S.images.ForEach([&](int32_t number, ImageRecord* r) {
        if (!found && SameName(r->fileName, fileName)) found = number;
    });
    if (found) return found;
    int number = -1;
    while (S.images.Contains(number)) --number;
    return LoadInto(fileName, number, textureFlag, 0) ? number : 0;
}

void SetReference(int image, void* object, int number) {
    if (ImageRecord* r = Find(image)) {
        r->referenceObject = object;
        r->referenceNumber = number;
    }
}

void GetReference(int image, void** object, int* number) {
    ImageRecord* r = Find(image);
    // Either output may be null and is then skipped. A missing image gives null and 0.
    if (object) *object = r ? r->referenceObject : nullptr;
    if (number) *number = r ? r->referenceNumber : 0;
}

gfx::Texture* MakeImageWith(int image, int width, int height, gfx::Format format, uint32_t usage, gfx::Pool pool) {
    // When this returns null, Make has already shown the message.
    ImageRecord* r = Make(image, width, height, format, usage, pool);
    return r ? r->texture : nullptr;
}

void FitImageTexture(int image, int width, int height) {
    ImageRecord* r = Find(image);
    // A missing record or texture, a size under 1 or a locked level 0 leaves everything as it is.
    if (!r || !r->texture || width < 1 || height < 1 || r->locked) return;
    const gfx::Surface* top = r->texture->Level(0);
    // True for non-zero powers of two: 64 passes, while 96 and 0 do not.
    auto pow2 = [](uint32_t v) { return v && !(v & (v - 1)); };
    // Only this case is skipped. A 128×128 texture holding a 100×100 picture has scales below 1
    // and is still refitted.
    if (pow2(top->Width()) && pow2(top->Height()) && r->uScale == 1.0f && r->vScale == 1.0f) return;
    // The picture part of level 0, stretched into the new texture.
    codec::Picture picture;
    // Reads the picture's size, clipped to level 0: a 100×60 picture in a 128×64 texture reads
    // 100×60.
    const gfx::RectL part{0, 0, std::min(r->width, static_cast<int>(top->Width())),
                          std::min(r->height, static_cast<int>(top->Height()))};
    if (part.right < 1 || part.bottom < 1 || !codec::ReadSurface(r->texture->Level(0), &part, &picture)) return;
    gfx::Texture* texture = nullptr;
    // The new texture keeps level 0's format. The requested size is used as given, with no
    // power-of-two check.
    if (!S.device || S.device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0,
                                             top->GetFormat(), gfx::POOL_MANAGED, &texture) != gfx::kOk)
        return;
    codec::Picture stretched = codec::Resample(picture, {0, 0, static_cast<int32_t>(picture.width),
                                                         static_cast<int32_t>(picture.height)},
                                               static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                               codec::kFilterBox);
    // On a failed write only the new texture is released, and the image keeps its old texture and
    // scales.
    if (codec::WriteSurface(texture->Level(0), nullptr, stretched) != gfx::kOk) {
        texture->Release();
        return;
    }
    // 3D objects drop the old texture before it is released. The swap happens only after the new
    // picture is fully written.
    if (S.clearObjects) S.clearObjects(r->texture);
    r->texture->Release();
    r->texture = texture;
    r->uScale = r->vScale = 1.0f;
    NotifyChanged(image);
}

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
namespace {

void ReleaseAll() {
    // Frees every record straight from the list, then empties the list so that it holds no freed
    // records.
    S.images.ForEach([](int32_t, ImageRecord* r) { FreeRecord(r); });
    S.images.Clear();
}

gfx::Format ChooseDefaultFormat() {
    // A 16-bit draw surface prefers A1R5G5B5; any other surface, or none, prefers A8R8G8B8.
    const gfx::Surface* surface = S.core ? S.core->drawSurface : nullptr;
    const gfx::Format preferred =
        surface && gfx::FormatBits(surface->GetFormat()) == 16 ? gfx::FMT_A1R5G5B5 : gfx::FMT_A8R8G8B8;
    // Without the factory there is nothing to check against, so the preference is taken as it is.
    if (!S.d3d) return preferred;
    const gfx::Format adapter = surface ? surface->GetFormat() : gfx::FMT_X8R8G8B8;
    auto available = [&](gfx::Format f) {
        return S.d3d->CheckDeviceFormat(0, gfx::DEVTYPE_HAL, adapter, 0, 3, f) == gfx::kOk;
    };
    if (available(preferred)) return preferred;
    gfx::Format last = preferred;
    // Fallbacks are tried in order, even one equal to the preference. When none is available, the
    // last one, G16R16, is returned rather than failing.
    for (gfx::Format f : kFormatFallbacks) {
        last = f;
        if (available(f)) return f;
    }
    return last;
}

}  // namespace

bool Constructor() {
    // Clearing first lets RefreshD3D call this again without keeping the previous device's images.
    ReleaseAll();
    codec::Initialise();
    S.device = display::GetDevice();
    S.d3d = display::GetDirect3D();
    // Hooks are cleared here and set again only by InstallHooks. The colour key, memory mode and
    // default format are not reset.
    S.sprite = nullptr;
    S.clearObjects = nullptr;
    S.mipSetting = 9;
    return true;
}

void Destructor() {
    ReleaseAll();
    // The settings go back to their defaults only when the library ends (a
    // device reset keeps them).
    S.device = nullptr;
    S.d3d = nullptr;
    S.colourKey = 0xFF000000u;
    S.memoryMode = 0;
    S.mipSetting = 9;
}

void SetErrorHandler(ErrorRecord* record) { S.errors = record; }

void PassCoreData(CoreData* record) {
    S.core = record;
    // The default format depends on the record's draw surface and on S.d3d, so it is chosen again
    // each time core data arrives.
    S.defaultFormat = ChooseDefaultFormat();
}

void InstallHooks(void*) {
    // An absent weak definition has a null address, so without the sprite library S.sprite stays
    // null and NotifyChanged does nothing. The module argument is not used.
    S.sprite = &sprite::kImageHooks;
    S.clearObjects = basic3d::ClearObjectsOfTextureRef ? &basic3d::ClearObjectsOfTextureRef : nullptr;
}

void Settings(int memoryMode, int, int) {
    // Values outside 0 to 2 are ignored and the previous mode is kept.
    if (memoryMode >= 0 && memoryMode <= 2) S.memoryMode = memoryMode;
}

void RefreshD3D(int mode) {
    // Mode 0 frees everything and forgets the device. Mode 1 repeats start-up in order:
    // constructor, core data (choosing the default format against the new device), then hooks.
    // Other modes do nothing.
    if (mode == 0) {
        // All images are lost with the device.
        ReleaseAll();
        S.device = nullptr;
        S.d3d = nullptr;
    } else if (mode == 1) {
        CoreData* record = S.core;
        Constructor();
        if (record) PassCoreData(record);
        InstallHooks(record ? record->spritesModule : nullptr);
    }
}

// Filled by position in LibraryEntries' order; the fifth slot is left null.
extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

// Only these two fields are named; any other frame entry is left value-initialised.
extern const core::FrameEntries kFrameEntries = {
    .imagesHook = &InstallHooks,
    .imagesSettings = &Settings,
};

}  // namespace orvel::image
