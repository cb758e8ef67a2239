// Terrain matrices: creation and its checks, the vertex and split index
// buffers, the texture and its cells, grid values and shifts, the ground
// height under a point as the triangles are drawn, and a textured terrain
// drawn headless through the device.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/core_internal.hpp"
#include "display/display.hpp"
#include "image/image.hpp"
#include "matrix/terrain.hpp"
#include "maths/formulas.hpp"
#include "platform/codec/codec.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/core.hpp>
#include <orvel/coremaths.hpp>
#include <orvel/image.hpp>
#include <orvel/terrain.hpp>

namespace orvel::test {
namespace {

using matrix::TerrainVertex;

class TerrainTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearRuntimeError();
        platform::ClearRecordedMessageBoxes();
    }
    static matrix::Terrain& Record(int number) { return *matrix::Find(number); }
    static const TerrainVertex* Vertices(int number) {
        return reinterpret_cast<const TerrainVertex*>(Record(number).vertices->Data());
    }
    static uint16_t IndexAt(const matrix::IndexRun& run, uint32_t i) {
        uint16_t value;
        std::memcpy(&value, run.buffer->Data() + i * 2, 2);
        return value;
    }
};

TEST_F(TerrainTest, MakeBuildsTheGridAndBuffers) {
    MakeTerrainMatrix(1, 100, 100, 10, 10);
    ASSERT_EQ(GetRuntimeError(), 0u);
    EXPECT_EQ(TerrainMatrixExist(1), 1);
    EXPECT_EQ(TerrainMatrixTileCount(1), 100);
    const matrix::Terrain& t = Record(1);
    EXPECT_EQ(t.grid.size(), 11u * 11u);
    EXPECT_EQ(t.vertices->Length(), 400u * 36u);
    EXPECT_EQ(t.vertices->Fvf(), 0x152u);
    ASSERT_EQ(t.indexRuns.size(), 1u);
    EXPECT_EQ(t.indexRuns[0].buffer->Length(), 600u * 2u);
    // The grid lies in its x-y plane, flat once turned; tile (3, 7) spans 10 units each way.
    const TerrainVertex* v = Vertices(1);
    const TerrainVertex& corner = v[(7 * 10 + 3) * 4 + 3];
    EXPECT_FLOAT_EQ(corner.x, 40.0f);
    EXPECT_FLOAT_EQ(corner.y, 80.0f);
    EXPECT_FLOAT_EQ(corner.z, 0.0f);
    EXPECT_EQ(corner.nz, -1.0f);
    EXPECT_EQ(corner.diffuse, 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(TerrainMatrixAngleX(1), 90.0f);
    EXPECT_FLOAT_EQ(TerrainMatrixScaleY(1), 100.0f);
    // Grid points run 0..10; an eleventh is outside.
    EXPECT_EQ(ErrorOf([] { GetTerrainMatrixHeight(1, 10, 10); }), 0u);
    EXPECT_EQ(ErrorOf([] { GetTerrainMatrixHeight(1, 11, 0); }), 7017u);
    EXPECT_EQ(ErrorOf([] { SetTerrainMatrixHeight(1, 0, -1, 5); }), 7017u);
    DeleteTerrainMatrix(1);
    EXPECT_EQ(TerrainMatrixExist(1), 0);
}

TEST_F(TerrainTest, NumberAndCreationChecks) {
    MakeTerrainMatrix(2, 10, 10, 2, 2);
    struct Case {
        const char* name;
        void (*call)();
        uint32_t error;
    };
    const Case cases[] = {
        {"number 0", [] { MakeTerrainMatrix(0, 10, 10, 2, 2); }, 7010},
        {"number too big", [] { MakeTerrainMatrix(22000001, 10, 10, 2, 2); }, 7010},
        {"taken", [] { MakeTerrainMatrix(2, 10, 10, 2, 2); }, 7009},
        {"no width", [] { MakeTerrainMatrix(3, 0, 10, 2, 2); }, 7011},
        {"negative depth", [] { MakeTerrainMatrix(3, 10, -1, 2, 2); }, 7011},
        {"no tiles across", [] { MakeTerrainMatrix(3, 10, 10, 0, 2); }, 7012},
        {"missing", [] { FillTerrainMatrix(3, 0, 1); }, 7013},
        {"out of range", [] { UpdateTerrainMatrix(-4); }, 7010},
        {"delete missing", [] { DeleteTerrainMatrix(3); }, 7013},
        {"placement out of range", [] { PositionTerrainMatrix(0, 1, 2, 3); }, 7006},
        {"placement missing", [] { RotateTerrainMatrix(3, 90, 0, 0); }, 7008},
        {"getter missing", [] { TerrainMatrixPositionX(3); }, 7008},
        {"image out of range", [] { PrepareTerrainMatrixTexture(2, 0, 2, 2); }, 501},
        {"image missing", [] { PrepareTerrainMatrixTexture(2, 9, 2, 2); }, 502},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.call), c.error);
    }
    EXPECT_EQ(TerrainMatrixExist(3), 0);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());

    // A failed step names itself, raises 7015 and leaves no matrix behind.
    const struct {
        int across, down;
        const char* message;
    } failures[] = {
        {100000, 100000, "Runtime Error: Invalid parameter specifed for matrix creation"},
        {1500, 1500, "Runtime Error: Failed to create matrix vertex buffer"},   // beyond what the device allocates
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        platform::ClearRecordedMessageBoxes();
        EXPECT_EQ(ErrorOf([&] { MakeTerrainMatrix(3, 10, 10, f.across, f.down); }), 7015u);
        EXPECT_EQ(platform::RecordedMessageBoxes(), std::vector<std::string>{f.message});
        EXPECT_EQ(TerrainMatrixExist(3), 0);
    }
}

