/*
 * Checks the matrix helpers against known rotations, against each other and against the model's
 * own classes, and then the blend weight functions on vertex records and the skinning built on the
 * same weight rules. Matrices are mostly built through the kit, changed or decomposed, and rebuilt
 * for comparison, so an error in either direction shows. Results that go through trigonometry or
 * rounding are compared within a tolerance; values that must be untouched or exactly zero are
 * compared exactly. Each test builds its own data and none depends on another.
 */
#include "KitMath.h"
#include "KitWeights.h"

#include "math/Math3d.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using namespace kinovane::kit;

// Half of pi to float precision. Its cosine is tiny but not exactly zero, so the results built
// from it need a tolerance.
constexpr float kQuarterTurn = 1.5707963f;

TEST(KitMath, EulerAnglesOfOrderZeroInvertTheXyzRotation)
{
    // The middle angle stays inside a quarter turn either way and the outer two inside a half
    // turn. Beyond those ranges the same rotation has another triple, and the angles would not
    // come back as given.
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
    // Element 4 + 2 is row 1, column 2: the Z part of where the Y axis goes.
    EXPECT_NEAR(m[4 + 2], 1.0f, 1e-6);
    // X then Z, each a quarter turn: the X axis stays X under Rx, then goes to Y.
    Matrix4FromEulerRad(m, kQuarterTurn, 0, kQuarterTurn);
    // Row 0, column 1 is the Y part of the turned X axis. With the factors in the other order X
    // would go to Y first and then on to Z, leaving 0 here.
    EXPECT_NEAR(m[1], 1.0f, 1e-6);
}

TEST(KitMath, BatchedXyzRotationsAreTheSingleOnesWithinFloatRounding)
{
    // Each row a key's angles (a time first, as an importer's key records lie)
    // over every quarter turn, near their edges, large and negative angles,
    // signed zeros and, beyond the four-wide range, one that goes one by one.
    const float keys[][4] = {{0, 0, 0, 0},
                             {1, -0.0f, 0, -0.0f},
                             {2, 0.1f, 0.2f, 0.3f},
                             {3, -1.2f, 0.7f, 2.5f},
                             {4, 3.0f, -1.4f, -0.2f},
                             {5, 0.7853982f, -0.7853981f, 2.3561945f},
                             {6, 3.1415927f, -3.1415927f, 4.712389f},
                             {7, 1.5707964f, -1.5707964f, 6.2831855f},
                             {8, 100.0f, -250.5f, 999.9f},
                             {9, -4321.0f, 8000.0f, 7853.9814f},
                             {10, 1e-30f, -1e-20f, 5e-8f},
                             {11, 30000.0f, 0.5f, -0.25f},
                             {12, -7.0f, 12.5f, -1000.0f},
                             {13, 0.01f, 0, 0}};
    const std::size_t count = std::size(keys);
    // The 14 keys leave runs of 14, 13, 12 and 11, so the group after the last full four holds 2,
    // 1, 0 and 3 keys.
    for (std::size_t first = 0; first < 4; ++first) {
        // Starting at each of the first four keys, so every key takes each
        // lane and the last four is short in turn.
        std::vector<float> batched((count - first) * 16, -1.0f);
        // The pointer starts one float into the key to pass over its time, and the stride of 4
        // floats steps a whole key.
        Matrix4sFromEulerRad(batched.data(), &keys[first][1], 4, count - first);
        for (std::size_t k = first; k < count; ++k) {
            float single[16];
            Matrix4FromEulerRad(single, keys[k][1], keys[k][2], keys[k][3]);
            // The output counts from the first key handed over, so key k lies k - first matrices
            // in.
            const float* m = batched.data() + (k - first) * 16;
            for (int i = 0; i < 16; ++i) {
                // Elements 3, 7, 11 and 15 and the whole of row 3 are constants of a rotation.
                // They are compared as bits, so even a -0 in place of 0 would fail. The others may
                // differ by about two float steps at 1, that is 2 x 1.19e-7.
                if (i % 4 == 3 || i >= 12)
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(m[i]), std::bit_cast<std::uint32_t>(single[i]))
                        << "key " << k << " element " << i;
                else
                    EXPECT_NEAR(m[i], single[i], 2.4e-7) << "key " << k << " element " << i;
            }
        }
    }
}

