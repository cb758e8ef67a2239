// Orvel common — a media file descrambled for as long as a command reads it:
// the path is looked up in the media folder, the file decoded when the guard
// is made and encoded again when it goes out of scope, on every way out.
#pragma once

#include <string>

#include "core/core.hpp"

namespace orvel {

class DecodedMedia {
public:
    explicit DecodedMedia(const char* fileName) : path_(core::MediaPath(fileName)) {
        core::MediaDecode(path_.c_str());
    }
    ~DecodedMedia() { core::MediaEncode(path_.c_str()); }
    DecodedMedia(const DecodedMedia&) = delete;
    DecodedMedia& operator=(const DecodedMedia&) = delete;

    // The path to open (core::MediaPath of the name).
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace orvel
