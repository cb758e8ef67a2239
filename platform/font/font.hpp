// Orvel platform — fonts: finding a face by name, measuring and drawing text.
//
// The text library renders its glyph atlas through this part, and draws the
// text of double-byte character sets straight onto a surface with it. Faces
// are found with fontconfig and rendered with FreeType, without antialiasing:
// every pixel a glyph touches is either fully inked or left alone.
//
// Character codes:
// - character set 0 (ANSI): every byte is one Windows-1252 character
//   (0x80-0x9F are that code page's punctuation and letters, 0xA0-0xFF are
//   Latin-1);
// - the double-byte character sets (128 Japanese, 129 Korean, 134 Simplified
//   Chinese, 136 Traditional Chinese): strings are UTF-8; a byte that does
//   not start a valid UTF-8 sequence stands for its Windows-1252 character,
//   so single bytes measured one by one still give a glyph.
//
// Face names:
// - "fixedsys" and "system" (any case) are the classic one-size system font:
//   the 8x16 strike of the bitmap face Terminus, whatever height is asked;
//   "terminal" is Terminus at the strike nearest the height asked;
// - any other name is looked up with fontconfig; a name that is not installed
//   gets fontconfig's best match, and finally DejaVu Sans, so creating a font
//   does not fail while any font is installed.
//
// Not thread-safe: fonts are created and used on the engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvel::platform {

// Character sets that draw their text as UTF-8 strings.
enum : int {
    kCharsetAnsi = 0, kCharsetShiftJis = 128, kCharsetHangul = 129,
    kCharsetGb2312 = 134, kCharsetChineseBig5 = 136,
};
bool IsDoubleByteCharset(int charset);

struct FontRequest {
    std::string face;      // family name as a program gives it ("fixedsys", "Arial", "DejaVu Sans Mono" ...)
    int height = 12;       // > 0: cell height in pixels (ascent + descent); < 0: character (em) height in pixels; 0: a default size
    int weight = 400;      // 700 bold (600 and above count as bold)
    bool italic = false;
    int charset = 0;       // 0 ANSI; 128/129/134/136 double-byte sets: a face covering that script is picked when the named face does not
};

class Font {
public:
    virtual ~Font() = default;

    // Extent of a string (or of one character), like a desktop text-extent
    // call: width = sum of the characters' advances in whole pixels, height =
    // the cell height. A negative length measures up to the terminating zero;
    // a null or empty text measures 0 wide.
    virtual void Measure(const char* text, int length, int& width, int& height) const = 0;

    int CellHeight() const { return cellHeight_; }   // ascent + descent, pixels
    int Ascent() const { return ascent_; }           // cell top to baseline, pixels

    // Draws text with its cell's top-left at (x, y) into 32-bit pixels
    // (top-down rows, pitch in bytes, at least width * 4), clipped to the
    // buffer. Pixels the glyphs cover get `ink` exactly as given (alpha byte
    // included); with `opaque`, the text's cell rectangle (its measured width
    // by the cell height) is first filled with `paper`. A negative length
    // draws up to the terminating zero.
    virtual void Draw(uint32_t* pixels, int width, int height, int pitchBytes, int x, int y,
                      const char* text, int length, uint32_t ink, uint32_t paper,
                      bool opaque) const = 0;

protected:
    int cellHeight_ = 0;
    int ascent_ = 0;
};

// Creates a font; never null while any font is installed.
std::unique_ptr<Font> CreateFont(const FontRequest& request);

// The installed font families, sorted case-insensitively, each name once.
std::vector<std::string> ListFontFamilies();

// Vertical resolution that point sizes are converted with.
int FontPixelsPerInchY();

}  // namespace orvel::platform
