/*
 * Tests attachments on a bone: creation, listing, angle and position setters, transform
 * attributes, and undo. SetUp makes the bone "Hand" with one attachment "Grip" whose matrix is
 * start_, and the helpers Matrix, PutAngle and Angle work on whatever attachment_ currently points
 * to. Expected matrices are built separately with Turn and compared with the one read back, with a
 * tolerance of 0 where nothing may have been written. Tests that count undo steps call StartUndo
 * after SetUp, so the making of "Grip" is not among the steps.
 */
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "skeleton/Attachment.h"

#include <cmath>
#include <limits>

namespace kinovane::testing {
namespace {

// Axis 0, 1 and 2 stand for X, Y and Z, in step with pitch, yaw and roll in PutAngle and Angle
// below.
CMat4 Turn(int axis, float degrees)
{
    CMat4 r;
    const float a = degrees * kDegreesToRadians;
    axis == 0 ? r.RotationX(a) : axis == 1 ? r.RotationY(a) : r.RotationZ(a);
    return r;
}

class Attachments : public SkeletonTree {
protected:
    void SetUp() override
    {
        SkeletonTree::SetUp();
        hand_ = Bone(L"Hand", 4);
        // The start has both a rotation and a position. The position matters for roll: a turn
        // about Z commutes with this rotation about Z, so only a moved position would reveal a
        // product taken in the wrong order.
        start_.RotationZ(0.5f);
        start_.m[12] = 1, start_.m[13] = 2, start_.m[14] = 3;
        attachment_ = Create(hand_.Get(), L"Grip", &start_);
    }
    void TearDown() override
    {
        // The interfaces are released before the base class takes its own state down.
        attachment_ = nullptr;
        hand_ = nullptr;
        SkeletonTree::TearDown();
    }

    // Goes through the bone's own method, as a caller would. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value; on failure the result is null, which
    // callers test where they depend on it.
    static ComPtr<IAttachment> Create(IBone* bone, const wchar_t* name, tagMatrix* matrix)
    {
        ComPtr<IUnknown> made;
        BSTR text = SysAllocString(name);
        EXPECT_EQ(bone->CreateAttachment(text, matrix, made.put()), S_OK);
        SysFreeString(text);
        ComPtr<IAttachment> attachment;
        if (made) {
            EXPECT_EQ(made.As(&attachment), S_OK);
        }
        return attachment;
    }
    CMat4 Matrix()
    {
        CMat4 m;
        EXPECT_EQ(attachment_->get_Matrix(&m), S_OK);
        return m;
    }
    HRESULT PutAngle(int axis, float degrees)
    {
        return axis == 0   ? attachment_->put_pitch(degrees)
               : axis == 1 ? attachment_->put_Yaw(degrees)
                           : attachment_->put_Roll(degrees);
    }
    float Angle(int axis)
    {
        // No stored angle can be -1, as they are kept within 0 to 360, so a getter that writes
        // nothing is noticed.
        float value = -1;
        EXPECT_EQ(axis == 0   ? attachment_->get_pitch(&value)
                  : axis == 1 ? attachment_->get_Yaw(&value)
                              : attachment_->get_Roll(&value),
                  S_OK);
        return value;
    }

    ComPtr<IBone> hand_;
    CMat4 start_;
    ComPtr<IAttachment> attachment_;
};

TEST_F(Attachments, ABoneCreatesOneAsItsLastChildWithItsMatrix)
{
    ASSERT_TRUE(attachment_);
    EXPECT_EQ(ChildNames(ObjectOf(hand_.Get()).Get()), L"LocalMatrix Joint Grip");
    EXPECT_EQ(ChildNames(ObjectOf(attachment_.Get()).Get()), L"Matrix");
    ExpectMatrixNear(Matrix(), start_, "given matrix");
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(attachment_->get_x(&x), S_OK);
    ASSERT_EQ(attachment_->get_y(&y), S_OK);
    ASSERT_EQ(attachment_->get_z(&z), S_OK);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 3);
    // The given matrix is already rotated by 0.5 radians, yet all angles read 0: they record turns
    // made through the setters only.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(Angle(axis), 0) << axis;

