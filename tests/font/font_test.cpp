// Fonts: the system face's fixed size, cell and em heights, glyph placement
// on the baseline, monochrome drawing with clipping and pitch, opaque cells,
// bold and italic, fallbacks, character codes and the family list.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/font/font.hpp"
#include "support/engine_fixture.hpp"

using orvel::platform::CreateFont;
using orvel::platform::Font;
using orvel::platform::FontRequest;
using orvel::platform::ListFontFamilies;

namespace {

// A pixel still equal to this was never touched.
constexpr uint32_t kBlank = 0x12345678;  // what the buffer holds before drawing
// Pixels are compared with this exact value, so a blended or opaque-forced pixel would not count
// as ink.
constexpr uint32_t kInk = 0x7F00FF00;    // alpha byte must come through unchanged
// Paper has alpha 0, so it can be told apart from both ink and blank.
constexpr uint32_t kPaper = 0x00ABCDEF;

// A 32-bit buffer with optional padding at the end of each row.
struct Canvas {
    // The pitch is counted in pixels here, and Draw passes it in bytes as pitch * 4.
    int width, height, pitch;  // pitch in pixels
    std::vector<uint32_t> px;
    // Row padding is filled with kBlank too, so a write into the padding can be detected.
    Canvas(int w, int h, int pad = 0) : width(w), height(h), pitch(w + pad), px(size_t(w + pad) * h, kBlank) {}
    uint32_t At(int x, int y) const { return px[size_t(y) * pitch + x]; }
    void Draw(const Font& font, int x, int y, const char* text, bool opaque = false) {
        font.Draw(px.data(), width, height, pitch * 4, x, y, text, -1, kInk, kPaper, opaque);
    }
};

// Where the ink went.
struct InkBox {
    // These start values let the first ink pixel set every side; a count of 0 means no ink and the
    // sides stay at these values.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1, count = 0;
};
InkBox FindInk(const Canvas& c) {
    InkBox box;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.At(x, y) == kInk) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
    return box;
}

struct Extent {
    int width = 0, height = 0;
};
Extent Measure(const Font& font, const char* text) {
    Extent e;
    font.Measure(text, -1, e.width, e.height);
    return e;
}

// The fields are face, height, weight, italic and charset, in that order; the tests use weight 400
// for regular and 700 for bold.
std::unique_ptr<Font> Make(const char* face, int height, int weight = 400, bool italic = false, int charset = 0) {
    return CreateFont(FontRequest{face, height, weight, italic, charset});
}

std::string Describe(const char* face, int height, int weight = 400, bool italic = false) {
    return std::string(face) + " height " + std::to_string(height) + " weight " + std::to_string(weight) +
           (italic ? " italic" : "");
}

// An exact, case-sensitive match against the listed family names.
bool Installed(const std::string& family) {
    const std::vector<std::string> families = ListFontFamilies();
    return std::find(families.begin(), families.end(), family) != families.end();
}

}  // namespace

//------------------------------------------------------------------------------
// The system face and sizes
//------------------------------------------------------------------------------
TEST(FontSize, SystemFaceKeepsOneSizeWhateverTheHeight) {
    // fixedsys and System give 8 by 16 whatever the height, sign, weight or slant, while terminal
    // picks a strike by height: 24 gives 12 by 24, 12 gives 6 by 12 and -16 gives 8 by 16.
    struct Case { const char* face; int height, weight; bool italic; int advance, cell; };
    const Case cases[] = {
        {"fixedsys", 12, 400, false, 8, 16}, {"FIXEDSYS", 0, 400, false, 8, 16},
        {"fixedsys", 1, 400, false, 8, 16},  {"fixedsys", 72, 400, false, 8, 16},
        {"fixedsys", -12, 400, false, 8, 16}, {"fixedsys", -40, 700, false, 8, 16},
        {"fixedsys", 12, 400, true, 8, 16},  {"System", 30, 700, true, 8, 16},
        // "terminal" keeps the strike nearest the height asked.
        {"terminal", 24, 400, false, 12, 24}, {"Terminal", 12, 400, false, 6, 12},
        {"terminal", -16, 400, false, 8, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.face, c.height, c.weight, c.italic));
        auto font = Make(c.face, c.height, c.weight, c.italic);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->CellHeight(), c.cell);
        const Extent one = Measure(*font, "A");
        EXPECT_EQ(one.width, c.advance);
        EXPECT_EQ(one.height, c.cell);
        // The string has 13 characters, so 13 advances prove every glyph has the same width.
        EXPECT_EQ(Measure(*font, "Hello, world!").width, 13 * c.advance);
    }
}