TEST_F(TerrainTest, LargeTerrainsSplitTheirIndicesIntoBuffersOf21844Triangles) {
    MakeTerrainMatrix(1, 1500, 1500, 150, 150);
    ASSERT_EQ(GetRuntimeError(), 0u);
    const matrix::Terrain& t = Record(1);
    const uint32_t vertexCount = t.vertices->Length() / 36;
    ASSERT_EQ(vertexCount, 90000u);
    ASSERT_EQ(t.indexRuns.size(), 3u);
    uint32_t triangles = 0, nextTile = 0;
    std::vector<uint8_t> used(vertexCount, 0);
    for (const matrix::IndexRun& run : t.indexRuns) {
        const uint32_t indexCount = run.buffer->Length() / 2;
        EXPECT_LE(indexCount / 3, 21844u);
        EXPECT_EQ(run.firstTile, nextTile);
        nextTile += run.tileCount;
        triangles += indexCount / 3;
        // 16-bit indices count from the run's first vertex, the base vertex of its draw.
        for (uint32_t i = 0; i < indexCount; ++i) {
            const uint32_t vertex = run.firstTile * 4 + IndexAt(run, i);
            ASSERT_LT(vertex, vertexCount);
            used[vertex] = 1;
        }
    }
    EXPECT_EQ(triangles, 45000u);
    EXPECT_EQ(std::count(used.begin(), used.end(), 1), 90000) << "every tile is drawn";

    // Drawn, every triangle reaches the device.
    gfx::Device* device = display::GetDevice();
    device->ResetStatistics();
    core::gCoreData.frameStatisticsA = core::gCoreData.frameStatisticsB = 0;
    matrix::DrawFirstPass();
    EXPECT_EQ(device->Statistics().primitives, 45000u);
    EXPECT_EQ(device->Statistics().drawCalls, 3u);
    EXPECT_EQ(core::gCoreData.frameStatisticsA, 45000);
    EXPECT_EQ(core::gCoreData.frameStatisticsB, 3);
}

