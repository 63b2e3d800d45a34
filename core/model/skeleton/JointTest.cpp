/*
 * Checks a joint as it sits below a bone in a skeleton tree: its defaults, motion text, limits,
 * attributes by name, matrix and undo. The fixture finds the same joint twice, as the IJoint
 * interface and as the CJoint record, so a value set through one can be read through the other.
 * Several tests watch the mark that says the limit shapes must be built again. TakeGeometryDirty
 * clears that mark as it reads it, so the order of these calls is part of each test.
 */
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "skeleton/Joint.h"

namespace kinovane::testing {
namespace {

class Joints : public SkeletonTree {
protected:
    void SetUp() override
    {
        // The base has to set up first, since the bone and rootRecord_ come from it. A fatal
        // failure in SetUp makes gtest skip the test body, so the tests may use both members
        // unchecked.
        SkeletonTree::SetUp();
        ComPtr<IBone> bone = Bone(L"Knee", 1);
        ASSERT_TRUE(bone);
        ComPtr<IUserObject> child;
        ASSERT_EQ(ObjectOf(bone.Get())->GetChildByName(L"Joint", child.put()), S_OK);
        ASSERT_EQ(child.As(&joint_), S_OK);
        record_ = dynamic_cast<CJoint*>(rootRecord_->FindObject(joint_.Get()));
        ASSERT_TRUE(record_);
    }
    void TearDown() override
    {
        // Released before the base tears down, so that the fixture holds no reference to the joint
        // by then.
        joint_ = nullptr;
        SkeletonTree::TearDown();
    }

