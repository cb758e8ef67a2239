// Matrix commands against matrices worked out by hand. Points are row
// vectors (v' = v M): a matrix's fourth row is its translation.

#include <functional>

#include "maths_fixture.hpp"

namespace orvel::test {
namespace {

class Matrices : public MathsTest {
protected:
    void SetUp() override {
        MathsTest::SetUp();
        for (int n : {1, 2, 10}) ASSERT_EQ(MakeMatrix(n), 1);
        for (int n : {11, 12, 13}) ASSERT_EQ(MakeVector3(n), 1);
    }
};

// Each row builds matrix 10, using 1 and 2 as operands and vectors 11 to 13
// where it needs them.
TEST_F(Matrices, BuildersAndArithmeticWorkedByHand) {
    struct Row {
        const char* name;
        std::function<void()> run;
        Rows expected;
    };
    const float f = 100.0f / 99.0f;  // far / (far - near) for near 1, far 100
    const Row rows[] = {
        {"new matrix is zero", [] { MakeMatrix(10); }, Rows{}},
        {"SetIdentityMatrix", [] { SetIdentityMatrix(10); }, kIdentity},
        {"GetWorldMatrix is the identity", [] { TranslateMatrix(10, 5, 5, 5); GetWorldMatrix(10); }, kIdentity},
        {"TranslateMatrix", [] { TranslateMatrix(10, 1, 2, 3); },
         {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}}},
        {"ScaleMatrix", [] { ScaleMatrix(10, 2, 3, 4); },
         {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}}},
        // y to z, z to -y
        {"RotateXMatrix 90 degrees", [] { RotateXMatrix(10, kPi / 2); },
         {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}}},
        // z to x, x to -z
        {"RotateYMatrix 90 degrees", [] { RotateYMatrix(10, kPi / 2); },
         {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}}},
        // x to y, y to -x
        {"RotateZMatrix 90 degrees", [] { RotateZMatrix(10, kPi / 2); },
         {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
        {"RotateZMatrix replaces, not multiplies", [] { TranslateMatrix(10, 1, 2, 3); RotateZMatrix(10, kPi / 2); },
         {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
        // pitch (about x) first, then yaw (about y)
        {"RotateYawPitchRollMatrix yaw and pitch", [] { RotateYawPitchRollMatrix(10, kPi / 2, kPi / 2, 0); },
         {{{0, 0, -1, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}}},
        // roll (about z) first, then yaw
        {"RotateYawPitchRollMatrix yaw and roll", [] { RotateYawPitchRollMatrix(10, kPi / 2, 0, kPi / 2); },
         {{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}}},
        // a third of a turn about the diagonal cycles x to y to z; the axis
        // need not be of unit length
        {"BuildRotationAxisMatrix (2,2,2) 120 degrees",
         [] { SetVector3(11, 2, 2, 2); BuildRotationAxisMatrix(10, 11, 2 * kPi / 3); },
         {{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}}},
        // the plane 2y - 4 = 0 is y = 2: y becomes 4 - y
        {"BuildReflectionMatrix about y = 2", [] { BuildReflectionMatrix(10, 0, 2, 0, -4); },
         {{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 4, 0, 1}}}},
        // eye (0,0,-10) looking at the origin: the origin ends 10 ahead (+z)
        {"BuildLookAtLHMatrix from (0,0,-10) to the origin",
         [] { SetVector3(11, 0, 0, -10); SetVector3(13, 0, 1, 0); BuildLookAtLHMatrix(10, 11, 12, 13); },
         {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}}},
        // right-handed: the camera looks down -z, so x flips and the origin ends at z -10
        {"BuildLookAtRHMatrix from (0,0,-10) to the origin",
         [] { SetVector3(11, 0, 0, -10); SetVector3(13, 0, 1, 0); BuildLookAtRHMatrix(10, 11, 12, 13); },
         {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, -10, 1}}}},
        // eye (10,0,0): camera x is world z, camera z is world -x
        {"BuildLookAtLHMatrix from (10,0,0) to the origin",
         [] { SetVector3(11, 10, 0, 0); SetVector3(13, 0, 1, 0); BuildLookAtLHMatrix(10, 11, 12, 13); },
         {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 10, 1}}}},
        // cot(45 degrees) = 1; aspect 2 halves x
        {"BuildPerspectiveFovLHMatrix 90 degrees, aspect 2, 1 to 100",
         [] { BuildPerspectiveFovLHMatrix(10, kPi / 2, 2, 1, 100); },
         {{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, f, 1}, {0, 0, -f, 0}}}},
        {"BuildPerspectiveFovRHMatrix 90 degrees, aspect 2, 1 to 100",
         [] { BuildPerspectiveFovRHMatrix(10, kPi / 2, 2, 1, 100); },
         {{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -f, -1}, {0, 0, -f, 0}}}},
        {"BuildPerspectiveLHMatrix 4 x 2, 2 to 10", [] { BuildPerspectiveLHMatrix(10, 4, 2, 2, 10); },
         {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1.25f, 1}, {0, 0, -2.5f, 0}}}},
        {"BuildPerspectiveRHMatrix 4 x 2, 2 to 10", [] { BuildPerspectiveRHMatrix(10, 4, 2, 2, 10); },
         {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1.25f, -1}, {0, 0, -2.5f, 0}}}},
        {"BuildOrthoLHMatrix 4 x 2, 2 to 10", [] { BuildOrthoLHMatrix(10, 4, 2, 2, 10); },
         {{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.125f, 0}, {0, 0, -0.25f, 1}}}},
        {"BuildOrthoRHMatrix 4 x 2, 2 to 10", [] { BuildOrthoRHMatrix(10, 4, 2, 2, 10); },
         {{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -0.125f, 0}, {0, 0, -0.25f, 1}}}},
        {"TransposeMatrix", [] { TranslateMatrix(1, 1, 2, 3); TransposeMatrix(10, 1); },
         {{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}}}},
        {"CopyMatrix", [] { TranslateMatrix(1, 1, 2, 3); CopyMatrix(10, 1); },
         {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}}},
        // translate first, then scale: the translation is scaled too
        {"MultiplyMatrix a x b", [] { TranslateMatrix(1, 1, 0, 0); ScaleMatrix(2, 2, 2, 2); MultiplyMatrix(10, 1, 2); },
         {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {2, 0, 0, 1}}}},
        {"AddMatrix", [] { SetIdentityMatrix(1); TranslateMatrix(2, 1, 2, 3); AddMatrix(10, 1, 2); },
         {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 2}}}},
        {"SubtractMatrix", [] { TranslateMatrix(1, 1, 2, 3); SetIdentityMatrix(2); SubtractMatrix(10, 1, 2); },
         {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 0}}}},
        {"MultiplyMatrix by 3", [] { TranslateMatrix(10, 1, 2, 3); MultiplyMatrix(10, 3.0f); },
         {{{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, {3, 6, 9, 3}}}},
        {"DivideMatrix by 2", [] { ScaleMatrix(10, 2, 4, 8); DivideMatrix(10, 2.0f); },
         {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 0.5f}}}},
    };
    for (const Row& row : rows) {
        for (int n : {1, 2, 10}) MakeMatrix(n);
        for (int n : {11, 12, 13}) MakeVector3(n);
        row.run();
        ExpectMatrix(10, row.expected, row.name);
    }
    EXPECT_EQ(GetRuntimeError(), 0u);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(Matrices, Queries) {
    SetIdentityMatrix(1);
    TranslateMatrix(2, 1, 2, 3);
    CopyMatrix(10, 2);
    MakeMatrix(3);
    struct Row { const char* name; int got; int expected; };
    const Row rows[] = {
        {"IsIdentityMatrix identity", IsIdentityMatrix(1), 1},
        {"IsIdentityMatrix translation", IsIdentityMatrix(2), 0},
        {"IsIdentityMatrix zero", IsIdentityMatrix(3), 0},
        {"IsEqualMatrix copy", IsEqualMatrix(2, 10), 1},
        {"IsNotEqualMatrix copy", IsNotEqualMatrix(2, 10), 0},
        {"IsEqualMatrix other", IsEqualMatrix(1, 2), 0},
        {"IsNotEqualMatrix other", IsNotEqualMatrix(1, 2), 1},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.name;
}

TEST_F(Matrices, InverseAndDeterminant) {
    // scale (2, 4, 8) then translate (1, 2, 3): the inverse translates back,
    // then scales by (1/2, 1/4, 1/8); the determinant is 2 * 4 * 8.
    ScaleMatrix(1, 2, 4, 8);
    TranslateMatrix(2, 1, 2, 3);
    MultiplyMatrix(1, 1, 2);
    EXPECT_NEAR(InverseMatrix(10, 1), 64.0f, kTolerance);
    ExpectMatrix(10, {{{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {-0.5f, -0.5f, -0.375f, 1}}},
                 "inverse of scale and translation");

    // With rotations about three axes and a perspective projection every
    // element is non-zero and takes part; the matrix times its inverse is the
    // identity. Rotations and translations keep the determinant; the
    // projection (90 degrees, aspect 1, 1 to 100) multiplies it by
    // 100 / 99.
    ScaleMatrix(1, 2, 4, 8);
    RotateZMatrix(2, 0.5f);
    MultiplyMatrix(1, 1, 2);
    RotateXMatrix(2, 0.3f);
    MultiplyMatrix(1, 1, 2);
    TranslateMatrix(2, 1, 2, 3);
    MultiplyMatrix(1, 1, 2);
    BuildPerspectiveFovLHMatrix(2, kPi / 2, 1, 1, 100);
    MultiplyMatrix(1, 1, 2);
    RotateYMatrix(2, 0.7f);
    MultiplyMatrix(1, 1, 2);
    EXPECT_NEAR(InverseMatrix(10, 1), 6400.0f / 99.0f, 1e-3f);
    MultiplyMatrix(2, 1, 10);
    ExpectMatrix(2, kIdentity, "matrix times its inverse");
    EXPECT_EQ(GetRuntimeError(), 0u);
}

TEST_F(Matrices, SingularInverseLeavesTheResult) {
    struct Row { const char* name; std::function<void()> make; };
    const Row rows[] = {
        {"zero matrix", [] { MakeMatrix(1); }},
        {"flattened y", [] { ScaleMatrix(1, 1, 0, 1); }},
    };
    for (const Row& row : rows) {
        row.make();
        TranslateMatrix(10, 1, 2, 3);
        EXPECT_EQ(InverseMatrix(10, 1), 0.0f) << row.name;
        ExpectMatrix(10, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}}, row.name);
    }
    EXPECT_EQ(GetRuntimeError(), 0u);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

}  // namespace
}  // namespace orvel::test
