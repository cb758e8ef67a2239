// Orvel basic 2D — what other libraries use of it.
#pragma once

#include "core/core.hpp"

namespace orvel::basic2d {

extern const core::LibraryEntries kEntries;

// Bytes per pixel of a surface format's pixels (0 for unsupported depths).
int BytesPerPixelOf(uint32_t format);
// Recompute bytes per pixel from the current drawing surface.
void RefreshBytesPerPixel();

}  // namespace orvel::basic2d
