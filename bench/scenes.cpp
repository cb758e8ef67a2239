// Full 3D scenes through the commands, frames per second at 640x480:
// 1,000 lit, textured cubes turning under one camera and under two; one
// sphere object of about 100,000 triangles; 200 transparent objects sorted
// every frame (and what the sorting pass alone costs); a shadow-casting
// object over a plane.
//
//   bench_scenes [cubes|sphere|sorted|shadow]   (one scene only)

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "basic3d/render.hpp"
#include "bench/bench_util.hpp"
#include "core/engine.hpp"

#include <orvel.hpp>

using namespace orvel;

namespace {

// Frames per second of a scene: the median frame of 30 after 5 to settle.
double FramesPerSecond(const std::function<void()>& step) {
    return 1000.0 / bench::MedianMs(30, [&] {
        step();
        Sync();
    }, 5);
}

void Clean() {
    DeleteObjects(1, 5000);
    if (CameraExist(1)) DeleteCamera(1);
    SetShadowsOff();
    SetCameraView(0, 0, 0, 640, 480);
}

}  // namespace

int main(int argc, char** argv) {
    bench::StayOnOneCore();
    const bench::Selection want(argc, argv);
    setenv("ORVEL_BACKEND", "headless", 0);
    if (!core::EngineStart()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    SetFrameRate(0);
    AutoCamOff();
    BackdropOn(0);
    PositionCamera(0, 0, 30, -60);
    PointCamera(0, 0, 0, 0);
    MakeImage(1, 64, 64);

    // 1,000 cubes in a 40 x 25 grid.
    auto cubes = [] {
        for (int i = 0; i < 1000; ++i) {
            MakeObjectBox(i + 1, 1.2f, 1.2f, 1.2f);
            PositionObject(i + 1, static_cast<float>(i % 40) * 2 - 40, 0, static_cast<float>(i / 40) * 2 - 20);
            TextureObject(i + 1, 1);
        }
    };
    float t = 0;
    auto turnCubes = [&] {
        t += 2;
        for (int i = 1; i <= 1000; ++i) RotateObject(i, t, t * 0.5f, 0);
    };
    if (want("cubes")) {
        cubes();
        std::printf("1,000 lit, textured cubes turning      %7.1f frames/s (target 400)\n", FramesPerSecond(turnCubes));
        MakeCamera(1);
        SetCameraView(0, 0, 0, 320, 480);
        SetCameraView(1, 320, 0, 640, 480);
        PositionCamera(1, 0, 40, 20);
        PointCamera(1, 0, 0, 0);
        std::printf("the same through two cameras           %7.1f frames/s\n", FramesPerSecond(turnCubes));
        Clean();
    }

    if (want("sphere")) {
        MakeObjectSphere(1, 40, 224, 224);   // about 100,000 triangles
        PositionObject(1, 0, 0, 0);
        std::printf("one sphere of %6d triangles          %7.1f frames/s\n", 224 * 225 * 2 - 2,
                    FramesPerSecond([&] { YRotateObject(1, t += 1); }));
        Clean();
    }

    if (want("sorted")) {
        for (int i = 0; i < 200; ++i) {
            MakeObjectPlane(i + 1, 3, 3);
            PositionObject(i + 1, static_cast<float>(i % 20) * 3 - 30, static_cast<float>(i / 20) * 2 - 10,
                           static_cast<float>(i % 7) * 4);
            SetObjectTransparency(i + 1, 2);
        }
        std::printf("200 transparent objects sorted         %7.1f frames/s\n",
                    FramesPerSecond([&] { PositionObject(1, 0, 0, (t += 1) * 0.01f); }));
        // The sorted pass's own cost, with nothing on screen to fill.
        for (int i = 1; i <= 200; ++i) HideObject(i);
        const core::FrameEntries& f = basic3d::kFrameEntries;
        std::vector<double> sortMs;
        for (int i = 0; i < 50; ++i)
            sortMs.push_back(bench::TimeMs([&] {
                for (int n = 1; n <= 200; ++n)
                    PositionObject(n, static_cast<float>(n), 0, static_cast<float>((n * 37 + i) % 50));
                f.objectsDrawSorted();
            }));
        std::printf("sorting 200 objects                    %7.3f ms a frame (target 0.5)\n", bench::Median(sortMs));
        Clean();
    }

    if (want("shadow")) {
        MakeObjectBox(1, 60, 1, 60);
        PositionObject(1, 0, -1, 0);
        MakeObjectBox(2, 6, 6, 6);
        PositionObject(2, 0, 8, 0);
        SetObjectShadowOn(2);
        SetShadowsOn();
        std::printf("a shadow-casting box over a plane      %7.1f frames/s\n",
                    FramesPerSecond([&] {
                        t += 1;
                        RotateObject(2, t, t * 0.7f, 0);
                    }));
        Clean();
    }
    core::CloseEngine();
    return 0;
}
