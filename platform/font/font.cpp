// Orvel platform/font — fonts rendered with FreeType: sizing a face to a
// cell height or an em height, Windows-1252 and UTF-8 character codes,
// monochrome glyphs (with emboldening and slanting where a family lacks the
// style), measuring and drawing into 32-bit pixel buffers.
//
// Cell metrics follow the desktop convention: a scalable face's cell is its
// Windows ascent plus descent (OS/2 table, else the font's own ascender and
// descender). A positive height sizes the face so that the cell is exactly
// that many pixels; a negative height is the em size and the cell follows
// from it. Bitmap faces use the strike nearest the height asked.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/font/font_internal.hpp"

namespace orvel::platform {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
namespace {

constexpr int kDefaultEmHeight = 16;    // height 0: 12 points at 96 pixels per inch
constexpr int kLargestHeight = 4096;    // heights beyond this are limited to it
constexpr FT_Fixed kObliqueShear = 0x0366A;  // about 12 degrees, for families without italics

// Windows-1252 0x80-0x9F; the five unassigned codes keep their own value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------

// The FreeType library, shared by every open face.
struct FtLibrary {
    FT_Library library = nullptr;
    ~FtLibrary() {
        if (library) FT_Done_FreeType(library);
    }
};

// One open face file; fonts of any size share it through their own size object.
struct OpenFace {
    std::shared_ptr<FtLibrary> library;  // kept alive while the face is
    FT_Face face = nullptr;
    ~OpenFace() {
        if (face) FT_Done_Face(face);
    }
};

// One rendered glyph: a 0/1 coverage mask placed relative to the pen on the baseline.
struct Glyph {
    int advance = 0;             // pen movement, whole pixels
    int left = 0, top = 0;       // mask's top-left: pen x + left, baseline - top
    int width = 0, rows = 0;     // mask size
    std::vector<uint8_t> on;     // rows * width, 1 where the glyph inks the pixel
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct RenderState {
    std::shared_ptr<FtLibrary> library;  // created on the first font
    std::map<std::pair<std::string, int>, std::shared_ptr<OpenFace>> faces;  // by file and face index
};

RenderState& S() {
    static RenderState state;
    return state;
}

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
std::shared_ptr<OpenFace> OpenFaceFile(const std::string& path, int index) {
    RenderState& s = S();
    auto key = std::make_pair(path, index);
    if (auto it = s.faces.find(key); it != s.faces.end()) return it->second;
    if (!s.library) {
        auto library = std::make_shared<FtLibrary>();
        if (FT_Init_FreeType(&library->library) != 0) return nullptr;
        s.library = library;
    }
    auto open = std::make_shared<OpenFace>();
    open->library = s.library;
    if (FT_New_Face(s.library->library, path.c_str(), index, &open->face) != 0) {
        open->face = nullptr;
        return nullptr;
    }
    FT_Select_Charmap(open->face, FT_ENCODING_UNICODE);
    s.faces[key] = open;
    return open;
}

char32_t FromCp1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
}

// Decodes one UTF-8 sequence at text[i]; a byte that does not start a valid
// sequence is taken as Windows-1252.
char32_t NextUtf8(const unsigned char* text, size_t length, size_t& i) {
    const unsigned char lead = text[i];
    int extra = 0;
    char32_t cp = 0, least = 0;
    if (lead < 0x80) { ++i; return lead; }
    if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; least = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; least = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; least = 0x10000; }
    else { ++i; return FromCp1252(lead); }
    if (i + extra >= length) { ++i; return FromCp1252(lead); }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = text[i + k];
        if ((c & 0xC0) != 0x80) { ++i; return FromCp1252(lead); }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return FromCp1252(lead); }
    i += extra + 1;
    return cp;
}

//------------------------------------------------------------------------------
// The FreeType font
//------------------------------------------------------------------------------
class FreeTypeFont final : public Font {
public:
    FreeTypeFont(std::shared_ptr<OpenFace> face, bool utf8) : face_(std::move(face)), utf8_(utf8) {}
    ~FreeTypeFont() override {
        if (size_) FT_Done_Size(size_);
    }

