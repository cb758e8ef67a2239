// Test support for the maths library: a started core with no error pending
// and no message boxes recorded, and readers that compare results.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "maths/maths.hpp"
#include "platform/window/window.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/core.hpp>
#include <orvel/maths.hpp>

namespace orvel::test {

class MathsTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ClearRuntimeError();
        platform::ClearRecordedMessageBoxes();
    }
};

constexpr float kPi = 3.14159265358979f;
constexpr float kTolerance = 1e-5f;

using Rows = std::array<std::array<float, 4>, 4>;

inline Rows RowsOf(const maths::Matrix& m) {
    Rows r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = m.m[i][j];
    return r;
}

// Matrix `number` element by element against rows worked out by hand.
inline void ExpectMatrix(int number, const Rows& expected, const std::string& what) {
    Rows got = RowsOf(maths::GetMatrix(number));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got[i][j], expected[i][j], kTolerance) << what << ": element [" << i << "][" << j << "]";
}

constexpr Rows kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

}  // namespace orvel::test
