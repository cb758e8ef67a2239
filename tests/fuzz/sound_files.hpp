// Seed sound files for the fuzz targets: a short tone written in the
// formats libsndfile writes (plain wave files without it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fuzz/target.hpp"

namespace orvel::fuzz {

// (name, bytes) for each format of `formats`: "wav16", "wav8", "ima-adpcm",
// "ms-adpcm", "ulaw", "float", "gsm", "flac", "ogg". A format the machine's
// libsndfile cannot write is left out.
std::vector<std::pair<std::string, Bytes>> SoundFileSeeds(const std::vector<std::string>& formats);

}  // namespace orvel::fuzz