TEST_F(TerrainTest, TextureIsStretchedToPowersOfTwoAndDividedIntoCells) {
    MakeTerrainMatrix(1, 40, 20, 4, 2);
    ASSERT_NE(MakeImage(1, 300, 200), nullptr);
    PrepareTerrainMatrixTexture(1, 1, 4, 2);
    ASSERT_EQ(GetRuntimeError(), 0u);
    gfx::Texture* texture = image::GetTexture(1);
    EXPECT_EQ(texture->Level(0)->Width(), 512u);
    EXPECT_EQ(texture->Level(0)->Height(), 256u);
    EXPECT_EQ(Record(1).texture, texture);
    EXPECT_EQ(Record(1).At(3, 1).tile, 1) << "every tile becomes tile 1";

    // Tiles are cells 1..8; 0 and 9 are not.
    EXPECT_EQ(ErrorOf([] { SetTerrainMatrixTile(1, 0, 0, 0); }), 7016u);
    EXPECT_EQ(ErrorOf([] { SetTerrainMatrixTile(1, 0, 0, 9); }), 7016u);
    EXPECT_EQ(ErrorOf([] { FillTerrainMatrix(1, 0, 9); }), 7016u);
    EXPECT_EQ(ErrorOf([] { SetTerrainMatrixTile(1, 4, 0, 1); }), 7017u) << "tiles run 0..across-1";
    EXPECT_EQ(ErrorOf([] { SetTerrainMatrixTile(1, 3, 1, 7); }), 0u);
    UpdateTerrainMatrix(1);
    // Tile 7 is cell column 2, row 1 of 4 x 2, pulled in by half a texel.
    const TerrainVertex* v = Vertices(1);
    const TerrainVertex* tile = v + (1 * 4 + 3) * 4;
    const float du = 0.5f / 512, dv = 0.5f / 256;
    EXPECT_FLOAT_EQ(tile[0].u, 0.5f + du);
    EXPECT_FLOAT_EQ(tile[1].u, 0.75f - du);
    EXPECT_FLOAT_EQ(tile[2].v, 0.5f + dv) << "the cell's top row at the tile's far edge";
    EXPECT_FLOAT_EQ(tile[0].v, 1.0f - dv);

    // Bad divides and images without a texture leave a message and no change.
    EXPECT_EQ(ErrorOf([] { PrepareTerrainMatrixTexture(1, 1, 0, 2); }), 0u);
    EXPECT_EQ(platform::RecordedMessageBoxes(), std::vector<std::string>{"Runtime Error: Invalid texture divide"});
    EXPECT_EQ(Record(1).cellsAcross, 4);

    // The matrix keeps its own reference: deleting the image leaves it drawable.
    DeleteImage(1);
    EXPECT_EQ(Record(1).texture, texture);
    EXPECT_EQ(texture->Level(0)->Width(), 512u);
}

TEST_F(TerrainTest, GridValuesNormalsAndRandomHeights) {
    MakeTerrainMatrix(1, 30, 30, 3, 3);
    SetTerrainMatrixHeight(1, 2, 1, 7.5f);
    SetTerrainMatrixNormal(1, 2, 1, 0.1f, 0.9f, 0.2f);
    UpdateTerrainMatrix(1);
    EXPECT_FLOAT_EQ(GetTerrainMatrixHeight(1, 2, 1), 7.5f);
    // Point (2, 1) is corner 1 of tile (1, 1), corner 0 of tile (2, 1) ... each carries it.
    const TerrainVertex* v = Vertices(1);
    for (int vertex : {(1 * 3 + 1) * 4 + 1, (1 * 3 + 2) * 4 + 0, (0 * 3 + 1) * 4 + 3, (0 * 3 + 2) * 4 + 2}) {
        SCOPED_TRACE(vertex);
        EXPECT_FLOAT_EQ(v[vertex].z, -7.5f);
        // Stored (nx, nz, -ny): the world matrix's quarter turn brings it back.
        EXPECT_FLOAT_EQ(v[vertex].nx, 0.1f);
        EXPECT_FLOAT_EQ(v[vertex].ny, 0.2f);
        EXPECT_FLOAT_EQ(v[vertex].nz, -0.9f);
        auto n = maths::TransformNormal({v[vertex].nx, v[vertex].ny, v[vertex].nz}, Record(1).world);
        EXPECT_NEAR(n[0], 0.1f, 1e-6f);
        EXPECT_NEAR(n[1], 0.9f, 1e-6f);
        EXPECT_NEAR(n[2], 0.2f, 1e-6f);
    }

    Randomize(7);
    RandomizeTerrainMatrix(1, 5);
    bool sawZero = false, sawFour = false;
    for (const matrix::GridPoint& p : Record(1).grid) {
        EXPECT_EQ(p.height, std::floor(p.height));
        EXPECT_GE(p.height, 0.0f);
        EXPECT_LT(p.height, 5.0f);
        sawZero |= p.height == 0.0f;
        sawFour |= p.height == 4.0f;
    }
    EXPECT_TRUE(sawZero && sawFour) << "16 draws from 0..4 cover both ends for this seed";
    std::vector<float> first;
    for (const matrix::GridPoint& p : Record(1).grid) first.push_back(p.height);
    Randomize(7);
    RandomizeTerrainMatrix(1, 5);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(Record(1).grid[i].height, first[i]) << "same seed";
    RandomizeTerrainMatrix(1, 0);
    for (const matrix::GridPoint& p : Record(1).grid) EXPECT_EQ(p.height, 0.0f);
}

