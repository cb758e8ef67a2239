// Orvel text — fonts rendered once into a glyph atlas, then strings drawn as
// textured, alpha-blended quads through the device in batches of 50
// characters. Double-byte character sets are drawn straight onto the
// drawing surface instead.
//
// The atlas bakes the colours in when the text background is not 0, so ink
// changes then rebuild it; keeping the background ink at 0 avoids rebuilds.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "platform/font/font.hpp"
#include "platform/gfx/device.hpp"
#include "text/text.hpp"
#include "text/work_string.hpp"

#include <orvel/text.hpp>

namespace orvel::text {

//------------------------------------------------------------------------------
// Defines and types
//------------------------------------------------------------------------------
namespace {

// Codes 32 to 255 make 224 atlas entries, so any byte at or above 32 indexes the tables with `byte
// - 32`, from 0 to 223. Each character is two triangles, six vertices, so 50 characters use 300
// vertices, and 8400 bytes gives 28 bytes per vertex.
constexpr int kFirstChar = 32, kCharCount = 224;            // codes 32 to 255
constexpr int kBatchChars = 50;                             // characters per draw
constexpr uint32_t kVertexBufferBytes = 8400;               // 300 vertices
constexpr uint32_t kTextFvf = gfx::kTexturedVertexFvf;
constexpr int kPositionalBytes = 288;

using TextVertex = gfx::TexturedVertex;

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct TextState {
    CoreData* core = nullptr;              // the core data record
    ErrorRecord* errors = nullptr;
    gfx::Device* device = nullptr;         // the display device
    gfx::Direct3D* d3d = nullptr;          // its factory

    // Font settings
    char face[80] = "fixedsys";            // face name
    uint32_t size = 12;                    // pixels for the ANSI set; at most 100
    int32_t charset = 0;                   // character set given with the face
    int32_t lastCharset = 0;               // last non-zero set a font was made with
    bool bold = false, italic = false, opaque = false;
    uint32_t textForeground = 0xFFFFFFFF;  // copied from the foreground ink
    uint32_t textBackground = 0xFF000000;  // copied from the background ink
    bool doubleByte = false;               // last set is 128, 129, 134 or 136
    float scale = 1.0f;                    // below 1 when the atlas had to shrink

    // Glyph atlas
    gfx::Texture* atlas = nullptr;
    // The format the atlas texture is created in. Only a 16-bit format is filled texel by texel in
    // BuildAtlas.
    gfx::Format atlasFormat = gfx::FMT_A4R4G4B4;
    int atlasSide = 256;
    // Normalised texture coordinates (0 to 1) of each character's cell, margin included, so a cell
    // is `g.w + 1 + 2 * margin` texels wide.
    float tex[kCharCount][4] = {};         // tx1, ty1, tx2, ty2 per code (margin included)
    int margin = 0;                        // texels round every cell for ink beyond the character's box
    // Measured width less the italic lean, divided by `scale`, so a shrunken atlas still advances
    // the pen by full-size amounts.
    int32_t width[kCharCount] = {};        // advance in screen pixels
    int32_t height[kCharCount] = {};       // cell height in pixels
    std::unique_ptr<platform::Font> font;  // kept for the double-byte path

    // Device objects
    gfx::VertexBuffer* vertices = nullptr; // dynamic, 50 characters
    gfx::StateBlock* savedState = nullptr;
    gfx::StateBlock* drawState = nullptr;
    uint8_t* positional = nullptr;         // 3D text data (no 2D use)
    int atlasBuilds = 0;                   // atlases built, for tests
};

// The single module state. Constructor resets it to these defaults but keeps the core record
// pointer.
TextState S;

//------------------------------------------------------------------------------
// Font and atlas
//------------------------------------------------------------------------------
void ProbeAtlasFormat() {
    using namespace gfx;
    // Start from A4R4G4B4 so it stays the choice when there is no factory or draw surface to check
    // against.
    S.atlasFormat = FMT_A4R4G4B4;
    if (!S.d3d || !S.core || !S.core->drawSurface) return;
    Format display = S.core->drawSurface->GetFormat();
    if (S.d3d->CheckDeviceFormat(0, DEVTYPE_HAL, display, 0, 3, FMT_A4R4G4B4) == kOk) return;
    // The fallback order when the display rejects A4R4G4B4. The first entry the device check
    // accepts is kept; if none is accepted, the last one tried stays in `atlasFormat`.
    static const Format kTry[] = {FMT_A4R4G4B4, FMT_A8R3G3B2, FMT_A1R5G5B5, FMT_X1R5G5B5, FMT_A8R8G8B8, FMT_A2B10G10R10,
                                  FMT_X8R8G8B8, FMT_R8G8B8, FMT_R5G6B5, FMT_R3G3B2, FMT_X4R4G4B4, FMT_G16R16};
    for (Format f : kTry) {
        S.atlasFormat = f;
        if (S.d3d->CheckDeviceFormat(0, DEVTYPE_HAL, display, 0, 3, f) == kOk) return;
    }
}

// Builds the font request from the settings; three cases decide the height.
std::unique_ptr<platform::Font> MakeFont() {
    platform::FontRequest r;
    r.face = S.face;
    r.weight = S.bold ? 700 : 400;
    r.italic = S.italic;
    // An explicit character set uses the size directly as the height and is remembered in
    // `lastCharset`, so later builds with set 0 keep using it.
    if (S.charset != 0) {
        r.height = static_cast<int>(S.size);
        r.charset = S.charset;
        S.lastCharset = S.charset;
    } else if (S.lastCharset == 0) {
        // No set ever given: the size in pixels, times `scale` from an earlier build that had to
        // shrink.
        r.height = static_cast<int>(static_cast<float>(S.size) * S.scale);
        r.charset = 0;
    } else {
        // A character height in points through the device's pixels per inch.
        int ppi = static_cast<int>(static_cast<float>(platform::FontPixelsPerInchY()) * S.scale);
        // Points to pixels, rounded to the nearest by adding 36 before dividing by 72: size 11 at
        // 96 pixels per inch gives (1056 + 36) / 72 = 15, stored negated.
        r.height = -static_cast<int>((static_cast<int64_t>(S.size) * ppi + 36) / 72);
        r.charset = S.lastCharset;
    }
    // These four set values send DrawString to the direct-surface path instead of the atlas.
    S.doubleByte = S.lastCharset == 128 || S.lastCharset == 129 || S.lastCharset == 134 || S.lastCharset == 136;
    return platform::CreateFont(r);
}

// One character's place in the atlas: its pen position, the measured
// extent and, for italics, the lean and the drawing offset.
struct GlyphCell {
    int x = 0, y = 0, w = 0, h = 0, lean = 0, offset = 0;
};
using GlyphCells = std::array<GlyphCell, kCharCount>;

// Place the measured glyphs row by row in a square of `side`, each in a cell
// of its box plus `margin` all round: a glyph that would pass the right edge
// starts a new row below the tallest cell of the row before. False when the
// last row passes the bottom.
bool PlaceGlyphs(GlyphCells& cells, int side, int margin) {
    // Example with `side` 256, cells 20 wide and the ANSI set: pens at 0, 35, ..., 245; at 245 the
    // cell would end at 265, so seven cells fit per row.
    int penX = 0, penY = 0, rowHeight = 0;
    for (GlyphCell& g : cells) {
        const int cellW = g.w + 1 + 2 * margin, cellH = g.h + 1 + 2 * margin;
        // The `penX > 0` test keeps a cell wider than the whole side at the start of its row. The
        // bounds check below then fails instead of wrapping again.
        if (penX + cellW > side && penX > 0) {
            penX = 0;
            penY += rowHeight + 1;
            rowHeight = 0;
        }
        g.x = penX;
        g.y = penY;
        rowHeight = std::max(rowHeight, cellH);
        // Each cell is followed by a 1-texel gap, plus 14 more when the character set is 0.
        penX += cellW + 1 + (S.charset == 0 ? 14 : 0);
        if (g.x + cellW > side || g.y + cellH > side) return false;
    }
    return true;
}

// How far any character's ink reaches beyond its box (its advance by the cell
// height): accents above capitals and tails can, and the atlas must hold them.
int InkBeyondBoxes(const platform::Font& font, const GlyphCells& cells) {
    int beyond = 0;
    std::vector<uint32_t> scratch;
    for (int i = 0; i < kCharCount; ++i) {
        const GlyphCell& g = cells[static_cast<size_t>(i)];
        // Each glyph is drawn alone with `g.h + 8` pixels of room on every side, so ink reaching
        // well outside its box is still caught.
        const int pad = g.h + 8, w = g.w + 1 + 2 * pad, h = g.h + 1 + 2 * pad;
        scratch.assign(static_cast<size_t>(w) * h, 0);
        const char ch = static_cast<char>(kFirstChar + i);
        font.Draw(scratch.data(), w, h, w * 4, pad + g.offset, pad, &ch, 1, 0x00FFFFFF, 0, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Coverage is read from the top four bits of the blue byte. The ink is white, so
                // those bits rise with coverage.
                if (((scratch[static_cast<size_t>(y) * w + x] >> 4) & 0xF) == 0) continue;
                // Distance of an inked pixel outside the box `[pad, pad + g.w] x [pad, pad +
                // g.h]`. Inside the box both terms are negative and `beyond` is unchanged.
                const int outX = std::max(pad - x, x - (pad + g.w)), outY = std::max(pad - y, y - (pad + g.h));
                beyond = std::max({beyond, outX, outY});
            }
    }
    return beyond;
}

void BuildAtlas() {
    using namespace gfx;
    // Counted before any step can fail, so a build that cannot make its font or texture still
    // counts.
    ++S.atlasBuilds;
    auto font = MakeFont();
    if (!font) return;
    GlyphCells cells;
    for (int c = kFirstChar; c < kFirstChar + kCharCount; ++c) {
        const char ch = static_cast<char>(c);
        GlyphCell& g = cells[static_cast<size_t>(c - kFirstChar)];
        font->Measure(&ch, 1, g.w, g.h);
        if (S.italic) {
            // Italic example: h 16, size 12 gives a lean of 4, width plus 9, and a drawing offset
            // of 2. The advance later subtracts the lean, so slanted characters overlap their
            // neighbours.
            g.lean = g.h / 4;
            g.w += static_cast<int>(S.size) / 3 + 5;
            g.offset = g.h / 8;
        }
    }
    // The side follows the height of "g" (256, 512 or 1024), doubled until
    // every glyph of the set fits: large sizes and wide sets need more room.
    int gw = 0, gh = 0;
    font->Measure("g", 1, gw, gh);
    // The starting side comes from the height of "g": up to 15 pixels gives 256, up to 40 gives
    // 512, otherwise 1024. DejaVu Sans at 24 gives 512.
    int side = gh <= 15 ? 256 : gh <= 40 ? 512 : 1024;
    Caps caps{};
    if (S.device) S.device->GetDeviceCaps(&caps);
    const int largest = caps.maxTextureWidth ? static_cast<int>(caps.maxTextureWidth) : 8192;
    const int margin = InkBeyondBoxes(*font, cells);
    while (!PlaceGlyphs(cells, side, margin) && side * 2 <= largest) side *= 2;
    S.scale = 1.0f;
    // Only reached when the starting side already exceeds the device limit. The ratio is kept so
    // widths and quad sizes are divided by it.
    if (largest < side) {
        S.scale = static_cast<float>(largest) / static_cast<float>(side);
        side = largest;
        PlaceGlyphs(cells, side, margin);
    }
    S.margin = margin;
    S.atlasSide = side;
    if (!S.device ||
        S.device->CreateTexture(static_cast<uint32_t>(side), static_cast<uint32_t>(side), 1, 0, S.atlasFormat,
                                POOL_MANAGED, &S.atlas) != kOk) {
        // On failure the font is still kept, so measuring and the double-byte path keep working
        // without an atlas.
        S.atlas = nullptr;
        core::ErrorMessage("Unable to create font texture in text library");
        S.font = std::move(font);
        return;
    }
    // White glyphs on black, as a desktop draws into a 32-bit DIB.
    std::vector<uint32_t> dib(static_cast<size_t>(side) * side, 0);
    const float fs = static_cast<float>(side);
    for (int i = 0; i < kCharCount; ++i) {
        const GlyphCell& g = cells[static_cast<size_t>(i)];
        const char ch = static_cast<char>(kFirstChar + i);
        font->Draw(dib.data(), side, side, side * 4, g.x + margin + g.offset, g.y + margin, &ch, 1, 0x00FFFFFF, 0,
                   true);
        // Example: g.x 0, g.w 8, margin 0 on a 256 side gives u from 0 to 9/256.
        S.tex[i][0] = static_cast<float>(g.x) / fs;
        S.tex[i][1] = static_cast<float>(g.y) / fs;
        S.tex[i][2] = static_cast<float>(g.x + g.w + 1 + 2 * margin) / fs;
        S.tex[i][3] = static_cast<float>(g.y + g.h + 1 + 2 * margin) / fs;
        S.height[i] = g.h;
        S.width[i] = static_cast<int32_t>(static_cast<float>(g.w - g.lean) / S.scale);
    }
    // Fill 16-bit atlases as 4-4-4-4 texels, alpha in the top nibble.
    if (FormatBits(S.atlasFormat) == 16) {
        LockedRect lr;
        if (S.atlas->LockRect(0, &lr, nullptr, 0) == kOk) {
            auto nibbles = [](uint32_t colour) {
                // Each 8-bit channel becomes 4 bits by dividing by 16: 0xFF gives 15 and 0x80
                // gives 8.
                uint32_t r = std::min<uint32_t>(((colour >> 16) & 0xFF) / 16, 15);
                uint32_t g = std::min<uint32_t>(((colour >> 8) & 0xFF) / 16, 15);
                uint32_t b = std::min<uint32_t>((colour & 0xFF) / 16, 15);
                return static_cast<uint16_t>((r << 8) | (g << 4) | b);
            };
            // With background 0 the glyph is plain white and the vertex colour tints it. Otherwise
            // the foreground is baked in, which is why foreground changes then need a rebuild.
            const uint16_t glyph = S.textBackground == 0 ? 0x0FFF : nibbles(S.textForeground);
            const uint16_t background = (S.textBackground != 0 && S.opaque) ? nibbles(S.textBackground) : 0;
            for (int y = 0; y < side; ++y) {
                auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch);
                const uint32_t* src = dib.data() + static_cast<size_t>(y) * side;
                for (int x = 0; x < side; ++x) {
                    uint32_t coverage = (src[x] >> 4) & 0xF;
                    // A texel's alpha is the coverage. Background texels carry at most the
                    // background's colour bits with alpha 0, so source-alpha blending leaves the
                    // screen under them unchanged.
                    row[x] = coverage ? static_cast<uint16_t>((coverage << 12) | glyph) : background;
                }
            }
            S.atlas->UnlockRect(0);
        }
    }
    S.font = std::move(font);
}

// The atlas texture is recorded into the block, so both blocks must be recorded again whenever the
// atlas is recreated.
void RecordStateBlock(gfx::StateBlock** out) {
    using namespace gfx;
    Device* d = S.device;
    d->BeginStateBlock();
    d->SetTexture(0, S.atlas);
    d->SetRenderState(RS_ALPHABLENDENABLE, 1);
    d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    d->SetRenderState(RS_FILLMODE, FILL_SOLID);
    d->SetRenderState(RS_CULLMODE, CULL_CCW);
    d->SetRenderState(RS_ZENABLE, 0);
    d->SetRenderState(RS_STENCILENABLE, 0);
    d->SetRenderState(RS_CLIPPING, 1);
    d->SetRenderState(RS_VERTEXBLEND, 0);
    d->SetRenderState(RS_INDEXEDVERTEXBLENDENABLE, 0);
    d->SetRenderState(RS_FOGENABLE, 0);
    ModulateTextureByColour(d);
    d->SetSamplerState(0, SAMP_MINFILTER, FILTER_LINEAR);
    d->SetSamplerState(0, SAMP_MAGFILTER, FILTER_LINEAR);
    d->SetSamplerState(0, SAMP_MIPFILTER, FILTER_NONE);
    d->SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, 0);
    d->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    d->EndStateBlock(out);
}

