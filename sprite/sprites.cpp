// Orvel sprites — the sprite table, placing a sprite's quad, drawing the
// sprites of a frame, the background save modes, pasting images, and the
// library's entry points.
//
// A sprite's quad is four pre-transformed vertices, placed after every
// change of position, size, scale, offset or angle. Each frame the visible
// sprites are drawn in priority order (a stable sort, so equal priorities
// keep creation order); consecutive sprites with the same texture and
// transparency go to the device as one list of triangles, which draws
// exactly what one draw per sprite would.

#include <algorithm>
#include <cmath>

#include "display/display.hpp"
#include "sprite/sprite_internal.hpp"

namespace orvel::sprite {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr float kDegreesToRadians = 0.017453292f;

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
SpriteState S;

//------------------------------------------------------------------------------
// Internal routines
//------------------------------------------------------------------------------
SpriteRecord* Find(int sprite) { return S.sprites.Find(sprite); }

bool CheckNumber(int sprite) {
    // Valid sprite numbers run from 1 to kMaxNumber; 0 and negatives raise 301.
    if (sprite < 1 || sprite > kMaxNumber) {
        core::SetError(301);
        return false;
    }
    return true;
}

SpriteRecord* Checked(int sprite) {
    if (!CheckNumber(sprite)) return nullptr;
    SpriteRecord* r = Find(sprite);
    if (!r) core::SetError(302);
    return r;
}

// Colours are packed as alpha, red, green, blue from the high byte down. Alpha 128 with red 255
// and green and blue 0 gives 0x80FF0000.
void SetColour(SpriteRecord& r) {
    const uint32_t c = (static_cast<uint32_t>(r.alpha) << 24) | (static_cast<uint32_t>(r.red) << 16) |
                       (static_cast<uint32_t>(r.green) << 8) | static_cast<uint32_t>(r.blue);
    for (SpriteVertex& v : r.vertices) v.colour = c;
}

// Grid cells divide the image's texture extent, not 0 to 1. With 4 across, uScale 1 and frame 6,
// the cell is column 2, row 1, so u runs 0.5 to 0.75. Mirroring and flipping then swap the ends.
void SetTextureCoordinates(SpriteRecord& r) {
    float u0 = 0, u1 = r.uScale, v0 = 0, v1 = r.vScale;
    if (r.animationMode == 1 && r.framesAcross > 0 && r.framesDown > 0) {
        const int column = r.frame % r.framesAcross, row = r.frame / r.framesAcross;
        const float cu = r.uScale / static_cast<float>(r.framesAcross), cv = r.vScale / static_cast<float>(r.framesDown);
        u0 = static_cast<float>(column) * cu;
        u1 = static_cast<float>(column + 1) * cu;
        v0 = static_cast<float>(row) * cv;
        v1 = static_cast<float>(row + 1) * cv;
    }
    if (r.mirror) std::swap(u0, u1);
    if (r.flip) std::swap(v0, v1);
    // Vertex order is top-left, top-right, bottom-left, bottom-right, matching the quad corners
    // that PlaceVertices writes.
    r.vertices[0].u = u0; r.vertices[0].v = v0;
    r.vertices[1].u = u1; r.vertices[1].v = v0;
    r.vertices[2].u = u0; r.vertices[2].v = v1;
    r.vertices[3].u = u1; r.vertices[3].v = v1;
}

void PlaceVertices(SpriteRecord& r) {
    float left, right, top, bottom;
    // The explicit-size path ignores the scales. The scaled path truncates each scaled length
    // toward zero, so xScale 1.5 with width 33 gives 49, not 49.5. Scaled offset 10 at 1.5 makes
    // left -15.
    if (r.sizeX != 0) {
        left = static_cast<float>(-r.offsetX);
        right = static_cast<float>(r.sizeX - r.offsetX);
        top = static_cast<float>(-r.offsetY);
        bottom = static_cast<float>(r.sizeY - r.offsetY);
    } else {
        const auto trunc = [](float v) { return static_cast<float>(static_cast<int64_t>(v)); };
        left = -trunc(static_cast<float>(r.offsetX) * r.xScale);
        right = left + trunc(r.xScale * static_cast<float>(r.width));
        top = -trunc(static_cast<float>(r.offsetY) * r.yScale);
        bottom = top + trunc(r.yScale * static_cast<float>(r.height));
    }
    // Each corner is moved half a pixel up and left, the usual alignment of texels to pixels for
    // pre-transformed vertices.
    const float corners[4][2] = {{left - 0.5f, top - 0.5f}, {right - 0.5f, top - 0.5f},
                                 {left - 0.5f, bottom - 0.5f}, {right - 0.5f, bottom - 0.5f}};
    float c = 1.0f, s = 0.0f;
    // Only whole degrees in [0, 360) use the tables; 360 or -90 go through cos and sin. The
    // corners turn around the sprite's position, since they are relative to the hot spot.
    if (r.angle == std::floor(r.angle) && r.angle >= 0.0f && r.angle < 360.0f) {
        const int degree = static_cast<int>(r.angle);
        c = S.cosine[degree];
        s = S.sine[degree];
    } else {
        const float radians = r.angle * kDegreesToRadians;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0], y = corners[i][1];
        r.vertices[i].x = x * c - y * s + r.x;
        r.vertices[i].y = x * s + y * c + r.y;
    }
}

