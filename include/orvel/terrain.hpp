// Orvel — terrain matrices: numbered grids of square tiles for landscapes.
//
// A terrain matrix is `across` x `down` tiles over `width` x `depth` world
// units, with a height and a normal at every grid point (x 0..across,
// z 0..down) and a tile number on every tile (x 0..across-1, z 0..down-1).
// Tile n shows cell n of its texture, counted 1-based along the rows of the
// cell grid (tile 0: the whole texture). A new matrix lies flat with its
// corner at the origin, x across and z down the grid, heights along y; the
// cameras draw every matrix each frame, ghosted ones after the objects.
//
// Changes to heights, normals and tiles reach the picture with
// UpdateTerrainMatrix. Angles are degrees, scales percentages. Runtime errors:
//   7010 matrix number out of range     7013 the matrix does not exist
//   7009 the matrix exists already      7011 width and depth must be above 0
//   7012 across and down must be above 0
//   7015 the matrix could not be made (a message box names the step)
//   7016 tile outside 1 .. cells across x cells down
//   7017 grid point outside the matrix
//   7006, 7008 the placement commands' bad and missing matrix numbers
//   501, 502 the image number is out of range / the image does not exist
#pragma once

namespace orvel {

//------------------------------------------------------------------------------
// Life
//------------------------------------------------------------------------------
// Heights 0, normals up, no tiles; the automatic camera looks at its middle.
void MakeTerrainMatrix(int matrix, float width, float depth, int across, int down);
void DeleteTerrainMatrix(int matrix);
int TerrainMatrixExist(int matrix);
int TerrainMatrixTileCount(int matrix);

//------------------------------------------------------------------------------
// Grid
//------------------------------------------------------------------------------
// Every height and every tile.
void FillTerrainMatrix(int matrix, float height, int tile);
// Every height a whole number from 0 to range - 1, from the engine's random
// sequence (Randomize); 0 when range is 0 or less.
void RandomizeTerrainMatrix(int matrix, int range);
void SetTerrainMatrixHeight(int matrix, int x, int z, float height);
// A normal in world terms (y up).
void SetTerrainMatrixNormal(int matrix, int x, int z, float nx, float ny, float nz);
void SetTerrainMatrixTile(int matrix, int x, int z, int tile);
float GetTerrainMatrixHeight(int matrix, int x, int z);
// The height of the surface as drawn (across the tile's two triangles) at a
// point x, z measured from grid point 0, 0 in the matrix's own units (its
// position, rotation and scale not applied); 0 outside the matrix.
float GetTerrainMatrixGroundHeight(int matrix, float x, float z);
// Rewrite the drawn surface from the grid.
void UpdateTerrainMatrix(int matrix);

//------------------------------------------------------------------------------
// Texture
//------------------------------------------------------------------------------
// Texture the matrix with an image divided into across x down cells. The
// image is stretched to power-of-two sides first (up to 4096); every tile
// becomes tile 1 and the matrix is updated.
void PrepareTerrainMatrixTexture(int matrix, int image, int across, int down);
// Address mode 0 wrap, 1 mirror, 2 clamp; the mip filter as the device
// numbers it (0 none, 1 point, 2 linear).
void SetTerrainMatrixTextureMode(int matrix, int addressMode, int mipFilter);

//------------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------------
void SetTerrainMatrixWireframeOn(int matrix);
void SetTerrainMatrixWireframeOff(int matrix);
// Each switch is on when it is 1; filter is the texture filter (0 none,
// 1 point, 2 linear) for magnification and minification.
void SetTerrainMatrix(int matrix, int wireframe, int transparency, int cull, int filter, int light, int fog,
                      int ambient);
// Ghosted matrices are drawn after the objects, blended onto the picture
// (s: the matrix's colour, d: the picture's):
//   mode 0: s + d (1 - s)   1: 2 s d   2: s s + d   3: (s + d) x s alpha   4: s s + d d
void GhostTerrainMatrixOn(int matrix, int mode = 0);
void GhostTerrainMatrixOff(int matrix);

//------------------------------------------------------------------------------
// Shifts: every height, normal and tile moves one grid step; the edge that
// comes free takes the row or column next to the one that left, so a grid
// whose opposite edges match (tileable) scrolls without a seam. Up is
// towards higher z, right towards higher x.
//------------------------------------------------------------------------------
void ShiftTerrainMatrixUp(int matrix);
void ShiftTerrainMatrixDown(int matrix);
void ShiftTerrainMatrixLeft(int matrix);
void ShiftTerrainMatrixRight(int matrix);

//------------------------------------------------------------------------------
// Placement. A new matrix is turned 90 degrees about x, which is what lays
// it flat: a rotation sets all three angles, so keep x at 90 to keep it
// flat. Turns apply about x, then y, then z; the scale then works along
// the world's axes (y scales the heights), and the position comes last.
//------------------------------------------------------------------------------
void PositionTerrainMatrix(int matrix, float x, float y, float z);
void RotateTerrainMatrix(int matrix, float ax, float ay, float az);
void ScaleTerrainMatrix(int matrix, float x, float y, float z);
float TerrainMatrixPositionX(int matrix);
float TerrainMatrixPositionY(int matrix);
float TerrainMatrixPositionZ(int matrix);
float TerrainMatrixAngleX(int matrix);
float TerrainMatrixAngleY(int matrix);
float TerrainMatrixAngleZ(int matrix);
float TerrainMatrixScaleX(int matrix);
float TerrainMatrixScaleY(int matrix);
float TerrainMatrixScaleZ(int matrix);

}  // namespace orvel