// A positive height sets the cell, and a negative one sets the em, so the cell becomes about h *
// 2384 / 2048; for h = 24 that is about 27.9, and any value from 27 to 28.9 passes.
TEST(FontSize, PositiveHeightIsTheCellNegativeIsTheEm) {
    // DejaVu Sans' cell (Windows ascent 1901 + descent 483) is 2384 units on a 2048-unit em.
    for (int h : {9, 12, 16, 24, 40, 100}) {
        SCOPED_TRACE("height " + std::to_string(h));
        auto cell = Make("DejaVu Sans", h);
        auto em = Make("DejaVu Sans", -h);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(em, nullptr);
        EXPECT_EQ(cell->CellHeight(), h);
        EXPECT_EQ(Measure(*cell, "M").height, h);
        EXPECT_GT(cell->Ascent(), h / 2);
        EXPECT_LT(cell->Ascent(), h);
        EXPECT_NEAR(em->CellHeight(), h * 2384.0 / 2048.0, 1.0);
        EXPECT_EQ(Measure(*em, "M").height, em->CellHeight());
        // Below height 12 the wider em is not required to show in the measured width.
        if (h >= 12) {
            EXPECT_GT(Measure(*em, "MMMM").width, Measure(*cell, "MMMM").width);
        }
    }
    // Height 0 must still give a usable size above zero.
    auto standard = Make("DejaVu Sans", 0);
    ASSERT_NE(standard, nullptr);
    EXPECT_GT(standard->CellHeight(), 0);
    EXPECT_GT(Measure(*standard, "g").width, 0);
}

//------------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------------
TEST(FontDraw, GlyphsStayInTheirCellOnTheBaseline) {
    struct Case { const char* face; int height, weight; bool italic; };
    const Case cases[] = {
        {"fixedsys", 12, 400, false}, {"DejaVu Sans", 20, 400, false}, {"DejaVu Sans", -20, 400, false},
        {"DejaVu Sans Mono", 16, 700, false}, {"DejaVu Sans Mono", -24, 400, false},
    };
    // (x, y) is the top-left corner of the text cell, and the baseline is the row that lies Ascent
    // rows below y.
    const int x = 5, y = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.face, c.height, c.weight, c.italic));
        auto font = Make(c.face, c.height, c.weight, c.italic);
        ASSERT_NE(font, nullptr);
        const int baseline = y + font->Ascent();

        const Extent a = Measure(*font, "A");
        Canvas ca(64, 64);
        ca.Draw(*font, x, y, "A");
        // Every pixel is either untouched or exactly ink: there is no smoothing and no paper when
        // the cell is not opaque.
        for (uint32_t p : ca.px) ASSERT_TRUE(p == kBlank || p == kInk) << std::hex << p;
        const InkBox boxA = FindInk(ca);
        ASSERT_GT(boxA.count, 0);
        EXPECT_GE(boxA.left, x);
        EXPECT_LT(boxA.right, x + a.width);
        EXPECT_GE(boxA.top, y);
        // The bottom of "A" is the row just above the baseline row.
        EXPECT_EQ(boxA.bottom, baseline - 1);   // stands on the baseline

        const Extent g = Measure(*font, "g");
        EXPECT_GT(g.width, 0);
        EXPECT_EQ(g.height, font->CellHeight());
        Canvas cg(64, 64);
        cg.Draw(*font, x, y, "g");
        const InkBox boxG = FindInk(cg);
        EXPECT_GE(boxG.bottom, baseline);       // the descender goes below it
        EXPECT_LT(boxG.bottom, y + font->CellHeight());
    }
}