void CreateDeviceObjects() {
    using namespace gfx;
    if (!S.device) return;
    // A dynamic default-pool buffer holding one batch of 50 characters.
    if (S.device->CreateVertexBuffer(kVertexBufferBytes, USAGE_DYNAMIC | USAGE_WRITEONLY, 0, POOL_DEFAULT, &S.vertices) != kOk) {
        S.vertices = nullptr;
        core::ErrorMessage("Unable to create vertex buffer for text library");
    }
    if (S.savedState) S.savedState->Release();
    if (S.drawState) S.drawState->Release();
    S.savedState = S.drawState = nullptr;
    // The same states go into both blocks. `savedState` is captured from the device before each
    // draw to restore the caller's settings afterwards. `drawState` is applied to set up text
    // drawing.
    RecordStateBlock(&S.savedState);
    RecordStateBlock(&S.drawState);
}

void ReleaseAtlasAndBuffer() {
    if (S.atlas) S.atlas->Release();
    if (S.vertices) S.vertices->Release();
    S.atlas = nullptr;
    S.vertices = nullptr;
}

// Order matters: the old texture goes first, the atlas is built, then the state blocks are
// recorded with the new texture.
void Rebuild() {
    if (!S.device) return;
    ReleaseAtlasAndBuffer();
    BuildAtlas();
    CreateDeviceObjects();
}