void InitialiseRecord(SpriteRecord& r, float x, float y, int image, float uScale, float vScale, int width, int height) {
    // The record is reset first, so every field not set below, such as colour, priority,
    // visibility and animation, takes its default.
    r = SpriteRecord{};
    r.x = x;
    r.y = y;
    r.image = image;
    r.width = width;
    r.height = height;
    r.uScale = uScale;
    r.vScale = vScale;
    // Each vertex starts opaque white. The next two calls fill in texture coordinates and
    // positions.
    for (SpriteVertex& v : r.vertices) v = {0, 0, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0};
    SetTextureCoordinates(r);
    PlaceVertices(r);
}

namespace {

// The batch holds six vertices per sprite, so its size divided by 3 is the triangle count.
// Clearing it lets the next run start fresh.
void Flush(gfx::Device* d) {
    if (S.batch.empty()) return;
    d->DrawPrimitiveUP(gfx::PT_TRIANGLELIST, static_cast<uint32_t>(S.batch.size() / 3), S.batch.data(),
                       sizeof(SpriteVertex));
    S.batch.clear();
}

void SetDrawStates(gfx::Device* d) {
    using namespace gfx;
    // Depth test and depth writes are off, so sprites draw in submission order over whatever is
    // already in the target.
    d->SetVertexShader(nullptr);
    d->SetFVF(kSpriteFvf);
    d->SetRenderState(RS_ALPHATESTENABLE, 0);
    d->SetRenderState(RS_FILLMODE, FILL_SOLID);
    d->SetRenderState(RS_DITHERENABLE, 0);
    d->SetRenderState(RS_LIGHTING, 0);
    d->SetRenderState(RS_CULLMODE, CULL_NONE);
    d->SetRenderState(RS_FOGENABLE, 0);
    d->SetRenderState(RS_ZWRITEENABLE, 0);
    d->SetRenderState(RS_ZENABLE, 0);
    d->SetRenderState(RS_COLORVERTEX, 1);
    d->SetRenderState(RS_DIFFUSEMATERIALSOURCE, 1);
    d->SetRenderState(RS_SPECULARMATERIALSOURCE, 0);
    d->SetRenderState(RS_AMBIENTMATERIALSOURCE, 0);
    d->SetRenderState(RS_EMISSIVEMATERIALSOURCE, 0);
    d->SetRenderState(RS_SPECULARENABLE, 0);
    d->SetRenderState(RS_MULTISAMPLEANTIALIAS, 0);
    // Blending starts on; DrawRecords assumes this by starting its transparency at 1.
    d->SetRenderState(RS_ALPHABLENDENABLE, 1);
    d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    const uint32_t filter = S.filtering ? FILTER_LINEAR : FILTER_POINT;
    d->SetSamplerState(0, SAMP_MAGFILTER, filter);
    d->SetSamplerState(0, SAMP_MINFILTER, filter);
    d->SetSamplerState(0, SAMP_MIPFILTER, FILTER_NONE);
    ModulateTextureByColour(d);
    // Only stage 0 takes part (a stage left on by another library would
    // change every sprite).
    d->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    d->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
}

}  // namespace

