// Vector commands of the three kinds against values worked out by hand.

#include <functional>

#include "maths_fixture.hpp"

namespace orvel::test {
namespace {

//------------------------------------------------------------------------------
// The commands of each kind, so that one table runs on all three
//------------------------------------------------------------------------------
struct Kind2 {
    // Kind2, Kind3 and Kind4 adapt each kind's commands to one set of names, so the typed tests
    // below call K::Add and the like without knowing the kind.
    static constexpr int N = 2;
    // Set always takes four values; only the first N reach the command, so the shared
    // four-component constants serve every kind.
    static void Set(int n, std::array<float, 4> v) { SetVector2(n, v[0], v[1]); }
    // Unused components come back as 0; ExpectVector compares only the first N, so this padding is
    // never checked.
    static std::array<float, 4> Get(int n) { auto v = maths::GetVector2(n); return {v.x, v.y, 0, 0}; }
    static constexpr auto Make = MakeVector2;
    static constexpr auto Copy = CopyVector2;
    static constexpr auto Add = AddVector2;
    static constexpr auto Subtract = SubtractVector2;
    static constexpr auto Scale = ScaleVector2;
    static constexpr auto Multiply = MultiplyVector2;
    static constexpr auto Divide = DivideVector2;
    static constexpr auto Maximize = MaximizeVector2;
    static constexpr auto Minimize = MinimizeVector2;
    static constexpr auto Lerp = LinearInterpolationVector2;
    static constexpr auto BaryCentric = GetBaryCentricCoordinatesVector2;
    static constexpr auto CatmullRom = CatmullRomVector2;
    static constexpr auto Hermite = HermiteVector2;
    static constexpr auto Normalize = NormalizeVector2;
    static constexpr auto Length = GetLengthVector2;
    static constexpr auto LengthSquared = GetLengthSquaredVector2;
    static constexpr auto IsEqual = IsEqualVector2;
    static constexpr auto IsNotEqual = IsNotEqualVector2;
    static constexpr auto Delete = DeleteVector2;
    // One getter per component, in x, y, z, w order, so ScalarResults can compare Components[i]
    // with kA[i] for i below N.
    static constexpr std::array<float (*)(int), N> Components = {GetXVector2, GetYVector2};
};

struct Kind3 {
    static constexpr int N = 3;
    static void Set(int n, std::array<float, 4> v) { SetVector3(n, v[0], v[1], v[2]); }
    static std::array<float, 4> Get(int n) { auto v = maths::GetVector3(n); return {v.x, v.y, v.z, 0}; }
    static constexpr auto Make = MakeVector3;
    static constexpr auto Copy = CopyVector3;
    static constexpr auto Add = AddVector3;
    static constexpr auto Subtract = SubtractVector3;
    static constexpr auto Scale = ScaleVector3;
    static constexpr auto Multiply = MultiplyVector3;
    static constexpr auto Divide = DivideVector3;
    static constexpr auto Maximize = MaximizeVector3;
    static constexpr auto Minimize = MinimizeVector3;
    static constexpr auto Lerp = LinearInterpolationVector3;
    static constexpr auto BaryCentric = GetBaryCentricCoordinatesVector3;
    static constexpr auto CatmullRom = CatmullRomVector3;
    static constexpr auto Hermite = HermiteVector3;
    static constexpr auto Normalize = NormalizeVector3;
    static constexpr auto Length = GetLengthVector3;
    static constexpr auto LengthSquared = GetLengthSquaredVector3;
    static constexpr auto IsEqual = IsEqualVector3;
    static constexpr auto IsNotEqual = IsNotEqualVector3;
    static constexpr auto Delete = DeleteVector3;
    static constexpr std::array<float (*)(int), N> Components = {GetXVector3, GetYVector3, GetZVector3};
};

struct Kind4 {
    static constexpr int N = 4;
    static void Set(int n, std::array<float, 4> v) { SetVector4(n, v[0], v[1], v[2], v[3]); }
    static std::array<float, 4> Get(int n) { auto v = maths::GetVector4(n); return {v.x, v.y, v.z, v.w}; }
    static constexpr auto Make = MakeVector4;
    static constexpr auto Copy = CopyVector4;
    static constexpr auto Add = AddVector4;
    static constexpr auto Subtract = SubtractVector4;
    static constexpr auto Scale = ScaleVector4;
    static constexpr auto Multiply = MultiplyVector4;
    static constexpr auto Divide = DivideVector4;
    static constexpr auto Maximize = MaximizeVector4;
    static constexpr auto Minimize = MinimizeVector4;
    static constexpr auto Lerp = LinearInterpolationVector4;
    static constexpr auto BaryCentric = GetBaryCentricCoordinatesVector4;
    static constexpr auto CatmullRom = CatmullRomVector4;
    static constexpr auto Hermite = HermiteVector4;
    static constexpr auto Normalize = NormalizeVector4;
    static constexpr auto Length = GetLengthVector4;
    static constexpr auto LengthSquared = GetLengthSquaredVector4;
    static constexpr auto IsEqual = IsEqualVector4;
    static constexpr auto IsNotEqual = IsNotEqualVector4;
    static constexpr auto Delete = DeleteVector4;
    static constexpr std::array<float (*)(int), N> Components = {GetXVector4, GetYVector4, GetZVector4,
                                                                 GetWVector4};
};

// Names each typed instance by its component count, so failures read "Vector3" rather than a type
// index.
struct KindNames {
    template <typename K>
    static std::string GetName(int) { return "Vector" + std::to_string(K::N); }
};

// Operands: vectors a to d are numbers 1 to 4 (each kind uses its first N
// components); results go to 10.
constexpr std::array<float, 4> kA = {1, 2, 3, 4};
// Mixed signs make Maximize and Minimize take components from both a and b: for b = (4, -5, 6, -1)
// against a = (1, 2, 3, 4) the maximum is (4, 2, 6, 4).
constexpr std::array<float, 4> kB = {4, -5, 6, -1};
constexpr std::array<float, 4> kC = {-2, 0, 1, 2};
constexpr std::array<float, 4> kD = {0, 1, 0, 3};

// Typed fixture whose SetUp and TearDown run once per test per kind, with K the adapter.
template <typename K>
class VectorKinds : public MathsTest {
protected:
    void SetUp() override {
        MathsTest::SetUp();
        // Vector n takes operand n - 1, so numbers 1 to 4 hold a to d and rows can name them by
        // number.
        const std::array<float, 4>* operands[] = {&kA, &kB, &kC, &kD};
        for (int n = 1; n <= 4; ++n) {
            ASSERT_EQ(K::Make(n), 1);
            K::Set(n, *operands[n - 1]);
        }
        // Vector 10 must exist before any row writes a result into it.
        ASSERT_EQ(K::Make(10), 1);
    }
    void TearDown() override {
        // Checked after every test, so a command that raises an error fails the test even when its
        // result looks right.
        EXPECT_EQ(GetRuntimeError(), 0u);
        EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
        MathsTest::TearDown();
    }
    // Compares the first N components within kTolerance and labels each failure with what and the
    // component index.
    void ExpectVector(int number, const std::array<float, 4>& expected, const std::string& what) {
        std::array<float, 4> got = K::Get(number);
        for (int i = 0; i < K::N; ++i)
            EXPECT_NEAR(got[i], expected[i], kTolerance) << what << ": component " << i;
    }
};

using Kinds = ::testing::Types<Kind2, Kind3, Kind4>;
// Runs each TYPED_TEST once for Kind2, Kind3 and Kind4.
TYPED_TEST_SUITE(VectorKinds, Kinds, KindNames);

// Each row's expected value is worked by hand from a to d; a kind with fewer components checks
// only the first N.
TYPED_TEST(VectorKinds, ResultsWorkedByHand) {
    using K = TypeParam;
    struct Row {
        const char* name;
        std::function<void()> run;
        std::array<float, 4> expected;
    };
    // For example, Add gives a + b = (1+4, 2-5, 3+6, 4-1). BaryCentric gives a + f(b-a) + g(c-a),
    // so x = 1 + 0.5*3 + 0.25*(-3) = 1.75. Hermite at 0.5 takes weights 0.5, 0.125, 0.5 and -0.125
    // on a, b, c and d, so x = 0.5 + 0.5 - 1 = 0. Normalize of (3, 4) divides by the length 5.
    const Row rows[] = {
        {"new vector is zero", [] { K::Make(10); }, {0, 0, 0, 0}},
        {"Set", [] { K::Set(10, {7, -8, 9, -10}); }, {7, -8, 9, -10}},
        {"Copy", [] { K::Copy(10, 1); }, kA},
        {"Add", [] { K::Add(10, 1, 2); }, {5, -3, 9, 3}},
        {"Subtract", [] { K::Subtract(10, 1, 2); }, {-3, 7, -3, 5}},
        {"Scale by 2", [] { K::Scale(10, 1, 2.0f); }, {2, 4, 6, 8}},
        {"Multiply in place by 2", [] { K::Copy(10, 1); K::Multiply(10, 2.0f); }, {2, 4, 6, 8}},
        {"Divide in place by 4", [] { K::Copy(10, 1); K::Divide(10, 4.0f); }, {0.25f, 0.5f, 0.75f, 1}},
        {"Maximize", [] { K::Maximize(10, 1, 2); }, {4, 2, 6, 4}},
        {"Minimize", [] { K::Minimize(10, 1, 2); }, {1, -5, 3, -1}},
        {"LinearInterpolation halfway", [] { K::Lerp(10, 1, 2, 0.5f); }, {2.5f, -1.5f, 4.5f, 1.5f}},
        {"BaryCentric f 0.5 g 0.25", [] { K::BaryCentric(10, 1, 2, 3, 0.5f, 0.25f); }, {1.75f, -2, 4, 1}},
        {"CatmullRom at 0 is b", [] { K::CatmullRom(10, 1, 2, 3, 4, 0.0f); }, kB},
        {"CatmullRom at 1 is c", [] { K::CatmullRom(10, 1, 2, 3, 4, 1.0f); }, kC},
        {"CatmullRom halfway", [] { K::CatmullRom(10, 1, 2, 3, 4, 0.5f); }, {1.0625f, -3, 3.75f, 0.125f}},
        {"Hermite at 1 is the second position", [] { K::Hermite(10, 1, 2, 3, 4, 1.0f); }, kC},
        {"Hermite midpoint", [] { K::Hermite(10, 1, 2, 3, 4, 0.5f); }, {0, 0.25f, 2.75f, 2.5f}},
        {"Normalize (3, 4, 0, 0)", [] { K::Make(5); K::Set(5, {3, 4, 0, 0}); K::Normalize(10, 5); }, {0.6f, 0.8f, 0, 0}},
        {"Normalize keeps the zero vector", [] { K::Make(5); K::Normalize(10, 5); }, {0, 0, 0, 0}},
    };
    // Vector 10 is filled with 99 before each row, so a command that writes nothing, or a Make
    // that does not zero a vector it replaces, fails the row.
    for (const Row& row : rows) {
        K::Set(10, {99, 99, 99, 99});
        row.run();
        this->ExpectVector(10, row.expected, row.name);
    }
    // The operands are untouched.
    this->ExpectVector(1, kA, "a afterwards");
    // Copy, Add and the rest read 1 and 2 many times above; these checks show that no command
    // wrote to its sources.
    this->ExpectVector(2, kB, "b afterwards");
}

TYPED_TEST(VectorKinds, ScalarResults) {
    using K = TypeParam;
    // Squared lengths of a: 1+4 = 5, plus 9 = 14, plus 16 = 30, indexed by N - 2.
    const float lengthSquared[] = {5, 14, 30};  // of a, for 2, 3 and 4 components
    EXPECT_NEAR(K::LengthSquared(1), lengthSquared[K::N - 2], kTolerance);
    EXPECT_NEAR(K::Length(1), std::sqrt(lengthSquared[K::N - 2]), kTolerance);
    // An exact comparison, since a getter returns a stored value with no arithmetic.
    for (int i = 0; i < K::N; ++i) EXPECT_EQ(K::Components[i](1), kA[i]) << "component " << i;

    // Equality looks at every component, the last one too.
    std::array<float, 4> lastDiffers = kA;
    // Only component N - 1 changes, so an equality test that skipped the last component would
    // wrongly call vectors 1 and 6 equal.
    lastDiffers[K::N - 1] += 1;
    K::Make(6);
    K::Set(6, lastDiffers);
    K::Copy(10, 1);
    // Each got value is computed when the array is built, in row order, after vector 10 holds a
    // copy of a.
    struct Row { const char* name; int got; int expected; };
    const Row rows[] = {
        {"IsEqual copy", K::IsEqual(1, 10), 1},
        {"IsNotEqual copy", K::IsNotEqual(1, 10), 0},
        {"IsEqual other", K::IsEqual(1, 2), 0},
        {"IsNotEqual other", K::IsNotEqual(1, 2), 1},
        {"IsEqual last component differs", K::IsEqual(1, 6), 0},
        {"IsNotEqual last component differs", K::IsNotEqual(1, 6), 1},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.name;
}

// Make over an existing number succeeds and resets the vector to zero; Delete removes only the
// vector it names.
TYPED_TEST(VectorKinds, MakeReplacesAndDeleteRemoves) {
    using K = TypeParam;
    EXPECT_EQ(K::Make(1), 1);  // over the vector a
    this->ExpectVector(1, {0, 0, 0, 0}, "remade a");
    EXPECT_EQ(K::Delete(1), 1);
    EXPECT_EQ(MathsObjectExist(1), 0);
    EXPECT_EQ(MathsObjectExist(2), 1);
}

//------------------------------------------------------------------------------
// Commands of one kind
//------------------------------------------------------------------------------
TEST_F(MathsTest, Vector2AndVector3Products) {
    // Vectors 1 and 2 are two-component and 3 and 4 are three-component, so each product reads
    // operands of its own kind.
    MakeVector2(1); SetVector2(1, 1, 2);
    MakeVector2(2); SetVector2(2, 3, -4);
    MakeVector3(3); SetVector3(3, 1, 2, 3);
    MakeVector3(4); SetVector3(4, 4, 5, 6);
    MakeVector3(10);

    // 1*3 + 2*(-4) = -5.
    EXPECT_FLOAT_EQ(DotProductVector2(1, 2), -5.0f);
    EXPECT_FLOAT_EQ(GetCCWVector2(1, 2), -10.0f);   // 1 * -4 - 2 * 3
    // Swapping the operands flips the sign of the result.
    EXPECT_FLOAT_EQ(GetCCWVector2(2, 1), 10.0f);
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_FLOAT_EQ(DotProductVector3(3, 4), 32.0f);
    // (1,2,3) x (4,5,6) = (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    CrossProductVector3(10, 3, 4);
    EXPECT_EQ(GetXVector3(10), -3.0f);
    EXPECT_EQ(GetYVector3(10), 6.0f);
    EXPECT_EQ(GetZVector3(10), -3.0f);
    EXPECT_EQ(GetRuntimeError(), 0u);
}

// Vectors through matrices: each row builds matrix 20, sets source 1 and
// transforms it into 10.
TEST_F(MathsTest, TransformsWorkedByHand) {
    // Rows transform vectors of different kinds, so each row carries the reader for its own result
    // kind.
    struct Row {
        const char* name;
        std::function<void()> run;
        std::function<std::array<float, 4>()> read;
        std::array<float, 4> expected;
    };
    auto read2 = [] { auto v = maths::GetVector2(10); return std::array<float, 4>{v.x, v.y, 0, 0}; };
    auto read3 = [] { auto v = maths::GetVector3(10); return std::array<float, 4>{v.x, v.y, v.z, 0}; };
    auto read4 = [] { auto v = maths::GetVector4(10); return std::array<float, 4>{v.x, v.y, v.z, v.w}; };
    // Translation (1, 2, 3) with every element halved: w comes out 0.5.
    auto halfTranslation = [] { TranslateMatrix(20, 1, 2, 3); MultiplyMatrix(20, 0.5f); };
    const Row rows[] = {
        {"(1,0,0) by 90 degrees about z",
         [] { RotateZMatrix(20, kPi / 2); MakeVector3(1); SetVector3(1, 1, 0, 0); MakeVector3(10);
              TransformVectorCoordinates3(10, 1, 20); },
         read3, {0, 1, 0, 0}},
        {"(1,2) by 90 degrees about z",
         [] { RotateZMatrix(20, kPi / 2); MakeVector2(1); SetVector2(1, 1, 2); MakeVector2(10);
              // A quarter turn about z takes (x, y) to (-y, x).
              TransformVectorCoordinates2(10, 1, 20); },
         read2, {-2, 1, 0, 0}},
        {"vector2 point divided by w",
         [=] { halfTranslation(); MakeVector2(1); SetVector2(1, 1, 2); MakeVector2(10);
               // (1, 2) translates to (2, 4) and halves to (1, 2) with w 0.5; dividing by w gives
               // (2, 4).
               TransformVectorCoordinates2(10, 1, 20); },
         read2, {2, 4, 0, 0}},
        {"vector3 point divided by w",
         [=] { halfTranslation(); MakeVector3(1); SetVector3(1, 1, 2, 3); MakeVector3(10);
               TransformVectorCoordinates3(10, 1, 20); },
         read3, {2, 4, 6, 0}},
        {"vector4 not divided",
         [=] { halfTranslation(); MakeVector4(1); SetVector4(1, 1, 2, 3, 4); MakeVector4(10);
               // (1, 2, 3, 4) uses its own w of 4: x = (1 + 1*4) * 0.5 = 2.5, and w = 4 * 0.5 = 2,
               // with no division.
               TransformVectorCoordinates4(10, 1, 20); },
         read4, {2.5f, 5, 7.5f, 2}},
        {"normal ignores the translation",
         [=] { halfTranslation(); MakeVector3(1); SetVector3(1, 1, 2, 3); MakeVector3(10);
               // The translation row is not applied, so only the halving shows: (0.5, 1, 1.5).
               TransformVectorNormalCoordinates3(10, 1, 20); },
         read3, {0.5f, 1, 1.5f, 0}},
    };
    for (const Row& row : rows) {
        // Matrix 20 is made again before each row, so one row's rotation or translation does not
        // carry into the next.
        MakeMatrix(20);
        row.run();
        std::array<float, 4> got = row.read();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], row.expected[i], kTolerance) << row.name << " " << i;
    }
    EXPECT_EQ(GetRuntimeError(), 0u);
}

// Projection maps x and y from [-1, 1] onto the display (y downwards) and z
// into the depth range [0, 1]; the point goes through world, view, then
// projection.
TEST_F(MathsTest, ProjectVector3IntoTheViewport) {
    // ProjectVector3 maps onto the display size set here.
    core::GetCoreData()->displayWidth = 640;
    core::GetCoreData()->displayHeight = 480;
    // Matrices 30 to 32 differ, so the last row shows the order in which world, view and
    // projection apply; 33 is identity for the other rows.
    MakeMatrix(30); SetIdentityMatrix(30);          // projection
    MakeMatrix(31); ScaleMatrix(31, 0.5f, 1, 1);     // view
    MakeMatrix(32); TranslateMatrix(32, 1, 0, 0);    // world
    MakeMatrix(33); SetIdentityMatrix(33);
    MakeVector3(1);
    MakeVector3(10);
    struct Row { const char* name; std::array<float, 3> source; int proj, view, world; std::array<float, 3> expected; };
    const Row rows[] = {
        {"centre", {0, 0, 0.5f}, 33, 33, 33, {320, 240, 0.5f}},
        {"top right, near", {1, 1, 0}, 33, 33, 33, {640, 0, 0}},
        {"lower left quarter, far", {-0.5f, -0.5f, 1}, 33, 33, 33, {160, 360, 1}},
        // world first: (0,0,0) -> (1,0,0) -> (0.5,0,0); the other order gives 1.
        {"world, then view", {0, 0, 0}, 30, 31, 32, {480, 240, 0}},
    };
    for (const Row& row : rows) {
        SetVector3(1, row.source[0], row.source[1], row.source[2]);
        ProjectVector3(10, 1, row.proj, row.view, row.world);
        // Screen coordinates run to hundreds, so x and y get a fixed 1e-3 tolerance while z, in
        // [0, 1], uses kTolerance.
        EXPECT_NEAR(GetXVector3(10), row.expected[0], 1e-3f) << row.name;
        EXPECT_NEAR(GetYVector3(10), row.expected[1], 1e-3f) << row.name;
        EXPECT_NEAR(GetZVector3(10), row.expected[2], kTolerance) << row.name;
    }
    EXPECT_EQ(GetRuntimeError(), 0u);
}

}  // namespace
}  // namespace orvel::test