// With opaque set, every non-ink pixel inside the measured rectangle turns to paper, pixels
// outside stay blank, and the ink is the same as in the plain drawing.
TEST(FontDraw, OpaqueFillsTheTextCellAndKeepsTheInk) {
    for (auto [face, height] : {std::pair{"fixedsys", 12}, std::pair{"DejaVu Sans", 20}}) {
        SCOPED_TRACE(Describe(face, height));
        auto font = Make(face, height);
        ASSERT_NE(font, nullptr);
        const int x = 3, y = 4;
        const Extent e = Measure(*font, "Ag");
        Canvas plain(64, 48), filled(64, 48);
        plain.Draw(*font, x, y, "Ag");
        filled.Draw(*font, x, y, "Ag", true);
        for (int py = 0; py < filled.height; ++py)
            for (int px = 0; px < filled.width; ++px) {
                const bool inCell = px >= x && px < x + e.width && py >= y && py < y + e.height;
                const uint32_t want = plain.At(px, py) == kInk ? kInk : inCell ? kPaper : kBlank;
                ASSERT_EQ(filled.At(px, py), want) << "at " << px << "," << py;
            }
    }
}

// The same text drawn whole at (20, 20) is the reference: pixel (px, py) of a part drawn at (x, y)
// must equal the reference at (px + 20 - x, py + 20 - y), so (-6, -9) maps part (0, 0) to
// reference (26, 29).
TEST(FontDraw, ClipsToTheBufferAndKeepsToThePitch) {
    auto font = Make("DejaVu Sans", 24);
    ASSERT_NE(font, nullptr);
    Canvas whole(100, 60);
    whole.Draw(*font, 20, 20, "Ag");
    ASSERT_GT(FindInk(whole).count, 0);

    // Small buffers with three pixels of padding per row, the text hanging
    // over the top-left and over the bottom-right edges.
    for (auto [x, y] : {std::pair{-6, -9}, std::pair{8, 4}}) {
        SCOPED_TRACE("drawn at " + std::to_string(x) + "," + std::to_string(y));
        Canvas part(14, 12, 3);
        part.Draw(*font, x, y, "Ag");
        for (int py = 0; py < part.height; ++py) {
            for (int px = 0; px < part.width; ++px)
                ASSERT_EQ(part.At(px, py), whole.At(px + 20 - x, py + 20 - y)) << "at " << px << "," << py;
            // The three padding pixels of each row must stay blank, so rows are stepped by the
            // pitch and not by the width.
            for (int pad = part.width; pad < part.pitch; ++pad) ASSERT_EQ(part.px[size_t(py) * part.pitch + pad], kBlank);
        }
    }

    Canvas untouched(32, 32);
    // Far positions, including some near the int limits, must draw nothing at all, not even paper.
    for (auto [x, y] : {std::pair{1000, 0}, std::pair{0, 1000}, std::pair{-1000, 0}, std::pair{0, -1000},
                        std::pair{INT_MAX - 10, INT_MAX - 10}, std::pair{INT_MIN + 10, INT_MIN + 10}})
        untouched.Draw(*font, x, y, "Ag", true);
    // A pitch of 31 pixels is less than the width of 32, and this call must leave the buffer
    // untouched, as the null buffer on the next line must.
    font->Draw(untouched.px.data(), 32, 32, 31 * 4, 0, 0, "Ag", -1, kInk, kPaper, true);  // pitch too small
    font->Draw(nullptr, 32, 32, 32 * 4, 0, 0, "Ag", -1, kInk, kPaper, true);
    EXPECT_EQ(FindInk(untouched).count, 0);
    EXPECT_TRUE(std::all_of(untouched.px.begin(), untouched.px.end(), [](uint32_t p) { return p == kBlank; }));
}

//------------------------------------------------------------------------------
// Lookup and style
//------------------------------------------------------------------------------
TEST(FontLookup, MissingFaceFallsBackAndStillDraws) {
    // An unknown name, an empty name and a name that only begins like the system face all still
    // give a font that measures and draws.
    for (const char* face : {"No Such Face 4711", "", "fixedsys-not"}) {
        SCOPED_TRACE(std::string("face \"") + face + "\"");
        auto font = Make(face, 20);
        ASSERT_NE(font, nullptr);
        const Extent e = Measure(*font, "Ag");
        EXPECT_GT(e.width, 0);
        EXPECT_EQ(e.height, font->CellHeight());
        Canvas c(64, 48);
        c.Draw(*font, 2, 2, "Ag");
        EXPECT_GT(FindInk(c).count, 0);
    }
}

