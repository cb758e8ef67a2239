// Orvel platform/codec — the texture helpers: reading and writing surfaces of
// any format as ARGB pictures, resampling, the colour key, mip chains, and
// textures and cube textures made from files.

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/codec/codec.hpp"

namespace orvel::codec {

namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr gfx::Result kErrInvalidData = static_cast<gfx::Result>(0x88760B59);

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
bool RectInside(const gfx::RectL& r, uint32_t w, uint32_t h) {
    // The rectangle must be non-empty and lie inside the image: in a 4x4 image {0,0,4,4} passes,
    // while {0,0,5,4} and a zero-width {1,0,1,4} fail.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= static_cast<int32_t>(w) && r.bottom <= static_cast<int32_t>(h);
}

gfx::RectL Whole(uint32_t w, uint32_t h) { return {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)}; }

bool IsPointFilter(uint32_t filter) {
    // Only the low byte selects the filter mode; higher bits are ignored here.
    const uint32_t mode = filter & 0xFF;
    return mode == kFilterNone || mode == kFilterPoint;
}

// Half of a 32-bit ARGB image (each side at least 1): box average of 2x2
// texels, or the top-left texel of each with point filtering. Pitches in
// pixels.
void HalveRows(const uint32_t* src, size_t srcPitch, uint32_t srcWidth, uint32_t srcHeight, uint32_t* out,
               size_t outPitch, uint32_t w, uint32_t h, bool point) {
    for (uint32_t y = 0; y < h; ++y) {
        // Source rows are clamped for odd or one-row sources: from 5 rows to 3, output row 2 takes
        // rows 4 and min(5,4)=4, averaging the last row with itself.
        const uint32_t y0 = std::min(y * 2, srcHeight - 1), y1 = std::min(y * 2 + 1, srcHeight - 1);
        const uint32_t* r0 = src + static_cast<size_t>(y0) * srcPitch;
        const uint32_t* r1 = src + static_cast<size_t>(y1) * srcPitch;
        uint32_t* o = out + static_cast<size_t>(y) * outPitch;
        uint32_t x = 0;
#if defined(__SSE2__)
        // Two texels at a time while both their source pairs are inside:
        // the same sums in 16-bit lanes.
        if (!point) {
            const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
            // Output texels x and x+1 need source texels 2x to 2x+3, the 16 bytes loaded; the loop
            // stops before that load would pass the row's end, and the scalar loop finishes the
            // rest.
            for (; x + 2 <= w && 2 * x + 3 < srcWidth; x += 2) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * x));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 2 * x));
                // Bytes widen to 16-bit lanes and the two rows are added: lo holds the vertical
                // sums of texels 2x and 2x+1, hi those of 2x+2 and 2x+3.
                const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
                const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
                // Texel pairs side by side: low half of each plus its high half.
                const __m128i sums = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
                // Adding 2 before shifting right by 2 rounds the four-texel average to nearest, as
                // the scalar path does.
                const __m128i avg = _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
                // Saturating packing brings the lanes back to bytes, and only the low 8 bytes, the
                // two output texels, are stored.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(avg, avg));
            }
        }
#endif
        for (; x < w; ++x) {
            // Handles the texels the SIMD loop left, with the right edge clamped as for rows.
            const uint32_t x0 = std::min(x * 2, srcWidth - 1), x1 = std::min(x * 2 + 1, srcWidth - 1);
            if (point) {
                // Point filtering keeps the top-left texel of each 2x2 block.
                o[x] = r0[x0];
                continue;
            }
            const uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
            // Two channels at a time: the sums of four bytes fit in 10 bits.
            const uint32_t rb = ((a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu) +
                                 0x00020002u) >> 2;
            const uint32_t ag = (((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) +
                                 ((d >> 8) & 0x00FF00FFu) + 0x00020002u) >> 2;
            // The shift moves low bits of the upper half's sum into the lower half's top bits;
            // masking again drops them before the pairs are put together.
            o[x] = (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
        }
    }
}

