// Kind checks, missing objects and the number space's edge cases: the
// runtime error numbers, the exact messages, results that alias operands.

#include <functional>

#include "maths_fixture.hpp"

namespace orvel::test {
namespace {

// Each kind is flattened into floats so results compare with == and report element by element. The
// matrix form takes 16 consecutive floats starting at m[0][0].
std::vector<float> Floats(const maths::Matrix& m) { return {&m.m[0][0], &m.m[0][0] + 16}; }
std::vector<float> Floats(const maths::Vector2& v) { return {v.x, v.y}; }
std::vector<float> Floats(const maths::Vector3& v) { return {v.x, v.y, v.z}; }

// Every number a row may use is emptied before the row.
void ClearNumbers() {
    // DeleteMatrix removes whatever kind holds the number, and deleting an empty number is
    // accepted, so one loop empties every number of any kind.
    for (int n : {1, 2, 3, 4, 5, 10, 20, 21, 22}) DeleteMatrix(n);
}

//------------------------------------------------------------------------------
// Missing objects
//------------------------------------------------------------------------------
TEST_F(MathsTest, MissingObjectReportsItsRole) {
    struct Row {
        const char* name;
        std::function<void()> make;     // the objects that exist
        std::function<float()> call;    // the command; its result (0 for none)
        uint32_t error;
        const char* message;
    };
    // Each helper makes one object of its kind per listed number.
    auto v2 = [](std::initializer_list<int> ns) { for (int n : ns) MakeVector2(n); };
    auto v3 = [](std::initializer_list<int> ns) { for (int n : ns) MakeVector3(n); };
    auto v4 = [](std::initializer_list<int> ns) { for (int n : ns) MakeVector4(n); };
    auto mx = [](std::initializer_list<int> ns) { for (int n : ns) MakeMatrix(n); };
    auto none = [] {};
    // When several operands are missing, only the first in checking order is reported: in "only
    // the first of several" neither 10 nor 1 exists, yet only the destination is named. In these
    // rows a missing vector gives 7801 and a missing matrix 7802. The two ProjectVector3 rows each
    // leave out one number, showing that argument 21 is the view matrix and 22 the world matrix.
    const Row rows[] = {
        {"result first", [=] { v3({1, 2}); }, [] { AddVector3(10, 1, 2); return 0.0f; },
         7801, "AddVector3 - result vector does not exist"},
        {"then a", [=] { v3({10, 2}); }, [] { AddVector3(10, 1, 2); return 0.0f; },
         7801, "AddVector3 - vector a does not exist"},
        {"only the first of several", none, [] { CopyVector4(10, 1); return 0.0f; },
         7801, "CopyVector4 - destination vector does not exist"},
        {"source", [=] { v4({10}); }, [] { CopyVector4(10, 1); return 0.0f; },
         7801, "CopyVector4 - source vector does not exist"},
        {"plain vector", none, [] { SetVector2(1, 1, 2); return 0.0f; },
         7801, "SetVector2 - vector does not exist"},
        {"vector c", [=] { v3({10, 1, 2}); },
         [] { GetBaryCentricCoordinatesVector3(10, 1, 2, 3, 0.5f, 0.5f); return 0.0f; },
         7801, "GetBaryCentricCoordinatesVector3 - vector c does not exist"},
        {"vector d", [=] { v2({10, 1, 2, 3}); }, [] { HermiteVector2(10, 1, 2, 3, 4, 0.5f); return 0.0f; },
         7801, "HermiteVector2 - vector d does not exist"},
        {"a length", none, [] { return GetLengthVector4(1); },
         7801, "GetLengthVector4 - vector does not exist"},
        {"inequality is not claimed", [=] { v2({1}); }, [] { return float(IsNotEqualVector2(1, 2)); },
         7801, "IsNotEqualVector2 - vector b does not exist"},
        {"matrix of a transform", [=] { v3({10, 1}); },
         [] { TransformVectorCoordinates3(10, 1, 20); return 0.0f; },
         7802, "TransformVectorCoordinates3 - matrix does not exist"},
        {"view matrix", [=] { v3({10, 1}); mx({20, 22}); },
         [] { ProjectVector3(10, 1, 20, 21, 22); return 0.0f; },
         7802, "ProjectVector3 - view matrix does not exist"},
        {"world matrix", [=] { v3({10, 1}); mx({20, 21}); },
         [] { ProjectVector3(10, 1, 20, 21, 22); return 0.0f; },
         7802, "ProjectVector3 - world matrix does not exist"},
        {"result matrix of a look-at", none, [] { BuildLookAtLHMatrix(10, 1, 2, 3); return 0.0f; },
         7802, "BuildLookAtLHMatrix - result matrix does not exist"},
        {"eye vector", [=] { mx({10}); }, [] { BuildLookAtRHMatrix(10, 1, 2, 3); return 0.0f; },
         7801, "BuildLookAtRHMatrix - eye vector does not exist"},
        {"up vector", [=] { mx({10}); v3({1, 2}); }, [] { BuildLookAtLHMatrix(10, 1, 2, 3); return 0.0f; },
         7801, "BuildLookAtLHMatrix - up vector does not exist"},
        {"rotation axis", [=] { mx({10}); }, [] { BuildRotationAxisMatrix(10, 1, 1.0f); return 0.0f; },
         7801, "BuildRotationAxisMatrix - rotation axis vector does not exist"},
        {"destination matrix", [=] { mx({1}); }, [] { CopyMatrix(10, 1); return 0.0f; },
         7802, "CopyMatrix - destination matrix does not exist"},
        {"matrix b", [=] { mx({10, 1}); }, [] { MultiplyMatrix(10, 1, 2); return 0.0f; },
         7802, "MultiplyMatrix - matrix b does not exist"},
        {"matrix to divide", none, [] { DivideMatrix(1, 2.0f); return 0.0f; },
         7802, "DivideMatrix - matrix does not exist"},
        {"inverse returns 0", [=] { mx({10}); }, [] { return InverseMatrix(10, 1); },
         7802, "InverseMatrix - source matrix does not exist"},
        {"matrix equality", [=] { mx({2}); }, [] { return float(IsEqualMatrix(1, 2)); },
         7802, "IsEqualMatrix - matrix a does not exist"},
        {"perspective", none, [] { BuildPerspectiveFovLHMatrix(1, 1, 1, 1, 2); return 0.0f; },
         7802, "BuildPerspectiveFovLHMatrix - matrix does not exist"},
        {"GetVector3 for other libraries", none, [] { return maths::GetVector3(1).z; },
         7801, "GetVector3 - vector does not exist"},
        {"GetMatrix for other libraries", none, [] { return maths::GetMatrix(1).m[3][3]; },
         7802, "GetMatrix - matrix does not exist"},
    };
    // Each row starts from empty numbers, makes its objects, then clears the error and the
    // recorded boxes, so only the command's own report is counted. The command must return 0 and
    // leave exactly one message box.
    for (const Row& row : rows) {
        ClearNumbers();
        row.make();
        ClearRuntimeError();
        platform::ClearRecordedMessageBoxes();
        EXPECT_EQ(row.call(), 0.0f) << row.name;
        EXPECT_EQ(GetRuntimeError(), row.error) << row.name;
        EXPECT_EQ(platform::RecordedMessageBoxes(),
                  std::vector<std::string>{std::string("Runtime Error: ") + row.message})
            << row.name;
    }
}

//------------------------------------------------------------------------------
// Wrong kinds
//------------------------------------------------------------------------------
// A number holding another kind: the error number, no message, nothing
// changed. Vector2 1, vector3 2, matrix 3 and vector4 4 exist; 10 does not.
TEST_F(MathsTest, WrongKindChangesNothing) {
    struct Row {
        const char* name;
        std::function<float()> call;
        uint32_t error;
    };
    // With a wrong kind, matrix-only arithmetic and rotation commands give 7802, and the other
    // rows give 7801. In "kind before existence" the result 10 is missing, yet the vector2
    // operand's wrong kind is reported first: no message box appears, while a missing object would
    // show one.
    const Row rows[] = {
        {"SetVector2 on a matrix", [] { SetVector2(3, 1, 1); return 0.0f; }, 7801},
        {"AddVector3 with a vector2 operand", [] { AddVector3(2, 2, 1); return 0.0f; }, 7801},
        {"kind before existence", [] { AddVector3(10, 1, 10); return 0.0f; }, 7801},
        {"GetXVector3 of a vector2", [] { return GetXVector3(1); }, 7801},
        {"TransformVectorCoordinates3 through a vector", [] { TransformVectorCoordinates3(2, 2, 4); return 0.0f; }, 7801},
        {"BuildLookAtLHMatrix eye is a matrix", [] { BuildLookAtLHMatrix(3, 3, 2, 2); return 0.0f; }, 7801},
        {"CopyMatrix from a vector", [] { CopyMatrix(3, 4); return 0.0f; }, 7801},
        {"InverseMatrix into a vector", [] { return InverseMatrix(4, 3); }, 7801},
        {"TranslateMatrix on a vector", [] { TranslateMatrix(4, 1, 2, 3); return 0.0f; }, 7801},
        {"GetMatrix of a vector", [] { return maths::GetMatrix(4).m[0][0]; }, 7801},
        {"AddMatrix", [] { AddMatrix(3, 3, 4); return 0.0f; }, 7802},
        {"SubtractMatrix", [] { SubtractMatrix(4, 3, 3); return 0.0f; }, 7802},
        {"MultiplyMatrix a x b", [] { MultiplyMatrix(3, 2, 3); return 0.0f; }, 7802},
        {"MultiplyMatrix by a scalar", [] { MultiplyMatrix(4, 2.0f); return 0.0f; }, 7802},
        {"DivideMatrix", [] { DivideMatrix(4, 2.0f); return 0.0f; }, 7802},
        {"RotateXMatrix", [] { RotateXMatrix(4, 1.0f); return 0.0f; }, 7802},
        {"RotateYMatrix", [] { RotateYMatrix(1, 1.0f); return 0.0f; }, 7802},
        {"RotateZMatrix", [] { RotateZMatrix(2, 1.0f); return 0.0f; }, 7802},
    };
    // Non-zero values are set so that any write by a failing command shows in the comparisons
    // below.
    MakeVector2(1); SetVector2(1, 1, 2);
    MakeVector3(2); SetVector3(2, 3, 4, 5);
    MakeMatrix(3); TranslateMatrix(3, 6, 7, 8);
    MakeVector4(4); SetVector4(4, 9, 10, 11, 12);
    const auto before1 = Floats(maths::GetVector2(1));
    const auto before2 = Floats(maths::GetVector3(2));
    const auto before3 = Floats(maths::GetMatrix(3));
    for (const Row& row : rows) {
        ClearRuntimeError();
        EXPECT_EQ(row.call(), 0.0f) << row.name;
        EXPECT_EQ(GetRuntimeError(), row.error) << row.name;
        EXPECT_TRUE(platform::RecordedMessageBoxes().empty()) << row.name;
        EXPECT_EQ(Floats(maths::GetVector2(1)), before1) << row.name;
        EXPECT_EQ(Floats(maths::GetVector3(2)), before2) << row.name;
        EXPECT_EQ(Floats(maths::GetMatrix(3)), before3) << row.name;
        // Vector4 4 is checked through its W component alone.
        EXPECT_EQ(GetWVector4(4), 12.0f) << row.name;
        // A failing command must not create its result number either.
        EXPECT_EQ(MathsObjectExist(10), 0) << row.name;
    }
}

//------------------------------------------------------------------------------
// The number space
//------------------------------------------------------------------------------
TEST_F(MathsTest, OneNumberSpaceForAllKinds) {
    // A vector3 made over a matrix replaces it.
    MakeMatrix(5);
    SetIdentityMatrix(5);
    // Making a vector3 over a matrix succeeds and starts the vector from zeros.
    EXPECT_EQ(MakeVector3(5), 1);
    EXPECT_EQ(GetXVector3(5), 0.0f);
    EXPECT_EQ(MathsObjectExist(5), 1);
    EXPECT_EQ(GetRuntimeError(), 0u);
    // Asking for a matrix at a number now holding a vector3 sets the vector error, not the matrix
    // one.
    maths::GetMatrix(5);
    EXPECT_EQ(GetRuntimeError(), 7801u) << "the matrix is gone: 5 is a vector3 now";

    // Delete commands delete whatever kind holds the number.
    MakeMatrix(7);
    // A delete command of any kind removes the object and returns 1.
    EXPECT_EQ(DeleteVector4(7), 1);
    EXPECT_EQ(MathsObjectExist(7), 0);
    MakeVector2(7);
    EXPECT_EQ(DeleteMatrix(7), 1);
    EXPECT_EQ(MathsObjectExist(7), 0);
    EXPECT_EQ(DeleteVector3(7), 1) << "deleting nothing";

    // Any int is a number.
    for (int n : {0, -1, 2147483647, -2147483647 - 1}) {
        // n % 7 keeps x small enough to compare exactly. For 2147483647 it is 1, and for
        // -2147483648 it is -2, since C++ remainders take the sign of the dividend.
        EXPECT_EQ(MakeVector2(n), 1) << n;
        SetVector2(n, float(n % 7), 1);
        EXPECT_EQ(GetXVector2(n), float(n % 7)) << n;
    }
    // None of these edge numbers produced a message box.
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(MathsTest, NegativeZero) {
    // Vectors compare as floats: -0.0 equals 0.0.
    MakeVector3(1); SetVector3(1, -0.0f, 0.0f, -0.0f);
    MakeVector3(2);
    EXPECT_EQ(IsEqualVector3(1, 2), 1);
    EXPECT_EQ(IsNotEqualVector3(1, 2), 0);
    // Matrices compare bit for bit: a zero matrix times -1 holds -0.0.
    MakeMatrix(3); MultiplyMatrix(3, -1.0f);
    MakeMatrix(4);
    EXPECT_EQ(IsEqualMatrix(3, 4), 0);
    EXPECT_EQ(IsNotEqualMatrix(3, 4), 1);
    // A rotation by 0 holds -0.0 where the identity holds 0.0: it is the
    // identity by value but not bit for bit.
    RotateZMatrix(3, 0.0f);
    SetIdentityMatrix(4);
    // IsIdentityMatrix compares by value, so -0.0 counts as zero; IsEqualMatrix compares bits, so
    // matrices 3 and 4 differ.
    EXPECT_EQ(IsIdentityMatrix(3), 1);
    EXPECT_EQ(IsEqualMatrix(3, 4), 0);
    // None of these comparisons raised an error.
    EXPECT_EQ(GetRuntimeError(), 0u);
}

// The result may be one of the operands: every operand is read before the
// result is written.
TEST_F(MathsTest, ResultMayBeAnOperand) {
    struct Row {
        const char* name;
        std::function<void()> run;
        std::function<std::vector<float>()> read;
        std::vector<float> expected;
    };
    auto vector2 = [] { return Floats(maths::GetVector2(1)); };
    // These return readers bound to one number, so a row can check whichever operand it wrote
    // into.
    auto vector3At = [](int n) { return [n] { return Floats(maths::GetVector3(n)); }; };
    auto matrixAt = [](int n) { return [n] { return Floats(maths::GetMatrix(n)); }; };
    // A 90 degree turn about z followed by a translation of (1,2,3). With row vectors the
    // translation is the last row and is not rotated.
    const std::vector<float> rotationThenTranslation = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const Row rows[] = {
        {"AddVector2(1, 1, 2)",
         [] { MakeVector2(1); SetVector2(1, 1, 2); MakeVector2(2); SetVector2(2, 3, 4); AddVector2(1, 1, 2); },
         vector2, {4, 6}},
        {"CrossProductVector3 into a",
         [] { MakeVector3(1); SetVector3(1, 1, 2, 3); MakeVector3(2); SetVector3(2, 4, 5, 6);
              // (1,2,3) × (4,5,6) = (2·6 − 3·5, 3·4 − 1·6, 1·5 − 2·4) = (-3, 6, -3). The same
              // answer whether written into a or b shows both operands are read before the write.
              CrossProductVector3(1, 1, 2); },
         vector3At(1), {-3, 6, -3}},
        {"CrossProductVector3 into b",
         [] { MakeVector3(1); SetVector3(1, 1, 2, 3); MakeVector3(2); SetVector3(2, 4, 5, 6);
              CrossProductVector3(2, 1, 2); },
         vector3At(2), {-3, 6, -3}},
        {"TransformVectorCoordinates3 in place",
         [] { MakeVector3(1); SetVector3(1, 1, 2, 3); MakeMatrix(20); RotateZMatrix(20, kPi / 2);
              // As a row vector x goes to y and y to -x, so (1,2,3) becomes 1·(0,1,0) + 2·(-1,0,0)
              // + (0,0,3) = (-2, 1, 3).
              TransformVectorCoordinates3(1, 1, 20); },
         vector3At(1), {-2, 1, 3}},
        {"MultiplyMatrix into a",
         [] { MakeMatrix(1); RotateZMatrix(1, kPi / 2); MakeMatrix(2); TranslateMatrix(2, 1, 2, 3);
              MultiplyMatrix(1, 1, 2); },
         matrixAt(1), rotationThenTranslation},
        {"MultiplyMatrix into b",
         [] { MakeMatrix(1); RotateZMatrix(1, kPi / 2); MakeMatrix(2); TranslateMatrix(2, 1, 2, 3);
              MultiplyMatrix(2, 1, 2); },
         matrixAt(2), rotationThenTranslation},
        {"InverseMatrix in place",
         [] { MakeMatrix(1); RotateZMatrix(1, kPi / 2); MakeMatrix(2); TranslateMatrix(2, 1, 2, 3);
              // The inverse's last row is (-1,-2,-3) turned by -90 degrees: -1·(0,-1,0) +
              // -2·(1,0,0) + -3·(0,0,1) = (-2, 1, -3).
              MultiplyMatrix(1, 1, 2); InverseMatrix(1, 1); },
         // translate back, then rotate by -90 degrees
         matrixAt(1), {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1}},
        {"TransposeMatrix in place",
         [] { MakeMatrix(1); TranslateMatrix(1, 1, 2, 3); TransposeMatrix(1, 1); },
         matrixAt(1), {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
    };
    for (const Row& row : rows) {
        // Rows reuse numbers 1, 2 and 20, so each starts from empty numbers.
        ClearNumbers();
        row.run();
        std::vector<float> got = row.read();
        ASSERT_EQ(got.size(), row.expected.size()) << row.name;
        // Rotations by kPi / 2 leave tiny cosine residues, hence the tolerance rather than exact
        // equality.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], row.expected[i], kTolerance) << row.name << " element " << i;
    }
    // No row, including those writing into their own operands, raised an error.
    EXPECT_EQ(GetRuntimeError(), 0u);
}

}  // namespace
}  // namespace orvel::test