// Heights and tiles of a grid whose last column and row repeat the first.
void MakeTileable(int number, int across, int down) {
    MakeTerrainMatrix(number, 10.0f * across, 10.0f * down, across, down);
    ASSERT_NE(MakeImage(1, 4, 4), nullptr);
    PrepareTerrainMatrixTexture(number, 1, 4, 4);
    for (int z = 0; z <= down; ++z)
        for (int x = 0; x <= across; ++x)
            SetTerrainMatrixHeight(number, x, z, static_cast<float>((x % across) * 10 + (z % down)));
    for (int z = 0; z < down; ++z)
        for (int x = 0; x < across; ++x) SetTerrainMatrixTile(number, x, z, 1 + (x * 3 + z * 5) % 16);
}

TEST_F(TerrainTest, ShiftsKeepATileableGridTileable) {
    const int across = 5, down = 4;
    MakeTileable(1, across, down);
    ASSERT_EQ(GetRuntimeError(), 0u);
    const std::vector<matrix::GridPoint> start = Record(1).grid;
    auto startHeight = [&](int x, int z) { return start[static_cast<std::size_t>(z * (across + 1) + x)].height; };
    auto startTile = [&](int x, int z) { return start[static_cast<std::size_t>(z * (across + 1) + x)].tile; };
    auto mod = [](int a, int n) { return ((a % n) + n) % n; };
    // Content moves by (dx, dz) per shift: what was at x now shows at x + dx.
    const struct {
        const char* name;
        void (*shift)(int);
        int dx, dz;
    } shifts[] = {
        {"left", ShiftTerrainMatrixLeft, -1, 0},
        {"right", ShiftTerrainMatrixRight, 1, 0},
        {"up", ShiftTerrainMatrixUp, 0, 1},
        {"down", ShiftTerrainMatrixDown, 0, -1},
    };
    int ox = 0, oz = 0;
    for (const auto& s : shifts) {
        for (int step = 1; step <= 3; ++step) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(step));
            s.shift(1);
            ox += s.dx;
            oz += s.dz;
            const matrix::Terrain& t = Record(1);
            for (int z = 0; z <= down; ++z) {
                for (int x = 0; x <= across; ++x) {
                    ASSERT_EQ(t.At(x, z).height, startHeight(mod(x - ox, across), mod(z - oz, down)))
                        << x << "," << z;
                    if (x < across && z < down) {
                        ASSERT_EQ(t.At(x, z).tile, startTile(mod(x - ox, across), mod(z - oz, down))) << x << "," << z;
                    }
                }
                ASSERT_EQ(t.At(across, z).height, t.At(0, z).height) << "still tileable";
            }
        }
    }
}

