// Frame loop: empty frames per second, the cost of one present against a
// plain copy of the same bytes, and the engine's memory at rest.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.hpp"
#include "core/core_internal.hpp"
#include "core/engine.hpp"
#include "display/display.hpp"
#include "platform/window/window.hpp"

#include <orvel.hpp>

using namespace orvel;

static long ResidentKilobytes() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

int main(int argc, char** argv) {
    bench::StayOnOneCore();
    const bool sdl = argc > 1 && std::string(argv[1]) == "sdl";
    platform::RequestBackend(sdl ? "sdl" : "headless");
    if (!core::EngineStart()) return 1;
    std::printf("backend: %s\n", platform::ActiveBackend().Name());
    bench::Print("resident memory at rest", ResidentKilobytes() / 1024.0, "MB (target below 64)");

    // Empty automatically refreshed loop: every wait step runs a frame.
    double fps = bench::Rate([] { core::MessageAndUpdate(); }, 2.0, 100);
    bench::Print("empty frames per second", fps, "frames/s", 10000);

    // One 640x480 present against a plain copy of the same bytes.
    gfx::Device* d = display::GetDevice();
    // Each present shows a changed image: an unchanged one is not copied at all.
    double presents = bench::Rate([&] {
        d->CurrentRenderTarget()->Touch();
        d->Present(nullptr, nullptr, nullptr);
    }, 1.0, 10);
    std::vector<uint32_t> a(640 * 480, 0x123456), b(640 * 480);
    double copies = bench::Rate([&] {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        asm volatile("" ::"r"(b.data()) : "memory");
    }, 1.0, 10);
    bench::Print("640x480 presents per second", presents, "presents/s");
    bench::Print("640x480 plain copies per second", copies, "copies/s");
    bench::Print("present time / copy time", copies / presents, "x (target within 2)");
    core::CloseEngine();
    platform::ShutdownBackend();
    return 0;
}
