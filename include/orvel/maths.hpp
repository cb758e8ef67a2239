// Orvel — 3D maths commands: numbered vectors and matrices.
//
// 2D, 3D and 4D vectors and 4x4 matrices of floats share one number space:
// any int is a valid number, and a number holds at most one object. A command
// names the object that receives its result first, then its operands, then
// scalars; the result may be one of the operands. Matrices act on row vectors
// (v' = v * M); angles are in radians. A command on a number that holds
// another kind sets runtime error 7801 (7802 in the matrix arithmetic and
// rotation commands) and does nothing; a missing vector sets 7801, a missing
// matrix 7802, and shows "<command> - <operand> does not exist".
#pragma once

namespace orvel {

//------------------------------------------------------------------------------
// Objects
//------------------------------------------------------------------------------
// Create an all-zero object, replacing whatever held the number; 1, or 0 when
// out of memory.
int MakeVector2(int number);
int MakeVector3(int number);
int MakeVector4(int number);
int MakeMatrix(int number);
// Delete whatever object has the number, of any kind; 1.
int DeleteVector2(int number);
int DeleteVector3(int number);
int DeleteVector4(int number);
int DeleteMatrix(int number);
// 1 when the number holds an object of any kind.
int MathsObjectExist(int number);

//------------------------------------------------------------------------------
// Vectors: set, copy, read
//------------------------------------------------------------------------------
void SetVector2(int number, float x, float y);
void SetVector3(int number, float x, float y, float z);
void SetVector4(int number, float x, float y, float z, float w);
void CopyVector2(int destination, int source);
void CopyVector3(int destination, int source);
void CopyVector4(int destination, int source);
float GetXVector2(int number);
float GetYVector2(int number);
float GetXVector3(int number);
float GetYVector3(int number);
float GetZVector3(int number);
float GetXVector4(int number);
float GetYVector4(int number);
float GetZVector4(int number);
float GetWVector4(int number);

//------------------------------------------------------------------------------
// Vectors: arithmetic and comparison
//------------------------------------------------------------------------------
// result = a + b, a - b
void AddVector2(int result, int a, int b);
void AddVector3(int result, int a, int b);
void AddVector4(int result, int a, int b);
void SubtractVector2(int result, int a, int b);
void SubtractVector3(int result, int a, int b);
void SubtractVector4(int result, int a, int b);
// The vector times s, or times 1/s.
void MultiplyVector2(int number, float s);
void MultiplyVector3(int number, float s);
void MultiplyVector4(int number, float s);
void DivideVector2(int number, float s);
void DivideVector3(int number, float s);
void DivideVector4(int number, float s);
// result = source * s
void ScaleVector2(int result, int source, float s);
void ScaleVector3(int result, int source, float s);
void ScaleVector4(int result, int source, float s);
// Component-wise maximum and minimum of a and b.
void MaximizeVector2(int result, int a, int b);
void MaximizeVector3(int result, int a, int b);
void MaximizeVector4(int result, int a, int b);
void MinimizeVector2(int result, int a, int b);
void MinimizeVector3(int result, int a, int b);
void MinimizeVector4(int result, int a, int b);
// 1 when every component compares equal (0.0 equals -0.0), else 0.
int IsEqualVector2(int a, int b);
int IsEqualVector3(int a, int b);
int IsEqualVector4(int a, int b);
int IsNotEqualVector2(int a, int b);
int IsNotEqualVector3(int a, int b);
int IsNotEqualVector4(int a, int b);

//------------------------------------------------------------------------------
// Vectors: geometry
//------------------------------------------------------------------------------
float GetLengthVector2(int number);
float GetLengthVector3(int number);
float GetLengthVector4(int number);
float GetLengthSquaredVector2(int number);
float GetLengthSquaredVector3(int number);
float GetLengthSquaredVector4(int number);
// result = source scaled to length 1 (the zero vector stays zero).
void NormalizeVector2(int result, int source);
void NormalizeVector3(int result, int source);
void NormalizeVector4(int result, int source);
float DotProductVector2(int a, int b);
float DotProductVector3(int a, int b);
// a.x b.y - a.y b.x: positive when b lies counter-clockwise of a.
float GetCCWVector2(int a, int b);
void CrossProductVector3(int result, int a, int b);

//------------------------------------------------------------------------------
// Vectors: interpolation
//------------------------------------------------------------------------------
// result = a + s (b - a)
void LinearInterpolationVector2(int result, int a, int b, float s);
void LinearInterpolationVector3(int result, int a, int b, float s);
void LinearInterpolationVector4(int result, int a, int b, float s);
// result = a + f (b - a) + g (c - a)
void GetBaryCentricCoordinatesVector2(int result, int a, int b, int c, float f, float g);
void GetBaryCentricCoordinatesVector3(int result, int a, int b, int c, float f, float g);
void GetBaryCentricCoordinatesVector4(int result, int a, int b, int c, float f, float g);
// Catmull-Rom spline between b (s = 0) and c (s = 1); a and d are the points
// before and after.
void CatmullRomVector2(int result, int a, int b, int c, int d, float s);
void CatmullRomVector3(int result, int a, int b, int c, int d, float s);
void CatmullRomVector4(int result, int a, int b, int c, int d, float s);
// Hermite spline from position a with tangent b (s = 0) to position c with
// tangent d (s = 1).
void HermiteVector2(int result, int a, int b, int c, int d, float s);
void HermiteVector3(int result, int a, int b, int c, int d, float s);
void HermiteVector4(int result, int a, int b, int c, int d, float s);

//------------------------------------------------------------------------------
// Vectors through matrices
//------------------------------------------------------------------------------
// Points (w = 1) through the matrix, divided by the resulting w.
void TransformVectorCoordinates2(int result, int source, int matrix);
void TransformVectorCoordinates3(int result, int source, int matrix);
// The 4D vector through the matrix (no divide).
void TransformVectorCoordinates4(int result, int source, int matrix);
// A direction (w = 0) through the matrix: translation does not apply.
void TransformVectorNormalCoordinates3(int result, int source, int matrix);
// Object space to screen pixels through world, view and projection and the
// current viewport; z lands in the viewport's depth range.
void ProjectVector3(int result, int source, int projectionMatrix, int viewMatrix, int worldMatrix);

//------------------------------------------------------------------------------
// Matrices: arithmetic and comparison
//------------------------------------------------------------------------------
void CopyMatrix(int destination, int source);
void AddMatrix(int result, int a, int b);
void SubtractMatrix(int result, int a, int b);
// result = a x b: transforming by it is transforming by a, then by b.
void MultiplyMatrix(int result, int a, int b);
// Every element times s, or times 1/s.
void MultiplyMatrix(int number, float s);
void DivideMatrix(int number, float s);
// 1 when the 16 elements are bit-for-bit equal (0.0 differs from -0.0).
int IsEqualMatrix(int a, int b);
int IsNotEqualMatrix(int a, int b);
void SetIdentityMatrix(int number);
// 1 when the matrix is exactly the identity.
int IsIdentityMatrix(int number);
// result = the inverse of source; returns source's determinant. A singular
// source (determinant 0) leaves result as it was.
float InverseMatrix(int result, int source);
void TransposeMatrix(int result, int source);

//------------------------------------------------------------------------------
// Matrices: building
//------------------------------------------------------------------------------
// View matrices for a camera at eye looking at at; up is the world's up.
void BuildLookAtRHMatrix(int result, int eye, int at, int up);
void BuildLookAtLHMatrix(int result, int eye, int at, int up);
// Projections; width and height of the view volume at the near plane.
void BuildOrthoRHMatrix(int number, float width, float height, float zNear, float zFar);
void BuildOrthoLHMatrix(int number, float width, float height, float zNear, float zFar);
void BuildPerspectiveRHMatrix(int number, float width, float height, float zNear, float zFar);
void BuildPerspectiveLHMatrix(int number, float width, float height, float zNear, float zFar);
// Vertical field of view in radians, aspect = width / height.
void BuildPerspectiveFovRHMatrix(int number, float fieldOfView, float aspect, float zNear, float zFar);
void BuildPerspectiveFovLHMatrix(int number, float fieldOfView, float aspect, float zNear, float zFar);
// Reflection about the plane a x + b y + c z + d = 0.
void BuildReflectionMatrix(int number, float a, float b, float c, float d);
// Rotation about the axis held by a vector3.
void BuildRotationAxisMatrix(int result, int axis, float angle);
// These replace the matrix (they do not multiply into it).
void RotateXMatrix(int number, float angle);
void RotateYMatrix(int number, float angle);
void RotateZMatrix(int number, float angle);
// Roll about z, then pitch about x, then yaw about y.
void RotateYawPitchRollMatrix(int number, float yaw, float pitch, float roll);
void ScaleMatrix(int number, float x, float y, float z);
void TranslateMatrix(int number, float x, float y, float z);
// The world matrix of 3D drawing: always the identity.
void GetWorldMatrix(int number);
// The view and the projection matrix of camera 0.
void GetViewMatrix(int number);
void GetProjectionMatrix(int number);

}  // namespace orvel
