// Terrain: a textured 128 x 128 tile terrain (32,768 triangles) at 640 x 480,
// seen from above one edge, updated and drawn per frame; then the update
// and the draw alone.
//
//   bench_terrain [frame|update|draw]

#include <bit>
#include <cmath>

#include "bench/bench_util.hpp"
#include "core/engine.hpp"
#include "display/display.hpp"
#include "maths/formulas.hpp"
#include "matrix/terrain.hpp"
#include "platform/window/window.hpp"

#include <orvel.hpp>

using namespace orvel;

int main(int argc, char** argv) {
    bench::StayOnOneCore();
    bench::Selection run(argc, argv);
    platform::RequestBackend("headless");
    if (!core::EngineStart()) return 1;
    gfx::Device* d = display::GetDevice();

    // A 256 x 256 picture of 4 x 4 cells of different colours.
    MakeImage(1, 256, 256);
    LockImagePixels(1);
    for (int row = 0; row < 256; ++row)
        for (int column = 0; column < 256; ++column) {
            const int cell = (row / 64) * 4 + column / 64;
            WriteImagePixel(1, row, column, 255, 40 + cell * 13, 200 - cell * 9, (row ^ column) & 255);
        }
    UnlockImagePixels(1);

    constexpr int kTiles = 128;
    MakeTerrainMatrix(1, 1280, 1280, kTiles, kTiles);
    PrepareTerrainMatrixTexture(1, 1, 4, 4);
    Randomize(1);
    for (int z = 0; z < kTiles; ++z)
        for (int x = 0; x < kTiles; ++x) SetTerrainMatrixTile(1, x, z, 1 + Random(15));
    for (int z = 0; z <= kTiles; ++z)
        for (int x = 0; x <= kTiles; ++x)
            SetTerrainMatrixHeight(1, x, z, 40.0f * std::sin(x * 0.2f) * std::cos(z * 0.15f));
    UpdateTerrainMatrix(1);

    const auto view = maths::LookAtLH({640, 500, -300}, {640, 0, 700}, {0, 1, 0});
    const auto projection = maths::PerspectiveFovLH(0.785f, 640.0f / 480.0f, 1.0f, 5000.0f);
    d->SetTransform(gfx::TS_VIEW, std::bit_cast<gfx::Matrix>(view));
    d->SetTransform(gfx::TS_PROJECTION, std::bit_cast<gfx::Matrix>(projection));

    // Each frame raises one line of the grid a little, so the update has
    // something to carry.
    int frame = 0;
    auto update = [&] {
        const int z = frame++ % (kTiles + 1);
        for (int x = 0; x <= kTiles; ++x) SetTerrainMatrixHeight(1, x, z, GetTerrainMatrixHeight(1, x, z) + 0.01f);
        UpdateTerrainMatrix(1);
    };
    auto draw = [&] {
        d->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        matrix::DrawFirstPass();
        d->Present(nullptr, nullptr, nullptr);
    };
    d->BeginScene();
    if (run("frame")) bench::Print("128x128 terrain updated and drawn", bench::Rate([&] { update(); draw(); }, 3.0),
                                   "frames/s", 200);
    if (run("update")) bench::Print("128x128 terrain updated", bench::Rate(update, 1.0, 10), "updates/s");
    if (run("draw")) bench::Print("128x128 terrain drawn", bench::Rate(draw, 2.0), "frames/s");
    d->EndScene();
    if (!platform::SaveLastFrame("terrain_bench.png")) std::printf("picture not saved\n");
    core::CloseEngine();
    platform::ShutdownBackend();
    return 0;
}
