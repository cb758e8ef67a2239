// Orvel platform/codec — reading picture files: format detection, header
// information and decoding to ARGB.
//
// BMP, JPG, PNG and TGA are decoded by the codec's own copy of stb_image;
// DDS by our reader (dds.cpp). Before stb_image sees a file its header is
// checked here: sides within kMaxSide, and no more pixels than the file's
// bytes can describe (exactly for uncompressed formats, through the best
// compression ratio of the format otherwise), so a forged header cannot make
// the decoder allocate what the file cannot justify.

#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/codec/codec.hpp"
#include "platform/system/regular_file.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 8192
#define ORVEL_STB_HEADER <stb_image.h>
#include "common/stb_include.hpp"

namespace orvel::codec {

namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
// Most pixels one byte of a compressed file can stand for. Deflate expands at
// most 1032:1 and a PNG row may hold 8 pixels a byte; a JPEG block of 64
// pixels needs at least one bit per component; a TGA run packet of at least
// two bytes holds at most 128 pixels.
constexpr uint64_t kPngPixelsPerByte = 8 * 1032 + 64;
constexpr uint64_t kJpgPixelsPerByte = 1024;
constexpr uint64_t kTgaRunPixelsPerByte = 64;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

FileFormat Detect(const uint8_t* d, size_t n) {
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return FileFormat::kPng;
    if (n >= 4 && std::memcmp(d, "DDS ", 4) == 0) return FileFormat::kDds;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return FileFormat::kBmp;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return FileFormat::kJpg;
    // TGA has no signature: the header's image type and depth decide.
    if (n >= 18) {
        const uint8_t type = d[2], bits = d[16], mapType = d[1];
        const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
        const bool bitsOk = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
        if (typeOk && bitsOk && mapType <= 1) return FileFormat::kTga;
    }
    return FileFormat::kUnknown;
}

bool SidesOk(uint64_t w, uint64_t h) { return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide; }

// BMP: the header's pixels must all be in the file (stb_image reads only
// uncompressed and bit-field BMPs, so the size is exact).
bool CheckBmp(const uint8_t* d, size_t n, ImageInfo& info, int comp) {
    if (n < 26) return false;
    const uint32_t offset = Le32(d + 10), headerSize = Le32(d + 14);
    int64_t w, h;
    uint32_t bits, compression = 0;
    if (headerSize == 12) {
        w = Le16(d + 18);
        h = static_cast<int16_t>(Le16(d + 20));
        bits = Le16(d + 24);
    } else {
        if (n < 34 || headerSize < 40) return false;
        w = static_cast<int32_t>(Le32(d + 18));
        h = static_cast<int32_t>(Le32(d + 22));
        bits = Le16(d + 28);
        compression = Le32(d + 30);
    }
    if (h < 0) h = -h;
    if (w <= 0 || !SidesOk(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) return false;
    if (compression != 0 && compression != 3) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const uint64_t row = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
    if (offset > n || row * static_cast<uint64_t>(h) > n - offset) return false;
    info.width = static_cast<uint32_t>(w);
    info.height = static_cast<uint32_t>(h);
    switch (bits) {
    case 32: {
        // The fourth byte is alpha only where the header says so: a bit-field
        // BMP whose header has room for an alpha mask and sets one. In any
        // other file it is padding, which some writers fill with junk.
        const bool alphaMask = compression == 3 && headerSize >= 56 && n >= 14 + 56 && Le32(d + 14 + 52) != 0;
        info.format = comp == 4 && alphaMask ? gfx::FMT_A8R8G8B8 : gfx::FMT_X8R8G8B8;
        break;
    }
    case 24: info.format = gfx::FMT_R8G8B8; break;
    case 16: {
        const bool masks565 = compression == 3 && headerSize >= 40 && n >= 14 + 40 + 12 && Le32(d + 54 + 4) == 0x7E0;
        info.format = masks565 ? gfx::FMT_R5G6B5 : gfx::FMT_X1R5G5B5;
        break;
    }
    default: info.format = gfx::FMT_P8; break;
    }
    return true;
}

bool CheckTga(const uint8_t* d, size_t n, ImageInfo& info, int comp) {
    if (n < 18) return false;
    const uint32_t idLength = d[0], mapType = d[1], type = d[2];
    const uint32_t mapLength = Le16(d + 5), mapBits = d[7];
    const uint32_t w = Le16(d + 12), h = Le16(d + 14), bits = d[16];
    if (!SidesOk(w, h)) return false;
    const uint64_t header = 18 + idLength + (mapType ? uint64_t{mapLength} * ((mapBits + 7) / 8) : 0);
    if (header > n) return false;
    const uint64_t pixels = uint64_t{w} * h, left = n - header;
    if (type >= 9) {
        if (pixels > left * kTgaRunPixelsPerByte) return false;
    } else if (pixels * ((bits + 7) / 8) > left) {
        return false;
    }
    info.width = w;
    info.height = h;
    info.format = comp == 4 ? gfx::FMT_A8R8G8B8 : bits == 16 || bits == 15 ? gfx::FMT_A1R5G5B5
                : comp == 1 ? gfx::FMT_L8 : gfx::FMT_R8G8B8;
    return true;
}

// PNG: every chunk must lie inside the file. (stb_image grows its buffer to
// a chunk's stated length before it reads the chunk, so a forged length
// would otherwise make it allocate up to 4 GB.)
bool CheckPngChunks(const uint8_t* d, size_t n) {
    size_t offset = 8;
    bool seenData = false;
    while (offset + 8 <= n) {
        const uint32_t length = (uint32_t{d[offset]} << 24) | (d[offset + 1] << 16) | (d[offset + 2] << 8) | d[offset + 3];
        if (length > n - offset - 8 || n - offset - 8 - length < 4) return false;
        if (std::memcmp(d + offset + 4, "IEND", 4) == 0) return true;
        // An empty first data chunk makes stb_image copy into a buffer it has
        // not made yet.
        if (length == 0 && !seenData && std::memcmp(d + offset + 4, "IDAT", 4) == 0) return false;
        if (std::memcmp(d + offset + 4, "IDAT", 4) == 0) seenData = true;
        offset += 12 + static_cast<size_t>(length);
    }
    return offset == n;
}

// JPEG: Huffman tables of at most 256 codes, inside their segments (stb_image
// builds a table before it checks its code count, writing past the table).
// Walks the segments, and the entropy-coded data between scans.
bool CheckJpegTables(const uint8_t* d, size_t n) {
    size_t p = 2;
    while (p + 1 < n) {
        if (d[p] != 0xFF) {
            // Entropy-coded data: on to the next marker byte.
            const void* next = std::memchr(d + p, 0xFF, n - p);
            if (!next) return true;
            p = static_cast<size_t>(static_cast<const uint8_t*>(next) - d);
            continue;
        }
        const uint8_t marker = d[p + 1];
        if (marker == 0xFF || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            p += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9) return true;
        if (p + 4 > n) return true;   // stb_image reports the truncation itself
        const size_t length = (size_t{d[p + 2]} << 8) | d[p + 3];
        if (length < 2 || p + 2 + length > n) return marker != 0xC4;
        if (marker == 0xC4) {
            size_t t = p + 4;
            const size_t end = p + 2 + length;
            while (t < end) {
                if (t + 17 > end) return false;
                size_t codes = 0;
                for (int i = 1; i <= 16; ++i) codes += d[t + i];
                if (codes > 256 || t + 17 + codes > end) return false;
                t += 17 + codes;
            }
        }
        p += 2 + length;
    }
    return true;
}

// The header of a file stb_image decodes, checked against the file's size.
bool StbInfo(const uint8_t* d, size_t n, FileFormat format, ImageInfo& info) {
    if (n > static_cast<size_t>(INT32_MAX)) return false;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(d, static_cast<int>(n), &w, &h, &comp)) return false;
    if (!SidesOk(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) return false;
    info.width = static_cast<uint32_t>(w);
    info.height = static_cast<uint32_t>(h);
    info.fileFormat = format;
    info.mipLevels = 1;
    info.depth = 1;
    info.resourceType = kResourceTexture;
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    switch (format) {
    case FileFormat::kBmp: {
        ImageInfo checked = info;
        if (!CheckBmp(d, n, checked, comp)) return false;
        if (checked.width != info.width || checked.height != info.height) return false;
        info.format = checked.format;
        return true;
    }
    case FileFormat::kTga: {
        ImageInfo checked = info;
        if (!CheckTga(d, n, checked, comp)) return false;
        info.format = checked.format;
        return true;
    }
    case FileFormat::kPng:
        if (pixels > uint64_t{n} * kPngPixelsPerByte || !CheckPngChunks(d, n)) return false;
        info.format = comp == 4 ? gfx::FMT_A8R8G8B8 : comp == 3 ? gfx::FMT_X8R8G8B8
                    : comp == 2 ? gfx::FMT_A8L8 : gfx::FMT_L8;
        return true;
    case FileFormat::kJpg:
        if (pixels > uint64_t{n} * kJpgPixelsPerByte || !CheckJpegTables(d, n)) return false;
        info.format = comp == 1 ? gfx::FMT_L8 : gfx::FMT_X8R8G8B8;
        return true;
    default:
        return false;
    }
}

// One pixel of the decoder's R, G, B, A bytes as ARGB (read as a
// little-endian word they are 0xAABBGGRR: red and blue swap), black and
// transparent when it is the colour key (0: none).
// opaque (0xFF000000 or 0) is ORed in first, for pictures without alpha.
inline void KeyedArgb(const void* rgba, void* argb, uint32_t colourKey, uint32_t opaque) {
    uint32_t v;
    std::memcpy(&v, rgba, 4);
    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16) | opaque;
    if (colourKey != 0 && v == colourKey) v = 0;
    std::memcpy(argb, &v, 4);
}

// A row of n such pixels, four at a time where SSE2 is there.
void KeyedArgbRow(const uint8_t* rgba, uint8_t* argb, int n, uint32_t colourKey, uint32_t opaque) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    const __m128i key = _mm_set1_epi32(static_cast<int>(colourKey)), fill = _mm_set1_epi32(static_cast<int>(opaque));
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + x * 4));
        __m128i out = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, greenAlpha), fill),
                                   _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        if (colourKey != 0) out = _mm_andnot_si128(_mm_cmpeq_epi32(out, key), out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(argb + x * 4), out);
    }
