// libFuzzer entry of the network packet readers (built with clang only).

#include <cstdlib>

#include "fuzz/net_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!orvel::fuzz::NetOne(data, size)) std::abort();
    return 0;
}