// Runs are cut whenever transparency or texture changes. A hidden record is skipped without
// cutting the run. The texture is always set for the first visible record, even when it is null.
// Each sprite adds two triangles, (0,1,2) and (2,1,3).
void DrawRecords(SpriteRecord* const* records, size_t count) {
    gfx::Device* d = S.device;
    if (!d || count == 0) return;
    SetDrawStates(d);
    uint8_t transparency = 1;
    gfx::Texture* current = nullptr;
    bool textureSet = false;
    S.batch.clear();
    for (size_t i = 0; i < count; ++i) {
        const SpriteRecord& r = *records[i];
        if (!r.visible) continue;
        if (r.transparency != transparency) {
            Flush(d);
            transparency = r.transparency;
            d->SetRenderState(gfx::RS_ALPHABLENDENABLE, transparency);
        }
        // A sprite without an image (-1) draws its own texture; any other image is looked up every
        // time it is drawn.
        gfx::Texture* texture = r.image == -1 ? r.texture : image::GetTexture(r.image);
        if (!textureSet || texture != current) {
            Flush(d);
            d->SetTexture(0, texture);
            current = texture;
            textureSet = true;
        }
        const SpriteVertex* v = r.vertices;
        S.batch.insert(S.batch.end(), {v[0], v[1], v[2], v[2], v[1], v[3]});
    }
    Flush(d);
    // After the last flush, blending is turned off, depth testing back on, and stage 0's texture
    // unbound for whatever draws next.
    d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::RS_ZENABLE, 1);
    d->SetTexture(0, nullptr);
}

//------------------------------------------------------------------------------
// Frame entries
//------------------------------------------------------------------------------
void DrawAll() {
    S.drawList.clear();
    // Records are gathered in creation order. The stable sort keeps that order for equal
    // priorities: sprites A, B and C with priorities 2, 1 and 2 draw as B, A, C. With no sprites
    // the draw states are not touched.
    S.sprites.ForEach([](int32_t, SpriteRecord* r) { S.drawList.push_back(r); });
    if (S.drawList.empty()) return;
    std::stable_sort(S.drawList.begin(), S.drawList.end(),
                     [](const SpriteRecord* a, const SpriteRecord* b) { return a->priority < b->priority; });
    DrawRecords(S.drawList.data(), S.drawList.size());
    S.drawList.clear();
}

void SaveBack() {
    // Only mode 1 keeps a copy of the screen.
    if (S.backSaveMode != 1 || !S.device || !S.core || !S.core->screenSurface) return;
    gfx::Surface* screen = S.core->screenSurface;
    // A copy whose size or format no longer matches the screen is released and made again. If
    // making it fails, no copy exists and RestoreBack does nothing.
    if (S.savedBack && (S.savedBack->Width() != screen->Width() || S.savedBack->Height() != screen->Height() ||
                        S.savedBack->GetFormat() != screen->GetFormat())) {
        S.savedBack->Release();
        S.savedBack = nullptr;
    }
    if (!S.savedBack &&
        S.device->CreateOffscreenPlainSurface(screen->Width(), screen->Height(), screen->GetFormat(),
                                              gfx::POOL_SYSTEMMEM, &S.savedBack) != gfx::kOk)
        return;
    S.device->GetRenderTargetData(screen, S.savedBack);
}