#endif
    for (; x < n; ++x) KeyedArgb(rgba + x * 4, argb + x * 4, colourKey, opaque);
}

// Pixels of one uncompressed DDS level as ARGB.
void DecodePlain(gfx::Format f, const uint8_t* bits, uint32_t w, uint32_t h, uint32_t* out) {
    const uint32_t bpp = gfx::FormatBytes(f);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * w * bpp;
        for (uint32_t x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = gfx::ReadPixel(f, row + x * bpp);
    }
}

}  // namespace

//------------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------------
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
    return platform::ReadRegularFile(path, out);
}

bool InfoFromMemory(const uint8_t* data, size_t size, ImageInfo* info) {
    if (!data || !info) return false;
    const FileFormat format = Detect(data, size);
    if (format == FileFormat::kUnknown) return false;
    if (format == FileFormat::kDds) {
        DdsFile dds;
        if (!ParseDds(data, size, &dds)) return false;
        *info = dds.info;
        return true;
    }
    ImageInfo found;
    if (!StbInfo(data, size, format, found)) return false;
    *info = found;
    return true;
}

bool InfoFromFile(const std::string& path, ImageInfo* info) {
    std::vector<uint8_t> bytes;
    return ReadFileBytes(path, bytes) && InfoFromMemory(bytes.data(), bytes.size(), info);
}

