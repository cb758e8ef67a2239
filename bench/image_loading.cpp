// Image loading benchmark: LoadImageFile against the bare decoder (reading
// the file and decoding it with stb_image, nothing else) on the same files.
// Prints each file's times and the ratio.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.hpp"
#include "core/engine.hpp"
#include "platform/codec/codec.hpp"

#include <orvel.hpp>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define ORVEL_STB_HEADER <stb/stb_image.h>
#include "common/stb_include.hpp"

using namespace orvel;

namespace {

void BareDecode(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!codec::ReadFileBytes(path, bytes)) std::abort();   // the same reading as the loader's
    int w, h, c;
    unsigned char* p = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &c, 4);
    if (!p) std::abort();
    stbi_image_free(p);
}

}  // namespace

int main() {
    bench::StayOnOneCore();
    setenv("ORVEL_BACKEND", "headless", 0);
    if (!core::EngineStart()) return 1;
    // A 1024x1024 picture with detail (a gradient with a pattern) saved in
    // each format through the engine.
    const int side = 1024;
    MakeImage(1, side, side);
    LockImagePixels(1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            WriteImagePixel(1, y, x, 255 - (x ^ y) % 64, x / 4, y / 4, ((x * y) >> 6) & 0xFF);
    UnlockImagePixels(1);
    const std::string folder = "/tmp/orvel-bench-images";
    std::system(("mkdir -p " + folder).c_str());
    const char* names[] = {"picture.png", "picture.jpg", "picture.bmp"};
    for (const char* name : names) SaveImageFile((folder + "/" + name).c_str(), 1);

    const int runs = 15;
    std::printf("file          decoder ms  LoadImageFile ms (mips)  ratio  LoadImageFile ms (one level)  ratio\n");
    for (const char* name : names) {
        const std::string path = folder + "/" + name;
        // The three are timed in turn, run after run, so a slower spell of
        // the machine weighs on all of them alike.
        std::vector<double> bareMs, fullMs, singleMs;
        for (int i = 0; i < runs; ++i) {
            bareMs.push_back(bench::TimeMs([&] { BareDecode(path); }));
            fullMs.push_back(bench::TimeMs([&] { LoadImageFile(path.c_str(), 2); }));
            singleMs.push_back(bench::TimeMs([&] { LoadImageFile(path.c_str(), 3, 1); }));
        }
        const double bare = bench::Median(bareMs), full = bench::Median(fullMs), single = bench::Median(singleMs);
        std::printf("%-12s  %10.2f  %23.2f  %5.2f  %28.2f  %5.2f\n", name, bare, full, full / bare, single, single / bare);
    }
    core::CloseEngine();
    return 0;
}