TEST_F(TerrainTest, GroundHeightFollowsTheDrawnTriangles) {
    MakeTerrainMatrix(1, 40, 60, 4, 3);   // tiles of 10 x 20
    // Tile (1, 1): corners (1,1) 0, (2,1) 4, (1,2) 2, (2,2) 12.
    SetTerrainMatrixHeight(1, 2, 1, 4);
    SetTerrainMatrixHeight(1, 1, 2, 2);
    SetTerrainMatrixHeight(1, 2, 2, 12);
    SetTerrainMatrixHeight(1, 4, 3, -6);
    UpdateTerrainMatrix(1);
    const struct {
        float x, z, height;
    } points[] = {
        {10, 20, 0}, {20, 20, 4}, {10, 40, 2}, {20, 40, 12},   // the corners
        {17.5f, 25, 4 * 0.75f + (12 - 4) * 0.25f},             // below the diagonal: corners 0, 3, 1
        {12.5f, 35, 2 * 0.75f + (12 - 2) * 0.25f},             // above it: corners 0, 2, 3
        {15, 30, 6},                                           // on it
        {40, 60, -6}, {0, 0, 0},                               // the matrix's own corners
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.z));
        EXPECT_NEAR(GetTerrainMatrixGroundHeight(1, p.x, p.z), p.height, 1e-4f);
    }
    EXPECT_EQ(ErrorOf([] { EXPECT_EQ(GetTerrainMatrixGroundHeight(1, -0.1f, 5), 0.0f); }), 0u) << "off the matrix";
    EXPECT_EQ(GetTerrainMatrixGroundHeight(1, 5, 60.5f), 0.0f);

    // Against the buffers as drawn: the triangle under each point, in world
    // terms through the world matrix, has the query's height there.
    Randomize(3);
    RandomizeTerrainMatrix(1, 30);
    UpdateTerrainMatrix(1);
    const matrix::Terrain& t = Record(1);
    const TerrainVertex* v = Vertices(1);
    const matrix::IndexRun& run = t.indexRuns[0];
    auto world = [&](uint32_t i) { return maths::TransformCoord({v[i].x, v[i].y, v[i].z}, t.world); };
    for (int sample = 0; sample < 200; ++sample) {
        const float x = static_cast<float>(Random(4000)) / 100.0f, z = static_cast<float>(Random(6000)) / 100.0f;
        int hits = 0;
        for (uint32_t i = 0; i + 2 < run.buffer->Length() / 2; i += 3) {
            auto a = world(IndexAt(run, i)), b = world(IndexAt(run, i + 1)), c = world(IndexAt(run, i + 2));
            // Barycentric weights of (x, z) in the triangle's x-z projection.
            const float det = (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]);
            const float wb = ((x - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (z - a[2])) / det;
            const float wc = ((b[0] - a[0]) * (z - a[2]) - (x - a[0]) * (b[2] - a[2])) / det;
            if (wb < -1e-4f || wc < -1e-4f || wb + wc > 1 + 1e-4f) continue;
            ++hits;
            EXPECT_NEAR(GetTerrainMatrixGroundHeight(1, x, z), a[1] + wb * (b[1] - a[1]) + wc * (c[1] - a[1]), 1e-3f)
                << x << "," << z;
        }
        EXPECT_GE(hits, 1) << x << "," << z;
    }
}

// A 2 x 2 terrain seen from straight above through an orthographic camera
// that fits its depth to the 480 rows: world x 0..100 covers columns
// 80..560, z 0..100 rows 480..0.
class TerrainPictureTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        device = display::GetDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(core::gCoreData.displayWidth, 640);
        ASSERT_EQ(core::gCoreData.displayHeight, 480);
        auto view = maths::LookAtLH({50, 200, 50}, {50, 0, 50}, {0, 0, 1});
        auto projection = maths::OrthoLH(100.0f * 640 / 480, 100, 1, 1000);
        device->SetTransform(gfx::TS_VIEW, std::bit_cast<gfx::Matrix>(view));
        device->SetTransform(gfx::TS_PROJECTION, std::bit_cast<gfx::Matrix>(projection));
    }
    void Clear() { device->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0); }
    uint32_t Pixel(int x, int y) {
        gfx::Surface* target = device->CurrentRenderTarget();
        gfx::LockedRect lr;
        if (target->LockRect(&lr, nullptr, gfx::LOCK_READONLY) != gfx::kOk) return 0xDEADBEEF;
        uint32_t value;
        std::memcpy(&value, static_cast<const uint8_t*>(lr.bits) + y * lr.pitch + x * 4, 4);
        target->UnlockRect();
        return value & 0xFFFFFF;
    }
    // Keep the picture for a look when a check failed.
    void KeepPictureOnFailure(const char* name) {
        if (HasFailure())
            codec::SaveSurfaceToFile(std::string(name) + ".png", codec::FileFormat::kPng, device->CurrentRenderTarget(),
                                     nullptr);
    }
    gfx::Device* device = nullptr;
};