    // Sizes the face for the height asked; false when the face cannot be used.
    bool Init(int height, bool embolden, bool oblique) {
        FT_Face face = face_->face;
        if (FT_New_Size(face, &size_) != 0) { size_ = nullptr; return false; }
        FT_Activate_Size(size_);
        embolden_ = embolden;
        if (height == 0) height = -kDefaultEmHeight;
        height = std::clamp(height, -kLargestHeight, kLargestHeight);
        return FT_IS_SCALABLE(face) ? SizeScalable(height, oblique) : SizeBitmap(height);
    }

    void Measure(const char* text, int length, int& width, int& height) const override {
        long long total = 0;
        for (char32_t cp : Decode(text, length)) total += GlyphFor(cp).advance;
        width = static_cast<int>(std::min<long long>(total, INT32_MAX));
        height = cellHeight_;
    }

    void Draw(uint32_t* pixels, int width, int height, int pitchBytes, int x, int y,
              const char* text, int length, uint32_t ink, uint32_t paper, bool opaque) const override {
        if (!pixels || width <= 0 || height <= 0 || pitchBytes < 4LL * width) return;
        const std::u32string codes = Decode(text, length);
        auto row = [&](long long py) {
            return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + py * pitchBytes);
        };

        if (opaque) {
            long long total = 0;
            for (char32_t cp : codes) total += GlyphFor(cp).advance;
            const long long x0 = std::max<long long>(x, 0), x1 = std::min<long long>(x + total, width);
            const long long y0 = std::max<long long>(y, 0), y1 = std::min<long long>(1LL * y + cellHeight_, height);
            for (long long py = y0; py < y1; ++py)
                if (x0 < x1) std::fill(row(py) + x0, row(py) + x1, paper);
        }

        long long pen = x;
        const long long baseline = 1LL * y + ascent_;
        for (char32_t cp : codes) {
            const Glyph& g = GlyphFor(cp);
            const long long gx = pen + g.left, gy = baseline - g.top;
            for (int r = 0; r < g.rows; ++r) {
                const long long py = gy + r;
                if (py < 0 || py >= height) continue;
                uint32_t* dst = row(py);
                const uint8_t* src = &g.on[static_cast<size_t>(r) * g.width];
                for (int c = 0; c < g.width; ++c) {
                    const long long px = gx + c;
                    if (src[c] && px >= 0 && px < width) dst[px] = ink;
                }
            }
            pen += g.advance;
        }
    }

