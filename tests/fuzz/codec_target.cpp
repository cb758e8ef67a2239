// Fuzz target of the picture readers (see codec_target.hpp).

#include "fuzz/codec_target.hpp"

#include "platform/codec/codec.hpp"

namespace orvel::fuzz {

bool CodecOne(const uint8_t* data, size_t size) {
    codec::ImageInfo info;
    const bool known = codec::InfoFromMemory(data, size, &info);
    // A recognised header must give sides from 1 to kMaxSide; an input the header reader refuses
    // is not a failure here.
    if (known && (info.width < 1 || info.height < 1 || info.width > codec::kMaxSide || info.height > codec::kMaxSide))
        return false;
    codec::Picture picture;
    codec::ImageInfo decodedInfo;
    // A decoded picture must match the header's sides with exactly width times height pixels, for
    // example 851 for 37x23.
    if (codec::DecodeMemory(data, size, &picture, &decodedInfo)) {
        // A picture is only ever what its header said.
        if (!known || picture.width != info.width || picture.height != info.height ||
            picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
            return false;
    }
    codec::DdsFile dds;
    if (codec::ParseDds(data, size, &dds)) {
        // Checking bytes against size minus offset after offset is known not to exceed size keeps
        // the sum from overflowing.
        for (const codec::DdsLevel& level : dds.levels)
            if (level.offset > size || level.bytes > size - level.offset) return false;
    }
    return true;
}

}  // namespace orvel::fuzz
