// Orvel text — what the core and tests use of the text library.
#pragma once

#include "core/core.hpp"

namespace orvel::text {

extern const core::LibraryEntries kEntries;

// Number of times the glyph atlas has been built since start-up.
int AtlasBuildCount();
// Side of the atlas texture in texels.
int AtlasSide();

}  // namespace orvel::text