bool DecodeMemory(const uint8_t* data, size_t size, Picture* out, ImageInfo* infoOut) {
    return DecodeMemoryKeyed(data, size, 0, out, infoOut);
}

bool DecodeMemoryKeyed(const uint8_t* data, size_t size, uint32_t colourKey, Picture* out, ImageInfo* infoOut) {
    if (!data || !out) return false;
    ImageInfo info;
    if (!InfoFromMemory(data, size, &info)) return false;
    Picture picture;
    picture.width = info.width;
    picture.height = info.height;
    if (info.fileFormat == FileFormat::kDds) {
        DdsFile dds;
        if (!ParseDds(data, size, &dds) || dds.levels.empty()) return false;
        const DdsLevel& top = dds.levels[0];
        picture.pixels.resize(static_cast<size_t>(top.width) * top.height);
        if (IsBlockFormat(info.format)) DecodeDxt(info.format, data + top.offset, top.width, top.height, picture.pixels.data());
        else DecodePlain(info.format, data + top.offset, top.width, top.height, picture.pixels.data());
        ApplyColourKey(picture, colourKey);
    } else {
        picture.pixels.resize(static_cast<size_t>(info.width) * info.height);
        if (!DecodeIntoRows(data, size, info, colourKey, reinterpret_cast<uint8_t*>(picture.pixels.data()),
                            static_cast<size_t>(info.width) * 4))
            return false;
    }
    *out = std::move(picture);
    if (infoOut) *infoOut = info;
    return true;
}

bool DecodeIntoRows(const uint8_t* data, size_t size, const ImageInfo& checked, uint32_t colourKey, uint8_t* rows,
                    size_t pitch) {
    if (!data || !rows || checked.fileFormat == FileFormat::kDds || size > static_cast<size_t>(INT32_MAX)) return false;
    int w = 0, h = 0, comp = 0;
    stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
    if (!rgba) return false;
    const bool sameSize = static_cast<uint32_t>(w) == checked.width && static_cast<uint32_t>(h) == checked.height;
    // A 32-bit BMP without an alpha mask: its fourth byte is not alpha.
    const uint32_t opaque =
        checked.fileFormat == FileFormat::kBmp && checked.format == gfx::FMT_X8R8G8B8 ? 0xFF000000u : 0u;
    for (int y = 0; sameSize && y < h; ++y)
        KeyedArgbRow(rgba + static_cast<size_t>(y) * w * 4, rows + static_cast<size_t>(y) * pitch, w, colourKey,
                     opaque);
    stbi_image_free(rgba);
    return sameSize;
}

bool DecodeFile(const std::string& path, Picture* out, ImageInfo* info) {
    std::vector<uint8_t> bytes;
    return ReadFileBytes(path, bytes) && DecodeMemory(bytes.data(), bytes.size(), out, info);
}

void Initialise() { gfx::SetBlockDecoder(&DecodeDxt); }

}  // namespace orvel::codec
