// Orvel platform — what the model importer and writer share inside the part.
#pragma once

#include <string>

namespace orvel::model {

// A texture name from a model file as a path relative to the model's folder:
// separators as "/", "." parts dropped; a name that is absolute or climbs
// with ".." is reduced to its file name. Empty for embedded textures ("*0").
std::string TexturePathInsideFolder(const std::string& name);

}  // namespace orvel::model