Picture Halve(const Picture& src, uint32_t w, uint32_t h, bool point) {
    Picture out;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h);
    // Pictures are tightly packed, so each pitch is the picture's width.
    HalveRows(src.pixels.data(), src.width, src.width, src.height, out.pixels.data(), w, w, h, point);
    return out;
}

// Fill the levels of a texture (from `first` on) from a picture of level
// `first - 1`'s size, halving each time.
gfx::Result FillChain(gfx::Texture* texture, uint32_t first, Picture previous, uint32_t filter) {
    // The picture is taken by value and each new level replaces it, so every level is halved from
    // the one just written; the first failing write stops the loop with earlier levels already
    // filled.
    const bool point = IsPointFilter(filter);
    for (uint32_t level = first; level < texture->LevelCount(); ++level) {
        gfx::Surface* s = texture->Level(level);
        Picture next = Halve(previous, s->Width(), s->Height(), point);
        gfx::Result r = WriteSurface(s, nullptr, next);
        if (r != gfx::kOk) return r;
        previous = std::move(next);
    }
    return gfx::kOk;
}

// The same for a texture whose levels hold ARGB as it is (A8R8G8B8,
// X8R8G8B8): each level halved straight from the one above it.
gfx::Result FillChainInPlace(gfx::Texture* texture, uint32_t first, uint32_t filter) {
    const bool point = IsPointFilter(filter);
    for (uint32_t level = first; level < texture->LevelCount(); ++level) {
        // Reads level - 1, so `first` must be at least 1.
        gfx::Surface* above = texture->Level(level - 1);
        gfx::Surface* s = texture->Level(level);
        gfx::LockedRect from, to;
        // The level above is locked read-only and the level being filled for writing; if the
        // second lock fails the first is released before returning.
        if (above->LockRect(&from, nullptr, gfx::LOCK_READONLY) != gfx::kOk) return gfx::kErrInvalidCall;
        if (s->LockRect(&to, nullptr, 0) != gfx::kOk) {
            above->UnlockRect();
            return gfx::kErrInvalidCall;
        }
        // Lock pitches are in bytes while HalveRows takes pixels, so they are divided by 4 for
        // these 32-bit formats.
        HalveRows(static_cast<const uint32_t*>(from.bits), static_cast<size_t>(from.pitch) / 4, above->Width(),
                  above->Height(), static_cast<uint32_t*>(to.bits), static_cast<size_t>(to.pitch) / 4, s->Width(),
                  s->Height(), point);
        s->UnlockRect();
        above->UnlockRect();
    }
    return gfx::kOk;
}

// Decode a file's picture (not DDS; `checked` from InfoFromMemory on its
// bytes) straight into a rectangle of its size (null: all) of a surface that
// stores ARGB as it is, with the colour key.
gfx::Result DecodeIntoSurface(gfx::Surface* s, const gfx::RectL* rect, const uint8_t* data, size_t size,
                              const ImageInfo& checked, uint32_t colourKey) {
    gfx::LockedRect lr;
    // Only the rectangle is locked, so the bits start at its top-left and the pitch is the
    // surface's row stride.
    if (s->LockRect(&lr, rect, 0) != gfx::kOk) return gfx::kErrInvalidCall;
    const bool decoded =
        DecodeIntoRows(data, size, checked, colourKey, static_cast<uint8_t*>(lr.bits), static_cast<size_t>(lr.pitch));
    // The surface is unlocked before the result is looked at, so a failed decode never leaves it
    // locked.
    s->UnlockRect();
    return decoded ? gfx::kOk : kErrInvalidData;
}

// Fill every level of a texture from a picture (already colour-keyed).
gfx::Result FillFromPicture(gfx::Texture* texture, const Picture& picture, uint32_t filter, uint32_t mipFilter) {
    gfx::Surface* top = texture->Level(0);
    // The picture is used as it is only when it already has level 0's size; otherwise all of it is
    // resampled with `filter`, while the lower levels use `mipFilter`.
    Picture level0 = top->Width() == picture.width && top->Height() == picture.height
                         ? picture
                         : Resample(picture, Whole(picture.width, picture.height), top->Width(), top->Height(), filter);
    gfx::Result r = WriteSurface(top, nullptr, level0);
    if (r != gfx::kOk) return r;
    return FillChain(texture, 1, std::move(level0), mipFilter);
}

