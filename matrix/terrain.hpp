// Orvel terrain — the terrain record shared by the library's files, and what
// tests and other libraries may read of it.
//
// A terrain is a grid of square tiles. Its points are kept in memory (height,
// tile number, normal) and mirrored into one vertex buffer of four vertices
// per tile, drawn through 16-bit index buffers of at most 21,844 triangles.
//
// The grid lies in its own x-y plane: x across, y down the grid, heights
// along -z. A new terrain is turned 90 degrees about x, which lays the grid
// flat: grid y becomes world z and a height becomes world y. Normals are
// stored in grid terms, so a world normal (nx, ny, nz) is kept as
// (nx, nz, -ny).
#pragma once

#include <cstdint>
#include <vector>

#include "common/number_check.hpp"
#include "core/core.hpp"
#include "core/core_internal.hpp"
#include "maths/formulas.hpp"
#include "platform/gfx/device.hpp"

namespace orvel::matrix {

constexpr int32_t kMaxNumber = 22000000;
constexpr uint32_t kVertexFormat = 0x152;        // position, normal, diffuse, one texture set
constexpr uint32_t kVertexSize = 36;
constexpr uint32_t kVerticesPerTile = 4;
constexpr uint32_t kIndicesPerTile = 6;
// 21,844 triangles (65,532 indices) per index buffer: 10,922 tiles, whose
// 43,688 vertices stay within 16-bit indices relative to the buffer's first tile.
constexpr uint32_t kTilesPerIndexBuffer = 10922;
constexpr uint32_t kTileDiffuse = 0x80FFFFFF;

// Runtime errors of the library.
enum Error : uint32_t {
    kImageNumberIllegal = 501, kImageMissing = 502,
    kPlacementNumberIllegal = 7006, kPlacementMissing = 7008,
    kTerrainExists = 7009, kTerrainNumberIllegal = 7010, kSizeIllegal = 7011, kTileCountIllegal = 7012,
    kTerrainMissing = 7013, kCreationFailed = 7015, kTileIllegal = 7016, kGridPointIllegal = 7017,
};

// One grid point: the five values of the grid.
struct GridPoint {
    float height = 0;                  // up from the grid (drawn as -z)
    int32_t tile = 0;                  // 1-based cell of the texture; 0 none (only points below across, down)
    float nx = 0, ny = 0, nz = -1;     // normal in grid terms
};

// One vertex of the vertex buffer (format 0x152).
struct TerrainVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(TerrainVertex) == kVertexSize);

// An index buffer and the run of tiles it draws; its indices count from the
// run's first vertex, which the draw passes as the base vertex.
struct IndexRun {
    gfx::IndexBuffer* buffer = nullptr;
    uint32_t firstTile = 0, tileCount = 0;
};

struct Terrain {
    // size
    float width = 0, depth = 0;        // world units
    int32_t across = 0, down = 0;      // tiles
    float tileWidth = 0, tileDepth = 0;
    // grid: (across + 1) x (down + 1) points, row by row along x
    std::vector<GridPoint> grid;
    std::vector<GridPoint> work;       // the shift commands' copy
    // texture
    gfx::Texture* texture = nullptr;   // a reference of its own
    int32_t cellsAcross = 0, cellsDown = 0;
    float insetU = 0, insetV = 0;      // half a texel: neighbouring cells never bleed in
    // device buffers (default pool: released and rebuilt on a device refresh)
    gfx::VertexBuffer* vertices = nullptr;
    std::vector<IndexRun> indexRuns;
    // placement
    maths::Vec<3> position{0, 0, 0}, angle{90, 0, 0}, scale{1, 1, 1};   // degrees; factors
    maths::Matrix world = maths::Identity();
    uint8_t positionChanged = 1;
    // drawing
    uint8_t wireframe = 0, transparency = 0, cull = 1, zRead = 1, fog = 1, ambient = 1, light = 1;
    uint8_t ghost = 0, secondPass = 0;
    int32_t ghostMode = 0;
    uint32_t filter = gfx::FILTER_LINEAR, addressMode = gfx::ADDRESS_WRAP, mipFilter = gfx::FILTER_LINEAR;

    int GridWidth() const { return across + 1; }
    int TileCount() const { return across * down; }
    GridPoint& At(int x, int z) { return grid[static_cast<std::size_t>(z) * static_cast<std::size_t>(across + 1) + static_cast<std::size_t>(x)]; }
    const GridPoint& At(int x, int z) const { return grid[static_cast<std::size_t>(z) * static_cast<std::size_t>(across + 1) + static_cast<std::size_t>(x)]; }
};

// Module state of the library.
struct TerrainState {
    CoreData* core = nullptr;
    ErrorRecord* errors = nullptr;
    gfx::Device* device = nullptr;
    NumberedList<Terrain> terrains;    // creation order is drawing order
};

extern TerrainState S;

//------------------------------------------------------------------------------
// Table and checks (each check raises its runtime error and returns null)
//------------------------------------------------------------------------------
Terrain* Find(int number);
Terrain* CheckTerrain(int number);
// The placement commands' own error numbers (7006, 7008).
Terrain* CheckPlaced(int number);

//------------------------------------------------------------------------------
// Life and device buffers (terrain.cpp)
//------------------------------------------------------------------------------
void FreeTerrain(Terrain* terrain);
// Vertex and index buffers of a terrain from its grid; false (after a
// message box naming the step) when a step fails.
bool BuildDeviceBuffers(Terrain& terrain);
void ReleaseDeviceBuffers(Terrain& terrain);
// Rewrite the vertex buffer from the grid.
void WriteVertices(Terrain& terrain);
// The texture-coordinate rectangle of a tile number (whole texture for 0).
void TileTextureRect(const Terrain& terrain, int32_t tile, float& u0, float& v0, float& u1, float& v1);
// World matrix: rotation (x, then y, then z), scale along the world axes, translation.
void RebuildWorld(Terrain& terrain);
// Height of the surface as drawn at a point of the grid's own units (across
// from grid point 0, down from it); false outside the terrain.
bool GroundHeight(const Terrain& terrain, float x, float z, float& height);

//------------------------------------------------------------------------------
// Drawing (drawing.cpp)
//------------------------------------------------------------------------------
void DrawFirstPass();
void DrawSecondPass();

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void RefreshD3D(int mode);
extern const core::LibraryEntries kEntries;
extern const core::FrameEntries kFrameEntries;

}  // namespace orvel::matrix
