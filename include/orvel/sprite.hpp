// Orvel — sprites: numbered 2D quads drawn from images every frame.
//
// Sprite numbers run from 1 to 22,000,000. A sprite shows an image at a
// position (less its offset), sized, scaled, rotated, mirrored, flipped,
// tinted and made translucent as set; the frame loop draws every visible
// sprite each frame in priority order (lower first; equal priorities in the
// order the sprites were made). Runtime errors:
//   301 sprite number out of range     302 sprite does not exist
//   303 back-save mode above 2         304 transparency above 1
//   311 scale outside 0 to 250,000     312 negative size (or an empty
//   501 the image does not exist           animation grid)
#pragma once

#include <cstdint>

namespace orvel {

//------------------------------------------------------------------------------
// Making and removing
//------------------------------------------------------------------------------
// Show an image at a position. The sprite is made afresh each time, also
// when it exists: scale 100%, priority 0, no mirror, flip, angle, explicit
// size or offset, visible, drawn with transparency, white colour; it keeps
// its place among equal priorities.
void Sprite(int sprite, float x, float y, int image);
// A sprite whose image is a grid of frames (across x down); it shows frame
// 0 at the size of one cell.
void CreateAnimatedSprite(int sprite, int image, int across, int down);
// A copy of a sprite under another number.
void CloneSprite(int sprite, int destination);
void DeleteSprite(int sprite);

//------------------------------------------------------------------------------
// Appearance
//------------------------------------------------------------------------------
// transparency 0/1 (alpha blending); backSave: 0 nothing, 1 the back buffer
// is saved before sprites draw and restored after the frame, 2 the screen is
// cleared to the backdrop colour after the frame.
void SetSprite(int sprite, int transparency, int backSave);
void SizeSprite(int sprite, int width, int height);
void ScaleSprite(int sprite, int percent);
void StretchSprite(int sprite, int xPercent, int yPercent);
void OffsetSprite(int sprite, int x, int y);
void RotateSprite(int sprite, float angle);
void MirrorSprite(int sprite);
void FlipSprite(int sprite);
void SetSpritePriority(int sprite, int priority);
// Colour parts 0 to 255 (values beyond are clamped); the picture is
// multiplied by them.
void SetSpriteDiffuse(int sprite, int red, int green, int blue);
void SetSpriteAlpha(int sprite, int alpha);
void SetSpriteFrame(int sprite, int frame);
// Step an animated sprite from frame `first` to `last` (then again from
// `first`), one frame each `delay` milliseconds; call it every loop.
void PlaySprite(int sprite, int first, int last, int delay);
void HideSprite(int sprite);
void ShowSprite(int sprite);
void HideAllSprites();
void ShowAllSprites();
// Sample sprite textures with linear (1) or point (0, the default) filtering.
void SetSpriteFiltering(int on);

//------------------------------------------------------------------------------
// Queries
//------------------------------------------------------------------------------
// other > 0: 1 when the two collide (a sprite with an image collides with
// itself), else 0. other 0: the first other sprite
// (in creation order) that collides, else 0. Only sprites with images
// collide; their bounding boxes overlap or touch.
int SpriteCollision(int sprite, int other);
int SpriteExist(int sprite);
float SpriteX(int sprite);
float SpriteY(int sprite);
int SpriteOffsetX(int sprite);
int SpriteOffsetY(int sprite);
int SpriteWidth(int sprite);
int SpriteHeight(int sprite);
float SpriteScaleX(int sprite);
float SpriteScaleY(int sprite);
float SpriteAngle(int sprite);
int SpriteImage(int sprite);
int SpriteVisible(int sprite);
int SpriteMirrored(int sprite);
int SpriteFlipped(int sprite);
int SpriteTransparency(int sprite);
int SpritePriority(int sprite);
int SpriteFrame(int sprite);
int SpriteAlpha(int sprite);
int SpriteRed(int sprite);
int SpriteGreen(int sprite);
int SpriteBlue(int sprite);

}  // namespace orvel
