// Orvel terrain — the commands on a made terrain: grid values, texture,
// drawing switches, shifts, placement and queries.

#include <utility>

#include "image/image.hpp"
#include "matrix/terrain.hpp"

#include <orvel/coremaths.hpp>
#include <orvel/terrain.hpp>

namespace orvel::matrix {
namespace {

// A grid point that exists (x 0..across, z 0..down); else 7017.
bool CheckPoint(const Terrain& t, int x, int z) {
    // Grid points run to across and down inclusive, one more than the tiles. A terrain 4 tiles
    // across accepts x from 0 to 4.
    if (x >= 0 && z >= 0 && x <= t.across && z <= t.down) return true;
    core::SetError(kGridPointIllegal);
    return false;
}

bool CheckTile(const Terrain& t, int tile) {
    // Tiles are numbered from 1 to cellsAcross * cellsDown. The product is taken in 64 bits so
    // that large divisions cannot overflow int. With a 4 by 2 division, tiles 1 to 8 pass.
    if (tile >= 1 && static_cast<int64_t>(tile) <= static_cast<int64_t>(t.cellsAcross) * t.cellsDown) return true;
    core::SetError(kTileIllegal);
    return false;
}

// Next power of two from 1 to 4096; larger sizes stay as they are.
int PowerOfTwoAtLeast(int size) {
    // 300 becomes 512 and 4096 stays 4096. 5000 is returned as it is, and a size of 0 or below
    // gives 1.
    if (size > 4096) return size;
    int p = 1;
    while (p < size) p *= 2;
    return p;
}

// One shift step along x (alongX) or z, towards lower (down) or higher
// grid numbers. Grid points take the neighbour's values and the freed edge
// the line next to the one that left; tiles, which repeat every `across`
// (or `down`) cells on a tileable grid, wrap round.
void Shift(Terrain& t, bool alongX, bool towardsLower) {
    // n is the tile count along the shifted axis, so grid points run 0..n and tile cells run
    // 0..n-1.
    const int n = alongX ? t.across : t.down;
    auto pointSource = [&](int i) {
        // With n = 4 shifting towards lower, points 0..4 take old points 1, 2, 3, 4, 1. The freed
        // edge point 4 gets old point 1, the neighbour of point 0, which left.
        if (towardsLower) return i < n ? i + 1 : 1;
        return i > 0 ? i - 1 : n - 1;
    };
    // Tiles wrap instead. With n = 4 towards lower, cells 0..3 take cells 1, 2, 3, 0. Towards
    // higher, they take 3, 0, 1, 2.
    auto tileSource = [&](int i) { return towardsLower ? (i + 1) % n : (i + n - 1) % n; };
    // Sources are read from a snapshot in t.work. Reading t.grid while writing it would pick up
    // values that this same shift had already moved.
    t.work = t.grid;
    const GridPoint* old = t.work.data();
    const std::size_t width = static_cast<std::size_t>(t.GridWidth());
    auto oldAt = [&](int x, int z) -> const GridPoint& { return old[static_cast<std::size_t>(z) * width + static_cast<std::size_t>(x)]; };
    for (int z = 0; z <= t.down; ++z) {
        for (int x = 0; x <= t.across; ++x) {
            const int i = alongX ? x : z;
            const int sp = pointSource(i);
            GridPoint p = alongX ? oldAt(sp, z) : oldAt(x, sp);
            // Only cells 0..n-1 carry a tile. The last grid point keeps the tile copied along with
            // its source point.
            if (i < n) {
                const int st = tileSource(i);
                p.tile = (alongX ? oldAt(st, z) : oldAt(x, st)).tile;
            }
            // Only the grid changes. The vertex buffer shows the shift after UpdateTerrainMatrix
            // calls WriteVertices.
            t.At(x, z) = p;
        }
    }
}

}  // namespace
}  // namespace orvel::matrix

