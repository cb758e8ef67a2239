// libFuzzer entry of one fuzz target (built with clang only).

#include <cstdlib>

#include "fuzz/target.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (orvel::fuzz::kTarget.setUp) orvel::fuzz::kTarget.setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!orvel::fuzz::kTarget.one(data, size)) std::abort();
    return 0;
}