// Copy a stored DDS level into a surface of the same format and size.
gfx::Result CopyStoredLevel(gfx::Surface* s, const uint8_t* bytes, const DdsLevel& level, gfx::Format f) {
    gfx::LockedRect lr;
    if (s->LockRect(&lr, nullptr, 0) != gfx::kOk) return gfx::kErrInvalidCall;
    // Block formats store four texel rows per row of blocks: a height of 10 gives (10 + 3) / 4 = 3
    // rows.
    const uint32_t rows = IsBlockFormat(f) ? (level.height + 3) / 4 : level.height;
    // The stored level is taken as packed rows; they are copied one at a time because the lock's
    // pitch can differ from that row size.
    const size_t rowBytes = level.bytes / rows;
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch,
                    bytes + level.offset + y * rowBytes, rowBytes);
    s->UnlockRect();
    return gfx::kOk;
}

// Fill one texture (or cube face) from a DDS file: stored levels as they are
// when they fit, the rest computed.
gfx::Result FillFromDds(gfx::Texture* texture, const uint8_t* bytes, const DdsFile& dds, uint32_t face,
                        uint32_t colourKey, uint32_t filter, uint32_t mipFilter) {
    const uint32_t stored = dds.info.mipLevels;
    // Levels are laid out face by face, `stored` per face: with 10 stored levels, face 2 starts at
    // entry 20.
    const DdsLevel* levels = dds.levels.data() + static_cast<size_t>(face) * stored;
    gfx::Surface* top = texture->Level(0);
    // Stored bytes can go in unchanged only when the format matches, no colour key is asked
    // (keying needs ARGB pixels) and level 0 already has the texture's size.
    const bool asStored = texture->GetFormat() == dds.info.format && colourKey == 0 &&
                          top->Width() == levels[0].width && top->Height() == levels[0].height;
    if (!asStored) {
        Picture picture;
        picture.width = levels[0].width;
        picture.height = levels[0].height;
        picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
        // Only stored level 0 is decoded here; the other stored levels are not used and the chain
        // is computed from it.
        if (IsBlockFormat(dds.info.format)) {
            DecodeDxt(dds.info.format, bytes + levels[0].offset, picture.width, picture.height, picture.pixels.data());
        } else {
            // A non-block format is read one texel at a time into ARGB.
            const uint32_t bpp = gfx::FormatBytes(dds.info.format);
            for (size_t i = 0; i < picture.pixels.size(); ++i)
                picture.pixels[i] = gfx::ReadPixel(dds.info.format, bytes + levels[0].offset + i * bpp);
        }
        ApplyColourKey(picture, colourKey);
        return FillFromPicture(texture, picture, filter, mipFilter);
    }
    // A texture with fewer levels than the file takes only the first ones; with more, the extra
    // levels are halved from the last copied level, read back as ARGB.
    const uint32_t count = std::min(stored, texture->LevelCount());
    for (uint32_t level = 0; level < count; ++level) {
        gfx::Result r = CopyStoredLevel(texture->Level(level), bytes, levels[level], dds.info.format);
        if (r != gfx::kOk) return r;
    }
    if (count < texture->LevelCount()) {
        Picture last;
        if (!ReadSurface(texture->Level(count - 1), nullptr, &last)) return gfx::kErrInvalidCall;
        return FillChain(texture, count, std::move(last), mipFilter);
    }
    return gfx::kOk;
}

// kDefault becomes 0 for the texture constructors; any other count is passed on unchanged.
uint32_t Levels(uint32_t mipLevels) { return mipLevels == kDefault ? 0 : mipLevels; }

}  // namespace

//------------------------------------------------------------------------------
// Pictures
//------------------------------------------------------------------------------
void ApplyColourKey(Picture& picture, uint32_t key) {
    // A key of 0 turns keying off; otherwise only pixels equal to the key in all 32 bits, alpha
    // included, become 0.
    if (key == 0) return;
    for (uint32_t& p : picture.pixels)
        if (p == key) p = 0;
}

