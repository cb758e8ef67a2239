// Orvel 3D maths — vector commands.
//
// The three vector kinds share one implementation per operation, written for
// N components; the commands name it with their own name and kind. Each
// command checks its operands, reads them all, then writes its result, so
// the result may be one of the operands.

#include "maths/maths_internal.hpp"

#include <orvel/maths.hpp>

namespace orvel::maths {
namespace {

//------------------------------------------------------------------------------
// Operations for N-component vectors
//------------------------------------------------------------------------------
template <int N>
constexpr Kind K = VectorKind<N>();

// Writes the given components into vector `number` only after Operands accepts it as this kind;
// nothing is written on a refused number.
template <int N>
void SetVec(const char* command, int number, const Vec<N>& v) {
    if (!Operands(command, kErrorVector, {{number, K<N>, "vector"}})) return;
    WriteVec<N>(number, v);
}

template <int N>
void CopyVec(const char* command, int destination, int source) {
    if (!Operands(command, kErrorVector,
                  {{destination, K<N>, "destination vector"}, {source, K<N>, "source vector"}}))
        return;
    // The source is read in full before the destination is written, so copying a vector onto
    // itself leaves it unchanged.
    WriteVec<N>(destination, ReadVec<N>(source));
}

// Returns 0 when Operands refuses the vector. The index is not checked here: the callers pass
// fixed indices below N (0 and 1 for every kind, 2 for the three- and four-component kinds, 3 only
// for the four-component kind).
template <int N>
float Component(const char* command, int number, int index) {
    if (!Operands(command, kErrorVector, {{number, K<N>, "vector"}})) return 0.0f;
    return ReadVec<N>(number)[index];
}

// result = op(a, b)
template <int N, typename Op>
void ResultAB(const char* command, int result, int a, int b, Op op) {
    // All three numbers must name vectors of this kind. If any is refused, the result vector is
    // left as it was.
    if (!Operands(command, kErrorVector,
                  {{result, K<N>, "result vector"}, {a, K<N>, "vector a"}, {b, K<N>, "vector b"}}))
        return;
    // Both operands are read into values before the write, so AddVector3(1, 1, 2) reads vectors 1
    // and 2 and then replaces vector 1 with their sum.
    WriteVec<N>(result, op(ReadVec<N>(a), ReadVec<N>(b)));
}

// result = op(source)
template <int N, typename Op>
void ResultSource(const char* command, int result, int source, Op op) {
    // If either vector is refused, the result is left untouched. NormalizeVector3(5, 5) reads
    // vector 5 and then overwrites it.
    if (!Operands(command, kErrorVector,
                  {{result, K<N>, "result vector"}, {source, K<N>, "source vector"}}))
        return;
    WriteVec<N>(result, op(ReadVec<N>(source)));
}

// A scalar of a and b (dot product, comparison ...).
template <int N, typename Op>
float ScalarAB(const char* command, int a, int b, Op op) {
    // Returns 0 on a refused operand, and 0 can also be a real result (for example the dot product
    // of perpendicular vectors), so callers cannot tell the two apart from the value.
    if (!Operands(command, kErrorVector, {{a, K<N>, "vector a"}, {b, K<N>, "vector b"}})) return 0.0f;
    return op(ReadVec<N>(a), ReadVec<N>(b));
}

// A scalar of one vector (length ...).
template <int N, typename Op>
float ScalarOf(const char* command, int number, Op op) {
    // Shared by the length queries. A refused vector gives 0, the same value a zero-length vector
    // gives.
    if (!Operands(command, kErrorVector, {{number, K<N>, "vector"}})) return 0.0f;
    return op(ReadVec<N>(number));
}

// The vector times s, in place.
template <int N>
void ScaleInPlace(const char* command, int number, float s) {
    if (!Operands(command, kErrorVector, {{number, K<N>, "vector"}})) return;
    // Reads the vector, scales every component by s and writes it back to the same number.
    // MultiplyVector and DivideVector both end here, the latter with s already turned into 1 / s.
    WriteVec<N>(number, Scale<N>(ReadVec<N>(number), s));
}

// Returns 1 or 0 from wantEqual alone, so one loop serves both IsEqual and IsNotEqual. A refused
// operand returns 0 from either command.
template <int N>
int Equal(const char* command, int a, int b, bool wantEqual) {
    if (!Operands(command, kErrorVector, {{a, K<N>, "vector a"}, {b, K<N>, "vector b"}})) return 0;
    Vec<N> va = ReadVec<N>(a), vb = ReadVec<N>(b);
    bool equal = true;
    // Equality is exact, with no tolerance. A NaN component never compares equal, so IsEqual gives
    // 0 and IsNotEqual gives 1, even when a vector is compared with itself.
    for (int i = 0; i < N; ++i) equal = equal && va[i] == vb[i];  // float compare: 0 == -0
    // For example, equal = false with wantEqual = false yields 1, which is IsNotEqual's answer for
    // differing vectors.
    return equal == wantEqual ? 1 : 0;
}

// The three corner vectors and the result must all be of this kind. f and g go unchecked to
// BaryCentric, which combines a, b and c.
template <int N>
void BaryCentricVec(const char* command, int result, int a, int b, int c, float f, float g) {
    if (!Operands(command, kErrorVector,
                  {{result, K<N>, "result vector"}, {a, K<N>, "vector a"}, {b, K<N>, "vector b"},
                   {c, K<N>, "vector c"}}))
        return;
    // All three corners are read before the result is written, so result may be a, b or c.
    WriteVec<N>(result, BaryCentric<N>(ReadVec<N>(a), ReadVec<N>(b), ReadVec<N>(c), f, g));
}

// result = spline(a, b, c, d, s)
template <int N, typename Spline>
void SplineVec(const char* command, int result, int a, int b, int c, int d, float s, Spline spline) {
    // Four control vectors plus the result are checked. The same body serves CatmullRom and
    // Hermite, which differ only in the spline function passed in.
    if (!Operands(command, kErrorVector,
                  {{result, K<N>, "result vector"}, {a, K<N>, "vector a"}, {b, K<N>, "vector b"},
                   {c, K<N>, "vector c"}, {d, K<N>, "vector d"}}))
        return;
    // The argument order to spline is a, b, c, d, s, as the commands receive them, so each
    // command's vectors keep the roles the spline function gives them.
    WriteVec<N>(result, spline(ReadVec<N>(a), ReadVec<N>(b), ReadVec<N>(c), ReadVec<N>(d), s));
}

template <int N>
void LerpVec(const char* command, int result, int a, int b, float s) {
    // Lerp takes an extra s that ResultAB's op cannot carry, so s is captured by value in a
    // lambda. Interpolation thus reuses ResultAB's checks and its read-before-write order.
    ResultAB<N>(command, result, a, b, [s](const Vec<N>& va, const Vec<N>& vb) { return Lerp<N>(va, vb, s); });
}

// result = op(source, matrix)
template <int N, typename Op>
void ThroughMatrix(const char* command, int result, int source, int matrix, Op op) {
    // The source and result must be vectors of this kind, and the third number must name a matrix
    // (kMatrix) rather than a vector.
    if (!Operands(command, kErrorVector,
                  {{result, K<N>, "result vector"}, {source, K<N>, "source vector"},
                   {matrix, kMatrix, "matrix"}}))
        return;
    // The source vector and the matrix are both read before the result is written, so result may
    // equal source.
    WriteVec<N>(result, op(ReadVec<N>(source), ReadMatrix(matrix)));
}

}  // namespace
}  // namespace orvel::maths

