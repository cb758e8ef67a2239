// Orvel terrain — the terrain list and its checks, creation and deletion,
// the vertex and index buffers mirrored from the grid, the world matrix,
// the ground height under a point, and the library's entry points.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "display/display.hpp"
#include "matrix/terrain.hpp"

#include <orvel/terrain.hpp>

namespace orvel {
namespace camera { void AutoCamSetCamera(float x, float y, float z, float radius) __attribute__((weak)); }
}  // namespace orvel

namespace orvel::matrix {

// S is the one state shared by the commands, the drawing passes and the entry points: the device,
// the core record and the terrain table.
TerrainState S;

namespace {

// Angles are kept in degrees. This factor, pi / 180, converts them when the world matrix is built.
constexpr float kDegreesToRadians = 0.0174532925f;

void Fail(uint32_t number) { core::SetError(number); }

bool InRange(int number) { return number >= 1 && number <= kMaxNumber; }

// Show a failed creation step and say it failed.
bool CreationStepFailed(const char* message) {
    // Returns false so that callers can write return CreationStepFailed(...) or made =
    // CreationStepFailed(...) in a single step.
    core::ErrorMessage(message);
    return false;
}

// Vertex index of a tile's corner: 0 (x, z), 1 (x + 1, z), 2 (x, z + 1), 3 (x + 1, z + 1).
constexpr uint32_t kCornerDx[4] = {0, 1, 0, 1};
// The corner tables feed both WriteVertices and GroundHeight, so they must stay in step with
// kTileIndices.
constexpr uint32_t kCornerDz[4] = {0, 0, 1, 1};
// Two triangles per tile, split along the corner 0 - corner 3 diagonal and
// clockwise seen from above once the terrain lies flat.
constexpr uint16_t kTileIndices[kIndicesPerTile] = {0, 2, 3, 0, 3, 1};

// Indices are 16-bit, so one pattern covering at most kTilesPerIndexBuffer tiles is built and
// copied into each run. Drawing shifts each run by firstTile * kVerticesPerTile vertices, so every
// run can reuse the same local indices.
bool MakeIndexRuns(Terrain& t) {
    const uint32_t tiles = static_cast<uint32_t>(t.TileCount());
    std::vector<uint16_t> indices;
    try {
        indices.resize(static_cast<std::size_t>(std::min(tiles, kTilesPerIndexBuffer)) * kIndicesPerTile);
    } catch (const std::bad_alloc&) {
        return CreationStepFailed("Failed to allocate temporary index buffer");
    }
    for (std::size_t tile = 0; tile * kIndicesPerTile < indices.size(); ++tile)
        for (uint32_t i = 0; i < kIndicesPerTile; ++i)
            indices[tile * kIndicesPerTile + i] = static_cast<uint16_t>(tile * kVerticesPerTile + kTileIndices[i]);
    for (uint32_t first = 0; first < tiles; first += kTilesPerIndexBuffer) {
        IndexRun run;
        run.firstTile = first;
        // Every run is full except possibly the last. For example, 2.5 runs' worth of tiles gives
        // two full runs and one run of half size.
        run.tileCount = std::min(kTilesPerIndexBuffer, tiles - first);
        // The factor 2 is the size of one 16-bit index.
        const uint32_t bytes = run.tileCount * kIndicesPerTile * 2;
        if (S.device->CreateIndexBuffer(bytes, gfx::USAGE_WRITEONLY, static_cast<gfx::Format>(101), gfx::POOL_DEFAULT,
                                        &run.buffer) != gfx::kOk || !run.buffer)
            return CreationStepFailed("Failed to create index buffer for matrix");
        // The run is stored before it is locked and filled, so that if a later step fails,
        // ReleaseDeviceBuffers still releases this buffer.
        t.indexRuns.push_back(run);
        void* data = nullptr;
        if (run.buffer->Lock(0, bytes, &data, 0) != gfx::kOk || !data)
            return CreationStepFailed("Failed to lock index buffer for matrix");
        std::memcpy(data, indices.data(), bytes);
        if (run.buffer->Unlock() != gfx::kOk) return CreationStepFailed("Failed to unlock index buffer");
    }
    return true;
}

}  // namespace

//------------------------------------------------------------------------------
// Table and checks
//------------------------------------------------------------------------------
Terrain* Find(int number) { return S.terrains.Find(number); }

// Both checks look up the same table. They differ only in the error numbers handed to
// CheckedRecord; placement commands use the placement pair.
Terrain* CheckTerrain(int number) {
    return CheckedRecord(S.terrains, number, NumberRange{kMaxNumber, kTerrainNumberIllegal, kTerrainMissing}, Fail);
}

Terrain* CheckPlaced(int number) {
    return CheckedRecord(S.terrains, number, NumberRange{kMaxNumber, kPlacementNumberIllegal, kPlacementMissing},
                         Fail);
}

//------------------------------------------------------------------------------
// Device buffers
//------------------------------------------------------------------------------
void TileTextureRect(const Terrain& t, int32_t tile, float& u0, float& v0, float& u1, float& v1) {
    // With no tile or no division, the whole texture is used.
    if (tile < 1 || t.cellsAcross < 1 || t.cellsDown < 1) {
        u0 = v0 = 0.0f;
        u1 = v1 = 1.0f;
        return;
    }
    // Tiles count row by row from 1. With 4 cells across and 2 down, tile 6 gives column 1 and row
    // 1, so u runs from 0.25 to 0.5 and v from 0.5 to 1.0, each pulled in by the inset.
    const int32_t column = (tile - 1) % t.cellsAcross;
    const int32_t row = (tile - 1 - column) / t.cellsAcross;
    const float c = static_cast<float>(t.cellsAcross), r = static_cast<float>(t.cellsDown);
    u0 = static_cast<float>(column) / c + t.insetU;
    u1 = static_cast<float>(column + 1) / c - t.insetU;
    v0 = static_cast<float>(row) / r + t.insetV;
    v1 = static_cast<float>(row + 1) / r - t.insetV;
}

// Returns quietly when the buffers are released, so grid commands can still edit the grid while
// the device is lost.
void WriteVertices(Terrain& t) {
    if (!t.vertices) return;
    void* data = nullptr;
    if (t.vertices->Lock(0, 0, &data, 0) != gfx::kOk || !data) {
        core::ErrorMessage("Failed to lock vertex buffer for matrix manipulation");
        return;
    }
    auto* out = static_cast<TerrainVertex*>(data);
    // Tiles are written row by row, each with its own corner vertices, in the order the index
    // runs' firstTile assumes.
    for (int z = 0; z < t.down; ++z) {
        for (int x = 0; x < t.across; ++x) {
            float u0, v0, u1, v1;
            TileTextureRect(t, t.At(x, z).tile, u0, v0, u1, v1);
            for (uint32_t c = 0; c < kVerticesPerTile; ++c) {
                const int px = x + static_cast<int>(kCornerDx[c]), pz = z + static_cast<int>(kCornerDz[c]);
                const GridPoint& p = t.At(px, pz);
                TerrainVertex& v = *out++;
                // Grid x maps to local x, grid z to local y, and height to local -z. The terrain
                // lies in the x-y plane until it is rotated.
                v.x = static_cast<float>(px) * t.tileWidth;
                v.y = static_cast<float>(pz) * t.tileDepth;
                v.z = -p.height;
                v.nx = p.nx;
                v.ny = p.ny;
                v.nz = p.nz;
                v.diffuse = kTileDiffuse;
                // Upright seen from above: the cell's top row lies at the far edge.
                v.u = kCornerDx[c] ? u1 : u0;
                v.v = kCornerDz[c] ? v0 : v1;
            }
        }
    }
    t.vertices->Unlock();
}

bool BuildDeviceBuffers(Terrain& t) {
    if (!S.device) return CreationStepFailed("Failed to create matrix vertex buffer");
    // MakeTerrainMatrix has already ensured that this product fits in 32 bits.
    const uint32_t bytes = static_cast<uint32_t>(t.TileCount()) * kVerticesPerTile * kVertexSize;
    if (S.device->CreateVertexBuffer(bytes, gfx::USAGE_DYNAMIC, kVertexFormat, gfx::POOL_DEFAULT, &t.vertices) !=
            gfx::kOk || !t.vertices)
        return CreationStepFailed("Failed to create matrix vertex buffer");
    // The vertices are filled from the grid before the index runs are made. On failure, the caller
    // releases whatever was created.
    WriteVertices(t);
    return MakeIndexRuns(t);
}

void ReleaseDeviceBuffers(Terrain& t) {
    // Pointers are cleared so that a second call does nothing, and so that the drawing and
    // WriteVertices skip the terrain.
    if (t.vertices) t.vertices->Release();
    t.vertices = nullptr;
    for (IndexRun& run : t.indexRuns)
        if (run.buffer) run.buffer->Release();
    t.indexRuns.clear();
}

// Accepts null and partly built terrains, which the failure path of MakeTerrainMatrix relies on.
void FreeTerrain(Terrain* t) {
    if (!t) return;
    ReleaseDeviceBuffers(*t);
    if (t->texture) t->texture->Release();
    delete t;
}

//------------------------------------------------------------------------------
// Placement and ground
//------------------------------------------------------------------------------
void RebuildWorld(Terrain& t) {
    using namespace maths;
    // The three angles are converted from degrees and combined in X, Y, Z order.
    Matrix rotation = Multiply(Multiply(RotationX(t.angle[0] * kDegreesToRadians), RotationY(t.angle[1] * kDegreesToRadians)),
                               RotationZ(t.angle[2] * kDegreesToRadians));
    // Turned first, so that the scale works along the world's axes (y: heights).
    t.world = Multiply(Multiply(rotation, Scaling(t.scale[0], t.scale[1], t.scale[2])),
                       Translation(t.position[0], t.position[1], t.position[2]));
    // Cleared so that the draw pass rebuilds the matrix only after the next placement change.
    t.positionChanged = 0;
}

bool GroundHeight(const Terrain& t, float x, float z, float& height) {
    // x and z are in the terrain's own units, before position, angle and scale. With a tile width
    // of 10, x = 25 gives gx = 2.5.
    const float gx = x / t.tileWidth, gz = z / t.tileDepth;
    // Written as a negated test, so NaN coordinates fail too.
    if (!(gx >= 0.0f && gz >= 0.0f && gx <= static_cast<float>(t.across) && gz <= static_cast<float>(t.down)))
        return false;
    // A point on the far edge would index past the grid, so the tile is clamped. x equal to width
    // gives tile across - 1 with fx = 1.
    const int tx = std::min(static_cast<int>(gx), t.across - 1), tz = std::min(static_cast<int>(gz), t.down - 1);
    const float fx = gx - static_cast<float>(tx), fz = gz - static_cast<float>(tz);
    const float h0 = t.At(tx, tz).height, h1 = t.At(tx + 1, tz).height;
    const float h2 = t.At(tx, tz + 1).height, h3 = t.At(tx + 1, tz + 1).height;
    // The tile's triangles meet along corner 0 - corner 3 (kTileIndices).
    height = fz >= fx ? h0 + fz * (h2 - h0) + fx * (h3 - h2) : h0 + fx * (h1 - h0) + fz * (h3 - h1);
    return true;
}

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
namespace {

void FreeAll() {
    // Every terrain's buffers and texture are released before the table is emptied.
    S.terrains.ForEach([](int32_t, Terrain* t) { FreeTerrain(t); });
    S.terrains.Clear();
}

}  // namespace

bool Constructor() {
    // (Light 0 and fog start as the object and light libraries set them.)
    S.device = display::GetDevice();
    return true;
}

void Destructor() {
    // Terrains are freed while S.device is still set, and only then is the pointer cleared.
    FreeAll();
    S.device = nullptr;
}

void SetErrorHandler(ErrorRecord* record) { S.errors = record; }

void PassCoreData(CoreData* record) { S.core = record; }

// Default-pool buffers go with the device (0) and are rebuilt from the grid
// for the new one (1).
void RefreshD3D(int mode) {
    // Mode 0 releases every buffer before the device goes. Any other mode fetches the new device
    // and rebuilds each terrain from its grid.
    if (mode == 0) {
        S.terrains.ForEach([](int32_t, Terrain* t) { ReleaseDeviceBuffers(*t); });
        return;
    }
    S.device = display::GetDevice();
    S.terrains.ForEach([](int32_t, Terrain* t) {
        ReleaseDeviceBuffers(*t);
        // A failed rebuild leaves no buffers, so DrawTerrain skips the terrain until a later
        // refresh succeeds.
        if (!BuildDeviceBuffers(*t)) ReleaseDeviceBuffers(*t);   // drawn again after the next refresh
    });
}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

// Only the two terrain pass slots are filled; every other entry stays zero.
extern const core::FrameEntries kFrameEntries = [] {
    core::FrameEntries e{};
    e.terrainPass1 = &DrawFirstPass;
    e.terrainPass2 = &DrawSecondPass;
    return e;
}();

}  // namespace orvel::matrix