Picture Resample(const Picture& src, const gfx::RectL& rect, uint32_t w, uint32_t h, uint32_t filter) {
    Picture out;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h);
    // Sizes are 64-bit so that products like y * rh cannot overflow.
    const uint64_t rw = static_cast<uint64_t>(rect.right - rect.left), rh = static_cast<uint64_t>(rect.bottom - rect.top);
    const bool point = IsPointFilter(filter);
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t* o = out.pixels.data() + static_cast<size_t>(y) * w;
        // Rows of the source this row covers: one (point), or the band.
        uint64_t y0 = y * rh / h, y1 = std::max(y0 + 1, (y + 1) * rh / h);
        // Point filtering takes the source row under the centre of the output row: 10 rows to 4
        // picks rows 1, 3, 6 and 8.
        if (point) { y0 = (2 * y + 1) * rh / (2 * h); y1 = y0 + 1; }
        for (uint32_t x = 0; x < w; ++x) {
            uint64_t x0 = x * rw / w, x1 = std::max(x0 + 1, (x + 1) * rw / w);
            if (point) { x0 = (2 * x + 1) * rw / (2 * w); x1 = x0 + 1; }
            uint64_t sum[4] = {0, 0, 0, 0}, n = 0;
            for (uint64_t sy = y0; sy < y1; ++sy) {
                // Source coordinates are offset by the rectangle's corner; the full picture width
                // is the row stride.
                const uint32_t* row = src.pixels.data() + static_cast<size_t>(rect.top + sy) * src.width + rect.left;
                for (uint64_t sx = x0; sx < x1; ++sx) {
                    const uint32_t p = row[sx];
                    sum[0] += p & 0xFF;
                    sum[1] += (p >> 8) & 0xFF;
                    sum[2] += (p >> 16) & 0xFF;
                    sum[3] += p >> 24;
                    ++n;
                }
            }
            uint32_t c = 0;
            // Each channel is its rounded mean; n is at least 1 because every band covers at least
            // one texel.
            for (int i = 0; i < 4; ++i) c |= static_cast<uint32_t>((sum[i] + n / 2) / n) << (8 * i);
            o[x] = c;
        }
    }
    return out;
}

//------------------------------------------------------------------------------
// Surfaces
//------------------------------------------------------------------------------
bool ReadSurface(gfx::Surface* s, const gfx::RectL* rectIn, Picture* out) {
    // A null surface or output, an invalid surface or a rectangle outside the surface all fail
    // without touching `out`.
    if (!s || !out || !s->Valid()) return false;
    const gfx::RectL r = rectIn ? *rectIn : Whole(s->Width(), s->Height());
    if (!RectInside(r, s->Width(), s->Height())) return false;
    const gfx::Format f = s->GetFormat();
    Picture p;
    p.width = static_cast<uint32_t>(r.right - r.left);
    p.height = static_cast<uint32_t>(r.bottom - r.top);
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    if (IsBlockFormat(f)) {
        // Blocks span 4x4 texels, so the whole surface is decoded and the rectangle copied out of
        // it.
        std::vector<uint32_t> all(static_cast<size_t>(s->Width()) * s->Height());
        DecodeDxt(f, s->Bits(), s->Width(), s->Height(), all.data());
        for (uint32_t y = 0; y < p.height; ++y)
            std::memcpy(p.pixels.data() + static_cast<size_t>(y) * p.width,
                        all.data() + static_cast<size_t>(r.top + y) * s->Width() + r.left, p.width * 4);
    } else {
        const uint32_t bpp = gfx::FormatBytes(f);
        // A format with no known texel size that is not a block format cannot be read.
        if (bpp == 0) return false;
        for (uint32_t y = 0; y < p.height; ++y) {
            const uint8_t* row = s->Row(r.top + static_cast<int>(y)) + static_cast<size_t>(r.left) * bpp;
            uint32_t* o = p.pixels.data() + static_cast<size_t>(y) * p.width;
            // A8R8G8B8 already has the picture's layout, so its rows are copied whole.
            if (f == gfx::FMT_A8R8G8B8) std::memcpy(o, row, p.width * 4);
            else for (uint32_t x = 0; x < p.width; ++x) o[x] = gfx::ReadPixel(f, row + x * bpp);
        }
    }
    *out = std::move(p);
    return true;
}