// Copy the inks; rebuild when a baked-in colour changed.
void SyncInk() {
    if (!S.core) return;
    // A foreground change only matters when a background bakes colours in. A background change
    // always rebuilds, because it decides between the baked and the white atlas.
    if (S.core->inkForeground != S.textForeground) {
        S.textForeground = S.core->inkForeground;
        if (S.textBackground != 0) Rebuild();
    }
    if (S.core->inkBackground != S.textBackground) {
        S.textBackground = S.core->inkBackground;
        Rebuild();
    }
}

//------------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------------
void DrawDoubleByte(int x, int y, const char* s) {
    gfx::Surface* surface = S.core ? S.core->drawSurface : nullptr;
    // Only 32-bit surfaces are written. The whole string is drawn at once, with length -1, with
    // both colours forced opaque.
    if (!surface || !S.font || gfx::FormatBytes(surface->GetFormat()) != 4) return;
    gfx::LockedRect lr;
    if (surface->LockRect(&lr, nullptr, 0) != gfx::kOk) return;
    S.font->Draw(static_cast<uint32_t*>(lr.bits), static_cast<int>(surface->Width()), static_cast<int>(surface->Height()),
                 lr.pitch, x, y, s, -1, 0xFF000000u | S.textForeground, 0xFF000000u | S.textBackground, S.opaque);
    surface->UnlockRect();
}

