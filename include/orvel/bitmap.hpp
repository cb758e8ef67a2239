// Orvel — bitmaps: numbered off-screen drawing surfaces.
//
// Bitmap 0 is the screen; programs number their bitmaps 1 to 22,000,000.
// SetCurrentBitmap sends 2D drawing, text and GrabImage to a bitmap (0: back
// to the screen). Runtime errors: 1001 bitmap number out of range, 1002
// bitmap does not exist, 116 a bitmap command this engine does not offer.
#pragma once

namespace orvel {

// A bitmap of the screen's format (an existing bitmap of that number is
// replaced). Message "Failed to create new bitmap" when it cannot be made.
void CreateBitmap(int bitmap, int width, int height);
// Remove a bitmap; drawing returns to the screen when it was current.
void DeleteBitmap(int bitmap);
void SetCurrentBitmap(int bitmap);
int CurrentBitmap();
// Copy the top-left part both share (0: the screen on either side).
void CopyBitmap(int source, int destination);
void MirrorBitmap(int bitmap);
void FlipBitmap(int bitmap);
// Scale every colour channel by percent / 100 (above 100: nothing).
void FadeBitmap(int bitmap, int percent);
// Average each pixel over the square of side `radius` around it (0 to 9).
void BlurBitmap(int bitmap, int radius);
int BitmapExist(int bitmap);
int BitmapWidth(int bitmap);
int BitmapHeight(int bitmap);
int BitmapDepth(int bitmap);
int BitmapMirrored(int bitmap);
int BitmapFlipped(int bitmap);
int BitmapFaded(int bitmap);
// The same for the current bitmap.
int BitmapWidth();
int BitmapHeight();
int BitmapDepth();
int BitmapMirrored();
int BitmapFlipped();
int BitmapFaded();
// Commands this engine does not offer: runtime error 116.
void UnsupportedBitmapCommand();
void UnsupportedBitmapCommand(int bitmap);

// Memory blocks (header: width, height, depth; then the rows).
void MakeMemblockFromBitmap(int memblock, int bitmap);
void MakeBitmapFromMemblock(int bitmap, int memblock);

}  // namespace orvel
