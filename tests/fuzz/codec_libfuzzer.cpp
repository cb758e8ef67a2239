// libFuzzer entry of the picture readers (built with clang only).

#include <cstdlib>

#include "fuzz/codec_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!orvel::fuzz::CodecOne(data, size)) std::abort();
    return 0;
}
