// Orvel — images: numbered pictures held as textures, loaded from files,
// grabbed from the drawing surface or made blank; saved, pasted, locked for
// per-pixel access and made translucent.
//
// Image numbers run from 1 to 22,000,000. Runtime errors:
//   500 save or grab failed          501 image number out of range
//   502 image does not exist         504 grab area outside the surface
//   506 image cannot be loaded       507 image surface cannot be locked
// Files ending in ".dds", ".png" or ".tga" keep their own alpha; others
// (".bmp", ".jpg" ...) are colour-keyed: texels of exactly the colour key
// (opaque black unless SetImageColourKey changed it) become transparent.
#pragma once

#include <cstdint>
#include <string>
#include <orvel/string_arg.hpp>

namespace orvel::gfx { class Texture; }

namespace orvel {

//------------------------------------------------------------------------------
// Loading, saving, grabbing
//------------------------------------------------------------------------------
// textureFlag 0: a full mip chain; 1: one level at the file's size divided by
// divide; 2: a cube texture (DDS cube maps). divide 16384 makes a 1x1 image.
void LoadImageFile(StringArg fileName, int image);
void LoadImageFile(StringArg fileName, int image, int textureFlag);
void LoadImageFile(StringArg fileName, int image, int textureFlag, int divide);
// The format follows the name: ".bmp" (and any other ending), ".jpg",
// ".png", ".dds", ".dib". For ".dds", compression 1 to 5 writes DXT1 to
// DXT5 (other non-zero values DXT1); 0 keeps the image's format.
// 1 on success, 0 (error 500) on failure.
int SaveImageFile(StringArg fileName, int image);
int SaveImageFile(StringArg fileName, int image, int compression);
// Copy a rectangle of the current drawing surface (right and bottom
// exclusive) into an image. textureFlag 2 or 3: no colour key.
void GrabImage(int image, int left, int top, int right, int bottom);
void GrabImage(int image, int left, int top, int right, int bottom, int textureFlag);
// Draw an image once at a position (transparency 1: alpha-blended).
void PasteImage(int image, int x, int y);
void PasteImage(int image, int x, int y, int transparency);
void DeleteImage(int image);
int ImageExist(int image);
std::string ImageFileName(int image);
// The colour made transparent when loading colour-keyed files and grabbing;
// returns the new key.
uint32_t SetImageColourKey(int red, int green, int blue);
// A blank image of one level; its texture (null on failure).
gfx::Texture* MakeImage(int image, int width, int height);

//------------------------------------------------------------------------------
// Per-pixel access
//------------------------------------------------------------------------------
void LockImagePixels(int image);
void UnlockImagePixels(int image);
void WriteImagePixel(int image, int row, int column, int alpha, int red, int green, int blue);
void ReadImagePixel(int image, int row, int column, int& red, int& green, int& blue);
// Give every texel that is not 0 the alpha value.
void SetImageTranslucency(int image, int alpha);

//------------------------------------------------------------------------------
// Sampling settings (sampler 0) and memory mode
//------------------------------------------------------------------------------
void SetImageFiltering(int on);
// 0 no mip filter, 1 point, 2 linear.
void SetImageMipmapMode(int mode);
void SetImageMipmapBias(float bias);
// 0, 1 or 2.
void SetImageMemoryMode(int mode);

//------------------------------------------------------------------------------
// Memory blocks (header: width, height, depth; then the rows)
//------------------------------------------------------------------------------
void MakeMemblockFromImage(int memblock, int image);
void MakeImageFromMemblock(int image, int memblock);

}  // namespace orvel