gfx::Result WriteSurface(gfx::Surface* s, const gfx::RectL* rectIn, const Picture& p) {
    if (!s || !s->Valid()) return gfx::kErrInvalidCall;
    const gfx::RectL r = rectIn ? *rectIn : Whole(s->Width(), s->Height());
    // The picture must be exactly the rectangle's size and hold width * height pixels.
    if (!RectInside(r, s->Width(), s->Height()) || p.width != static_cast<uint32_t>(r.right - r.left) ||
        p.height != static_cast<uint32_t>(r.bottom - r.top) || p.pixels.size() != static_cast<size_t>(p.width) * p.height)
        return gfx::kErrInvalidCall;
    const gfx::Format f = s->GetFormat();
    // Block surfaces are read, changed and written whole, so texels outside the rectangle are
    // compressed again too and may change.
    if (IsBlockFormat(f)) {
        // Blocks cover 4x4 texels: decode the surface, place the picture,
        // compress it all again.
        Picture all;
        if (!ReadSurface(s, nullptr, &all)) return gfx::kErrInvalidCall;
        for (uint32_t y = 0; y < p.height; ++y)
            std::memcpy(all.pixels.data() + static_cast<size_t>(r.top + y) * all.width + r.left,
                        p.pixels.data() + static_cast<size_t>(y) * p.width, p.width * 4);
        gfx::LockedRect lr;
        if (s->LockRect(&lr, nullptr, 0) != gfx::kOk) return gfx::kErrInvalidCall;
        CompressDxt(f, all.pixels.data(), all.width, all.height, static_cast<uint8_t*>(lr.bits));
        s->UnlockRect();
        return gfx::kOk;
    }
    const uint32_t bpp = gfx::FormatBytes(f);
    if (bpp == 0) return gfx::kErrInvalidCall;
    gfx::LockedRect lr;
    // Only the rectangle is locked; rows are written at the lock's pitch.
    if (s->LockRect(&lr, &r, 0) != gfx::kOk) return gfx::kErrInvalidCall;
    for (uint32_t y = 0; y < p.height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch;
        const uint32_t* in = p.pixels.data() + static_cast<size_t>(y) * p.width;
        // Formats that store ARGB as it is get whole rows copied; the others are converted texel
        // by texel.
        if (StoresArgbAsIs(f)) std::memcpy(row, in, p.width * 4);
        else for (uint32_t x = 0; x < p.width; ++x) gfx::WritePixel(f, row + x * bpp, in[x]);
    }
    s->UnlockRect();
    return gfx::kOk;
}

//------------------------------------------------------------------------------
// Cube textures
//------------------------------------------------------------------------------
CubeTexture::CubeTexture(uint32_t edge, uint32_t levels, gfx::Format format, uint32_t usage, gfx::Pool pool)
    : gfx::Texture(edge, edge, levels, format, usage, pool) {
    // The base texture is face 0 and others_ holds faces 1 to 5, each made with the same size,
    // levels, format, usage and pool.
    for (gfx::Texture*& t : others_) t = new gfx::Texture(edge, edge, levels, format, usage, pool);
}

CubeTexture::~CubeTexture() {
    // Only faces 1 to 5 are released here; face 0 is this object.
    for (gfx::Texture* t : others_)
        if (t) t->Release();
}

gfx::Texture* CubeTexture::Face(uint32_t face) {
    if (face == 0) return this;
    // Face numbers above 5 give nullptr.
    return face < 6 ? others_[face - 1] : nullptr;
}