    // Without a matrix the attachment starts at the bone's origin; a taken
    // name gets a number.
    ComPtr<IAttachment> second = Create(hand_.Get(), L"Grip", nullptr);
    ASSERT_TRUE(second);
    CMat4 m;
    // get_Matrix leaves the caller's matrix alone when there is no "Matrix" child, so the 7 would
    // remain and fail the comparison if the child were absent.
    m.m[0] = 7;
    ASSERT_EQ(second->get_Matrix(&m), S_OK);
    ExpectMatrixNear(m, CMat4(), "default matrix");
    EXPECT_EQ(ChildNames(ObjectOf(hand_.Get()).Get()), L"LocalMatrix Joint Grip Grip1");
    LONG count = 0;
    ASSERT_EQ(hand_->get_AttachmentCount(&count), S_OK);
    EXPECT_EQ(count, 2);
}

TEST_F(Attachments, ANullResultPointerIsRefusedAndNothingIsMade)
{
    BSTR name = SysAllocString(L"Spare");
    EXPECT_EQ(hand_->CreateAttachment(name, &start_, nullptr), E_POINTER);
    SysFreeString(name);
    // The child list is checked as well as the error code, since an attachment made before the
    // refusal would be left on the bone.
    EXPECT_EQ(ChildNames(ObjectOf(hand_.Get()).Get()), L"LocalMatrix Joint Grip");
}

TEST_F(Attachments, TheSkeletonListsAttachmentsMadeByItsBones)
{
    ComPtr<IBone> foot = Bone(L"Foot", 9);
    ComPtr<IAttachment> spur = Create(foot.Get(), L"Spur", nullptr);
    ComPtr<IEnumUserObjects> list;
    LONG count = 0;
    ASSERT_EQ(skeleton_->GetAttachments(list.put(), &count), S_OK);
    ASSERT_EQ(count, 2);
    std::wstring names;
    for (;;) {
        ComPtr<IUserObject> item;
        ULONG fetched = 0;
        // Items are fetched one at a time, and either a result other than S_OK or a fetched count
        // of 0 ends the loop.
        if (list->Next(1, item.put(), &fetched) != S_OK || !fetched)
            break;
        ComPtr<IAttachment> attachment;
        EXPECT_EQ(item.As(&attachment), S_OK);
        names += NameOf(item.Get()) + L";";
    }
    EXPECT_EQ(names, L"Grip;Spur;");
}

TEST_F(Attachments, AnglesAreClampedAndTurnTheMatrixByTheirChange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each put turns by the change only. For {20, 50} the turns are 20 and 30, together 50; for
    // {30, -10} they are 30 and -30, which cancel; for {30, 400} they are 30 and 330, a full
    // circle. Not a number behaves like 400.
    const struct Case {
        float first, second; // two puts in a row
        float stored;        // the angle kept after the second
        float turn;          // the whole turn from the start
    } cases[] = {
        {30, 400, 360, 360}, {30, -10, 0, 0}, {30, nan, 360, 360}, {90, 0, 0, 0}, {20, 50, 50, 50},
    };
    for (int axis = 0; axis < 3; ++axis)
        for (const Case& c : cases) {
            const std::string what =
                "axis " + std::to_string(axis) + " " + std::to_string(c.first) + " then " + std::to_string(c.second);
            ComPtr<IAttachment> fresh = Create(hand_.Get(), L"Probe", &start_);
            // Every case needs stored angles of 0 to start from, hence a new attachment each time.
            // The helpers read attachment_, so it is pointed at the new one.
            attachment_ = fresh;
            ASSERT_EQ(PutAngle(axis, c.first), S_OK);
            ASSERT_EQ(PutAngle(axis, c.second), S_OK);
            EXPECT_EQ(Angle(axis), c.stored) << what;
            // The turn comes first: about the attachment's own axis, its position kept.
            ExpectMatrixNear(Matrix(), Product(Turn(axis, c.turn), start_), what, 2e-5f);
            // The matrix has turned, but the angle of the next axis (yaw after pitch, pitch after
            // roll) must not be derived from it.
            EXPECT_EQ(Angle((axis + 1) % 3), 0) << what;
            // Removing the probe leaves the bone as it was for the next case, which uses the same
            // name.
            ASSERT_EQ(ObjectOf(fresh.Get())->RemoveSelf(), S_OK);
        }
}

TEST_F(Attachments, AnUnchangedAngleOrPositionRecordsNothing)
{
    StartUndo();
    ASSERT_EQ(attachment_->put_pitch(20), S_OK);
    const CMat4 turned = Matrix();
    ASSERT_EQ(attachment_->put_pitch(20), S_OK);
    float x = 0;
    ASSERT_EQ(attachment_->get_x(&x), S_OK);
    // The step of 0.000005 is below the 0.00001 under which a position put writes nothing, yet
    // large enough to make a different float near 1.
    ASSERT_EQ(attachment_->put_x(x + 0.000005f), S_OK);
    ExpectMatrixNear(Matrix(), turned, "nothing written", 0);
    // Only the first turn is on the stack.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    // If the repeated angle or the tiny move had recorded a step, this single undo would have
    // taken back that step and left the matrix turned by 20 degrees.
    ExpectMatrixNear(Matrix(), start_, "one step back");

    // A move of 0.001 is above the limit and is recorded. Its description names the matrix,
    // because positions are stored there and not in fields of their own.
    ASSERT_EQ(attachment_->put_x(x + 0.001f), S_OK);
    float moved = 0;
    ASSERT_EQ(attachment_->get_x(&moved), S_OK);
    EXPECT_FLOAT_EQ(moved, x + 0.001f);
    BSTR description = nullptr;
    ASSERT_EQ(handler_->GetLastUndoDescription(&description), S_OK);
    EXPECT_STREQ(description, L"Change Matrix");
    SysFreeString(description);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ExpectMatrixNear(Matrix(), start_, "move undone", 0);
}

TEST_F(Attachments, TransformAttributesGoToTheMatrix)
{
    // The attribute methods belong to the implementation class, so the test casts down from the
    // interface to call them directly.
    CUserObject* record = dynamic_cast<CUserObject*>(ObjectOf(attachment_.Get()).Get());
    ASSERT_TRUE(record);
    const struct {
        const wchar_t* name;
        float value;
    } reads[] = {{L"X", 1}, {L"y", 2}, {L"Z", 3}, {L"RotateZ", 0.5f / kDegreesToRadians}, {L"ScaleX", 1}};
    for (const auto& r : reads) {
        Var value;
        ASSERT_EQ(record->GetSystemAttribute(r.name, nullptr, &value), S_OK) << r.name;
        ASSERT_EQ(V_VT(&value), VT_R4) << r.name;
        EXPECT_NEAR(V_R4(&value), r.value, 1e-3f) << r.name;
    }

    // The value is a double although reads give VT_R4, so the setter has to convert it. A plain
    // number owns no memory, so this VARIANT needs no clearing.
    VARIANT two;
    V_VT(&two) = VT_R8;
    V_R8(&two) = 2.0;
    ASSERT_EQ(record->SetSystemAttribute(L"ScaleY", nullptr, &two), S_OK);
    ASSERT_EQ(record->SetSystemAttribute(L"z", nullptr, &two), S_OK);
    Var scale;
    ASSERT_EQ(record->GetSystemAttribute(L"scaley", nullptr, &scale), S_OK);
    float z = 0;
    ASSERT_EQ(attachment_->get_z(&z), S_OK);
    EXPECT_NEAR(V_R4(&scale), 2, 1e-5f);
    EXPECT_EQ(z, 2);

    const CMat4 before = Matrix();
    Var text(L"wide");
    // Text that is no number is refused with a type error, and the exact comparison below shows
    // that nothing was written first.
    EXPECT_EQ(record->SetSystemAttribute(L"RotateX", nullptr, &text), DISP_E_TYPEMISMATCH);
    ExpectMatrixNear(Matrix(), before, "refused value", 0);
}

TEST_F(Attachments, UndoAndRedoOfTheCreationRestoreTheTree)
{
    StartUndo();
    ComPtr<IAttachment> made = Create(hand_.Get(), L"Scabbard", &start_);
    ASSERT_TRUE(made);
    // The test lets go of the attachment before the undo, so it must be found again by name after
    // the redo.
    made = nullptr;
    // The creation with its matrix is one step.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(ChildNames(ObjectOf(hand_.Get()).Get()), L"LocalMatrix Joint Grip");
    // S_FALSE says the stack is empty, so giving the matrix at creation added no second step.
    EXPECT_EQ(handler_->Undo(1), S_FALSE);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(ChildNames(ObjectOf(hand_.Get()).Get()), L"LocalMatrix Joint Grip Scabbard");
    ComPtr<IUserObject> back;
    ASSERT_EQ(ObjectOf(hand_.Get())->GetChildByName(L"Scabbard", back.put()), S_OK);
    // The redo brings the recorded "Matrix" child back; construction adds no second one.
    EXPECT_EQ(ChildNames(back.Get()), L"Matrix");
    ComPtr<IAttachment> restored;
    ASSERT_EQ(back.As(&restored), S_OK);
    CMat4 m;
    // No matrix is passed on redo, so the values read here can only come from what was recorded.
    ASSERT_EQ(restored->get_Matrix(&m), S_OK);
    ExpectMatrixNear(m, start_, "redone matrix");
}

} // namespace
} // namespace kinovane::testing
