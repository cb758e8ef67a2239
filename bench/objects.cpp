// 3D objects: objects made and deleted per second, a 5 MB object file
// loaded against reading its bytes, placing and turning 10,000 objects per
// frame (the commands, then with their matrices rebuilt as drawing does),
// and drawing 1,000 lit boxes through the render manager.
//
//   bench_objects          every figure
//   bench_objects draw     only the drawing (for a profiler)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basic3d/render.hpp"
#include "bench/bench_util.hpp"
#include "core/engine.hpp"
#include "display/display.hpp"

#include <orvel.hpp>

using namespace orvel;

int main(int argc, char** argv) {
    const bool drawOnly = argc > 1 && std::strcmp(argv[1], "draw") == 0;
    bench::StayOnOneCore();
    setenv("ORVEL_BACKEND", "headless", 0);
    if (!core::EngineStart()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }

    if (!drawOnly) {
    const double made = bench::Rate([] {
        MakeObjectBox(1, 1, 1, 1);
        DeleteObject(1);
    });
    std::printf("objects made and deleted (box)   %10.0f /s\n", made);

    // A mesh of 163,840 vertices of 32 bytes: 5 MB of vertex data.
    const std::string file = "/tmp/orvel-bench-objects.ovx";
    std::remove(file.c_str());
    MakeObjectBox(1, 1, 1, 1);
    MakeObjectNewMesh(1, 0x112, 163840, 0);
    SaveObject(file, 1);
    DeleteObject(1);
    std::vector<uint8_t> bytes;
    const double readMs = bench::MedianMs(9, [&] { basic3d::ReadWholeFile(file.c_str(), bytes); });
    const double loadMs = bench::MedianMs(9, [&] {
        LoadObject(file, 1);
        DeleteObject(1);
    });
    std::printf("5 MB object file                 read %.2f ms, loaded %.2f ms: %.2fx the read (target 2x)\n",
                readMs, loadMs, loadMs / readMs);
    std::remove(file.c_str());

    constexpr int kObjects = 10000;
    for (int i = 1; i <= kObjects; ++i) MakeObjectBox(i, 1, 1, 1);
    float t = 0;
    const double placeMs = bench::MedianMs(31, [&] {
        t += 1.0f;
        for (int i = 1; i <= kObjects; ++i) {
            PositionObject(i, static_cast<float>(i % 100), t, static_cast<float>(i / 100));
            RotateObject(i, t, t * 2, 0);
        }
    });
    const double placeAndBuildMs = bench::MedianMs(31, [&] {
        t += 1.0f;
        for (int i = 1; i <= kObjects; ++i) {
            PositionObject(i, static_cast<float>(i % 100), t, static_cast<float>(i / 100));
            RotateObject(i, t, t * 2, 0);
            basic3d::RefreshObject(*basic3d::FindObject(i));
        }
    });
    std::printf("10,000 objects placed and turned %.3f ms a frame; with matrices rebuilt %.3f ms (target 2 ms)\n",
                placeMs, placeAndBuildMs);
    DeleteObjects(1, kObjects);
    }

    // 1,000 boxes in a grid before the camera, lit by light 0.
    gfx::Device* d = display::GetDevice();
    CoreData* core = core::GetCoreData();
    const maths::Matrix view = maths::LookAtLH({0, 20, -40}, {0, 0, 0}, {0, 1, 0});
    const maths::Matrix projection = maths::PerspectiveFovLH(1.0f, 4.0f / 3.0f, 1, 500);
    gfx::Matrix v, p;
    std::memcpy(&v, &view, sizeof v);
    std::memcpy(&p, &projection, sizeof p);
    d->SetTransform(gfx::TS_VIEW, v);
    d->SetTransform(gfx::TS_PROJECTION, p);
    for (int i = 0; i < 1000; ++i) {
        MakeObjectBox(i + 1, 1, 1, 1);
        PositionObject(i + 1, static_cast<float>(i % 40 - 20), 0, static_cast<float>(i / 40) * 2 - 20);
    }
    const core::FrameEntries& f = basic3d::kFrameEntries;
    const double drawMs = bench::MedianMs(drawOnly ? 200 : 15, [&] {
        d->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
        core->cameraCurrent = 0;
        core->passCounter = 0;
        f.objectsStencilStart();
        f.objectsDraw();
        f.objectsDrawSorted();
        f.objectsStencilEnd();
        f.objectsDrawLate();
    });
    std::printf("1,000 lit boxes drawn            %.2f ms a frame (%.0f frames/s)\n", drawMs, 1000.0 / drawMs);
    core::CloseEngine();
    return 0;
}
