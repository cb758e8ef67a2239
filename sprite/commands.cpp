// Orvel sprites — the sprite commands: making and removing sprites, their
// appearance, animation, collision and the queries.

#include <algorithm>

#include "platform/window/window.hpp"
#include "sprite/sprite_internal.hpp"

#include <orvel/sprite.hpp>

namespace orvel::sprite {
namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// The size a sprite takes from its image: the whole picture, or one cell.
void SizeFromImage(SpriteRecord& r) {
    // A negative width or height from the image library leaves the size unchanged. In grid mode
    // each cell takes an equal share: a 256x128 image split 4 across and 2 down gives 64x64. The
    // max(1, ...) keeps a zero frame count from dividing by zero.
    const int w = image::GetWidth(r.image), h = image::GetHeight(r.image);
    if (w < 0 || h < 0) return;
    r.width = r.animationMode == 1 ? w / std::max(1, r.framesAcross) : w;
    r.height = r.animationMode == 1 ? h / std::max(1, r.framesDown) : h;
}

// Show an image on a sprite: a fresh record (default scale, priority,
// mirror, flip, size and offset), filed in place of one that exists so the
// sprite keeps its place in the table.
SpriteRecord* Show(int sprite, float x, float y, int image) {
    // Without a texture the image cannot be shown. Error 501 is raised and any sprite already
    // under this number is left untouched.
    if (!image::GetTexture(image)) {
        core::SetError(501);
        return nullptr;
    }
    // The record starts from the image's texture scales and size. Position is the only thing taken
    // from the caller; colour, scale, animation and visibility of an earlier record are not
    // carried over.
    auto* r = new SpriteRecord;
    InitialiseRecord(*r, x, y, image, image::GetUScale(image), image::GetVScale(image), image::GetWidth(image),
                     image::GetHeight(image));
    // Deleting a null pointer does nothing, so this line also covers a sprite number that had no
    // record yet.
    delete Find(sprite);
    S.sprites.Add(sprite, r);
    return r;
}

struct Box {
    float left, top, right, bottom;
};

// Axis-aligned box around the four placed corners. A rotated quad therefore gets a larger box: a
// 10x10 quad turned 45 degrees spans about 14.1 pixels each way.
Box BoundingBox(const SpriteRecord& r) {
    Box b{r.vertices[0].x, r.vertices[0].y, r.vertices[0].x, r.vertices[0].y};
    for (const SpriteVertex& v : r.vertices) {
        b.left = std::min(b.left, v.x);
        b.right = std::max(b.right, v.x);
        b.top = std::min(b.top, v.y);
        b.bottom = std::max(b.bottom, v.y);
    }
    return b;
}

// A sprite with no image (image 0 or below) never collides. Edges are compared inclusively, so
// boxes that only touch count as a hit.
bool Collide(const SpriteRecord& a, const SpriteRecord& b) {
    if (a.image <= 0 || b.image <= 0) return false;
    const Box p = BoundingBox(a), q = BoundingBox(b);
    return p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom;
}

int Clamp255(int v) { return std::clamp(v, 0, 255); }

}  // namespace
}  // namespace orvel::sprite

namespace orvel {

using sprite::SpriteRecord;
using sprite::S;

//------------------------------------------------------------------------------
// Making and removing
//------------------------------------------------------------------------------
void Sprite(int sprite, float x, float y, int image) {
    // Only the range is checked here; Show raises error 501 when the image has no texture.
    if (!sprite::CheckNumber(sprite)) return;
    sprite::Show(sprite, x, y, image);
}

void CreateAnimatedSprite(int sprite, int image, int across, int down) {
    if (!sprite::CheckNumber(sprite)) return;
    if (across < 1 || down < 1) {
        core::SetError(312);
        return;
    }
    // An existing sprite keeps its position, but every other setting is reset by Show.
    SpriteRecord* existing = sprite::Find(sprite);
    SpriteRecord* r = sprite::Show(sprite, existing ? existing->x : 0.0f, existing ? existing->y : 0.0f, image);
    if (!r) return;
    r->animationMode = 1;
    r->framesAcross = across;
    r->framesDown = down;
    r->frame = 0;
    // The record Show returns was freshly initialised, so sizeX is 0 here and the size is always
    // recomputed to one cell before the texture coordinates and the quad use it.
    if (r->sizeX == 0) sprite::SizeFromImage(*r);
    sprite::SetTextureCoordinates(*r);
    sprite::PlaceVertices(*r);
}

// Every field is copied, including the placed vertices and the texture pointer. The copy draws at
// the same spot until it is moved. A new destination is appended to the table; an existing one
// keeps its place.
void CloneSprite(int sprite, int destination) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r || !sprite::CheckNumber(destination) || destination == sprite) return;
    SpriteRecord* copy = sprite::Find(destination);
    if (!copy) {
        copy = new SpriteRecord;
        S.sprites.Add(destination, copy);
    }
    *copy = *r;
}

