// Orvel 3D maths — matrix formulas and vector transforms.
//
// Row vectors: a point p becomes p * M, so M's fourth row is its translation
// and a x b applies a first. Projections map the view volume to x and y in
// [-1, 1] and z in [0, 1]; left-handed ones look down +z, right-handed ones
// down -z.

#include "maths/formulas.hpp"

#include <cmath>

namespace orvel::maths {

//------------------------------------------------------------------------------
// Vectors through matrices
//------------------------------------------------------------------------------
// v (4 components) times m.
static Vec<4> RowTimes(const Vec<4>& v, const Matrix& m) {
    // Each result component j is v dotted with column j of m, which is the row-vector convention
    // p·M.
    Vec<4> r;
    for (int j = 0; j < 4; ++j)
        r[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + v[3] * m.m[3][j];
    return r;
}

Vec<2> TransformCoord(const Vec<2>& v, const Matrix& m) {
    // With z = 0 and w = 1, translation applies, and the result is divided by the resulting w as
    // in a perspective divide.
    Vec<4> r = RowTimes({v[0], v[1], 0.0f, 1.0f}, m);
    return {r[0] / r[3], r[1] / r[3]};
}

Vec<3> TransformCoord(const Vec<3>& v, const Matrix& m) {
    // With w = 1, translation applies, and the result is divided by w, so projection matrices give
    // normalised device coordinates.
    Vec<4> r = RowTimes({v[0], v[1], v[2], 1.0f}, m);
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

Vec<3> TransformNormal(const Vec<3>& v, const Matrix& m) {
    // w is 0, so the fourth row (translation) is ignored. The result is not renormalised, so
    // scaling changes its length.
    Vec<4> r = RowTimes({v[0], v[1], v[2], 0.0f}, m);
    return {r[0], r[1], r[2]};
}

Vec<4> Transform(const Vec<4>& v, const Matrix& m) { return RowTimes(v, m); }

Vec<3> Project(const Vec<3>& v, const Viewport& viewport, const Matrix& projection,
               const Matrix& view, const Matrix& world) {
    // The point goes through world, then view, then projection. NDC x from -1 to 1 maps to
    // viewport.x through viewport.x + width, y is flipped because screen y grows downward, and z
    // in [0, 1] maps to [minZ, maxZ]. For example NDC (0, 0, 0.5) in a 640×480 viewport at (0, 0)
    // with depth 0–1 gives (320, 240, 0.5).
    Matrix all = Multiply(Multiply(world, view), projection);
    Vec<3> p = TransformCoord(v, all);
    float width = static_cast<float>(viewport.width);
    float height = static_cast<float>(viewport.height);
    return {static_cast<float>(viewport.x) + (1.0f + p[0]) * width / 2.0f,
            static_cast<float>(viewport.y) + (1.0f - p[1]) * height / 2.0f,
            viewport.minZ + p[2] * (viewport.maxZ - viewport.minZ)};
}

//------------------------------------------------------------------------------
// Matrix algebra
//------------------------------------------------------------------------------
Matrix Identity() {
    Matrix r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

bool IsIdentity(const Matrix& m) {
    // The comparison is exact with no tolerance, so a rounding error of one part in a million
    // counts as not identity.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    // Row i of a dotted with column j of b. Under row vectors, a·b applies a first.
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] +
                        a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

Matrix Transpose(const Matrix& m) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
    return r;
}

// The 2x2 minors of the top two rows (s) and the bottom two rows (c); the
// determinant and every cofactor are sums of their products (Laplace
// expansion along the two row pairs).
namespace {
// s[k] and c[k] use the column pairs (0,1), (0,2), (0,3), (1,2), (1,3), (2,3), from rows 0–1 and
// rows 2–3 respectively.
struct Minors {
    float s[6], c[6];
};

Minors MinorsOf(const Matrix& matrix) {
    const auto& a = matrix.m;
    Minors n;
    n.s[0] = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    n.s[1] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    n.s[2] = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    n.s[3] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    n.s[4] = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    n.s[5] = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    n.c[0] = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    n.c[1] = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    n.c[2] = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    n.c[3] = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    n.c[4] = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    n.c[5] = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    return n;
}

float DeterminantOf(const Minors& n) {
    const float* s = n.s;
    const float* c = n.c;
    // Each top minor is multiplied by the minor of the complementary columns below and given its
    // Laplace sign. For the identity only s[0] and c[5] are 1, which gives 1.
    return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
}
}  // namespace

float Determinant(const Matrix& m) { return DeterminantOf(MinorsOf(m)); }

// When the determinant is exactly 0 this returns false and leaves out untouched. Near-singular
// matrices still pass. The determinant is written in either case.
bool Inverse(const Matrix& matrix, Matrix& out, float& determinant) {
    Minors n = MinorsOf(matrix);
    determinant = DeterminantOf(n);
    if (determinant == 0.0f) return false;
    const auto& a = matrix.m;
    const float* s = n.s;
    const float* c = n.c;
    // Each entry is a cofactor, built from one row times the complementary minors, scaled by
    // 1/det. The result is the transposed cofactor matrix.
    float k = 1.0f / determinant;
    Matrix r;
    r.m[0][0] = ( a[1][1] * c[5] - a[1][2] * c[4] + a[1][3] * c[3]) * k;
    r.m[0][1] = (-a[0][1] * c[5] + a[0][2] * c[4] - a[0][3] * c[3]) * k;
    r.m[0][2] = ( a[3][1] * s[5] - a[3][2] * s[4] + a[3][3] * s[3]) * k;
    r.m[0][3] = (-a[2][1] * s[5] + a[2][2] * s[4] - a[2][3] * s[3]) * k;
    r.m[1][0] = (-a[1][0] * c[5] + a[1][2] * c[2] - a[1][3] * c[1]) * k;
    r.m[1][1] = ( a[0][0] * c[5] - a[0][2] * c[2] + a[0][3] * c[1]) * k;
    r.m[1][2] = (-a[3][0] * s[5] + a[3][2] * s[2] - a[3][3] * s[1]) * k;
    r.m[1][3] = ( a[2][0] * s[5] - a[2][2] * s[2] + a[2][3] * s[1]) * k;
    r.m[2][0] = ( a[1][0] * c[4] - a[1][1] * c[2] + a[1][3] * c[0]) * k;
    r.m[2][1] = (-a[0][0] * c[4] + a[0][1] * c[2] - a[0][3] * c[0]) * k;
    r.m[2][2] = ( a[3][0] * s[4] - a[3][1] * s[2] + a[3][3] * s[0]) * k;
    r.m[2][3] = (-a[2][0] * s[4] + a[2][1] * s[2] - a[2][3] * s[0]) * k;
    r.m[3][0] = (-a[1][0] * c[3] + a[1][1] * c[1] - a[1][2] * c[0]) * k;
    r.m[3][1] = ( a[0][0] * c[3] - a[0][1] * c[1] + a[0][2] * c[0]) * k;
    r.m[3][2] = (-a[3][0] * s[3] + a[3][1] * s[1] - a[3][2] * s[0]) * k;
    r.m[3][3] = ( a[2][0] * s[3] - a[2][1] * s[1] + a[2][2] * s[0]) * k;
    out = r;
    return true;
}

//------------------------------------------------------------------------------
// View and projection matrices
//------------------------------------------------------------------------------
// The view matrix of a camera whose axes are x, y, z (unit, orthogonal),
// placed at eye: the axes as columns, the eye moved to the origin.
static Matrix ViewFromAxes(const Vec<3>& x, const Vec<3>& y, const Vec<3>& z,
                           const Vec<3>& eye) {
    // For orthonormal axes, the transpose of their rotation is its inverse. The fourth row moves
    // the eye to the origin: axes equal to the world axes with the eye at (0, 0, -5) give a fourth
    // row of (0, 0, 5).
    Matrix r{};
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = x[i];
        r.m[i][1] = y[i];
        r.m[i][2] = z[i];
    }
    r.m[3][0] = -Dot<3>(x, eye);
    r.m[3][1] = -Dot<3>(y, eye);
    r.m[3][2] = -Dot<3>(z, eye);
    r.m[3][3] = 1.0f;
    return r;
}

Matrix LookAtLH(const Vec<3>& eye, const Vec<3>& at, const Vec<3>& up) {
    // z points toward the target. up need not be unit length or orthogonal to z, only not parallel
    // to it. y is already unit length, because z and x are unit and orthogonal.
    Vec<3> z = Normalize<3>(Subtract<3>(at, eye));
    Vec<3> x = Normalize<3>(Cross(up, z));
    Vec<3> y = Cross(z, x);
    return ViewFromAxes(x, y, z, eye);
}

Matrix LookAtRH(const Vec<3>& eye, const Vec<3>& at, const Vec<3>& up) {
    // z points from the target back to the eye, so the camera looks down -z.
    Vec<3> z = Normalize<3>(Subtract<3>(eye, at));
    Vec<3> x = Normalize<3>(Cross(up, z));
    Vec<3> y = Cross(z, x);
    return ViewFromAxes(x, y, z, eye);
}

Matrix OrthoLH(float width, float height, float zNear, float zFar) {
    // View z maps to (z − zNear)/(zFar − zNear). For example with zNear 1 and zFar 101, z = 51
    // gives 0.5.
    Matrix r{};
    r.m[0][0] = 2.0f / width;
    r.m[1][1] = 2.0f / height;
    r.m[2][2] = 1.0f / (zFar - zNear);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0f;
    return r;
}

Matrix OrthoRH(float width, float height, float zNear, float zFar) {
    // View z maps to (z + zNear)/(zNear − zFar), so z = -zNear gives 0 and z = -zFar gives 1.
    Matrix r{};
    r.m[0][0] = 2.0f / width;
    r.m[1][1] = 2.0f / height;
    r.m[2][2] = 1.0f / (zNear - zFar);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0f;
    return r;
}

Matrix PerspectiveLH(float width, float height, float zNear, float zFar) {
    // width and height are the view volume's size at the near plane. w becomes z, so after the
    // divide, depth is zFar/(zFar−zNear) − zNear·zFar/((zFar−zNear)·z), which is 0 at z = zNear
    // and 1 at z = zFar.
    Matrix r{};
    r.m[0][0] = 2.0f * zNear / width;
    r.m[1][1] = 2.0f * zNear / height;
    r.m[2][2] = zFar / (zFar - zNear);
    r.m[2][3] = 1.0f;
    r.m[3][2] = zNear * zFar / (zNear - zFar);
    return r;
}

Matrix PerspectiveRH(float width, float height, float zNear, float zFar) {
    // w becomes -z, so points in front of the camera have negative z, and depth runs from 0 at z =
    // -zNear to 1 at z = -zFar.
    Matrix r{};
    r.m[0][0] = 2.0f * zNear / width;
    r.m[1][1] = 2.0f * zNear / height;
    r.m[2][2] = zFar / (zNear - zFar);
    r.m[2][3] = -1.0f;
    r.m[3][2] = zNear * zFar / (zNear - zFar);
    return r;
}

Matrix PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    // yScale is cot(fovY/2), so a fovY of π/2 gives 1. x is scaled by yScale/aspect, with aspect
    // as width over height.
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    Matrix r{};
    r.m[0][0] = yScale / aspect;
    r.m[1][1] = yScale;
    r.m[2][2] = zFar / (zFar - zNear);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    return r;
}

Matrix PerspectiveFovRH(float fovY, float aspect, float zNear, float zFar) {
    // This matches PerspectiveFovLH except that w becomes -z, and the z terms are set for a view
    // down -z.
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    Matrix r{};
    r.m[0][0] = yScale / aspect;
    r.m[1][1] = yScale;
    r.m[2][2] = zFar / (zNear - zFar);
    r.m[2][3] = -1.0f;
    r.m[3][2] = zNear * zFar / (zNear - zFar);
    return r;
}

//------------------------------------------------------------------------------
// Reflection, rotation, scaling, translation
//------------------------------------------------------------------------------
Matrix Reflect(float a, float b, float c, float d) {
    // Normalise the plane so that (a, b, c) is its unit normal; a plane with
    // no normal stays all zero and reflects nothing.
    float length = std::sqrt(a * a + b * b + c * c);
    float k = length == 0.0f ? 0.0f : 1.0f / length;
    const float p[4] = {a * k, b * k, c * k, d * k};
    Matrix r{};
    // Rows 0–2 hold I − 2·n·nᵀ, and row 3 holds −2·d·n as the translation. For example the plane
    // (0, 1, 0, -5), which is y = 5, gives y' = −y + 10, sending 0 to 10.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = -2.0f * p[j] * p[i] + (i == j ? 1.0f : 0.0f);
    r.m[3][3] = 1.0f;
    return r;
}

Matrix RotationAxis(const Vec<3>& axis, float angle) {
    // The axis is normalised first. The entries are the axis-angle (Rodrigues) matrix laid out for
    // row vectors, that is, the transpose of the column-vector form.
    Vec<3> n = Normalize<3>(axis);
    float x = n[0], y = n[1], z = n[2];
    float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    Matrix r{};
    r.m[0][0] = t * x * x + c;
    r.m[0][1] = t * x * y + s * z;
    r.m[0][2] = t * x * z - s * y;
    r.m[1][0] = t * x * y - s * z;
    r.m[1][1] = t * y * y + c;
    r.m[1][2] = t * y * z + s * x;
    r.m[2][0] = t * x * z + s * y;
    r.m[2][1] = t * y * z - s * x;
    r.m[2][2] = t * z * z + c;
    r.m[3][3] = 1.0f;
    return r;
}

Matrix RotationX(float angle) {
    // With an angle of π/2, the row vector (0, 1, 0) becomes (0, 0, 1).
    float s = std::sin(angle), c = std::cos(angle);
    Matrix r = Identity();
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

Matrix RotationY(float angle) {
    // With an angle of π/2, the row vector (1, 0, 0) becomes (0, 0, -1).
    float s = std::sin(angle), c = std::cos(angle);
    Matrix r = Identity();
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Matrix RotationZ(float angle) {
    // With an angle of π/2, the row vector (1, 0, 0) becomes (0, 1, 0).
    float s = std::sin(angle), c = std::cos(angle);
    Matrix r = Identity();
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix RotationYawPitchRoll(float yaw, float pitch, float roll) {
    // Under row vectors Z·X·Y applies roll first, then pitch, then yaw.
    return Multiply(Multiply(RotationZ(roll), RotationX(pitch)), RotationY(yaw));
}

Matrix Scaling(float x, float y, float z) {
    // Only the diagonal is set, so there is no translation, and a scale of 0 on any axis makes the
    // matrix singular.
    Matrix r{};
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1.0f;
    return r;
}

Matrix Translation(float x, float y, float z) {
    // The offset sits in the fourth row because points are row vectors with w = 1.
    Matrix r = Identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

}  // namespace orvel::maths