private:
    bool SizeScalable(int height, bool oblique) {
        FT_Face face = face_->face;
        const double unitsPerEm = face->units_per_EM;
        if (unitsPerEm <= 0) return false;
        double up = face->ascender, down = -face->descender;
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            up = os2->usWinAscent;
            down = os2->usWinDescent;
        }
        if (up + down <= 0) { up = unitsPerEm * 0.8; down = unitsPerEm * 0.2; }

        double emPixels;
        if (height > 0) {   // cell height
            emPixels = height * unitsPerEm / (up + down);
            ascent_ = static_cast<int>(std::lround(up * height / (up + down)));
            cellHeight_ = height;
        } else {            // em height
            emPixels = -height;
            ascent_ = static_cast<int>(std::lround(up * emPixels / unitsPerEm));
            cellHeight_ = ascent_ + static_cast<int>(std::lround(down * emPixels / unitsPerEm));
        }
        cellHeight_ = std::max(cellHeight_, 1);
        const FT_F26Dot6 size = std::max<FT_F26Dot6>(64, std::lround(emPixels * 64));
        if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) return false;
        oblique_ = oblique;
        return true;
    }

    bool SizeBitmap(int height) {
        FT_Face face = face_->face;
        if (face->num_fixed_sizes <= 0) return false;
        // Cell heights are compared for positive heights, em sizes for negative ones.
        auto measureOf = [&](int i) {
            const FT_Bitmap_Size& s = face->available_sizes[i];
            return height > 0 ? static_cast<int>(s.height) : static_cast<int>((s.y_ppem + 32) >> 6);
        };
        const int target = std::abs(height);
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            const int d = std::abs(measureOf(i) - target), bestD = std::abs(measureOf(best) - target);
            if (d < bestD || (d == bestD && measureOf(i) < measureOf(best))) best = i;
        }
        if (FT_Select_Size(face, best) != 0) return false;
        const FT_Size_Metrics& m = face->size->metrics;
        ascent_ = static_cast<int>((m.ascender + 32) >> 6);
        cellHeight_ = static_cast<int>((m.ascender - m.descender + 32) >> 6);
        if (cellHeight_ <= 0) {
            cellHeight_ = face->available_sizes[best].height;
            ascent_ = cellHeight_;
        }
        return true;
    }

    std::u32string Decode(const char* text, int length) const {
        std::u32string codes;
        if (!text) return codes;
        const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
        const auto* bytes = reinterpret_cast<const unsigned char*>(text);
        codes.reserve(n);
        for (size_t i = 0; i < n;) codes.push_back(utf8_ ? NextUtf8(bytes, n, i) : FromCp1252(bytes[i++]));
        return codes;
    }

    // Synthetic bold for a face without a bold style: the glyph is inked a
    // second time one pixel to the right, and advances one pixel further.
    static void Embolden(Glyph& g) {
        std::vector<uint8_t> wide(static_cast<size_t>(g.width + 1) * g.rows, 0);
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.width; ++c)
                if (g.on[static_cast<size_t>(r) * g.width + c]) {
                    wide[static_cast<size_t>(r) * (g.width + 1) + c] = 1;
                    wide[static_cast<size_t>(r) * (g.width + 1) + c + 1] = 1;
                }
        g.on.swap(wide);
        g.width += 1;
        g.advance += 1;
    }

    const Glyph& GlyphFor(char32_t cp) const {
        if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second;
        Glyph& g = glyphs_[cp];
        FT_Face face = face_->face;
        FT_Activate_Size(size_);
        FT_Matrix shear = {0x10000, kObliqueShear, 0, 0x10000};
        FT_Set_Transform(face, oblique_ ? &shear : nullptr, nullptr);
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO);
        if (error && index != 0) error = FT_Load_Glyph(face, 0, FT_LOAD_TARGET_MONO);
        FT_Set_Transform(face, nullptr, nullptr);
        if (error) return g;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
            return g;

        g.advance = std::max(0, static_cast<int>((slot->advance.x + 32) >> 6));
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.on.assign(static_cast<size_t>(g.width) * g.rows, 0);
        for (int r = 0; r < g.rows; ++r) {
            const unsigned char* src = bm.buffer + static_cast<long>(r) * bm.pitch;
            for (int c = 0; c < g.width; ++c) {
                bool on = false;
                switch (bm.pixel_mode) {
                    case FT_PIXEL_MODE_MONO: on = (src[c >> 3] >> (7 - (c & 7))) & 1; break;
                    case FT_PIXEL_MODE_GRAY: on = src[c] >= 128; break;
                    case FT_PIXEL_MODE_BGRA: on = src[c * 4 + 3] >= 128; break;
                    default: break;
                }
                g.on[static_cast<size_t>(r) * g.width + c] = on;
            }
        }
        if (embolden_) Embolden(g);
        return g;
    }

    std::shared_ptr<OpenFace> face_;   // shared open face
    FT_Size size_ = nullptr;           // this font's size on that face
    bool utf8_ = false;                // strings are UTF-8 (double-byte sets), else Windows-1252
    bool embolden_ = false;            // bold asked of a face that is not bold
    bool oblique_ = false;             // italic asked of a scalable face that is upright
    mutable std::unordered_map<char32_t, Glyph> glyphs_;  // rendered glyphs by character
};

}  // namespace

//------------------------------------------------------------------------------
// Font creation
//------------------------------------------------------------------------------
std::unique_ptr<Font> CreateFont(const FontRequest& request) {
    const font_internal::FaceChoice choice = font_internal::ChooseFaces(request);
    const bool bold = request.weight >= 600;
    for (const font_internal::FaceFile& file : choice.files) {
        std::shared_ptr<OpenFace> face = OpenFaceFile(file.path, file.index);
        if (!face) continue;
        auto font = std::make_unique<FreeTypeFont>(face, IsDoubleByteCharset(request.charset));
        if (font->Init(choice.height, bold && !file.bold, request.italic && !file.italic)) return font;
    }
    return nullptr;
}

}  // namespace orvel::platform