// Checked raises 301 or 302. Remove hands back the record, which is deleted here.
void DeleteSprite(int sprite) {
    if (!sprite::Checked(sprite)) return;
    delete S.sprites.Remove(sprite);
}

//------------------------------------------------------------------------------
// Appearance
//------------------------------------------------------------------------------
void SetSprite(int sprite, int transparency, int backSave) {
    // Both arguments are checked before anything changes. backSave sets the module-wide background
    // mode, not a per-sprite one.
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    if (backSave < 0 || backSave > 2) {
        core::SetError(303);
        return;
    }
    if (transparency < 0 || transparency > 1) {
        core::SetError(304);
        return;
    }
    r->transparency = static_cast<uint8_t>(transparency);
    S.backSaveMode = backSave;
}

// The explicit size makes PlaceVertices use sizeX and sizeY directly, ignoring the scales. The
// scales are still stored, so SizeSprite(1, 64, 32) leaves SpriteScaleX reporting 0.64. A width of
// 0 clears the explicit size, so the scaled path is used with width 0.
void SizeSprite(int sprite, int width, int height) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    if (width < 0 || height < 0) {
        core::SetError(312);
        return;
    }
    r->sizeX = width;
    r->sizeY = height;
    r->width = width;
    r->height = height;
    r->xScale = static_cast<float>(width) / 100.0f;
    r->yScale = static_cast<float>(height) / 100.0f;
    sprite::PlaceVertices(*r);
}

// Clearing the explicit size switches PlaceVertices to the scaled path, with width and height
// taken from the image (or one cell) again. At 150 percent, a 64-pixel-wide image spans 96 pixels.
void ScaleSprite(int sprite, int percent) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    if (percent < 0 || percent > 250000) {
        core::SetError(311);
        return;
    }
    r->sizeX = r->sizeY = 0;
    sprite::SizeFromImage(*r);
    r->xScale = r->yScale = static_cast<float>(percent) / 100.0f;
    sprite::PlaceVertices(*r);
}

// The explicit size is cleared, but width and height stay as they are rather than being read from
// the image again.
void StretchSprite(int sprite, int xPercent, int yPercent) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    if (xPercent < 0 || xPercent > 250000 || yPercent < 0 || yPercent > 250000) {
        core::SetError(311);
        return;
    }
    r->sizeX = r->sizeY = 0;
    r->xScale = static_cast<float>(xPercent) / 100.0f;
    r->yScale = static_cast<float>(yPercent) / 100.0f;
    sprite::PlaceVertices(*r);
}

// The hot spot is where the position lands. On the scaled path it is scaled too, so offset 10 at
// 200 percent moves the quad 20 pixels.
void OffsetSprite(int sprite, int x, int y) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    r->offsetX = x;
    r->offsetY = y;
    sprite::PlaceVertices(*r);
}

// Any float angle is accepted. Whole degrees from 0 to 359 use the precomputed tables in
// PlaceVertices.
void RotateSprite(int sprite, float angle) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    r->angle = angle;
    sprite::PlaceVertices(*r);
}

// Mirroring only swaps texture coordinates; the quad's corners stay where they are. FlipSprite
// does the same vertically.
void MirrorSprite(int sprite) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    r->mirror = r->mirror ? 0 : 1;
    sprite::SetTextureCoordinates(*r);
}

void FlipSprite(int sprite) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    r->flip = r->flip ? 0 : 1;
    sprite::SetTextureCoordinates(*r);
}

// Priority is read by DrawAll's sort on the next frame.
void SetSpritePriority(int sprite, int priority) {
    if (SpriteRecord* r = sprite::Checked(sprite)) r->priority = priority;
}

void SetSpriteDiffuse(int sprite, int red, int green, int blue) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    // Out-of-range values are clamped rather than rejected. SetColour then writes the packed
    // colour into all four vertices.
    r->red = sprite::Clamp255(red);
    r->green = sprite::Clamp255(green);
    r->blue = sprite::Clamp255(blue);
    sprite::SetColour(*r);
}

void SetSpriteAlpha(int sprite, int alpha) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return;
    r->alpha = sprite::Clamp255(alpha);
    sprite::SetColour(*r);
}

void SetSpriteFrame(int sprite, int frame) {
    SpriteRecord* r = sprite::Checked(sprite);
    // Sprites not in grid mode and frames outside the grid are ignored silently, with no error.
    // Frames run row by row: in a 4x2 grid, frame 5 is column 1, row 1.
    if (!r || r->animationMode != 1) return;
    if (frame < 0 || frame >= r->framesAcross * r->framesDown) return;
    r->frame = frame;
    sprite::SetTextureCoordinates(*r);
}

