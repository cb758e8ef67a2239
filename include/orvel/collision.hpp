// Orvel — collision between 3D objects.
//
// Every object collides, as a box (the default: its bounding box, turned,
// moved and scaled with it), as a sphere or as its triangles as drawn
// (limbs and animation applied). Touching counts as colliding; an object
// whose triangles close a surface also collides with what lies inside it.
// Instances collide at their own placement. Runtime errors as for every
// object command (7006 number out of range, 7008 no such object).
#pragma once

namespace orvel {

void SetObjectCollisionOn(int object);
void SetObjectCollisionOff(int object);
void SetObjectCollisionToSpheres(int object);
void SetObjectCollisionToBoxes(int object);
void SetObjectCollisionToPolygons(int object);
// The sphere's radius in the object's own units (scaled with it); a
// negative radius goes back to the object's own.
void SetObjectRadius(int object, float radius);
// 1 when the two objects collide; with otherObject 0, the lowest number
// of the objects it collides with (0: none).
int ObjectCollision(int object, int otherObject);
// As ObjectCollision, but only for contacts that began since the last
// ObjectHit of this object (and the same other object, or 0).
int ObjectHit(int object, int otherObject);
// Distance from (x1, y1, z1) along the line to (x2, y2, z2) to the first of
// the object's triangles it meets; 0 when it meets none before (x2, y2, z2).
float IntersectObject(int object, float x1, float y1, float z1, float x2, float y2, float z2);
// Slide the object, as a sphere of a radius about its position, out of the
// objects it moves into: each screen update follows its movement since the
// last one. Response 1 slides along what it meets, 0 stops it there.
// Radius 0 switches it off.
void AutomaticObjectCollision(int object, float radius, int response = 1);
// The collision shape's centre in the object's own space (unscaled), its
// sphere's radius and its box's sides in the world.
float ObjectCollisionCenterX(int object);
float ObjectCollisionCenterY(int object);
float ObjectCollisionCenterZ(int object);
float ObjectCollisionRadius(int object);
float ObjectCollisionSizeX(int object);
float ObjectCollisionSizeY(int object);
float ObjectCollisionSizeZ(int object);

}  // namespace orvel