//------------------------------------------------------------------------------
// Commands: creation and deletion
//------------------------------------------------------------------------------
namespace orvel {

using namespace matrix;

void MakeTerrainMatrix(int number, float width, float depth, int across, int down) {
    // The checks run in order: number range, a free number, positive sizes (NaN fails), then a
    // tile count of at least 1 each way. Nothing is allocated before they pass.
    if (!InRange(number)) return Fail(kTerrainNumberIllegal);
    if (Find(number)) return Fail(kTerrainExists);
    if (!(width > 0.0f && depth > 0.0f)) return Fail(kSizeIllegal);
    if (across < 1 || down < 1) return Fail(kTileCountIllegal);

    // new is the nothrow form, so running out of memory gives null, and the same failure path as a
    // failed build.
    auto* t = new (std::nothrow) Terrain;
    bool made = t != nullptr;
    if (made) {
        t->width = width;
        t->depth = depth;
        t->across = across;
        t->down = down;
        t->tileWidth = width / static_cast<float>(across);
        t->tileDepth = depth / static_cast<float>(down);
        // The vertex buffer's length is a 32-bit byte count.
        const uint64_t tiles = static_cast<uint64_t>(across) * static_cast<uint64_t>(down);
        // The check uses 64-bit arithmetic so that huge tile counts are caught before the 32-bit
        // byte count in BuildDeviceBuffers could wrap.
        if (tiles * kVerticesPerTile * kVertexSize > std::numeric_limits<uint32_t>::max())
            made = CreationStepFailed("Invalid parameter specifed for matrix creation");
    }
    if (made) {
        try {
            // There is one grid point more than tiles in each direction: 4 by 3 tiles need 5 * 4 =
            // 20 points.
            t->grid.resize(static_cast<std::size_t>(across + 1) * static_cast<std::size_t>(down + 1));
        } catch (const std::bad_alloc&) {
            made = CreationStepFailed("Unable to allocate temporary height array for matrix");
        }
    }
    // The grid must exist before this, since WriteVertices reads it while filling the vertex
    // buffer.
    if (made) made = BuildDeviceBuffers(*t);
    if (!made) {
        // FreeTerrain accepts null and partly built buffers, so this one call cleans up every
        // failure above.
        FreeTerrain(t);
        return Fail(kCreationFailed);
    }
    RebuildWorld(*t);
    // The terrain enters the table only when fully built, so drawing never sees a half-made one.
    S.terrains.Add(number, t);
    // The weak camera function is called only if it is linked. A 100 by 60 terrain aims the camera
    // at (50, 0, 30) with radius 16.
    if (camera::AutoCamSetCamera) camera::AutoCamSetCamera(width / 2.0f, 0.0f, depth / 2.0f, (width + depth) / 10.0f);
}

void DeleteTerrainMatrix(int number) {
    if (!CheckTerrain(number)) return;
    // CheckTerrain has confirmed the number, so Remove hands back the terrain for FreeTerrain to
    // release.
    FreeTerrain(S.terrains.Remove(number));
}

}  // namespace orvel
