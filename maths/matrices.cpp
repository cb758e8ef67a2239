// Orvel 3D maths — matrix commands.
//
// Copying, arithmetic, comparison, inversion and the builders of view,
// projection, reflection, rotation, scaling and translation matrices. A
// builder replaces the whole matrix. Each command reads all its operands
// before it writes its result, so the result may be one of them.

#include <cstring>
#include <functional>

#include "maths/maths_internal.hpp"

#include <orvel/maths.hpp>

namespace orvel::camera {
// A camera's view and projection matrices; false when it does not exist.
// Defined by the camera library (weak: the maths library builds without it).
bool CameraMatrices(int camera, maths::Matrix* view, maths::Matrix* projection) __attribute__((weak));
}  // namespace orvel::camera

namespace orvel::maths {
namespace {

//------------------------------------------------------------------------------
// Shapes of the matrix commands
//------------------------------------------------------------------------------
// The matrix replaced by a built one.
template <typename Build>
void BuildInto(const char* command, uint32_t wrongKindError, int number, Build build) {
    // Operands checks every operand for a wrong kind before it checks any for a missing object.
    // Build runs only if both checks pass, so a failed check leaves the matrix untouched.
    if (!Operands(command, wrongKindError, {{number, kMatrix, "matrix"}})) return;
    // The built matrix overwrites all 16 floats, so nothing of the old contents survives.
    WriteMatrix(number, build());
}

// Every element of the matrix times s.
void ScaleElements(const char* command, int number, float s) {
    // One number is both operand and result, so the scaling happens in place on that matrix.
    if (!Operands(command, kErrorMatrix, {{number, kMatrix, "matrix"}})) return;
    // Works on a copy, so the table is written once, by the final WriteMatrix.
    Matrix m = ReadMatrix(number);
    for (auto& row : m.m)
        for (float& e : row) e *= s;
    WriteMatrix(number, m);
}

// result = op(a, b)
template <typename Op>
void ResultAB(const char* command, uint32_t wrongKindError, int result, int a, int b, Op op) {
    // With result 1, a 2 and b missing, the message reads "AddMatrix - matrix b does not exist".
    // Once PassCoreData has run, 7802 is set as well.
    if (!Operands(command, wrongKindError,
                  {{result, kMatrix, "result matrix"}, {a, kMatrix, "matrix a"}, {b, kMatrix, "matrix b"}}))
        return;
    // Both operands are copied out before op runs, and the write comes last. The result may
    // therefore be a or b: AddMatrix(1, 1, 1) doubles matrix 1.
    WriteMatrix(result, op(ReadMatrix(a), ReadMatrix(b)));
}

// op applied to each pair of elements.
template <typename Op>
Matrix Elementwise(const Matrix& a, const Matrix& b, Op op) {
    // r starts uninitialised; the loop below assigns each of its 16 elements.
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = op(a.m[i][j], b.m[i][j]);
    return r;
}

// Bit-for-bit comparison of the 16 elements.
int Equal(const char* command, int a, int b, bool wantEqual) {
    // A number holding another kind sets kErrorVector here, and the command returns 0.
    if (!Operands(command, kErrorVector, {{a, kMatrix, "matrix a"}, {b, kMatrix, "matrix b"}})) return 0;
    Matrix ma = ReadMatrix(a), mb = ReadMatrix(b);
    // Compares raw bytes, with no tolerance. 1.0 and 1.0000001 differ, 0.0 and -0.0 differ, and
    // two NaNs with identical bits count as equal.
    bool equal = std::memcmp(&ma, &mb, sizeof ma) == 0;
    // wantEqual picks the sense. IsEqualMatrix yields 1 on a match and IsNotEqualMatrix yields 1
    // on a mismatch. Both yield 0 when the operand checks fail.
    return equal == wantEqual ? 1 : 0;
}

// A view matrix from three vector3 operands.
template <typename LookAt>
void BuildLookAt(const char* command, int result, int eye, int at, int up, LookAt lookAt) {
    // All three vectors must be vector3 objects. A wrong kind in any of the four numbers sets
    // kErrorVector before existence is checked.
    if (!Operands(command, kErrorVector,
                  {{result, kMatrix, "result matrix"}, {eye, kVector3, "eye vector"},
                   {at, kVector3, "at vector"}, {up, kVector3, "up vector"}}))
        return;
    // eye, at and up are read before the result is written, in argument order.
    WriteMatrix(result, lookAt(ReadVec<3>(eye), ReadVec<3>(at), ReadVec<3>(up)));
}

}  // namespace
}  // namespace orvel::maths