bool CubeTexture::ValidCube() const {
    // Construction cannot report failure, so callers check all six faces here before using the
    // cube.
    if (!Valid()) return false;
    for (gfx::Texture* t : others_)
        if (!t || !t->Valid()) return false;
    return true;
}

//------------------------------------------------------------------------------
// Texture helpers
//------------------------------------------------------------------------------
gfx::Format TextureFormatFor(gfx::Format f) {
    switch (f) {
    // R8G8B8 becomes X8R8G8B8; palette formats, FMT_UNKNOWN and any non-block format with no known
    // texel size become A8R8G8B8.
    case gfx::FMT_R8G8B8: return gfx::FMT_X8R8G8B8;
    case gfx::FMT_P8: case gfx::FMT_A8P8: case gfx::FMT_UNKNOWN: return gfx::FMT_A8R8G8B8;
    default:
        if (!IsBlockFormat(f) && gfx::FormatBytes(f) == 0) return gfx::FMT_A8R8G8B8;
        return f;
    }
}

gfx::Result LoadSurfaceFromFile(gfx::Surface* dest, const gfx::RectL* destRect, const std::string& path,
                                const gfx::RectL* srcRect, uint32_t filter, uint32_t colourKey, ImageInfo* info) {
    if (!dest) return gfx::kErrInvalidCall;
    std::vector<uint8_t> bytes;
    // A file that cannot be read is reported as invalid data, not as an invalid call.
    if (!ReadFileBytes(path, bytes)) return kErrInvalidData;
    return LoadSurfaceFromMemory(dest, destRect, bytes.data(), bytes.size(), srcRect, filter, colourKey, info);
}

gfx::Result LoadSurfaceFromMemory(gfx::Surface* dest, const gfx::RectL* destRect, const uint8_t* data, size_t size,
                                  const gfx::RectL* srcRect, uint32_t filter, uint32_t colourKey, ImageInfo* info) {
    if (!dest) return gfx::kErrInvalidCall;
    // The common load, a whole picture into a 32-bit ARGB rectangle of its
    // size, goes from the decoder's pixels straight into the surface.
    const gfx::Format f = dest->GetFormat();
    // This direct path needs the whole file, a valid destination in a format that stores ARGB as
    // it is, and (checked below) a non-DDS file exactly the size of the destination rectangle; any
    // other case falls through to the full decode.
    if (!srcRect && dest->Valid() && StoresArgbAsIs(f)) {
        ImageInfo checked;
        if (!InfoFromMemory(data, size, &checked)) return kErrInvalidData;
        const gfx::RectL dst = destRect ? *destRect : Whole(dest->Width(), dest->Height());
        if (checked.fileFormat != FileFormat::kDds && RectInside(dst, dest->Width(), dest->Height()) &&
            static_cast<uint32_t>(dst.right - dst.left) == checked.width &&
            static_cast<uint32_t>(dst.bottom - dst.top) == checked.height) {
            const gfx::Result r = DecodeIntoSurface(dest, &dst, data, size, checked, colourKey);
            // On the direct path `info` is set only on success; on the full path it is set once
            // decoding works, even if writing then fails.
            if (r == gfx::kOk && info) *info = checked;
            return r;
        }
    }
    Picture picture;
    ImageInfo found;
    // The colour key is applied by the decode, before any resampling.
    if (!DecodeMemoryKeyed(data, size, colourKey, &picture, &found)) return kErrInvalidData;
    if (info) *info = found;
    const gfx::RectL src = srcRect ? *srcRect : Whole(picture.width, picture.height);
    const gfx::RectL dst = destRect ? *destRect : Whole(dest->Width(), dest->Height());
    if (!RectInside(src, picture.width, picture.height) || !RectInside(dst, dest->Width(), dest->Height()))
        return gfx::kErrInvalidCall;
    const uint32_t w = static_cast<uint32_t>(dst.right - dst.left), h = static_cast<uint32_t>(dst.bottom - dst.top);
    // With the destination the picture's size and the source starting at the origin, the picture
    // is written without resampling.
    if (w == picture.width && h == picture.height && src.left == 0 && src.top == 0)
        return WriteSurface(dest, &dst, picture);
    return WriteSurface(dest, &dst, Resample(picture, src, w, h, filter));
}