// Cells of a 2 x 2 texture, numbered as tiles are.
constexpr std::array<uint32_t, 4> kCellColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

void MakeCellTexture(int image) {
    ASSERT_NE(MakeImage(image, 64, 64), nullptr);
    LockImagePixels(image);
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column) {
            const uint32_t c = kCellColours[static_cast<std::size_t>((row / 32) * 2 + column / 32)];
            WriteImagePixel(image, row, column, 255, static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 255),
                            static_cast<int>(c & 255));
        }
    UnlockImagePixels(image);
}

TEST_F(TerrainPictureTest, TilesShowTheirCellsWhereTheyBelong) {
    MakeCellTexture(1);
    MakeTerrainMatrix(1, 100, 100, 2, 2);
    PrepareTerrainMatrixTexture(1, 1, 2, 2);
    SetTerrainMatrix(1, 0, 0, 1, 1, 0, 0, 1);   // culled, point-filtered, unlit
    const int tiles[2][2] = {{4, 3}, {2, 1}};   // [z][x]
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 2; ++x) SetTerrainMatrixTile(1, x, z, tiles[z][x]);
    UpdateTerrainMatrix(1);
    ASSERT_EQ(GetRuntimeError(), 0u);

    Clear();
    matrix::DrawFirstPass();
    // Tile (x, z) is centred on column 200 + 240 x, row 360 - 240 z; the
    // terrain reaches no further than its edges.
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 2; ++x) {
            SCOPED_TRACE("tile " + std::to_string(x) + "," + std::to_string(z));
            const uint32_t colour = kCellColours[static_cast<std::size_t>(tiles[z][x] - 1)];
            for (auto [dx, dy] : {std::pair{0, 0}, {-110, -110}, {110, 110}, {-110, 110}, {110, -110}})
                EXPECT_EQ(Pixel(200 + 240 * x + dx, 360 - 240 * z + dy), colour) << dx << "," << dy;
        }
    EXPECT_EQ(Pixel(70, 240), 0u);
    EXPECT_EQ(Pixel(570, 240), 0u);
    KeepPictureOnFailure("terrain_tiles");

    // A ghosted terrain waits for the second pass.
    GhostTerrainMatrixOn(1, 2);
    Clear();
    matrix::DrawFirstPass();
    EXPECT_EQ(Pixel(200, 360), 0u);
    matrix::DrawSecondPass();
    EXPECT_EQ(Pixel(200, 360), kCellColours[3]);
    // ... except in the second camera pass of a mirrored scene.
    Clear();
    core::gCoreData.stencilMode = 2;
    core::gCoreData.passCounter = 1;
    matrix::DrawSecondPass();
    core::gCoreData.stencilMode = core::gCoreData.passCounter = 0;
    EXPECT_EQ(Pixel(200, 360), 0u);
    KeepPictureOnFailure("terrain_ghost");
}

TEST_F(TerrainPictureTest, PlacementMovesTheDrawnTerrain) {
    MakeCellTexture(1);
    MakeTerrainMatrix(1, 50, 50, 1, 1);
    PrepareTerrainMatrixTexture(1, 1, 2, 2);
    SetTerrainMatrix(1, 0, 0, 1, 1, 0, 0, 1);
    SetTerrainMatrixTile(1, 0, 0, 2);
    UpdateTerrainMatrix(1);
    PositionTerrainMatrix(1, 50, 0, 50);
    EXPECT_FLOAT_EQ(TerrainMatrixPositionZ(1), 50.0f);
    Clear();
    matrix::DrawFirstPass();
    EXPECT_EQ(Pixel(440, 120), kCellColours[1]) << "moved to the far right quarter";
    EXPECT_EQ(Pixel(200, 360), 0u);
    // Half size along x and z, and a quarter turn about y takes grid x to -z.
    ScaleTerrainMatrix(1, 50, 100, 50);
    RotateTerrainMatrix(1, 90, 90, 0);
    EXPECT_FLOAT_EQ(TerrainMatrixScaleX(1), 50.0f);
    Clear();
    matrix::DrawFirstPass();
    EXPECT_EQ(Pixel(380, 300), kCellColours[1]) << "x 50..75, z 25..50";
    EXPECT_EQ(Pixel(440, 120), 0u);
    KeepPictureOnFailure("terrain_placement");
}