namespace orvel {

using namespace matrix;

//------------------------------------------------------------------------------
// Queries
//------------------------------------------------------------------------------
int TerrainMatrixExist(int number) {
    // Only a number outside 1..kMaxNumber sets an error. A valid number with no terrain simply
    // returns 0.
    if (number < 1 || number > kMaxNumber) {
        core::SetError(kTerrainNumberIllegal);
        return 0;
    }
    return Find(number) ? 1 : 0;
}

int TerrainMatrixTileCount(int number) {
    const Terrain* t = CheckTerrain(number);
    return t ? t->TileCount() : 0;
}

float GetTerrainMatrixHeight(int number, int x, int z) {
    const Terrain* t = CheckTerrain(number);
    // Heights are read from the grid, so a height set since the last UpdateTerrainMatrix is
    // already returned here, although it is not yet drawn.
    if (!t || !CheckPoint(*t, x, z)) return 0.0f;
    return t->At(x, z).height;
}

float GetTerrainMatrixGroundHeight(int number, float x, float z) {
    const Terrain* t = CheckTerrain(number);
    float height = 0.0f;
    // A point outside the terrain gives 0 without setting an error, the same value as ground at
    // height 0.
    if (!t || !GroundHeight(*t, x, z, height)) return 0.0f;
    return height;
}

//------------------------------------------------------------------------------
// Grid
//------------------------------------------------------------------------------
void FillTerrainMatrix(int number, float height, int tile) {
    Terrain* t = CheckTerrain(number);
    // The tile is checked before anything is written, so a bad tile leaves every height unchanged
    // too.
    if (!t || !CheckTile(*t, tile)) return;
    for (GridPoint& p : t->grid) {
        p.height = height;
        p.tile = tile;
    }
}

void RandomizeTerrainMatrix(int number, int range) {
    Terrain* t = CheckTerrain(number);
    if (!t) return;
    // Each point gets its own Random(range - 1). A range of 0 or below flattens the grid to 0
    // instead.
    for (GridPoint& p : t->grid) p.height = range > 0 ? static_cast<float>(Random(range - 1)) : 0.0f;
}

void SetTerrainMatrixHeight(int number, int x, int z, float height) {
    Terrain* t = CheckTerrain(number);
    if (!t || !CheckPoint(*t, x, z)) return;
    t->At(x, z).height = height;
}

// The vertices lay grid z along local y and height along local -z, so the given y (up) and z are
// stored rotated into that frame. For example, (0, 1, 0) is stored as (0, 0, -1).
void SetTerrainMatrixNormal(int number, int x, int z, float nx, float ny, float nz) {
    Terrain* t = CheckTerrain(number);
    if (!t || !CheckPoint(*t, x, z)) return;
    GridPoint& p = t->At(x, z);
    p.nx = nx;
    p.ny = nz;
    p.nz = -ny;
}

void SetTerrainMatrixTile(int number, int x, int z, int tile) {
    Terrain* t = CheckTerrain(number);
    if (!t) return;
    // Tiles sit on cells, which run 0..across-1 and 0..down-1, so the last grid row and column are
    // refused here although CheckPoint accepts them.
    if (x < 0 || z < 0 || x >= t->across || z >= t->down) return core::SetError(kGridPointIllegal);
    if (!CheckTile(*t, tile)) return;
    t->At(x, z).tile = tile;
}

void UpdateTerrainMatrix(int number) {
    // Copies the whole grid into the vertex buffer. Height, normal, tile and shift commands take
    // effect on screen only after this runs.
    if (Terrain* t = CheckTerrain(number)) WriteVertices(*t);
}

//------------------------------------------------------------------------------
// Texture
//------------------------------------------------------------------------------
void PrepareTerrainMatrixTexture(int number, int imageNumber, int across, int down) {
    Terrain* t = CheckTerrain(number);
    if (!t) return;
    // The image checks run in order: number range, existence, a texture, then a division of at
    // least 1 by 1. Each failure returns before the terrain changes.
    if (imageNumber < 1 || imageNumber > image::kMaxNumber) return core::SetError(kImageNumberIllegal);
    if (!image::Exists(imageNumber)) return core::SetError(kImageMissing);
    if (!image::GetTexture(imageNumber)) return core::ErrorMessage("Invalid image specified for matrix");
    if (across < 1 || down < 1) return core::ErrorMessage("Invalid texture divide");
    // The image texture is fitted to power-of-two sides, so a 300 by 200 image is asked for at 512
    // by 256.
    image::FitImageTexture(imageNumber, PowerOfTwoAtLeast(image::GetWidth(imageNumber)),
                           PowerOfTwoAtLeast(image::GetHeight(imageNumber)));
    // The texture is fetched again after the fit, so the terrain holds whatever texture the image
    // has once it is fitted.
    gfx::Texture* texture = image::GetTexture(imageNumber);
    // The new texture gains a reference before the old one is released. If both are the same
    // texture, its count therefore never drops to zero in between.
    texture->AddRef();
    if (t->texture) t->texture->Release();
    t->texture = texture;
    t->cellsAcross = across;
    t->cellsDown = down;
    const gfx::Surface* top = texture->Level(0);
    // Half a texel of inset per edge: a 512-wide top level gives 0.5 / 512, about 0.001. A level
    // missing or of zero size gives no inset.
    t->insetU = top && top->Width() ? 0.5f / static_cast<float>(top->Width()) : 0.0f;
    t->insetV = top && top->Height() ? 0.5f / static_cast<float>(top->Height()) : 0.0f;
    // The division may have changed, so every point is reset to tile 1, which is valid for any
    // division. The vertices are then rewritten.
    for (GridPoint& p : t->grid) p.tile = 1;
    WriteVertices(*t);
}

void SetTerrainMatrixTextureMode(int number, int addressMode, int mipFilter) {
    Terrain* t = CheckTerrain(number);
    // Address modes outside 0..2 are ignored without an error. The mip filter is stored unchecked.
    if (!t || addressMode < 0 || addressMode > 2) return;
    // The drawing passes addressMode directly to the sampler's U and V address states, so mode 0
    // is stored as 1.
    t->addressMode = static_cast<uint32_t>(addressMode + 1);
    t->mipFilter = static_cast<uint32_t>(mipFilter);
}

//------------------------------------------------------------------------------
// Drawing switches
//------------------------------------------------------------------------------
void SetTerrainMatrixWireframeOn(int number) {
    if (Terrain* t = CheckTerrain(number)) t->wireframe = 1;
}

void SetTerrainMatrixWireframeOff(int number) {
    if (Terrain* t = CheckTerrain(number)) t->wireframe = 0;
}

void SetTerrainMatrix(int number, int wireframe, int transparency, int cull, int filter, int light, int fog,
                      int ambient) {
    Terrain* t = CheckTerrain(number);
    if (!t) return;
    // Only the value 1 turns a switch on; any other value turns it off. The filter, by contrast,
    // is stored as given.
    t->wireframe = wireframe == 1;
    t->transparency = transparency == 1;
    t->cull = cull == 1;
    t->filter = static_cast<uint32_t>(filter);
    t->light = light == 1;
    t->fog = fog == 1;
    t->ambient = ambient == 1;
}

void GhostTerrainMatrixOn(int number, int mode) {
    Terrain* t = CheckTerrain(number);
    if (!t) return;
    // A ghosted terrain moves to the second draw pass, after the objects. A ghost mode outside
    // 0..4 is drawn as mode 0.
    t->ghost = t->secondPass = 1;
    t->ghostMode = mode;
}

void GhostTerrainMatrixOff(int number) {
    Terrain* t = CheckTerrain(number);
    if (!t) return;
    // Clearing secondPass puts the terrain back in the first pass. ghostMode is kept for the next
    // GhostTerrainMatrixOn.
    t->ghost = t->secondPass = 0;
}

//------------------------------------------------------------------------------
// Shifts
//------------------------------------------------------------------------------
void ShiftTerrainMatrixUp(int number) {
    // Up shifts along z towards higher grid numbers: point z takes point z - 1.
    if (Terrain* t = CheckTerrain(number)) Shift(*t, false, false);
}

// Down shifts along z towards lower numbers, each point taking the values from the one above it in
// z.
void ShiftTerrainMatrixDown(int number) {
    if (Terrain* t = CheckTerrain(number)) Shift(*t, false, true);
}

// Left shifts along x towards lower numbers, each point taking the values of point x + 1.
void ShiftTerrainMatrixLeft(int number) {
    if (Terrain* t = CheckTerrain(number)) Shift(*t, true, true);
}

// Right shifts along x towards higher numbers, each point taking the values of point x - 1.
void ShiftTerrainMatrixRight(int number) {
    if (Terrain* t = CheckTerrain(number)) Shift(*t, true, false);
}

//------------------------------------------------------------------------------
// Placement
//------------------------------------------------------------------------------
namespace {

// field is a member pointer, so one body serves position, angle and scale. CheckPlaced reports the
// placement errors rather than the terrain ones.
void Place(int number, maths::Vec<3> Terrain::*field, maths::Vec<3> value) {
    Terrain* t = CheckPlaced(number);
    if (!t) return;
    t->*field = value;
    // Marks the world matrix stale. The next draw rebuilds it before setting it on the device.
    t->positionChanged = 1;
}

float Placed(int number, maths::Vec<3> Terrain::*field, int axis, float factor = 1.0f) {
    const Terrain* t = CheckPlaced(number);
    // factor undoes the storage scale: 1.0 read back with factor 100 gives 100.
    return t ? (t->*field)[static_cast<std::size_t>(axis)] * factor : 0.0f;
}

}  // namespace

void PositionTerrainMatrix(int number, float x, float y, float z) { Place(number, &Terrain::position, {x, y, z}); }
void RotateTerrainMatrix(int number, float ax, float ay, float az) { Place(number, &Terrain::angle, {ax, ay, az}); }
void ScaleTerrainMatrix(int number, float x, float y, float z) {
    // Scale is taken in percent and stored as a factor, so 100 stores 1.0 and 50 stores 0.5.
    Place(number, &Terrain::scale, {x / 100.0f, y / 100.0f, z / 100.0f});
}

float TerrainMatrixPositionX(int number) { return Placed(number, &Terrain::position, 0); }
float TerrainMatrixPositionY(int number) { return Placed(number, &Terrain::position, 1); }
float TerrainMatrixPositionZ(int number) { return Placed(number, &Terrain::position, 2); }
float TerrainMatrixAngleX(int number) { return Placed(number, &Terrain::angle, 0); }
float TerrainMatrixAngleY(int number) { return Placed(number, &Terrain::angle, 1); }
float TerrainMatrixAngleZ(int number) { return Placed(number, &Terrain::angle, 2); }
float TerrainMatrixScaleX(int number) { return Placed(number, &Terrain::scale, 0, 100.0f); }
float TerrainMatrixScaleY(int number) { return Placed(number, &Terrain::scale, 1, 100.0f); }
float TerrainMatrixScaleZ(int number) { return Placed(number, &Terrain::scale, 2, 100.0f); }

}  // namespace orvel
