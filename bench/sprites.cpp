// Sprite benchmark: how many 32x32 alpha-blended sprites the frame loop can
// move and draw each frame while it still runs at 60 frames per second,
// headless (software device, 640x480).
//
// Each frame: clear the back buffer, move every sprite (Sprite), run the
// frame routine (Sync: sprites drawn, back buffer presented). The count is
// raised until a frame takes longer than 1/60 s, then narrowed down.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_util.hpp"
#include "core/engine.hpp"

#include <orvel.hpp>

using namespace orvel;

namespace {

constexpr double kBudgetMs = 1000.0 / 60.0;

struct Mover {
    float x, y, dx, dy;
};

// Average milliseconds of a frame with n sprites.
double FrameMs(int n, std::vector<Mover>& movers) {
    for (int i = static_cast<int>(movers.size()) + 1; i <= n; ++i) {
        Mover m{static_cast<float>(std::rand() % 608), static_cast<float>(std::rand() % 448),
                static_cast<float>(std::rand() % 5 - 2) + 0.5f, static_cast<float>(std::rand() % 5 - 2) + 0.5f};
        movers.push_back(m);
        Sprite(i, m.x, m.y, 1);
    }
    for (int i = n + 1; i <= static_cast<int>(movers.size()); ++i) DeleteSprite(i);
    movers.resize(static_cast<size_t>(n));
    auto frame = [&] {
        ClearScreen(RGB(20, 40, 60));
        for (int i = 0; i < n; ++i) {
            Mover& m = movers[static_cast<size_t>(i)];
            m.x += m.dx;
            m.y += m.dy;
            if (m.x < 0 || m.x > 608) m.dx = -m.dx;
            if (m.y < 0 || m.y > 448) m.dy = -m.dy;
            Sprite(i + 1, m.x, m.y, 1);
        }
        Sync();
    };
    return bench::MedianMs(30, frame, 5);   // the median frame
}

}  // namespace

int main() {
    bench::StayOnOneCore();
    setenv("ORVEL_BACKEND", "headless", 0);
    if (!core::EngineStart()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    // A soft round blob: alpha falls off towards the edge.
    MakeImage(1, 32, 32);
    LockImagePixels(1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5) / 16.0;
            const int a = d >= 1.0 ? 0 : static_cast<int>(255 * (1.0 - d * d));
            WriteImagePixel(1, y, x, a, 255, 160 + x * 2, 40 + y * 6);
        }
    UnlockImagePixels(1);

    std::srand(7);
    std::vector<Mover> movers;
    std::printf("sprites  frame ms  frames/s\n");
    int low = 0, high = 0;
    for (int n = 250;; n *= 2) {
        const double ms = FrameMs(n, movers);
        std::printf("%7d  %8.2f  %8.1f\n", n, ms, 1000.0 / ms);
        if (ms > kBudgetMs) {
            high = n;
            break;
        }
        low = n;
        if (n >= 64000) {
            high = n;
            break;
        }
    }
    while (high - low > std::max(25, low / 50)) {
        const int mid = (low + high) / 2;
        const double ms = FrameMs(mid, movers);
        std::printf("%7d  %8.2f  %8.1f\n", mid, ms, 1000.0 / ms);
        (ms <= kBudgetMs ? low : high) = mid;
    }
    std::printf("32x32 alpha-blended sprites per frame at 60 frames/s (headless): %d\n", low);
    core::CloseEngine();
    return 0;
}