TEST(FontStyle, BoldIsHeavierThanRegular) {
    struct Case {
        const char* face;
        int height;
        // A strictly greater width is required only for emboldened faces; the others need only be
        // no narrower.
        bool emboldened;   // the family has no bold style: its one style is made heavier (and wider)
    };
    // DejaVu Sans Light has a single, light style.
    for (const Case& c : {Case{"fixedsys", 12, false}, Case{"DejaVu Sans", 20, false},
                          Case{"DejaVu Sans Mono", -16, false}, Case{"DejaVu Serif", 16, false},
                          Case{"DejaVu Sans Light", 20, true}}) {
        SCOPED_TRACE(Describe(c.face, c.height));
        // Only the light face may be absent; the other faces must be installed.
        if (c.emboldened && !Installed(c.face)) continue;
        auto regular = Make(c.face, c.height, 400), bold = Make(c.face, c.height, 700);
        ASSERT_NE(regular, nullptr);
        ASSERT_NE(bold, nullptr);
        Canvas r(160, 48), b(160, 48);
        r.Draw(*regular, 2, 2, "Hello");
        b.Draw(*bold, 2, 2, "Hello");
        EXPECT_GT(FindInk(b).count, FindInk(r).count);
        const int boldWidth = Measure(*bold, "Hello").width, regularWidth = Measure(*regular, "Hello").width;
        if (c.emboldened) {
            EXPECT_GT(boldWidth, regularWidth);
        } else {
            EXPECT_GE(boldWidth, regularWidth);
        }
    }
}

// A single tall stroke shows slant: leaning right means the leftmost ink in the top row lies more
// than 2 pixels right of the leftmost ink in the bottom row, and upright means the two match.
TEST(FontStyle, ItalicLeansToTheRight) {
    // DejaVu Sans Light has no slanted style of its own.
    for (const char* face : {"DejaVu Sans", "DejaVu Sans Light"}) {
        SCOPED_TRACE(face);
        if (!Installed(face)) continue;
        for (bool italic : {false, true}) {
            auto font = Make(face, 32, 400, italic);
            ASSERT_NE(font, nullptr);
            Canvas c(48, 48);
            c.Draw(*font, 8, 4, "l");
            const InkBox box = FindInk(c);
            ASSERT_GT(box.count, 0);
            auto leftmost = [&](int y) {
                for (int x = 0; x < c.width; ++x)
                    if (c.At(x, y) == kInk) return x;
                return -1;
            };
            if (italic) {
                EXPECT_GT(leftmost(box.top), leftmost(box.bottom) + 2);
            } else {
                EXPECT_EQ(leftmost(box.top), leftmost(box.bottom));
            }
        }
    }
}

// The strict less-than compares lowercase names, so the list is sorted without regard to case and
// no family appears twice, not even under a second spelling.
TEST(FontLookup, ListsInstalledFamiliesSortedAndOnce) {
    const std::vector<std::string> families = ListFontFamilies();
    EXPECT_TRUE(Installed("DejaVu Sans"));
    EXPECT_TRUE(Installed("Terminus"));
    auto lower = [](std::string s) {
        for (char& ch : s) ch = char(std::tolower((unsigned char)ch));
        return s;
    };
    for (size_t i = 1; i < families.size(); ++i)
        EXPECT_LT(lower(families[i - 1]), lower(families[i])) << families[i - 1] << " / " << families[i];
}

//------------------------------------------------------------------------------
// Character codes
//------------------------------------------------------------------------------
TEST(FontCodes, AnsiBytesAreWindows1252) {
    auto font = Make("DejaVu Sans", 20);
    ASSERT_NE(font, nullptr);
    // 0x81 has no character in the code page: the face's missing-glyph box.
    Canvas missing(48, 32);
    // 0x81 is drawn first as the reference for the missing-glyph box.
    missing.Draw(*font, 2, 2, "\x81");
    // Euro, S caron, OE, trade mark, Y diaeresis, e acute.
    for (const char* text : {"\x80", "\x8A", "\x8C", "\x99", "\x9F", "\xE9"}) {
        SCOPED_TRACE("byte " + std::to_string((unsigned char)text[0]));
        Canvas c(48, 32);
        c.Draw(*font, 2, 2, text);
        EXPECT_GT(FindInk(c).count, 0);
        // Each byte must draw something other than the missing-glyph box.
        EXPECT_NE(c.px, missing.px);
        EXPECT_GT(Measure(*font, text).width, 0);
    }
}

