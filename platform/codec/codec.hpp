// Orvel platform/codec — picture files and the device's texture helpers.
//
// Reads BMP (and DIB), JPG, PNG, TGA and DDS files, writes BMP, DIB, JPG,
// PNG and DDS, and compresses and decodes DXT1 to DXT5 blocks. On top of
// that sit the texture helpers the engine's libraries load and save their
// pictures with: file information, loading a file into a surface (with a
// rectangle, a filter and a colour key), textures with a full mip chain,
// cube textures from DDS files, converting between surfaces and saving a
// surface to a file.
//
// Every reader checks each length against what is left of the file, refuses
// sizes beyond kMaxSide and refuses a header that promises more pixels than
// the file can hold, so a damaged or forged file fails cleanly: no read past
// the end and no allocation the file cannot justify.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/device.hpp"

namespace orvel::codec {

//------------------------------------------------------------------------------
// Vocabulary
//------------------------------------------------------------------------------
// File formats, with the numbers programs and tools use for them.
enum class FileFormat : uint32_t {
    kBmp = 0, kJpg = 1, kTga = 2, kPng = 3, kDds = 4, kPpm = 5, kDib = 6, kUnknown = 0xFFFFFFFF,
};

// Resource types a file holds.
enum ResourceType : uint32_t { kResourceTexture = 3, kResourceCubeTexture = 5 };

// Filters for loading and mip generation (low bits; kDefault picks box).
enum FilterMode : uint32_t {
    kFilterNone = 1, kFilterPoint = 2, kFilterLinear = 3, kFilterTriangle = 4, kFilterBox = 5,
};
// "Default" for sizes, mip levels and filters.
constexpr uint32_t kDefault = 0xFFFFFFFFu;

// Largest side accepted from a file (the device's largest texture).
constexpr uint32_t kMaxSide = 8192;

// What a file's header says.
struct ImageInfo {
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t mipLevels = 1;               // levels stored in the file (1 for most formats)
    gfx::Format format = gfx::FMT_UNKNOWN; // the file's own pixel format
    uint32_t resourceType = kResourceTexture;
    FileFormat fileFormat = FileFormat::kUnknown;
};

// A decoded picture: ARGB 8888, rows from the top, no padding.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

//------------------------------------------------------------------------------
// Start-up
//------------------------------------------------------------------------------
// Install the DXT decoder in the device (idempotent).
void Initialise();

//------------------------------------------------------------------------------
// Reading files
//------------------------------------------------------------------------------
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);
// The header of a picture in memory or in a file; false when it is not one.
bool InfoFromMemory(const uint8_t* data, size_t size, ImageInfo* info);
bool InfoFromFile(const std::string& path, ImageInfo* info);
// Decode the top level (the first face of a cube map).
bool DecodeMemory(const uint8_t* data, size_t size, Picture* out, ImageInfo* info = nullptr);
// The same with a colour key applied (see ApplyColourKey) as the pixels are
// made, without a pass of its own.
bool DecodeMemoryKeyed(const uint8_t* data, size_t size, uint32_t colourKey, Picture* out, ImageInfo* info);
// Decode a picture that is not DDS straight into 32-bit ARGB rows (pitch in
// bytes) of its own size, with the colour key. `checked` must come from
// InfoFromMemory on the same bytes: its checks guard the decoder.
bool DecodeIntoRows(const uint8_t* data, size_t size, const ImageInfo& checked, uint32_t colourKey, uint8_t* rows,
                    size_t pitch);
bool DecodeFile(const std::string& path, Picture* out, ImageInfo* info = nullptr);

//------------------------------------------------------------------------------
// DDS files
//------------------------------------------------------------------------------
// One stored level: its size and where its bytes lie in the file.
struct DdsLevel {
    uint32_t width, height;
    size_t offset, bytes;
};
struct DdsFile {
    ImageInfo info;
    uint32_t faces = 1;                   // 6 for a cube map
    std::vector<DdsLevel> levels;         // faces x mip levels, face after face
};
// Parse and check a DDS file (every level must lie inside it).
bool ParseDds(const uint8_t* data, size_t size, DdsFile* out);
// Bytes of one level of a format (block formats in whole 4x4 blocks).
size_t LevelBytes(gfx::Format format, uint32_t width, uint32_t height);
bool IsBlockFormat(gfx::Format format);
// A DDS file of one level of a surface (its own format, DXT included).
bool EncodeDds(const gfx::Surface* surface, std::vector<uint8_t>& out);

//------------------------------------------------------------------------------
// DXT blocks
//------------------------------------------------------------------------------
// Compress w x h ARGB pixels into blocks of DXT1 to DXT5 (out: LevelBytes).
// DXT1 keeps 1-bit alpha (texels below alpha 128 become transparent black);
// DXT2 and DXT4 store colours premultiplied by alpha.
void CompressDxt(gfx::Format format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* out);
// Decode blocks into w x h ARGB pixels (the device's block decoder).
void DecodeDxt(gfx::Format format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* out);