namespace orvel {

using namespace maths;

//------------------------------------------------------------------------------
// Copy, arithmetic and comparison
//------------------------------------------------------------------------------
void CopyMatrix(int destination, int source) {
    // destination may equal source; the matrix is then written back unchanged.
    if (!Operands("CopyMatrix", kErrorVector,
                  {{destination, kMatrix, "destination matrix"}, {source, kMatrix, "source matrix"}}))
        return;
    WriteMatrix(destination, ReadMatrix(source));
}

void AddMatrix(int result, int a, int b) {
    ResultAB("AddMatrix", kErrorMatrix, result, a, b,
             [](const Matrix& x, const Matrix& y) { return Elementwise(x, y, std::plus<float>()); });
}

void SubtractMatrix(int result, int a, int b) {
    ResultAB("SubtractMatrix", kErrorMatrix, result, a, b,
             [](const Matrix& x, const Matrix& y) { return Elementwise(x, y, std::minus<float>()); });
}

void MultiplyMatrix(int result, int a, int b) {
    // The order matters: the result is a x b, so transforming by it transforms by a and then by b.
    ResultAB("MultiplyMatrix", kErrorMatrix, result, a, b, maths::Multiply);
}

// This overload takes a float instead of two more numbers. It scales every element of one matrix
// in place rather than multiplying matrices.
void MultiplyMatrix(int number, float s) { ScaleElements("MultiplyMatrix", number, s); }
// Division becomes a multiply by the reciprocal: s = 4 multiplies each element by 0.25.
void DivideMatrix(int number, float s) { ScaleElements("DivideMatrix", number, 1.0f / s); }

int IsEqualMatrix(int a, int b) { return maths::Equal("IsEqualMatrix", a, b, true); }
int IsNotEqualMatrix(int a, int b) { return maths::Equal("IsNotEqualMatrix", a, b, false); }

// Identity is passed uncalled; BuildInto calls it only after the check passes.
void SetIdentityMatrix(int number) { BuildInto("SetIdentityMatrix", kErrorVector, number, Identity); }

int IsIdentityMatrix(int number) {
    if (!Operands("IsIdentityMatrix", kErrorVector, {{number, kMatrix, "matrix"}})) return 0;
    // The matrix is tested through a copy; the command never writes it.
    return IsIdentity(ReadMatrix(number)) ? 1 : 0;
}

float InverseMatrix(int result, int source) {
    if (!Operands("InverseMatrix", kErrorVector,
                  {{result, kMatrix, "result matrix"}, {source, kMatrix, "source matrix"}}))
        return 0.0f;
    Matrix inverse;
    // Stays 0 if Inverse does not set it, so a failed call reports 0.
    float determinant = 0.0f;
    // A singular source leaves the result matrix as it was. The returned determinant lets the
    // caller tell this apart: 0 means no inverse was written.
    if (Inverse(ReadMatrix(source), inverse, determinant)) WriteMatrix(result, inverse);
    return determinant;
}

void TransposeMatrix(int result, int source) {
    if (!Operands("TransposeMatrix", kErrorVector,
                  {{result, kMatrix, "result matrix"}, {source, kMatrix, "source matrix"}}))
        return;
    // The source is copied before the write, so TransposeMatrix(1, 1) transposes matrix 1 in
    // place.
    WriteMatrix(result, Transpose(ReadMatrix(source)));
}

//------------------------------------------------------------------------------
// View and projection
//------------------------------------------------------------------------------
void BuildLookAtRHMatrix(int result, int eye, int at, int up) {
    // The RH and LH commands differ only in which LookAt formula they pass.
    BuildLookAt("BuildLookAtRHMatrix", result, eye, at, up, LookAtRH);
}

void BuildLookAtLHMatrix(int result, int eye, int at, int up) {
    BuildLookAt("BuildLookAtLHMatrix", result, eye, at, up, LookAtLH);
}

void BuildOrthoRHMatrix(int number, float width, float height, float zNear, float zFar) {
    // The lambda captures the arguments by reference. This holds because BuildInto calls it before
    // returning.
    BuildInto("BuildOrthoRHMatrix", kErrorVector, number,
              [&] { return OrthoRH(width, height, zNear, zFar); });
}

void BuildOrthoLHMatrix(int number, float width, float height, float zNear, float zFar) {
    BuildInto("BuildOrthoLHMatrix", kErrorVector, number,
              [&] { return OrthoLH(width, height, zNear, zFar); });
}

void BuildPerspectiveRHMatrix(int number, float width, float height, float zNear, float zFar) {
    BuildInto("BuildPerspectiveRHMatrix", kErrorVector, number,
              [&] { return PerspectiveRH(width, height, zNear, zFar); });
}

void BuildPerspectiveLHMatrix(int number, float width, float height, float zNear, float zFar) {
    BuildInto("BuildPerspectiveLHMatrix", kErrorVector, number,
              [&] { return PerspectiveLH(width, height, zNear, zFar); });
}

// fieldOfView is the vertical angle in radians, and aspect is width divided by height.
void BuildPerspectiveFovRHMatrix(int number, float fieldOfView, float aspect, float zNear, float zFar) {
    BuildInto("BuildPerspectiveFovRHMatrix", kErrorVector, number,
              [&] { return PerspectiveFovRH(fieldOfView, aspect, zNear, zFar); });
}

void BuildPerspectiveFovLHMatrix(int number, float fieldOfView, float aspect, float zNear, float zFar) {
    BuildInto("BuildPerspectiveFovLHMatrix", kErrorVector, number,
              [&] { return PerspectiveFovLH(fieldOfView, aspect, zNear, zFar); });
}

//------------------------------------------------------------------------------
// Reflection, rotation, scaling, translation
//------------------------------------------------------------------------------
void BuildReflectionMatrix(int number, float a, float b, float c, float d) {
    // Reflect normalises the plane itself, so (0, 2, 0, 0) reflects about y = 0 like (0, 1, 0, 0).
    BuildInto("BuildReflectionMatrix", kErrorVector, number, [&] { return Reflect(a, b, c, d); });
}

void BuildRotationAxisMatrix(int result, int axis, float angle) {
    // The axis must be an existing vector3. Its components are passed to RotationAxis as stored.
    if (!Operands("BuildRotationAxisMatrix", kErrorVector,
                  {{result, kMatrix, "result matrix"}, {axis, kVector3, "rotation axis vector"}}))
        return;
    // The rotation replaces the whole result matrix rather than composing with it.
    WriteMatrix(result, RotationAxis(ReadVec<3>(axis), angle));
}

void RotateXMatrix(int number, float angle) {
    // Like the other builders, this discards the old matrix instead of rotating it. A wrong kind
    // here sets kErrorMatrix.
    BuildInto("RotateXMatrix", kErrorMatrix, number, [&] { return RotationX(angle); });
}

void RotateYMatrix(int number, float angle) {
    BuildInto("RotateYMatrix", kErrorMatrix, number, [&] { return RotationY(angle); });
}

void RotateZMatrix(int number, float angle) {
    BuildInto("RotateZMatrix", kErrorMatrix, number, [&] { return RotationZ(angle); });
}

void RotateYawPitchRollMatrix(int number, float yaw, float pitch, float roll) {
    // Applied as roll about z, then pitch about x, then yaw about y.
    BuildInto("RotateYawPitchRollMatrix", kErrorVector, number,
              [&] { return RotationYawPitchRoll(yaw, pitch, roll); });
}

void ScaleMatrix(int number, float x, float y, float z) {
    // The result is a pure scaling matrix; any translation or rotation held before is lost.
    BuildInto("ScaleMatrix", kErrorVector, number, [&] { return Scaling(x, y, z); });
}

void TranslateMatrix(int number, float x, float y, float z) {
    // x, y and z land in row 3 of the matrix, where row vectors pick up translation.
    BuildInto("TranslateMatrix", kErrorVector, number, [&] { return Translation(x, y, z); });
}

// Yields the identity, whatever world transform the device holds.
void GetWorldMatrix(int number) { BuildInto("GetWorldMatrix", kErrorVector, number, Identity); }

// Camera 0's matrices (a matrix left as it was without cameras).
void GetViewMatrix(int number) {
    // The matrix must exist even when no camera data can be fetched.
    if (!Operands("GetViewMatrix", kErrorVector, {{number, kMatrix, "matrix"}})) return;
    Matrix view, projection;
    // CameraMatrices is a weak symbol, so its address is null when the camera library is absent,
    // and calling it then would jump to null. If camera 0 does not exist, the matrix is left as it
    // was.
    if (camera::CameraMatrices && camera::CameraMatrices(0, &view, &projection)) WriteMatrix(number, view);
}

void GetProjectionMatrix(int number) {
    if (!Operands("GetProjectionMatrix", kErrorVector, {{number, kMatrix, "matrix"}})) return;
    Matrix view, projection;
    // Same tests as GetViewMatrix; only the projection matrix is written.
    if (camera::CameraMatrices && camera::CameraMatrices(0, &view, &projection)) WriteMatrix(number, projection);
}

}  // namespace orvel