namespace orvel {

using namespace maths;

//------------------------------------------------------------------------------
// Commands of every vector kind
//------------------------------------------------------------------------------
#define ORVEL_VECTOR_COMMANDS(N)                                                                 \
    void CopyVector##N(int destination, int source) {                                           \
        CopyVec<N>("CopyVector" #N, destination, source);                                       \
    }                                                                                           \
    float GetXVector##N(int number) { return Component<N>("GetXVector" #N, number, 0); }         \
    float GetYVector##N(int number) { return Component<N>("GetYVector" #N, number, 1); }         \
    void AddVector##N(int result, int a, int b) {                                               \
        ResultAB<N>("AddVector" #N, result, a, b, Add<N>);                                      \
    }                                                                                           \
    void SubtractVector##N(int result, int a, int b) {                                          \
        ResultAB<N>("SubtractVector" #N, result, a, b, Subtract<N>);                            \
    }                                                                                           \
    void MultiplyVector##N(int number, float s) { ScaleInPlace<N>("MultiplyVector" #N, number, s); } \
    void DivideVector##N(int number, float s) { ScaleInPlace<N>("DivideVector" #N, number, 1.0f / s); } \
    void ScaleVector##N(int result, int source, float s) {                                      \
        ResultSource<N>("ScaleVector" #N, result, source,                                       \
                        [s](const Vec<N>& v) { return Scale<N>(v, s); });                       \
    }                                                                                           \
    void MaximizeVector##N(int result, int a, int b) {                                          \
        ResultAB<N>("MaximizeVector" #N, result, a, b, Maximize<N>);                            \
    }                                                                                           \
    void MinimizeVector##N(int result, int a, int b) {                                          \
        ResultAB<N>("MinimizeVector" #N, result, a, b, Minimize<N>);                            \
    }                                                                                           \
    int IsEqualVector##N(int a, int b) { return Equal<N>("IsEqualVector" #N, a, b, true); }      \
    int IsNotEqualVector##N(int a, int b) { return Equal<N>("IsNotEqualVector" #N, a, b, false); } \
    float GetLengthVector##N(int number) {                                                      \
        return ScalarOf<N>("GetLengthVector" #N, number, Length<N>);                            \
    }                                                                                           \
    float GetLengthSquaredVector##N(int number) {                                               \
        return ScalarOf<N>("GetLengthSquaredVector" #N, number, LengthSquared<N>);              \
    }                                                                                           \
    void NormalizeVector##N(int result, int source) {                                           \
        ResultSource<N>("NormalizeVector" #N, result, source, Normalize<N>);                    \
    }                                                                                           \
    void LinearInterpolationVector##N(int result, int a, int b, float s) {                      \
        LerpVec<N>("LinearInterpolationVector" #N, result, a, b, s);                            \
    }                                                                                           \
    void GetBaryCentricCoordinatesVector##N(int result, int a, int b, int c, float f, float g) { \
        BaryCentricVec<N>("GetBaryCentricCoordinatesVector" #N, result, a, b, c, f, g);         \
    }                                                                                           \
    void CatmullRomVector##N(int result, int a, int b, int c, int d, float s) {                 \
        SplineVec<N>("CatmullRomVector" #N, result, a, b, c, d, s, CatmullRom<N>);              \
    }                                                                                           \
    void HermiteVector##N(int result, int a, int b, int c, int d, float s) {                    \
        SplineVec<N>("HermiteVector" #N, result, a, b, c, d, s, Hermite<N>);                    \
    }