void DrawString(int x, int y, const char* s) {
    using namespace gfx;
    if (!s) return;
    if (S.doubleByte && S.font) {
        DrawDoubleByte(x, y, s);
        return;
    }
    Device* d = S.device;
    if (!d || !S.vertices || !S.savedState || !S.drawState) return;
    // The caller's state is captured first and applied again on every exit path, including a
    // failed lock.
    S.savedState->Capture();
    S.drawState->Apply();
    d->SetVertexShader(nullptr);
    d->SetFVF(kTextFvf);
    d->SetStreamSource(0, S.vertices, 0, sizeof(TextVertex));
    void* locked = nullptr;
    if (S.vertices->Lock(0, 0, &locked, LOCK_DISCARD) != kOk) {
        S.savedState->Apply();
        return;
    }
    auto* v = static_cast<TextVertex*>(locked);
    // A baked atlas is drawn with white vertices so its colours pass unchanged; a white atlas
    // takes the foreground from the vertex colour.
    uint32_t colour = S.textBackground != 0 ? 0xFFFFFFFFu : S.textForeground;
    // An all-zero ink is replaced by opaque near-black so such text still draws.
    if (S.textBackground == 0 && S.textForeground == 0) colour = 0xFF010101u;
    const float side = static_cast<float>(S.atlasSide);
    float penX = static_cast<float>(x), penY = static_cast<float>(y);
    int batched = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        const int c = *p;
        if (c == 10) {
            penX = static_cast<float>(x);
            // A line feed returns to `x` and moves down by the space character's cell height
            // without the margins, which is its box height plus 1.
            penY += (S.tex[0][3] - S.tex[0][1]) * side - 2.0f * static_cast<float>(S.margin);
            continue;
        }
        if (c < kFirstChar) continue;
        const float* t = S.tex[c - kFirstChar];
        const float w = (t[2] - t[0]) * side / S.scale, h = (t[3] - t[1]) * side / S.scale;
        const float m = static_cast<float>(S.margin) / S.scale;
        // The quad starts one margin up and left of the pen, so the character's box lands on the
        // pen. The half-pixel shift aligns texel centres with pixel centres.
        const float l = penX - m - 0.5f, top = penY - m - 0.5f, r = l + w, b = top + h;
        TextVertex* q = v + batched * 6;
        q[0] = {l, b, 0.9f, 1.0f, colour, t[0], t[3]};
        q[1] = {l, top, 0.9f, 1.0f, colour, t[0], t[1]};
        q[2] = {r, b, 0.9f, 1.0f, colour, t[2], t[3]};
        q[3] = {r, top, 0.9f, 1.0f, colour, t[2], t[1]};
        q[4] = {r, b, 0.9f, 1.0f, colour, t[2], t[3]};
        q[5] = {l, top, 0.9f, 1.0f, colour, t[0], t[1]};
        penX += static_cast<float>(S.width[c - kFirstChar]);
        // A full batch is drawn, and the buffer is locked again with discard before continuing: 51
        // characters make two draw calls.
        if (++batched == kBatchChars) {
            S.vertices->Unlock();
            d->DrawPrimitive(PT_TRIANGLELIST, 0, kBatchChars * 2);
            batched = 0;
            if (S.vertices->Lock(0, 0, &locked, LOCK_DISCARD) != kOk) break;
            v = static_cast<TextVertex*>(locked);
        }
    }
    S.vertices->Unlock();
    if (batched) d->DrawPrimitive(PT_TRIANGLELIST, 0, static_cast<uint32_t>(batched * 2));
    S.savedState->Apply();
}

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
void ReleaseAll() {
    ReleaseAtlasAndBuffer();
    if (S.savedState) S.savedState->Release();
    if (S.drawState) S.drawState->Release();
    S.savedState = S.drawState = nullptr;
    S.font.reset();
    delete[] S.positional;
    S.positional = nullptr;
}

