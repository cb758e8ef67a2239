// Orvel text — what the core and tests use of the text library.
#pragma once

#include "core/core.hpp"

namespace orvel::gfx { class Texture; }
namespace orvel::platform { class Font; }

namespace orvel::text {

extern const core::LibraryEntries kEntries;

// Number of times the glyph atlas has been built since start-up.
int AtlasBuildCount();
// Side of the atlas texture in texels.
int AtlasSide();
// The atlas texture (null when none was made).
gfx::Texture* AtlasTexture();
// A character's cell in the atlas, in texels: left, top, right, bottom
// (right and bottom exclusive).
void GlyphCellOf(int code, int cell[4]);
// The font the atlas was drawn with (null when none).
const platform::Font* AtlasFont();

}  // namespace orvel::text