TEST(FontCodes, DoubleByteSetsTakeUtf8) {
    // A byte that starts no UTF-8 sequence stands for its Windows-1252
    // character, so each pair must draw the same.
    const std::pair<const char*, const char*> pairs[] = {
        {"\xE2\x82\xAC", "\x80"}, {"\xC3\xA9", "\xE9"}, {"A\xC5\xA0z", "A\x8Az"},
    };
    // For each of these character set numbers, a UTF-8 sequence and its single-byte counterpart
    // must measure the same and produce identical pixels.
    for (int charset : {128, 129, 134, 136}) {
        SCOPED_TRACE("character set " + std::to_string(charset));
        auto font = Make("DejaVu Sans", 20, 400, false, charset);
        ASSERT_NE(font, nullptr);
        for (auto [utf8, ansi] : pairs) {
            Canvas a(64, 40), b(64, 40);
            a.Draw(*font, 2, 2, utf8);
            b.Draw(*font, 2, 2, ansi);
            EXPECT_EQ(Measure(*font, utf8).width, Measure(*font, ansi).width);
            EXPECT_EQ(a.px, b.px);
        }
    }
}

//------------------------------------------------------------------------------
// A system whose fontconfig turns bitmap faces off
//------------------------------------------------------------------------------
namespace {

// Runs in a fresh process: starts fontconfig with `conf`, then looks for the
// system face. Returns the process's exit code, 0 when all is well.
int CheckSystemFaceUnder(const std::string& conf) {
    // The variable is set before the first fontconfig call in this process, so fontconfig starts
    // with this configuration.
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    int code = 0;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Terminus"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* listed = FcFontList(nullptr, pattern, objects);
    // Exit code 2 means the rejection did not take effect, so the check below would prove nothing;
    // a later failure replaces it with 1.
    if (listed && listed->nfont > 0) {
        std::fprintf(stderr, "fontconfig still lists Terminus\n");
        code = 2;
    }
    // The listed set may be null, and only the objects that were created are destroyed.
    if (listed) FcFontSetDestroy(listed);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);

    auto font = CreateFont(FontRequest{"fixedsys", 12});
    const Extent e = font ? Measure(*font, "A") : Extent{};
    // The system face must still measure 8 by 16, and ListFontFamilies must still report Terminus,
    // even though fontconfig itself no longer lists it.
    if (e.width != 8 || e.height != 16) {
        std::fprintf(stderr, "fixedsys measured %dx%d\n", e.width, e.height);
        code = 1;
    }
    if (!Installed("Terminus")) {
        std::fprintf(stderr, "Terminus is not listed\n");
        code = 1;
    }
    // std::_Exit does not flush stdio streams, so the messages are flushed first.
    std::fflush(stderr);
    return code;
}

}  // namespace

TEST(FontLookupDeathTest, SystemFaceIsFoundWhenFontconfigRejectsBitmapFaces) {
    // The check runs in a fresh process so that fontconfig starts with this
    // configuration: the system's font folder, every bitmap face rejected.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    orvel::test::TempDir dir;
    const std::string conf = dir / "fonts.conf";
    // The configuration reads only /usr/share/fonts and rejects every font that is not scalable,
    // which means every bitmap face.
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>/usr/share/fonts</dir>\n"
                           "  <selectfont><rejectfont><pattern><patelt name=\"scalable\"><bool>false</bool>"
                           "</patelt></pattern></rejectfont></selectfont>\n</fontconfig>\n";
    // The child runs the check and removes the temporary folder itself, then leaves with the
    // check's code.
    const auto run = [&] {
        const int code = CheckSystemFaceUnder(conf);
        std::error_code ec;
        std::filesystem::remove_all(dir.path(), ec);  // _Exit skips this process's destructors
        std::_Exit(code);
    };
    // The child must exit with code 0; any text on stderr is accepted.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}