// The settings are reset to defaults here; callers that keep settings must copy them back
// afterwards, as RefreshD3D does.
bool Constructor() {
    ReleaseAll();
    CoreData* keep = S.core;
    S = TextState{};
    S.core = keep;
    S.device = display::GetDevice();
    S.d3d = display::GetDirect3D();
    // A zero-filled buffer. A failed allocation is reported but construction still succeeds.
    S.positional = new (std::nothrow) uint8_t[kPositionalBytes]();
    if (!S.positional) core::ErrorMessage("Unable to allocate memory for positional data in text library");
    // Obtained here and released in Destructor.
    WorkString();
    return true;
}

void Destructor() {
    ReleaseWorkString();
    ReleaseAll();
    if (S.core) S.core->textRoutines = {};
    S.core = nullptr;
}

void SetErrorHandler(ErrorRecord* record) { S.errors = record; }

void SetFontRoutine(const char* face, int size) {
    SetTextFont(face);
    SetTextSize(size);
}

void PassCoreData(CoreData* record) {
    S.core = record;
    // Gives the core a table of text routines so it can draw and measure through this library.
    record->textRoutines = {[](int x, int y, const char* s) { orvel::Text(x, y, s); }, &SetFontRoutine,
                            [](const char* s) { return orvel::TextWidth(s); },
                            [](const char* s) { return orvel::TextHeight(s); }, &orvel::SetTextColour};
    // The format is probed before the first build, because BuildAtlas creates the texture in it.
    ProbeAtlasFormat();
    BuildAtlas();
    CreateDeviceObjects();
}

