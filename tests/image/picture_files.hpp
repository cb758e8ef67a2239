// Test helpers: small picture files written independently of the engine's
// codec, and the texels of images and surfaces as ARGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_files.hpp"   // WriteBytes, ReadBytes

namespace orvel::gfx { class Surface; }

namespace orvel::test {

// A 24-bit bottom-up BMP, written byte by byte (alpha is dropped).
bool WriteBmp24(const std::string& path, int width, int height, const std::vector<uint32_t>& argb);
// An RGBA PNG.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb);
// A grey (channels 1) or grey-with-alpha (channels 2) PNG of the given bytes.
bool WriteGreyPng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& bytes);
// Level 0 of an image as ARGB, row after row (empty when the image is missing).
std::vector<uint32_t> ImageTexels(int image);
// A surface's pixel as ARGB.
uint32_t SurfacePixel(gfx::Surface* surface, int x, int y);
// The back buffer's pixel (the current screen contents before presenting).
uint32_t ScreenPixel(int x, int y);
// A picture of w x h with a smooth gradient and varying alpha.
std::vector<uint32_t> Gradient(int width, int height, bool alpha);

}  // namespace orvel::test