gfx::Result LoadSurfaceFromSurface(gfx::Surface* dest, const gfx::RectL* destRect, gfx::Surface* src,
                                   const gfx::RectL* srcRect, uint32_t filter, uint32_t colourKey) {
    if (!dest || !src) return gfx::kErrInvalidCall;
    Picture picture;
    if (!ReadSurface(src, srcRect, &picture)) return gfx::kErrInvalidCall;
    // The key is applied before resampling, so keyed pixels are averaged in as transparent black.
    ApplyColourKey(picture, colourKey);
    const gfx::RectL dst = destRect ? *destRect : Whole(dest->Width(), dest->Height());
    if (!RectInside(dst, dest->Width(), dest->Height())) return gfx::kErrInvalidCall;
    const uint32_t w = static_cast<uint32_t>(dst.right - dst.left), h = static_cast<uint32_t>(dst.bottom - dst.top);
    // Equal sizes skip resampling and `filter` is then unused.
    if (w == picture.width && h == picture.height) return WriteSurface(dest, &dst, picture);
    return WriteSurface(dest, &dst, Resample(picture, Whole(picture.width, picture.height), w, h, filter));
}

gfx::Result FilterTexture(gfx::Texture* texture, uint32_t filter) {
    // Levels 1 and up are rebuilt from level 0; level 0 is left as it is.
    if (!texture || texture->LevelCount() == 0) return gfx::kErrInvalidCall;
    Picture top;
    if (!ReadSurface(texture->Level(0), nullptr, &top)) return gfx::kErrInvalidCall;
    return FillChain(texture, 1, std::move(top), filter);
}

gfx::Result CreateTextureFromFile(gfx::Device* device, const std::string& path, uint32_t width, uint32_t height,
                                  uint32_t mipLevels, uint32_t usage, gfx::Format format, gfx::Pool pool,
                                  uint32_t filter, uint32_t mipFilter, uint32_t colourKey, ImageInfo* infoOut,
                                  gfx::Texture** out) {
    if (!device || !out) return gfx::kErrInvalidCall;
    *out = nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return kErrInvalidData;
    return CreateTextureFromMemory(device, bytes.data(), bytes.size(), width, height, mipLevels, usage, format, pool,
                                   filter, mipFilter, colourKey, infoOut, out);
}

gfx::Result CreateTextureFromMemory(gfx::Device* device, const uint8_t* data, size_t size, uint32_t width,
                                    uint32_t height, uint32_t mipLevels, uint32_t usage, gfx::Format format,
                                    gfx::Pool pool, uint32_t filter, uint32_t mipFilter, uint32_t colourKey,
                                    ImageInfo* infoOut, gfx::Texture** out) {
    if (!device || !out) return gfx::kErrInvalidCall;
    *out = nullptr;
    ImageInfo info;
    if (!InfoFromMemory(data, size, &info)) return kErrInvalidData;
    // A size of 0 or kDefault takes the file's own size.
    const uint32_t w = width == kDefault || width == 0 ? info.width : width;
    const uint32_t h = height == kDefault || height == 0 ? info.height : height;
    // FMT_UNKNOWN takes a texture format derived from the file's format.
    const gfx::Format f = format == gfx::FMT_UNKNOWN ? TextureFormatFor(info.format) : format;
    // The common load below writes every texel of every level: its texture
    // is not zeroed first.
    const bool fillsWhole =
        info.fileFormat != FileFormat::kDds && StoresArgbAsIs(f) && w == info.width && h == info.height;
    gfx::Texture* texture = nullptr;
    // The last argument is true unless the load below fills every texel of every level.
    gfx::Result r = device->CreateTexture(w, h, Levels(mipLevels), usage, f, pool, &texture, !fillsWhole);
    if (r != gfx::kOk) return r;
    if (info.fileFormat == FileFormat::kDds) {
        DdsFile dds;
        // Only face 0 of a DDS file is used for a plain texture.
        r = ParseDds(data, size, &dds) ? FillFromDds(texture, data, dds, 0, colourKey, filter, mipFilter) : kErrInvalidData;
    } else {
        if (fillsWhole) {
            // The common load: decoded straight into level 0, each level
            // below halved from the one above.
            r = DecodeIntoSurface(texture->Level(0), nullptr, data, size, info, colourKey);
            // Each lower level is halved from the one above it inside the texture, without going
            // through pictures.
            if (r == gfx::kOk) r = FillChainInPlace(texture, 1, mipFilter);
        } else {
            Picture picture;
            // The info from InfoFromMemory is kept, so the decode's own info is not asked for.
            if (!DecodeMemoryKeyed(data, size, colourKey, &picture, nullptr)) r = kErrInvalidData;
            else r = FillFromPicture(texture, picture, filter, mipFilter);
        }
    }
    if (r != gfx::kOk) {
        // On any failure the texture is released and `*out` stays null.
        texture->Release();
        return r;
    }
    if (infoOut) *infoOut = info;
    *out = texture;
    return gfx::kOk;
}