void RestoreBack() {
    if (!S.device || !S.core) return;
    if (S.backSaveMode == 1 && S.savedBack && S.core->screenSurface) {
        S.device->UpdateSurface(S.savedBack, nullptr, S.core->screenSurface, nullptr);
    } else if (S.backSaveMode == 2 && S.sprites.Count() > 0) {
        S.device->Clear(0, nullptr, gfx::CLEAR_TARGET, S.core->backdropColour, 0.0f, 0);
    }
}

//------------------------------------------------------------------------------
// Image library hooks
//------------------------------------------------------------------------------
void Paste(int image, float x, float y, float uScale, float vScale, int transparency) {
    // A temporary record is drawn once, at once, through the same path as sprites. It is never
    // added to the table, and the scales come from the caller.
    SpriteRecord temp;
    InitialiseRecord(temp, x, y, image, uScale, vScale, image::GetWidth(image), image::GetHeight(image));
    temp.transparency = transparency ? 1 : 0;
    SpriteRecord* one = &temp;
    DrawRecords(&one, 1);
}

// Only sprites showing this image are updated. Sprites with an explicit size keep it, but still
// get the new texture extent.
void ImageChanged(int image) {
    S.sprites.ForEach([image](int32_t, SpriteRecord* r) {
        if (r->image != image) return;
        r->uScale = image::GetUScale(image);
        r->vScale = image::GetVScale(image);
        if (r->sizeX == 0) {
            const int w = image::GetWidth(image), h = image::GetHeight(image);
            r->width = r->animationMode == 1 ? w / std::max(1, r->framesAcross) : w;
            r->height = r->animationMode == 1 ? h / std::max(1, r->framesDown) : h;
        }
        SetTextureCoordinates(*r);
        PlaceVertices(*r);
    });
}

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
namespace {

void ReleaseSurfaces() {
    if (S.savedBack) S.savedBack->Release();
    S.savedBack = nullptr;
}

void FreeSprites() {
    // The records are deleted before the list drops its nodes.
    S.sprites.ForEach([](int32_t, SpriteRecord* r) { delete r; });
    S.sprites.Clear();
}

}  // namespace

bool Constructor() {
    // The sine and cosine tables are filled once per call and cover whole degrees 0 to 359; this
    // always returns true.
    S.device = display::GetDevice();
    for (int i = 0; i < 360; ++i) {
        const double radians = i * 3.14159265358979323846 / 180.0;
        S.sine[i] = static_cast<float>(std::sin(radians));
        S.cosine[i] = static_cast<float>(std::cos(radians));
    }
    return true;
}

void Destructor() {
    // The table is emptied and the settings go back to their defaults, so a later Constructor
    // starts clean.
    ReleaseSurfaces();
    FreeSprites();
    S.backSaveMode = 0;
    S.filtering = false;
    S.device = nullptr;
}

void SetErrorHandler(ErrorRecord* record) { S.errors = record; }

void PassCoreData(CoreData* record) {
    S.core = record;
    // This overwrites whatever backdrop colour the core record held; mode 2 clears use it.
    record->backdropColour = 0xFF000080u;
}

void RefreshD3D(int mode) {
    // Mode 0 drops the saved screen copy; SaveBack makes it again when next needed. Mode 1 fetches
    // the device and the tables again. Other modes do nothing.
    if (mode == 0) {
        ReleaseSurfaces();
    } else if (mode == 1) {
        // Sprites survive: their textures are looked up every frame.
        Constructor();
        if (S.core) PassCoreData(S.core);
    }
}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

// Members of FrameEntries not named here keep their default values.
extern const core::FrameEntries kFrameEntries = {
    .spritesSaveBack = &SaveBack,
    .spritesDraw = &DrawAll,
    .spritesRestoreBack = &RestoreBack,
};

extern const image::SpriteHooks kImageHooks = {&Paste, &ImageChanged};

}  // namespace orvel::sprite
