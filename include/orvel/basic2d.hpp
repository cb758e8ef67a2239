// Orvel — basic 2D drawing: colours, ink, clearing, boxes, dots, lines,
// circles, ellipses and pixel access on the current drawing surface.
#pragma once

#include <cstdint>

namespace orvel {

// Colour values are ARGB words; RGB sets alpha to 255.
uint32_t RGB(int red, int green, int blue);
int RGBRed(uint32_t colour);
int RGBGreen(uint32_t colour);
int RGBBlue(uint32_t colour);

void ClearScreen(uint32_t colour);
void SetInk(uint32_t foreground, uint32_t background);
// Right and bottom edges are exclusive.
void Box(int left, int top, int right, int bottom);
// Corners: c1 bottom-left, c2 top-left, c3 bottom-right, c4 top-right.
void GradientBox(int left, int top, int right, int bottom, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
void Line(int x1, int y1, int x2, int y2);
void Dot(int x, int y);
void Dot(int x, int y, uint32_t colour);
void Circle(int x, int y, int radius);
void Ellipse(int x, int y, int xRadius, int yRadius);
uint32_t PixelColour(int x, int y);
void CopyArea(int destX, int destY, int width, int height, int sourceX, int sourceY);
void LockPixels();
void UnlockPixels();
void* GetPixelsPointer();
int GetPixelsPitch();

}  // namespace orvel