TEST(KitMath, ASingularMatrixGivesNoThirdAngle)
{
    float m[16];
    // With the middle angle at a quarter turn the first and third turns act about the same line,
    // so only their combination can be recovered from the matrix.
    Matrix4FromEulerRad(m, 0.4f, kQuarterTurn, 0.0f);
    float angles[3];
    Matrix4ToEuler(m, angles, 0);
    EXPECT_NEAR(angles[1], kQuarterTurn, 1e-3);
    EXPECT_EQ(angles[2], 0.0f);
    // The first angle carries the whole remaining turn.
    float rebuilt[16];
    // The angles alone could be split in many ways, so the proof is that they rebuild the same
    // matrix.
    Matrix4FromEulerRad(rebuilt, angles[0], angles[1], angles[2]);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(rebuilt[i], m[i], 1e-3) << i;
}

TEST(KitMath, MultiplyMayTakeItsOwnMatrix)
{
    float m[16];
    Matrix4RotationZRad(m, 0.5f);
    // Both arguments are the same array: a product written in place element by element would read
    // values it had already replaced. Two turns of 0.5 must equal one of 1.0.
    Matrix4Multiply(m, m);
    float twice[16];
    Matrix4RotationZRad(twice, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], twice[i], 1e-6) << i;
}

TEST(KitMath, InverseUndoesTheMatrixAndLeavesASingularOneAlone)
{
    float translation[16];
    Matrix4Translation(translation, 2, -3, 5);
    Matrix4Inverse(translation, Matrix4Determinant(translation));
    EXPECT_FLOAT_EQ(translation[12], -2);
    EXPECT_FLOAT_EQ(translation[13], 3);
    EXPECT_FLOAT_EQ(translation[14], -5);

    // A general matrix times its inverse is the identity.
    float m[16];
    Matrix4FromEuler(m, 30, -45, 80);
    float scale[16];
    Matrix4Scaling(scale, 2, 0.5f, 3);
    // The scaling follows the rotation, which gives rows that are neither unit length nor at right
    // angles, with determinant 2 x 0.5 x 3 = 3. A transposed matrix would not pass as the inverse
    // here.
    Matrix4Multiply(m, scale);
    float inverse[16];
    Matrix4Copy(inverse, m);
    Matrix4Inverse(inverse, Matrix4Determinant(inverse));
    Matrix4Multiply(m, inverse);
    // The multiples of 5 (0, 5, 10, 15) are the diagonal.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5) << i;

    // Singular: a flattened axis. The matrix stays as it was, no NaN.
    float flat[16];
    Matrix4Scaling(flat, 1, 0, 1);
    // An offset in the row 3 makes the matrix differ from a plain scaling, so a result reset to
    // some default would be noticed.
    flat[12] = 4;
    float before[16];
    Matrix4Copy(before, flat);
    EXPECT_EQ(Matrix4Determinant(flat), 0.0f);
    Matrix4Inverse(flat, Matrix4Determinant(flat));
    // Compared as bytes, so no element may have been rewritten even with an equal value of other
    // sign.
    EXPECT_EQ(std::memcmp(flat, before, sizeof flat), 0);
}

TEST(KitMath, EulerAnglesAreTheModelsForEveryOrder)
{
    // Many matrices, near the singular pitch too, over all 32 order codes.
    for (int a = -6; a <= 6; ++a)
        for (int b = -6; b <= 6; ++b) {
            float m[16];
            // The second angle goes in steps of 15 degrees, so b = 6 and b = -6 land on the
            // singular quarter turns.
            Matrix4FromEulerRad(m, a * 0.5f, b * 0.26179939f, a * b * 0.1f);
            // The order code has five bits, hence 32 values.
            for (int order = 0; order < 32; ++order) {
                float angles[3];
                Matrix4ToEuler(m, angles, order);
                tagMatrix model;
                std::memcpy(model.m, m, sizeof m);
                const kinovane::CVec3 expected = kinovane::CMat4(model).GetEulerAngles(order);
                // Exact equality is right here because both sides run the same model function on
                // the same floats.
                EXPECT_EQ(angles[0], expected.x) << a << " " << b << " order " << order;
                EXPECT_EQ(angles[1], expected.y) << a << " " << b << " order " << order;
                EXPECT_EQ(angles[2], expected.z) << a << " " << b << " order " << order;
            }
        }
    float identity[16];
    Matrix4Identity(identity);
    float angles[3];
    Matrix4ToEuler(identity, angles, 0);
    EXPECT_EQ(angles[0], 0.0f);
    EXPECT_EQ(angles[1], 0.0f);
    EXPECT_EQ(angles[2], 0.0f);
}