gfx::Result CreateCubeTextureFromFile(gfx::Device* device, const std::string& path, uint32_t edge,
                                      uint32_t mipLevels, uint32_t usage, gfx::Format format, gfx::Pool pool,
                                      uint32_t filter, uint32_t mipFilter, uint32_t colourKey, ImageInfo* infoOut,
                                      gfx::Texture** out) {
    if (!device || !out) return gfx::kErrInvalidCall;
    *out = nullptr;
    std::vector<uint8_t> bytes;
    DdsFile dds;
    // Only DDS files with all six faces can make a cube.
    if (!ReadFileBytes(path, bytes) || !ParseDds(bytes.data(), bytes.size(), &dds) || dds.faces != 6)
        return kErrInvalidData;
    // An edge of 0 or kDefault takes the DDS width.
    const uint32_t e = edge == kDefault || edge == 0 ? dds.info.width : edge;
    if (e > kMaxSide) return gfx::kErrInvalidCall;
    const gfx::Format f = format == gfx::FMT_UNKNOWN ? TextureFormatFor(dds.info.format) : format;
    // Faces are first filled as standalone textures, since FillFromDds works on one texture at a
    // time.
    auto* cube = new CubeTexture(e, Levels(mipLevels), f, usage, pool);
    // A face that could not be made is reported as out of memory.
    gfx::Result r = cube->ValidCube() ? gfx::kOk : gfx::kErrOutOfMemory;
    // Filling stops at the first face that fails.
    for (uint32_t face = 0; face < 6 && r == gfx::kOk; ++face)
        r = FillFromDds(cube->Face(face), bytes.data(), dds, face, colourKey, filter, mipFilter);
    // The faces into one cube texture, level by level (same size and format:
    // the bytes as they are).
    gfx::Texture* result = nullptr;
    // The result gets the cube's own level count, so every face's levels have a place to go.
    if (r == gfx::kOk) r = device->CreateCubeTexture(e, cube->LevelCount(), usage, f, pool, &result);
    for (uint32_t face = 0; face < 6 && r == gfx::kOk; ++face)
        for (uint32_t level = 0; level < cube->LevelCount(); ++level) {
            const gfx::Surface* from = cube->Face(face)->Level(level);
            gfx::Surface* to = result->Level(face, level);
            // Block formats hold one row of blocks per four texel rows; pitch times rows covers
            // the level.
            const uint32_t rows = IsBlockFormat(f) ? (from->Height() + 3) / 4 : from->Height();
            std::memcpy(to->Bits(), from->Bits(), static_cast<size_t>(from->Pitch()) * rows);
        }
    // The temporary cube is released on every path; the result only when something failed.
    cube->Release();
    if (r != gfx::kOk) {
        if (result) result->Release();
        return r;
    }
    // The levels were written through Bits() without locks, so the texture is marked dirty.
    result->MarkDirty();
    if (infoOut) *infoOut = dds.info;
    *out = result;
    return gfx::kOk;
}

}  // namespace orvel::codec