TEST_F(TerrainPictureTest, LightFogAndAmbientFollowTheSwitches) {
    MakeCellTexture(1);
    MakeTerrainMatrix(1, 100, 100, 1, 1);
    PrepareTerrainMatrixTexture(1, 1, 2, 2);
    SetTerrainMatrixTile(1, 0, 0, 4);
    UpdateTerrainMatrix(1);
    auto drawn = [&] {
        Clear();
        matrix::DrawFirstPass();
        matrix::DrawSecondPass();
        return Pixel(320, 240);
    };
    auto state = [&](uint32_t which) {
        uint32_t value = 0;
        device->GetRenderState(which, &value);
        return value;
    };
    // Lit by the default light (0.1, -0.7, 0.2) on normals facing up: the
    // cosine is 0.7 / |(0.1, -0.7, 0.2)| = 0.9526, so yellow 255 becomes 243,
    // with the scene's ambient at 0. Without ambient the terrain takes
    // white ambient light and shows its full colour.
    device->SetRenderState(gfx::RS_AMBIENT, 0);
    const uint32_t lit = drawn();
    EXPECT_NEAR(static_cast<int>(lit >> 16), 243, 2);
    EXPECT_NEAR(static_cast<int>((lit >> 8) & 255), 243, 2);
    EXPECT_EQ(lit & 255, 0u);
    SetTerrainMatrix(1, 0, 0, 1, 1, 1, 1, 0);
    EXPECT_EQ(drawn(), 0xFFFF00u);
    EXPECT_EQ(state(gfx::RS_AMBIENT), 0u) << "the scene's ambient comes back";

    // Scene fog that swallows everything 100 units away (the camera is 200 above).
    float end = 100.0f;
    device->SetRenderState(gfx::RS_FOGENABLE, 1);
    core::GetCoreData()->fogAvailable = 1;   // as the light library's fog switch sets it
    device->SetRenderState(gfx::RS_FOGCOLOR, 0xFF808080);
    device->SetRenderState(gfx::RS_FOGEND, std::bit_cast<uint32_t>(end));
    EXPECT_EQ(drawn(), 0x808080u);
    SetTerrainMatrix(1, 0, 0, 1, 1, 1, 0, 0);
    EXPECT_EQ(drawn(), 0xFFFF00u) << "fog off for this terrain";
    // Ghosted and fogged, it fades to black rather than to the fog colour.
    SetTerrainMatrix(1, 0, 0, 1, 1, 1, 1, 0);
    GhostTerrainMatrixOn(1, 2);
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(state(gfx::RS_FOGCOLOR), 0xFF808080u);
    EXPECT_EQ(state(gfx::RS_FOGENABLE), 1u);
    KeepPictureOnFailure("terrain_light_fog");
}

TEST_F(TerrainPictureTest, DeviceRefreshRebuildsTheBuffersFromTheGrid) {
    MakeTerrainMatrix(1, 100, 100, 2, 2);
    SetTerrainMatrixHeight(1, 1, 1, 9);
    UpdateTerrainMatrix(1);
    matrix::RefreshD3D(0);
    EXPECT_EQ(Record(1).vertices, nullptr);
    device->ResetStatistics();
    matrix::DrawFirstPass();
    EXPECT_EQ(device->Statistics().drawCalls, 0u) << "nothing to draw without buffers";
    matrix::RefreshD3D(1);
    ASSERT_NE(Record(1).vertices, nullptr);
    EXPECT_EQ(Vertices(1)[3].z, -9.0f) << "tile (0, 0)'s far corner keeps its height";
    matrix::DrawFirstPass();
    EXPECT_EQ(device->Statistics().primitives, 8u);
    // The core calls both passes of the library in each camera pass.
    EXPECT_EQ(core::gTable.frame.terrainPass1, &matrix::DrawFirstPass);
    EXPECT_EQ(core::gTable.frame.terrainPass2, &matrix::DrawSecondPass);
}

}  // namespace
}  // namespace orvel::test