// Each expansion defines every shared command for one vector kind. ORVEL_VECTOR_COMMANDS(3), for
// example, yields AddVector3, which calls ResultAB<3> with the name "AddVector3" and Add<3>.
// Commands needing a third or fourth component follow separately.
ORVEL_VECTOR_COMMANDS(2)
ORVEL_VECTOR_COMMANDS(3)
ORVEL_VECTOR_COMMANDS(4)
#undef ORVEL_VECTOR_COMMANDS

//------------------------------------------------------------------------------
// Set and the further components
//------------------------------------------------------------------------------
void SetVector2(int number, float x, float y) { SetVec<2>("SetVector2", number, {x, y}); }
// The braced components build a Vec<N> in x, y, z, w order. Index 0 is x, which matches the
// component getters.
void SetVector3(int number, float x, float y, float z) { SetVec<3>("SetVector3", number, {x, y, z}); }
void SetVector4(int number, float x, float y, float z, float w) {
    SetVec<4>("SetVector4", number, {x, y, z, w});
}

// Z and W getters are defined only for the kinds that have those components: index 2 for three and
// four components, index 3 for four.
float GetZVector3(int number) { return Component<3>("GetZVector3", number, 2); }
float GetZVector4(int number) { return Component<4>("GetZVector4", number, 2); }
float GetWVector4(int number) { return Component<4>("GetWVector4", number, 3); }