    ComPtr<IJoint> joint_;
    // Borrowed from the lookup in rootRecord_; the fixture does not free it.
    CJoint* record_ = nullptr;
};

TEST_F(Joints, ANewJointAllowsEveryTurnWithoutLimits)
{
    ULONG type = 0;
    // Starting at -1 makes a getter that returns S_OK without writing fail the checks for 0.
    VARIANT_BOOL locked = -1, anchor = -1;
    ASSERT_EQ(joint_->get_JointType(&type), S_OK);
    ASSERT_EQ(joint_->get_Locked(&locked), S_OK);
    ASSERT_EQ(joint_->get_IsAnchor(&anchor), S_OK);
    // The sum of the bits for pitch (1), yaw (2) and roll (4); the slides are off.
    EXPECT_EQ(type, 7u);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(anchor, 0);
    const struct {
        const wchar_t* start;
        const wchar_t* sweep;
    } limits[] = {{L"PitchStart", L"PitchSweep"},   {L"YawStart", L"YawSweep"},       {L"RollStart", L"RollSweep"},
                  {L"SlideStartX", L"SlideSweepX"}, {L"SlideStartY", L"SlideSweepY"}, {L"SlideStartZ", L"SlideSweepZ"}};
    for (const auto& l : limits) {
        Var start, sweep;
        ASSERT_EQ(record_->GetSystemAttribute(l.start, nullptr, &start), S_OK) << l.start;
        ASSERT_EQ(record_->GetSystemAttribute(l.sweep, nullptr, &sweep), S_OK) << l.sweep;
        EXPECT_EQ(V_VT(&start), VT_R4);
        EXPECT_EQ(V_R4(&start), 0) << l.start;
        EXPECT_EQ(V_R4(&sweep), 360) << l.sweep;
    }
    ComPtr<IUserObject> object;
    ASSERT_EQ(joint_.As(&object), S_OK);
    EXPECT_EQ(ChildNames(object.Get()), L"Matrix");
    EXPECT_TRUE(record_->TakeGeometryDirty()) << "the limits are still to be built";
    EXPECT_FALSE(record_->TakeGeometryDirty());
}

TEST_F(Joints, TheMotionTextNamesTheAllowedMotions)
{
    // The type is a set of bits: 1, 2 and 4 for pitch, yaw and roll, 8, 16 and 32 for X, Y and Z.
    // So 41 is 1 + 8 + 32, "Pitch+X+Z". The last row leaves type 2 behind, which the check at the
    // end of the test relies on.
    const struct {
        ULONG type;
        const wchar_t* text;
    } cases[] = {{0, L"(no motion)"}, {7, L"Pitch+Yaw+Roll"}, {63, L"Pitch+Yaw+Roll+X+Y+Z"},
                 {24, L"X+Y"},        {41, L"Pitch+X+Z"},     {2, L"Yaw"}};
    for (const auto& c : cases) {
        ASSERT_EQ(joint_->put_JointType(c.type), S_OK);
        BSTR text = nullptr;
        ASSERT_EQ(joint_->get_Joint(&text), S_OK);
        EXPECT_STREQ(text, c.text) << c.type;
        SysFreeString(text);
    }
    BSTR ignored = SysAllocString(L"Roll");
    EXPECT_EQ(joint_->put_Joint(ignored), S_OK);
    SysFreeString(ignored);
    ULONG type = 0;
    ASSERT_EQ(joint_->get_JointType(&type), S_OK);
    EXPECT_EQ(type, 2u) << "the motion text is read-only in effect";
}

TEST_F(Joints, LimitsAreStoredAsGivenAndMarkTheGeometry)
{
    // A new joint is already marked; clearing that first means a later mark comes from the puts.
    record_->TakeGeometryDirty();
    // Values beyond a full turn and below zero must come back unchanged: the joint does not clamp
    // its limits, the fan builder does when it counts segments.
    ASSERT_EQ(joint_->put_PitchSweep(500), S_OK);
    float sweep = 0;
    ASSERT_EQ(joint_->get_PitchSweep(&sweep), S_OK);
    EXPECT_EQ(sweep, 500);
    ASSERT_EQ(joint_->put_PitchSweep(-20), S_OK);
    ASSERT_EQ(joint_->get_PitchSweep(&sweep), S_OK);
    EXPECT_EQ(sweep, -20);
    // This also clears the mark, so the next check sees only what Locked and IsAnchor do.
    EXPECT_TRUE(record_->TakeGeometryDirty());

    ASSERT_EQ(joint_->put_Locked(VARIANT_TRUE), S_OK);
    ASSERT_EQ(joint_->put_IsAnchor(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(record_->TakeGeometryDirty()) << "the IK switches change no shape";
    ASSERT_EQ(joint_->put_YawStart(10), S_OK);
    EXPECT_TRUE(record_->TakeGeometryDirty());
}

TEST_F(Joints, AttributesByNameInAnyCase)
{
    VARIANT yes;
    V_VT(&yes) = VT_BOOL;
    V_BOOL(&yes) = VARIANT_TRUE;
    ASSERT_EQ(record_->SetSystemAttribute(L"lockED", nullptr, &yes), S_OK);
    VARIANT_BOOL locked = 0;
    ASSERT_EQ(joint_->get_Locked(&locked), S_OK);
    EXPECT_EQ(locked, VARIANT_TRUE);

    Var type;
    ASSERT_EQ(record_->GetSystemAttribute(L"JointType", nullptr, &type), S_OK);
    EXPECT_EQ(V_VT(&type), VT_UI4);
    Var rotate;
    ASSERT_EQ(record_->GetSystemAttribute(L"rotatey", nullptr, &rotate), S_OK);
    EXPECT_EQ(V_VT(&rotate), VT_R4);
    // Stored schema values and the base's own attributes are not the joint's.
    Var other;
    EXPECT_TRUE(FAILED(record_->GetSystemAttribute(L"ScaleStartX", nullptr, &other)));
    EXPECT_TRUE(FAILED(record_->GetSystemAttribute(L"X", nullptr, &other)));

    // Both are texts: "sideways" has no numeric value and is refused for each kind of attribute,
    // while "32" converts and is stored as the number 32.
    Var words(L"sideways"), number(L"32");
    EXPECT_EQ(record_->SetSystemAttribute(L"JointType", nullptr, &words), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(record_->SetSystemAttribute(L"SlideSweepZ", nullptr, &words), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(record_->SetSystemAttribute(L"IsAnchor", nullptr, &words), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(record_->SetSystemAttribute(L"JointType", nullptr, &number), S_OK);
    ULONG value = 0;
    ASSERT_EQ(joint_->get_JointType(&value), S_OK);
    EXPECT_EQ(value, 32u);
}

TEST_F(Joints, TheMatrixIsAlwaysAPureRotation)
{
    CMat4 m;
    m.RotationZ(0.5f);
    // Stretches row 0 to length 2 and row 1 to length 3; with the position set below, the put has
    // both scale and translation to remove.
    for (int c = 0; c < 3; ++c)
        m.m[c] *= 2, m.m[4 + c] *= 3;
    m.m[12] = 5, m.m[13] = 6, m.m[14] = 7;
    tagMatrix given = m;
    ASSERT_EQ(joint_->put_Matrix(&given), S_OK);
    CMat4 rotation;
    rotation.RotationZ(0.5f);
    // put_Matrix writes the cleaned rotation back through its pointer, so the caller's matrix
    // changes along with the stored one.
    ExpectMatrixNear(given, rotation, "the caller's matrix");
    tagMatrix stored{};
    ASSERT_EQ(joint_->get_Matrix(&stored), S_OK);
    ExpectMatrixNear(stored, rotation, "stored");
    EXPECT_TRUE(record_->TakeGeometryDirty());

    // RotateZ acts on the joint's matrix.
    ASSERT_EQ(record_->PutRotate(2, 90), S_OK);
    float degrees = 0;
    ASSERT_EQ(record_->GetRotate(2, &degrees), S_OK);
    EXPECT_NEAR(degrees, 90, 1e-3f);
}

TEST_F(Joints, UndoAndRedoOfATurnMarkTheLimitsToBeBuiltAgain)
{
    StartUndo();
    CMat4 turned;
    turned.RotationZ(0.5f);
    tagMatrix given = turned;
    ASSERT_EQ(joint_->put_Matrix(&given), S_OK);
    // Makes sure the matrix change is the newest undo step, because the loop below goes back
    // exactly one.
    ASSERT_EQ(LastUndo(), L"Change Matrix");
    // The put itself has set the mark. Without this call the undo check would pass even if undo
    // marked nothing.
    record_->TakeGeometryDirty();
    const struct {
        const char* step;
        HRESULT (CUndoHandler::*run)(LONG);
        CMat4 expected;
    } steps[] = {{"undo", &CUndoHandler::Undo, CMat4()}, {"redo", &CUndoHandler::Redo, turned}};
    // Redo needs the undo before it, so the order of the rows is fixed. The check at the end of
    // each pass clears the mark for the next.
    for (const auto& s : steps) {
        ASSERT_EQ((handler_.Get()->*s.run)(1), S_OK) << s.step;
        tagMatrix stored{};
        ASSERT_EQ(joint_->get_Matrix(&stored), S_OK);
        ExpectMatrixNear(stored, s.expected, s.step);
        EXPECT_TRUE(record_->TakeGeometryDirty()) << s.step << " left the limits as they were built";
    }
}

} // namespace
} // namespace kinovane::testing