void RefreshD3D(int mode) {
    if (mode == 0) {
        ReleaseAll();
    } else if (mode == 1) {
        // Construct again and pass the record again, keeping the settings.
        TextState keep;
        std::memcpy(keep.face, S.face, sizeof(S.face));
        keep.size = S.size;
        keep.charset = S.charset;
        keep.lastCharset = S.lastCharset;
        keep.bold = S.bold;
        keep.italic = S.italic;
        keep.opaque = S.opaque;
        CoreData* record = S.core;
        Constructor();
        std::memcpy(S.face, keep.face, sizeof(S.face));
        S.size = keep.size;
        S.charset = keep.charset;
        S.lastCharset = keep.lastCharset;
        S.bold = keep.bold;
        S.italic = keep.italic;
        S.opaque = keep.opaque;
        // The record is passed again after reconstruction, which probes, builds and records
        // everything anew.
        if (record) PassCoreData(record);
    }
}

}  // namespace

int AtlasBuildCount() { return S.atlasBuilds; }
int AtlasSide() { return S.atlasSide; }
gfx::Texture* AtlasTexture() { return S.atlas; }
const platform::Font* AtlasFont() { return S.font.get(); }

void GlyphCellOf(int code, int cell[4]) {
    // Codes outside 32 to 255 are clamped to the nearest end. Normalised coordinates times the
    // side give texel edges: 9/256 on a 256 side gives 9.
    const float* t = S.tex[std::clamp(code, kFirstChar, kFirstChar + kCharCount - 1) - kFirstChar];
    for (int i = 0; i < 4; ++i) cell[i] = static_cast<int>(std::lround(t[i] * static_cast<float>(S.atlasSide)));
}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

}  // namespace orvel::text

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------
namespace orvel {

using text::S;

void Text(int x, int y, StringArg s) {
    // The inks are synced before drawing so a baked atlas matches the current colours.
    text::SyncInk();
    text::DrawString(x, y, s);
}

void CenterText(int x, int y, StringArg s) {
    text::SyncInk();
    // Integer halving: a width of 296 at x 300 puts the left edge at 152.
    text::DrawString(x - TextWidth(s) / 2, y, s);
}

int TextWidth(StringArg s) {
    if (!s) return 0;
    int w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str()); *p; ++p)
        if (*p >= 32) w += S.width[*p - 32];
    return w;
}

