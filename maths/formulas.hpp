// Orvel 3D maths — the vector and matrix formulas.
//
// Row vectors on the left of matrices (v' = v * M), matrices row by row, all
// arithmetic in 32-bit floats. Every function takes its operands by value or
// const reference and returns a new value, so a caller may store the result
// over one of the operands.
#pragma once

#include <array>
#include <cmath>

#include "maths/maths.hpp"

namespace orvel::maths {

// An N-component vector as the formulas see it (N = 2, 3 or 4).
template <int N>
using Vec = std::array<float, N>;

//------------------------------------------------------------------------------
// Component-wise vector formulas
//------------------------------------------------------------------------------
template <int N>
Vec<N> Add(const Vec<N>& a, const Vec<N>& b) {
    Vec<N> r;
    for (int i = 0; i < N; ++i) r[i] = a[i] + b[i];
    return r;
}

template <int N>
Vec<N> Subtract(const Vec<N>& a, const Vec<N>& b) {
    Vec<N> r;
    for (int i = 0; i < N; ++i) r[i] = a[i] - b[i];
    return r;
}

template <int N>
Vec<N> Scale(const Vec<N>& a, float s) {
    Vec<N> r;
    for (int i = 0; i < N; ++i) r[i] = a[i] * s;
    return r;
}

template <int N>
Vec<N> Maximize(const Vec<N>& a, const Vec<N>& b) {
    Vec<N> r;
    for (int i = 0; i < N; ++i) r[i] = a[i] > b[i] ? a[i] : b[i];
    return r;
}

template <int N>
Vec<N> Minimize(const Vec<N>& a, const Vec<N>& b) {
    Vec<N> r;
    for (int i = 0; i < N; ++i) r[i] = a[i] < b[i] ? a[i] : b[i];
    return r;
}

template <int N>
float Dot(const Vec<N>& a, const Vec<N>& b) {
    float sum = 0.0f;
    for (int i = 0; i < N; ++i) sum += a[i] * b[i];
    return sum;
}

template <int N>
float LengthSquared(const Vec<N>& a) { return Dot<N>(a, a); }

template <int N>
float Length(const Vec<N>& a) { return std::sqrt(LengthSquared<N>(a)); }

// Unit vector in the direction of a; the zero vector stays zero.
template <int N>
Vec<N> Normalize(const Vec<N>& a) {
    float length = Length<N>(a);
    if (length == 0.0f) return Vec<N>{};
    return Scale<N>(a, 1.0f / length);
}

// a + s (b - a)
template <int N>
Vec<N> Lerp(const Vec<N>& a, const Vec<N>& b, float s) {
    Vec<N> r;
    for (int i = 0; i < N; ++i) r[i] = a[i] + s * (b[i] - a[i]);
    return r;
}

// a + f (b - a) + g (c - a): the point with barycentric weights (1-f-g, f, g).
template <int N>
Vec<N> BaryCentric(const Vec<N>& a, const Vec<N>& b, const Vec<N>& c, float f, float g) {
    Vec<N> r;
    for (int i = 0; i < N; ++i) r[i] = a[i] + f * (b[i] - a[i]) + g * (c[i] - a[i]);
    return r;
}

// Catmull-Rom spline through b (s = 0) and c (s = 1), with a and d the points
// before and after.
template <int N>
Vec<N> CatmullRom(const Vec<N>& a, const Vec<N>& b, const Vec<N>& c, const Vec<N>& d, float s) {
    float s2 = s * s, s3 = s2 * s;
    float wa = -s3 + 2.0f * s2 - s;
    float wb = 3.0f * s3 - 5.0f * s2 + 2.0f;
    float wc = -3.0f * s3 + 4.0f * s2 + s;
    float wd = s3 - s2;
    Vec<N> r;
    for (int i = 0; i < N; ++i) r[i] = 0.5f * (wa * a[i] + wb * b[i] + wc * c[i] + wd * d[i]);
    return r;
}

// Hermite spline from position p1 with tangent t1 (s = 0) to position p2 with
// tangent t2 (s = 1).
template <int N>
Vec<N> Hermite(const Vec<N>& p1, const Vec<N>& t1, const Vec<N>& p2, const Vec<N>& t2, float s) {
    float s2 = s * s, s3 = s2 * s;
    float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    float h2 = s3 - 2.0f * s2 + s;
    float h3 = -2.0f * s3 + 3.0f * s2;
    float h4 = s3 - s2;
    Vec<N> r;
    for (int i = 0; i < N; ++i) r[i] = h1 * p1[i] + h2 * t1[i] + h3 * p2[i] + h4 * t2[i];
    return r;
}

inline Vec<3> Cross(const Vec<3>& a, const Vec<3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

//------------------------------------------------------------------------------
// Vectors through matrices
//------------------------------------------------------------------------------
// (x, y, 0, 1) M, divided by its w.
Vec<2> TransformCoord(const Vec<2>& v, const Matrix& m);
// (x, y, z, 1) M, divided by its w.
Vec<3> TransformCoord(const Vec<3>& v, const Matrix& m);
// (x, y, z, 0) M: a direction, unaffected by translation.
Vec<3> TransformNormal(const Vec<3>& v, const Matrix& m);
// (x, y, z, w) M.
Vec<4> Transform(const Vec<4>& v, const Matrix& m);
// Object space to screen space: v world view projection, divided by w, then
// mapped into the viewport (y downwards, z into the depth range).
Vec<3> Project(const Vec<3>& v, const Viewport& viewport, const Matrix& projection,
               const Matrix& view, const Matrix& world);

//------------------------------------------------------------------------------
// Matrices
//------------------------------------------------------------------------------
Matrix Identity();
bool IsIdentity(const Matrix& m);
// a x b: transforming by the result is transforming by a, then by b.
Matrix Multiply(const Matrix& a, const Matrix& b);
Matrix Transpose(const Matrix& m);
float Determinant(const Matrix& m);
// The inverse of m into out, and m's determinant. A singular matrix
// (determinant 0) has no inverse: false, and out is not written.
bool Inverse(const Matrix& m, Matrix& out, float& determinant);

// View matrices: the camera at eye looking at at, with up as the world's up.
Matrix LookAtLH(const Vec<3>& eye, const Vec<3>& at, const Vec<3>& up);
Matrix LookAtRH(const Vec<3>& eye, const Vec<3>& at, const Vec<3>& up);
// Projections of a view volume width x height at the near plane.
Matrix OrthoLH(float width, float height, float zNear, float zFar);
Matrix OrthoRH(float width, float height, float zNear, float zFar);
Matrix PerspectiveLH(float width, float height, float zNear, float zFar);
Matrix PerspectiveRH(float width, float height, float zNear, float zFar);
// Perspective from a vertical field of view (radians) and width/height aspect.
Matrix PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Matrix PerspectiveFovRH(float fovY, float aspect, float zNear, float zFar);
// Reflection about the plane a x + b y + c z + d = 0 (normalised first).
Matrix Reflect(float a, float b, float c, float d);
// Rotations in radians, clockwise when looking along the axis towards the
// origin (left-handed).
Matrix RotationAxis(const Vec<3>& axis, float angle);
Matrix RotationX(float angle);
Matrix RotationY(float angle);
Matrix RotationZ(float angle);
// Roll about z, then pitch about x, then yaw about y.
Matrix RotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix Scaling(float x, float y, float z);
Matrix Translation(float x, float y, float z);

}  // namespace orvel::maths