TEST(KitMath, PointsAxesAndQuaternionsFollowTheRowVectorForm)
{
    float m[16];
    Matrix4RotationZ(m, 90);
    float t[16];
    Matrix4Translation(t, 1, 2, 3);
    Matrix4Multiply(m, t);
    float x, y, z;
    // The rotation comes first: (1, 0, 0) turns to (0, 1, 0), and the translation by (1, 2, 3)
    // makes it (1, 3, 3).
    Matrix4TransformPoint(m, 1, 0, 0, &x, &y, &z);
    EXPECT_NEAR(x, 1, 1e-6);
    EXPECT_NEAR(y, 3, 1e-6);
    EXPECT_NEAR(z, 3, 1e-6);

    float scaled[16];
    Matrix4Scaling(scaled, 1, 4, 0);
    // Row 1 is (0, 4, 0) and shrinks to length 1, while row 2 is all zero and must come back as
    // zero rather than NaN.
    const tagVertex3d axisY = Matrix4GetAxisNormalized(scaled, 1);
    EXPECT_FLOAT_EQ(axisY.y, 1);
    const tagVertex3d axisZ = Matrix4GetAxisNormalized(scaled, 2);
    EXPECT_EQ(axisZ.z, 0.0f);

    // Rotations in both branches (positive and negative trace) come back
    // as the same rotation.
    for (float angle : {10.0f, 100.0f, 170.0f, 179.9f}) {
        // The trace of the 3 x 3 part is 1 + 2 cos(angle): about 2.97 and 0.65 for 10 and 100
        // degrees, but -0.97 and nearly -1 for 170 and 179.9.
        for (int axis = 0; axis < 3; ++axis) {
            float r[16];
            (axis == 0 ? Matrix4RotationX : axis == 1 ? Matrix4RotationY : Matrix4RotationZ)(r, angle);
            kinovane::CQuat q;
            QuaternionFromMatrix(r, &q.x, &q.y, &q.z, &q.w);
            kinovane::CMat4 back;
            // The comparison goes through matrices because q and -q are the same rotation, so the
            // signs of the components may differ.
            q.ToMatrix(back);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(back.m[i], r[i], 1e-4) << angle << " axis " << axis << " element " << i;
        }
    }

    tagVertex3d v{3, 0, 4};
    // The length of (3, 0, 4) is 5, so z becomes 4 / 5.
    EXPECT_FLOAT_EQ(Vector3Normalize(v).z, 0.8f);
    Vector3DivideInPlace(&v, 2);
    EXPECT_FLOAT_EQ(v.x, 1.5f);
    tagVertex3d zero{0, 0, 0};
    Vector3NormalizeInPlace(&zero);
    EXPECT_EQ(zero.x, 0.0f);
    const double fbx[4] = {1.5, -2, 3, 1};
    EXPECT_FLOAT_EQ(Vector3FromFbx(fbx).y, -2);
}

// Builds a vertex record with every other field zero. It takes four bones but three weights, as
// the record stores no fourth weight: that one is derived from the others.
tagVornVertex Record(BYTE b0, BYTE b1, BYTE b2, BYTE b3, float w0, float w1, float w2)
{
    tagVornVertex v{};
    v.matrixIndex[0] = b0, v.matrixIndex[1] = b1, v.matrixIndex[2] = b2, v.matrixIndex[3] = b3;
    v.blend0 = w0, v.blend1 = w1, v.blend2 = w2;
    return v;
}

