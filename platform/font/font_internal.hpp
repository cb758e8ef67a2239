// Orvel platform/font — what face lookup (fontconfig) hands to rendering
// (FreeType).
#pragma once

#include <string>
#include <vector>

#include "platform/font/font.hpp"

namespace orvel::platform::font_internal {

// One font file that can serve a request, with the style fontconfig reads
// from it (so that rendering knows whether to embolden or slant).
struct FaceFile {
    std::string path;     // font file
    int index = 0;        // face index inside the file
    bool bold = false;    // the face itself is bold (demibold or heavier)
    bool italic = false;  // the face itself is italic or oblique
};

// The faces to try for a request, best first, and the height to size them to.
struct FaceChoice {
    std::vector<FaceFile> files;  // candidates in order of preference; later ones are fallbacks
    int height = 0;               // the request's height, or the fixed size of the system font
};

FaceChoice ChooseFaces(const FontRequest& request);

}  // namespace orvel::platform::font_internal