int TextHeight(StringArg s) {
    if (!s) return 0;
    int h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str()); *p; ++p)
        if (*p >= 32) h = std::max(h, static_cast<int>(S.height[*p - 32]));
    return h;
}

void SetTextFont(StringArg face) {
    // Names longer than 79 characters are cut to fit, and a null face becomes an empty name.
    std::snprintf(S.face, sizeof(S.face), "%s", face ? face.c_str() : "");
    text::Rebuild();
}

void SetTextFont(StringArg face, int characterSet) {
    std::snprintf(S.face, sizeof(S.face), "%s", face ? face.c_str() : "");
    S.charset = characterSet;
    text::Rebuild();
}

void SetTextSize(int size) {
    const uint32_t asked = static_cast<uint32_t>(size);
    // The comparison uses the raw request before limiting. A stored 100 against a request of 150
    // rebuilds every time, while a request of exactly 100 does nothing.
    if (asked == S.size) return;
    // A negative size turns into a large unsigned value and is limited to 100 like any other.
    S.size = asked > 100 ? 100 : asked;
    text::Rebuild();
}

// Each style setter rebuilds even when the style is unchanged.
void SetTextPlain() { S.bold = false; S.italic = false; text::Rebuild(); }
void SetTextItalic() { S.bold = false; S.italic = true; text::Rebuild(); }
void SetTextBold() { S.bold = true; S.italic = false; text::Rebuild(); }
void SetTextBoldItalic() { S.bold = true; S.italic = true; text::Rebuild(); }
void SetTextOpaque() { S.opaque = true; text::Rebuild(); }
void SetTextTransparent() { S.opaque = false; text::Rebuild(); }
int TextBackgroundIsOpaque() { return S.opaque ? 1 : 0; }
std::string TextFont() { return S.face; }
int TextSize() { return static_cast<int>(S.size); }
int TextStyle() { return (S.bold ? 2 : 0) + (S.italic ? 1 : 0); }

void SetTextColour(int alpha, int red, int green, int blue) {
    // Each part is masked to 8 bits and packed as ARGB: (255, 255, 0, 0) gives 0xFFFF0000.
    S.textForeground = (static_cast<uint32_t>(alpha & 0xFF) << 24) | (static_cast<uint32_t>(red & 0xFF) << 16) |
                       (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
}

void ListFonts() {
    // The checklist is emptied first, so it then holds only the font families, one per entry.
    core::ChecklistClear();
    for (const std::string& family : platform::ListFontFamilies()) core::ChecklistAdd(family.c_str());
}

}  // namespace orvel