//------------------------------------------------------------------------------
// Pictures and surfaces
//------------------------------------------------------------------------------
// Turn texels of exactly the key into transparent black (key 0: nothing).
void ApplyColourKey(Picture& picture, uint32_t key);
// Resample a rectangle of a picture to w x h (point, or box for the others).
Picture Resample(const Picture& source, const gfx::RectL& rect, uint32_t width, uint32_t height, uint32_t filter);
// Read a rectangle of a surface of any format as ARGB (null: all).
bool ReadSurface(gfx::Surface* surface, const gfx::RectL* rect, Picture* out);
// Write a picture into a rectangle of a surface, converting (and
// compressing) to its format; the picture must have the rectangle's size.
gfx::Result WriteSurface(gfx::Surface* surface, const gfx::RectL* rect, const Picture& picture);

//------------------------------------------------------------------------------
// Texture helpers
//------------------------------------------------------------------------------
// Six faces loaded one by one (+X, -X, +Y, -Y, +Z, -Z), before they go
// into one device cube texture: the base texture is the first face.
class CubeTexture : public gfx::Texture {
public:
    CubeTexture(uint32_t edge, uint32_t levels, gfx::Format format, uint32_t usage, gfx::Pool pool);
    ~CubeTexture() override;
    // Face 0 is this texture itself.
    gfx::Texture* Face(uint32_t face);
    bool ValidCube() const;
private:
    gfx::Texture* others_[5] = {};
};

// Load a file (or a rectangle of it) into a rectangle of a surface, resampled
// with the filter, with the colour key applied first.
gfx::Result LoadSurfaceFromFile(gfx::Surface* dest, const gfx::RectL* destRect, const std::string& path,
                                const gfx::RectL* srcRect, uint32_t filter, uint32_t colourKey, ImageInfo* info);
// The same from a file's bytes already in memory.
gfx::Result LoadSurfaceFromMemory(gfx::Surface* dest, const gfx::RectL* destRect, const uint8_t* data, size_t size,
                                  const gfx::RectL* srcRect, uint32_t filter, uint32_t colourKey, ImageInfo* info);
// Copy a rectangle of one surface into a rectangle of another, converting
// format (DXT compression included) and size.
gfx::Result LoadSurfaceFromSurface(gfx::Surface* dest, const gfx::RectL* destRect, gfx::Surface* src,
                                   const gfx::RectL* srcRect, uint32_t filter, uint32_t colourKey);
// Fill levels 1 and below from level 0 with the filter.
gfx::Result FilterTexture(gfx::Texture* texture, uint32_t filter);
// Create a texture from a file. width, height: kDefault for the file's size;
// mipLevels 0 or kDefault: a full chain; format FMT_UNKNOWN: the file's own
// format (or the nearest the device takes). Levels stored in a DDS file are
// used as they are when size and format match.
gfx::Result CreateTextureFromFile(gfx::Device* device, const std::string& path, uint32_t width, uint32_t height,
                                  uint32_t mipLevels, uint32_t usage, gfx::Format format, gfx::Pool pool,
                                  uint32_t filter, uint32_t mipFilter, uint32_t colourKey, ImageInfo* info,
                                  gfx::Texture** out);
// The same from a file's bytes already in memory.
gfx::Result CreateTextureFromMemory(gfx::Device* device, const uint8_t* data, size_t size, uint32_t width,
                                    uint32_t height, uint32_t mipLevels, uint32_t usage, gfx::Format format,
                                    gfx::Pool pool, uint32_t filter, uint32_t mipFilter, uint32_t colourKey,
                                    ImageInfo* info, gfx::Texture** out);
// Create a cube texture (one the device samples by direction) from a DDS
// cube map (edge kDefault: the file's).
gfx::Result CreateCubeTextureFromFile(gfx::Device* device, const std::string& path, uint32_t edge,
                                      uint32_t mipLevels, uint32_t usage, gfx::Format format, gfx::Pool pool,
                                      uint32_t filter, uint32_t mipFilter, uint32_t colourKey, ImageInfo* info,
                                      gfx::Texture** out);
// The format a texture takes for a file format the device has no texture
// of (24-bit colour and palettes become 32-bit).
gfx::Format TextureFormatFor(gfx::Format fileFormat);
// Surfaces whose format stores a picture's ARGB words as they are are
// written row by row, decoded into directly, and may be left unzeroed when a
// load writes them whole.
using gfx::StoresArgbAsIs;
// Save a rectangle of a surface (null: all) in a file format. DDS keeps the
// surface's format (a DXT surface is written as its blocks).
gfx::Result SaveSurfaceToFile(const std::string& path, FileFormat format, gfx::Surface* surface,
                              const gfx::RectL* rect);
// Encode into memory instead of a file.
bool EncodeSurface(FileFormat format, gfx::Surface* surface, const gfx::RectL* rect, std::vector<uint8_t>& out);

}  // namespace orvel::codec
