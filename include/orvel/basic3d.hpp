// Orvel — 3D objects: numbered objects built from shapes, meshes and files,
// placed, turned, scaled and drawn by the cameras every frame.
//
// Object and mesh numbers run from 1 to 22,000,000. An object is a tree of
// limbs (limb 0 is the root); a limb may carry a mesh. Angles are degrees,
// scales percentages. Runtime errors:
//   7001 mesh number out of range       7003 the mesh does not exist
//   7002 a mesh could not be made       7006 object number out of range
//   7007 the object exists already      7008 the object does not exist
//   7018 nothing could be built from the file or data
//   7021 limb number out of range       7023 the limb does not exist
//   7026 a new limb must be numbered as the limb count
//   7028 the limb could not be attached 7030 objects save only to ".ovx"
//   105 the file does not exist         106 the file exists already
//   501 the image does not exist
#pragma once

#include <cstdint>
#include <string>

#include <orvel/string_arg.hpp>

namespace orvel {

//------------------------------------------------------------------------------
// Shapes and builders (each centred on the object's origin, textured with no
// image; planes and the triangle are seen from both sides)
//------------------------------------------------------------------------------
void MakeObjectBox(int object, float width, float height, float depth);
void MakeObjectSphere(int object, float size, int rings = 12, int segments = 12);
void MakeObjectPyramid(int object, float size);
void MakeObjectCylinder(int object, float size);
void MakeObjectCone(int object, float size);
void MakeObjectPlane(int object, float width, float height);
// A plane facing the other way (normals along +z), turned 180 degrees about y.
void MakeObjectPlaneTurned(int object, float width, float height);
void MakeObjectTriangle(int object, float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                        float z3);
// An object from a copy of a mesh, textured with an image (0: none).
void MakeObjectFromMesh(int object, int mesh, int image);
// Replace an object's limbs by one empty mesh of a vertex format.
void MakeObjectNewMesh(int object, uint32_t vertexFormat, int vertexCount, int indexCount);
// An object from a copy of another object's limb and the limbs below it;
// mode 1 keeps the meshes' bones.
void MakeObjectFromLimb(int object, int sourceObject, int limb, int mode = 0);
// A copy of a mesh as a new limb numbered as the current limb count.
void AddLimb(int object, int limb, int mesh);
// Remove a limb and the limbs below it (not limb 0).
void RemoveLimb(int object, int limb);
// Make one limb the child of another.
void LinkLimb(int object, int parentLimb, int childLimb);

//------------------------------------------------------------------------------
// Files and copies
//------------------------------------------------------------------------------
// ".ovx" files are read by the engine itself; the model formats the importer
// knows (".x", ".3ds", ".md2", ".obj" ...) are converted first.
void LoadObject(StringArg file, int object);
// Saves to a name ending in ".ovx", or as a text X file to a name ending in
// ".x"; an existing file is not replaced (106).
void SaveObject(StringArg file, int object);
// Why the last LoadObject or LoadMesh failed (empty after a success).
std::string GetLastLoadError();
// Caps on imported model files (0 keeps a cap): vertices, indices, bones and
// animation keys in all, megabytes read or made, seconds to read.
void SetModelImportLimits(int vertices, int indices, int bones, int keys, int megabytes, int seconds);
// The writer's text variant for SaveObject (numbers as decimal text, for
// reading by eye; such files do not load again): 1 on, 0 off.
void SetObjectFileText(int on);
void CloneObject(int object, int sourceObject, int shareAnimation = 0);
// An object drawing the limbs of another object at its own placement.
void InstanceObject(int object, int sourceObject);
void DeleteObject(int object);
// Every existing object from first to last (nothing when either is 0 or
// last is below first).
void DeleteObjects(int first, int last);
// Called with the object's number and the user value before it is deleted
// (up to 25 per object).
void AddObjectDeleteCallback(int object, void (*callback)(int object, int userValue), int userValue);

//------------------------------------------------------------------------------
// Placement
//------------------------------------------------------------------------------
void PositionObject(int object, float x, float y, float z);
void RotateObject(int object, float ax, float ay, float az);
void XRotateObject(int object, float angle);
void YRotateObject(int object, float angle);
void ZRotateObject(int object, float angle);
// Turn to face a point.
void PointObject(int object, float x, float y, float z);
// Along the object's own look, right and up directions.
void MoveObject(int object, float distance);
void MoveObjectLeft(int object, float distance);
void MoveObjectRight(int object, float distance);
void MoveObjectUp(int object, float distance);
void MoveObjectDown(int object, float distance);
// Free flight: turns about the object's own axes.
void TurnObjectLeft(int object, float angle);
void TurnObjectRight(int object, float angle);
void PitchObjectUp(int object, float angle);
void PitchObjectDown(int object, float angle);
void RollObjectLeft(int object, float angle);
void RollObjectRight(int object, float angle);
void ScaleObject(int object, float x, float y, float z);
// The order the three angles turn in: x, y, z (the default) or z, y, x.
void SetObjectRotationXYZ(int object);
void SetObjectRotationZYX(int object);
// The current rotation becomes the object's rest orientation; angles 0.
void FixObjectPivot(int object);
// Follow a limb of another object: mode 0 with its turn and scale, mode 1
// its position only, mode 2 as 0 with the position reset to the origin.
void GlueObjectToLimb(int object, int targetObject, int limb, int mode = 0);
void UnglueObject(int object);
// Take another object's orientation (limb -1), or a limb's.
void SetObjectToObjectOrientation(int object, int otherObject, int limb = -1, int copyPivot = 0);
// Take the current camera's axes and angles.
void SetObjectToCameraOrientation(int object);
float ObjectPositionX(int object);
float ObjectPositionY(int object);
float ObjectPositionZ(int object);
float ObjectAngleX(int object);
float ObjectAngleY(int object);
float ObjectAngleZ(int object);

//------------------------------------------------------------------------------
// Drawing states
//------------------------------------------------------------------------------
void HideObject(int object);
void ShowObject(int object);
// Blended over the scene; mode 0-5 picks the blend (-1 keeps it).
void GhostObjectOn(int object, int mode = -1);
void GhostObjectOff(int object);
// 0 none, 1 blended, 2 and 3 blended and sorted, 4 alpha-tested at 207,
// 5 water (sorted by height), 6 sorted and alpha-tested.
void SetObjectTransparency(int object, int type);
void SetObjectWireframe(int object, int flag);
// 0 no culling; otherwise culling on (2 counter-clockwise, 3 clockwise).
void SetObjectCull(int object, int mode);
void SetObjectLight(int object, int flag);
void SetObjectFog(int object, int flag);
void SetObjectAmbient(int object, int flag);
// Solid (0: wireframe), transparency, cull; then, when given, texture
// filter, light, fog and ambient.
void SetObject(int object, int solid, int transparency, int cull, int filter = -1, int light = -1, int fog = -1,
               int ambient = -1);
void SetObjectFilter(int object, int stage, int filter);
void DisableObjectZDepth(int object);
void EnableObjectZDepth(int object);
void DisableObjectZRead(int object);
void EnableObjectZRead(int object);
void DisableObjectZWrite(int object);
void EnableObjectZWrite(int object);
void DisableObjectBias(int object);
void EnableObjectBias(int object, float slope, float bias);
void LockObjectOn(int object);
void LockObjectOff(int object);
// Bit n: seen by camera n.
void SetObjectMask(int object, uint32_t mask);
void SetObjectFOV(int object, float degrees);
void FadeObject(int object, float percent);
void TextureObject(int object, int image);
void TextureObjectStage(int object, int stage, int image);
void ScrollObjectTexture(int object, float u, float v);
void ScrollObjectTexture(int object, int coordinateSet, float u, float v);
void ScaleObjectTexture(int object, float u, float v);
void ScaleObjectTexture(int object, int coordinateSet, float u, float v);

//------------------------------------------------------------------------------
// Stencil shadows and the mirror
//------------------------------------------------------------------------------
// Objects with their shadow on cast shadows from light 0 while shadows are on.
void SetShadowsOn();
void SetShadowsOff();
void SetObjectShadowOn(int object);
void SetObjectShadowOff(int object);
// The shadow's colour and opacity (0-255 each).
void SetShadowColour(int red, int green, int blue, int alpha);
// Overlapping shadows darken in up to this many steps (1: one shade).
void SetShadowStrength(int steps);
// The object becomes the mirror: the scene in front of it is seen in it,
// cut at its plane when clip is 1. Its plane faces along the object's look.
void SetReflectionOn(int object, int clip = 1);
void SetReflectionOff(int object);
// The tint laid over the reflection (ARGB; its alpha is the strength).
void SetReflectionColour(uint32_t colour);

//------------------------------------------------------------------------------
// Queries (0 for a missing object)
//------------------------------------------------------------------------------
int ObjectExist(int object);
int ObjectVisible(int object);
// The bounding box's sides and the bounding sphere's radius, scaled.
float ObjectSizeX(int object);
float ObjectSizeY(int object);
float ObjectSizeZ(int object);
float ObjectSize(int object);
int TotalObjectFrames(int object);
int LimbCount(int object);
// Where the object's position lands in the current camera's view, in
// pixels; ObjectInScreen is 1 when that is inside the view and in range.
float ObjectScreenX(int object);
float ObjectScreenY(int object);
int ObjectInScreen(int object);
// The nearest visible object from first to last whose triangles the current
// camera's ray through a pixel meets (0: none), and how far along the ray.
int PickObject(int screenX, int screenY, int first, int last);
float PickDistance();

//------------------------------------------------------------------------------
// Limbs
//------------------------------------------------------------------------------
void OffsetLimb(int object, int limb, float x, float y, float z);
void RotateLimb(int object, int limb, float ax, float ay, float az);
void ScaleLimb(int object, int limb, float x, float y, float z);
void HideLimb(int object, int limb);
void ShowLimb(int object, int limb);
void TextureLimb(int object, int limb, int image);
void ColorLimb(int object, int limb, uint32_t colour);
int LimbExist(int object, int limb);
int LimbVisible(int object, int limb);
// World position and angles of a limb after its object's placement.
float LimbPositionX(int object, int limb);
float LimbPositionY(int object, int limb);
float LimbPositionZ(int object, int limb);
float LimbAngleX(int object, int limb);
float LimbAngleY(int object, int limb);
float LimbAngleZ(int object, int limb);
float LimbOffsetX(int object, int limb);
float LimbOffsetY(int object, int limb);
float LimbOffsetZ(int object, int limb);
std::string LimbName(int object, int limb);
int LimbVertexCount(int object, int limb);
int LimbIndexCount(int object, int limb);

//------------------------------------------------------------------------------
// Meshes
//------------------------------------------------------------------------------
// A mesh from an object file (its first limb with a mesh).
void LoadMesh(StringArg file, int mesh);
// An object file holding the mesh as its only limb.
void SaveMesh(StringArg file, int mesh);
void DeleteMesh(int mesh);
int MeshExist(int mesh);
// A mesh from an object's limbs, each moved by its limb's matrix.
void MakeMeshFromObject(int mesh, int object);
// Replace a limb's mesh by a copy of a mesh.
void ChangeMesh(int object, int limb, int mesh);
// Memory blocks: FVF code, vertex size, vertex count, then the vertices of
// an unindexed triangle list.
void MakeMemblockFromMesh(int memblock, int mesh);
void MakeMeshFromMemblock(int mesh, int memblock);
void ChangeMeshFromMemblock(int mesh, int memblock);

}  // namespace orvel
