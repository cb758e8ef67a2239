// Fuzz target of the picture readers: one input through header parsing,
// decoding and the DDS reader. Returns false when an invariant broke (the
// caller reports it); a crash or a sanitizer report is the other failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvel::fuzz {

bool CodecOne(const uint8_t* data, size_t size);

}  // namespace orvel::fuzz
