#include "KitMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kinovane::kit;

constexpr float kQuarterTurn = 1.5707963f;

TEST(KitMath, EulerAnglesOfOrderZeroInvertTheXyzRotation)
{
    const float cases[][3] = {{0, 0, 0}, {0.1f, 0.2f, 0.3f}, {-1.2f, 0.7f, 2.5f}, {3.0f, -1.4f, -0.2f}};
    for (const auto& angles : cases) {
        float m[16];
        Matrix4FromEulerRad(m, angles[0], angles[1], angles[2]);
        float back[3];
        Matrix4ToEuler(m, back, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], angles[i], 1e-5) << angles[0] << " " << angles[1] << " " << angles[2];
    }
}

TEST(KitMath, TheXyzRotationTurnsRowVectorsAsItsFactorsDo)
{
    // About X by a quarter turn takes the Y axis to Z (row vectors).
    float m[16];
    Matrix4FromEulerRad(m, kQuarterTurn, 0, 0);
    EXPECT_NEAR(m[4 + 2], 1.0f, 1e-6);
    // X then Z, each a quarter turn: the X axis stays X under Rx, then goes to Y.
    Matrix4FromEulerRad(m, kQuarterTurn, 0, kQuarterTurn);
    EXPECT_NEAR(m[1], 1.0f, 1e-6);
}

TEST(KitMath, ASingularMatrixGivesNoThirdAngle)
{
    float m[16];
    Matrix4FromEulerRad(m, 0.4f, kQuarterTurn, 0.0f);
    float angles[3];
    Matrix4ToEuler(m, angles, 0);
    EXPECT_NEAR(angles[1], kQuarterTurn, 1e-3);
    EXPECT_EQ(angles[2], 0.0f);
    // The first angle carries the whole remaining turn.
    float rebuilt[16];
    Matrix4FromEulerRad(rebuilt, angles[0], angles[1], angles[2]);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(rebuilt[i], m[i], 1e-3) << i;
}

TEST(KitMath, MultiplyMayTakeItsOwnMatrix)
{
    float m[16];
    Matrix4RotationZRad(m, 0.5f);
    Matrix4Multiply(m, m);
    float twice[16];
    Matrix4RotationZRad(twice, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], twice[i], 1e-6) << i;
}

} // namespace