//------------------------------------------------------------------------------
// Vector2 and vector3 only
//------------------------------------------------------------------------------
float DotProductVector2(int a, int b) { return ScalarAB<2>("DotProductVector2", a, b, Dot<2>); }
// Dot products exist only for two and three components here. Each one returns 0 if either vector
// is refused.
float DotProductVector3(int a, int b) { return ScalarAB<3>("DotProductVector3", a, b, Dot<3>); }

// Gives the z component of the 2D cross product. With a = (1, 0) and b = (0, 1) this is 1 * 1 - 0
// * 0 = 1; swapping a and b gives -1. The sign shows which way b turns from a.
float GetCCWVector2(int a, int b) {
    return ScalarAB<2>("GetCCWVector2", a, b,
                       [](const Vec<2>& u, const Vec<2>& v) { return u[0] * v[1] - u[1] * v[0]; });
}

// Cross has a single three-component form, so it is passed by name like the generic ops.
void CrossProductVector3(int result, int a, int b) {
    ResultAB<3>("CrossProductVector3", result, a, b, Cross);
}

//------------------------------------------------------------------------------
// Vectors through matrices
//------------------------------------------------------------------------------
void TransformVectorCoordinates2(int result, int source, int matrix) {
    // TransformCoord is named for two and three components alike. A bare overloaded name cannot be
    // deduced as the Op template argument, so a lambda selects the Vec<2> form.
    ThroughMatrix<2>("TransformVectorCoordinates2", result, source, matrix,
                     [](const Vec<2>& v, const Matrix& m) { return TransformCoord(v, m); });
}

void TransformVectorCoordinates3(int result, int source, int matrix) {
    ThroughMatrix<3>("TransformVectorCoordinates3", result, source, matrix,
                     [](const Vec<3>& v, const Matrix& m) { return TransformCoord(v, m); });
}

void TransformVectorCoordinates4(int result, int source, int matrix) {
    // The four-component form uses Transform rather than TransformCoord, passed directly as the
    // op.
    ThroughMatrix<4>("TransformVectorCoordinates4", result, source, matrix, Transform);
}

void TransformVectorNormalCoordinates3(int result, int source, int matrix) {
    // The normal form passes TransformNormal, keeping the same operand checks and
    // read-before-write order as the coordinate forms.
    ThroughMatrix<3>("TransformVectorNormalCoordinates3", result, source, matrix, TransformNormal);
}

// Checks five operands with their own labels. The three matrices are taken in projection, view,
// world order.
void ProjectVector3(int result, int source, int projectionMatrix, int viewMatrix, int worldMatrix) {
    if (!Operands("ProjectVector3", kErrorVector,
                  {{result, kVector3, "result vector"}, {source, kVector3, "source vector"},
                   {projectionMatrix, kMatrix, "projection matrix"},
                   {viewMatrix, kMatrix, "view matrix"}, {worldMatrix, kMatrix, "world matrix"}}))
        return;
    // The viewport is not an operand. It is whatever CurrentViewport returns at the moment of the
    // call, so the same vectors and matrices can project differently once the viewport changes.
    WriteVec<3>(result, Project(ReadVec<3>(source), CurrentViewport(), ReadMatrix(projectionMatrix),
                                ReadMatrix(viewMatrix), ReadMatrix(worldMatrix)));
}

}  // namespace orvel