TEST(KitWeights, TheFourthWeightIsWhatTheOccupiedSlotsLeave)
{
    // The dominant value is a bone, not a slot. In the third case the derived 0.4 of slot 3
    // outweighs the stored ones, so bone 4 wins; in the fourth the tie at 0.5 goes to the earlier
    // slot.
    struct Case {
        tagVornVertex record;
        float weights[4];
        BYTE dominant;
    } cases[] = {
        // The empty slot 2's weight is not subtracted.
        {Record(5, 7, 0, 9, 0.5f, 0.2f, 0.1f), {0.5f, 0.2f, 0.1f, 0.3f}, 5},
        {Record(5, 7, 8, 0, 0.5f, 0.2f, 0.1f), {0.5f, 0.2f, 0.1f, 0.0f}, 5},
        {Record(1, 2, 3, 4, 0.1f, 0.2f, 0.3f), {0.1f, 0.2f, 0.3f, 0.4f}, 4},
        {Record(1, 2, 0, 0, 0.5f, 0.5f, 0.0f), {0.5f, 0.5f, 0.0f, 0.0f}, 1},
        {Record(0, 0, 0, 0, 0, 0, 0), {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(GetBlendWeight(c.record, i), c.weights[i], 1e-6) << "slot " << i;
        // A slot outside 0 to 3 reads as no weight.
        EXPECT_EQ(GetBlendWeight(c.record, 4), 0.0f);
        EXPECT_EQ(GetBlendWeight(c.record, -1), 0.0f);
        EXPECT_EQ(GetDominantBone(c.record), c.dominant);
    }
}

TEST(KitWeights, InsertingKeepsTheInfluencesSortedHeaviestFirst)
{
    tagVornVertex v = Record(0, 0, 0, 0, 0, 0, 0);
    // Each call returns the slot taken. Bone 3 starts in slot 0, bone 4 with 0.5 pushes it down,
    // and bone 6 with 0.25 goes in between, leaving 4, 6, 3.
    EXPECT_EQ(InsertBlendWeight(v, 3, 0.2f), 0);
    EXPECT_EQ(InsertBlendWeight(v, 4, 0.5f), 0);
    EXPECT_EQ(InsertBlendWeight(v, 6, 0.25f), 1);
    EXPECT_EQ(v.matrixIndex[0], 4);
    EXPECT_EQ(v.matrixIndex[1], 6);
    EXPECT_EQ(v.matrixIndex[2], 3);
    EXPECT_FLOAT_EQ(v.blend1, 0.25f);
    EXPECT_FLOAT_EQ(v.blend2, 0.2f);
    // The fourth slot takes the rest implicitly.
    EXPECT_EQ(InsertBlendWeight(v, 9, 0.01f), 3);
    // The slot reads 1 - 0.5 - 0.25 - 0.2 = 0.05, not the 0.01 passed in, because only the first
    // three weights are stored.
    EXPECT_NEAR(GetBlendWeight(v, 3), 0.05f, 1e-6);
    // Full of heavier influences: refused, nothing changed.
    tagVornVertex full = Record(1, 2, 3, 4, 0.4f, 0.3f, 0.2f);
    const tagVornVertex before = full;
    // The lightest influence is the derived 1 - 0.9 = 0.1 of bone 4, still more than 0.05.
    EXPECT_EQ(InsertBlendWeight(full, 5, 0.05f), -1);
    EXPECT_EQ(std::memcmp(&full, &before, sizeof full), 0);
    // 0.35 belongs between 0.4 and 0.3, so bones 2 and 3 move down one slot and bone 4 drops out.
    EXPECT_EQ(InsertBlendWeight(full, 5, 0.35f), 1);
    EXPECT_EQ(full.matrixIndex[3], 3);
    EXPECT_FLOAT_EQ(full.blend2, 0.3f);

    SetBlendWeight(full, 3, 0.9f);
    SetBlendWeight(full, 0, 0.6f);
    EXPECT_FLOAT_EQ(full.blend0, 0.6f);
}

TEST(KitWeights, SkinningBlendsTheBonesAndGivesTheRestToTheFourth)
{
    // One matrix for each value a byte index can have, so no bone number can reach past the array.
    tagMatrix matrices[256];
    for (tagMatrix& m : matrices)
        Matrix4Identity(m.m);
    // Bone 0 moves points far along X, so an empty slot that wrongly contributed would be plain in
    // the result.
    Matrix4Translation(matrices[0].m, 100, 0, 0);
    Matrix4Translation(matrices[2].m, 0, 10, 0);
    Matrix4Translation(matrices[3].m, 0, 0, 10);
    const tagVertex3d p{1, 1, 1};

    struct Case {
        BYTE bones[4];
        float weights[3];
        tagVertex3d expected;
    } cases[] = {
        // Bone 0 everywhere with no weight: matrix 0 with weight 1.
        {{0, 0, 0, 0}, {0, 0, 0}, {101, 1, 1}},
        {{2, 3, 0, 0}, {0.5f, 0.5f, 0}, {1, 6, 6}},
        // The remainder 0.75 goes to bone 3.
        {{2, 0, 0, 3}, {0.25f, 0.5f, 0}, {1, 3.5f, 8.5f}},
        // Weights that fill 1 leave nothing for the fourth.
        {{2, 3, 2, 0}, {0.5f, 0.25f, 0.25f}, {1, 8.5f, 3.5f}},
    };
    for (const Case& c : cases) {
        // In the third case slot 1 names bone 0 and its 0.5 is ignored: y = 0.25 x 11 + 0.75 x 1 =
        // 3.5 and z = 0.25 x 1 + 0.75 x 11 = 8.5.
        const tagVertex3d got = SkinVertex(p, c.bones, c.weights, matrices);
        EXPECT_NEAR(got.x, c.expected.x, 1e-5);
        EXPECT_NEAR(got.y, c.expected.y, 1e-5);
        EXPECT_NEAR(got.z, c.expected.z, 1e-5);
    }
}

} // namespace