// At most one frame is stepped per call, once delay milliseconds have passed since the last step.
// Take first 2, last 4, delay 100: at frame 4, a call 100 ms later wraps to 2. A frame outside the
// window jumps to first at once. A negative delay steps on every call. The unsigned subtraction
// still works when the tick count wraps.
void PlaySprite(int sprite, int first, int last, int delay) {
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r || r->animationMode != 1) return;
    const int count = r->framesAcross * r->framesDown;
    if (first < 0 || last < first || last >= count) return;
    const uint32_t now = platform::Ticks();
    if (r->frame < first || r->frame > last) {
        r->frame = first;
        r->lastStep = now;
    } else if (now - r->lastStep >= static_cast<uint32_t>(std::max(0, delay))) {
        r->frame = r->frame >= last ? first : r->frame + 1;
        r->lastStep = now;
    }
    sprite::SetTextureCoordinates(*r);
}

void HideSprite(int sprite) {
    if (SpriteRecord* r = sprite::Checked(sprite)) r->visible = 0;
}

void ShowSprite(int sprite) {
    if (SpriteRecord* r = sprite::Checked(sprite)) r->visible = 1;
}

void HideAllSprites() {
    S.sprites.ForEach([](int32_t, SpriteRecord* r) { r->visible = 0; });
}

void ShowAllSprites() {
    S.sprites.ForEach([](int32_t, SpriteRecord* r) { r->visible = 1; });
}

// Read when the draw states are set, so the change applies from the next draw on.
void SetSpriteFiltering(int on) { S.filtering = on != 0; }

//------------------------------------------------------------------------------
// Queries
//------------------------------------------------------------------------------
int SpriteCollision(int sprite, int other) {
    // With a positive other, the result is 1 or 0 for that pair; a missing other gives 0 and no
    // error. Otherwise the table is walked in creation order and the number of the first sprite
    // that overlaps is returned, or 0 if none does.
    SpriteRecord* r = sprite::Checked(sprite);
    if (!r) return 0;
    if (other > 0) {
        SpriteRecord* o = sprite::Find(other);
        return o && sprite::Collide(*r, *o) ? 1 : 0;
    }
    for (auto* n = S.sprites.Head(); n; n = n->next)
        if (n->number != sprite && sprite::Collide(*r, *n->record)) return n->number;
    return 0;
}

// Out-of-range numbers raise 301, but a missing sprite only returns 0.
int SpriteExist(int sprite) {
    if (!sprite::CheckNumber(sprite)) return 0;
    return sprite::Find(sprite) ? 1 : 0;
}

// Each query raises 301 or 302 through Checked and returns the type's zero value when the sprite
// is missing.
#define ORVEL_SPRITE_FIELD(Name, Type, expression)      \
    Type Name(int sprite) {                             \
        const SpriteRecord* r = sprite::Checked(sprite); \
        return r ? static_cast<Type>(expression) : Type{}; \
    }
ORVEL_SPRITE_FIELD(SpriteX, float, r->x)
ORVEL_SPRITE_FIELD(SpriteY, float, r->y)
ORVEL_SPRITE_FIELD(SpriteOffsetX, int, r->offsetX)
ORVEL_SPRITE_FIELD(SpriteOffsetY, int, r->offsetY)
ORVEL_SPRITE_FIELD(SpriteWidth, int, r->width)
ORVEL_SPRITE_FIELD(SpriteHeight, int, r->height)
ORVEL_SPRITE_FIELD(SpriteScaleX, float, r->xScale)
ORVEL_SPRITE_FIELD(SpriteScaleY, float, r->yScale)
ORVEL_SPRITE_FIELD(SpriteAngle, float, r->angle)
ORVEL_SPRITE_FIELD(SpriteImage, int, r->image)
ORVEL_SPRITE_FIELD(SpriteVisible, int, r->visible)
ORVEL_SPRITE_FIELD(SpriteMirrored, int, r->mirror)
ORVEL_SPRITE_FIELD(SpriteFlipped, int, r->flip)
ORVEL_SPRITE_FIELD(SpriteTransparency, int, r->transparency)
ORVEL_SPRITE_FIELD(SpritePriority, int, r->priority)
ORVEL_SPRITE_FIELD(SpriteFrame, int, r->frame)
ORVEL_SPRITE_FIELD(SpriteAlpha, int, r->alpha)
ORVEL_SPRITE_FIELD(SpriteRed, int, r->red)
ORVEL_SPRITE_FIELD(SpriteGreen, int, r->green)
ORVEL_SPRITE_FIELD(SpriteBlue, int, r->blue)
#undef ORVEL_SPRITE_FIELD

}  // namespace orvel
