/*
 * Checks the values a bone derives from its local matrix (length, rotation, position, scale), its
 * attributes by name, its reliance on the Joint child, and undo. The fixture reaches one bone in
 * two ways: through IBone, and through the CBone behind it for calls made on the class itself. The
 * later tests use the plain skeleton tree to check that deleting a branch clears the mesh's vertex
 * slots and that limit properties set on a bone end up in its joint.
 */
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "skeleton/Bone.h"

#include <cmath>

namespace kinovane::testing {
namespace {

// Gives each test a bone with ID 5. bone_ holds a reference; record_ is a plain pointer to the
// same object and owns nothing, so it must not be used once the bone is gone.
class Bones : public SkeletonTree {
protected:
    void SetUp() override
    {
        // The base fixture goes first because making a bone needs its tree. A fatal failure in
        // SetUp makes gtest skip the test body, so the tests use record_ unchecked.
        SkeletonTree::SetUp();
        bone_ = Bone(L"Forearm", 5);
        ASSERT_TRUE(bone_);
        record_ = dynamic_cast<CBone*>(rootRecord_->FindObject(bone_.Get()));
        ASSERT_TRUE(record_);
    }
    void TearDown() override
    {
        // Lets go of the bone while the tree it belongs to still stands.
        bone_ = nullptr;
        SkeletonTree::TearDown();
    }

    CMat4 Local()
    {
        CMat4 m;
        EXPECT_EQ(bone_->get_LocalMatrix(&m), S_OK);
        return m;
    }
    // Copies first because put_LocalMatrix takes a non-const pointer. A failed ASSERT leaves this
    // helper but not the calling test.
    void SetLocal(const tagMatrix& m)
    {
        tagMatrix copy = m;
        ASSERT_EQ(bone_->put_LocalMatrix(&copy), S_OK);
    }

    ComPtr<IBone> bone_;
    CBone* record_ = nullptr;
};

TEST_F(Bones, ANewBoneHasItsMatrixAndJointChildren)
{
    ComPtr<IUserObject> object = ObjectOf(bone_.Get());
    EXPECT_EQ(ChildNames(object.Get()), L"LocalMatrix Joint");
    ExpectMatrixNear(Local(), CMat4(), "rest");
    ULONG type = 0;
    ASSERT_EQ(bone_->get_JointType(&type), S_OK);
    // 7 is bits 0, 1 and 2 of the motion mask: pitch, yaw and roll, without any sliding.
    EXPECT_EQ(type, 7u);
}

TEST_F(Bones, Length)
{
    CMat4 m;
    m.RotationZ(0.5f);
    // m[12] to m[14] hold the offset from the parent; (3, 4, 0) gives a length of 5.
    m.m[12] = 3, m.m[13] = 4;
    SetLocal(m);
    float length = 0;
    ASSERT_EQ(bone_->get_Length(&length), S_OK);
    EXPECT_FLOAT_EQ(length, 5);

    // Off by 0.000005, less than the 0.00001 threshold, so the offset must stay exactly as it was.
    ASSERT_EQ(bone_->put_Length(5.000005f), S_OK);
    EXPECT_EQ(Local().m[12], 3.0f) << "a change within 0.00001 does nothing";
    // From 5 to 10 is a factor of 2, applied to the offset alone: (3, 4) becomes (6, 8).
    ASSERT_EQ(bone_->put_Length(10), S_OK);
    EXPECT_NEAR(Local().m[12], 6, 1e-5f);
    EXPECT_NEAR(Local().m[13], 8, 1e-5f);
    EXPECT_NEAR(Local().m[0], std::cos(0.5f), 1e-6f) << "the rotation stays";

    // Without an offset the bone moves along its own Z axis.
    CMat4 turned;
    turned.RotationX(0.5f);
    SetLocal(turned);
    ASSERT_EQ(bone_->put_Length(2), S_OK);
    const CMat4 moved = Local();
    // m[8] to m[10] are row 2, the bone's Z axis seen from its parent. RotationX has tilted it, so
    // moving along the parent's Z instead would fail here.
    EXPECT_NEAR(moved.m[12], 2 * turned.m[8], 1e-5f);
    EXPECT_NEAR(moved.m[13], 2 * turned.m[9], 1e-5f);
    EXPECT_NEAR(moved.m[14], 2 * turned.m[10], 1e-5f);
}

TEST_F(Bones, RotationPositionAndScaleSettings)
{
    // Scale 2 everywhere, placed at (1, 2, 3).
    CMat4 m = CMat4::FromScaling(2, 2, 2);
    m.m[12] = 1, m.m[13] = 2, m.m[14] = 3;
    SetLocal(m);
    // Setting one angle has to rebuild the rotation part of the matrix; the loop below checks that
    // the scale of 2 and the position (1, 2, 3) survive that.
    ASSERT_EQ(record_->PutRotate(0, 30), S_OK);
    float value = 0;
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_EQ(record_->GetScale(axis, &value), S_OK);
        EXPECT_NEAR(value, 2, 1e-5f) << "scale " << axis;
        ASSERT_EQ(record_->GetPosition(axis, &value), S_OK);
        EXPECT_NEAR(value, float(axis + 1), 1e-5f) << "position " << axis;
    }
    ASSERT_EQ(record_->GetRotate(0, &value), S_OK);
    EXPECT_NEAR(value, 30, 1e-3f);

    // ScaleY on an unscaled bone stretches row 1 only.
    CMat4 plain;
    plain.RotationZ(0.25f);
    plain.m[12] = 7;
    SetLocal(plain);
    // Row 1 is m[4] to m[7]. The turn about Z puts x and y parts in both row 0 and row 1, so
    // scaling a column by mistake would change m[1] and be caught.
    ASSERT_EQ(record_->PutScale(1, 3), S_OK);
    const CMat4 stretched = Local();
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(stretched.m[c], plain.m[c], 1e-5f);
        EXPECT_NEAR(stretched.m[4 + c], 3 * plain.m[4 + c], 1e-5f);
        EXPECT_NEAR(stretched.m[8 + c], plain.m[8 + c], 1e-5f);
        EXPECT_NEAR(stretched.m[12 + c], plain.m[12 + c], 1e-5f);
    }

    ASSERT_EQ(record_->PutPosition(2, -4), S_OK);
    EXPECT_EQ(Local().m[14], -4);
}

TEST_F(Bones, AttributesByName)
{
    CMat4 m;
    m.m[12] = 3, m.m[13] = 4;
    SetLocal(m);
    // Names are found in any case, and each attribute comes back in a VARIANT type of its own.
    // Length is the 5 that follows from the offset (3, 4, 0).
    const struct {
        const wchar_t* name;
        VARTYPE type;
        double value;
    } reads[] = {
        {L"id", VT_UI1, 5},        {L"Length", VT_R4, 5},       {L"x", VT_R4, 3},        {L"Y", VT_R4, 4},
        {L"JointType", VT_UI4, 7}, {L"PitchSweep", VT_R4, 360}, {L"locked", VT_BOOL, 0}, {L"ScaleZ", VT_R4, 1},
    };
    for (const auto& r : reads) {
        Var value;
        ASSERT_EQ(record_->GetSystemAttribute(r.name, nullptr, &value), S_OK) << r.name;
        EXPECT_EQ(V_VT(&value), r.type) << r.name;
        // Brings bytes, floats and booleans to one type, so a single comparison serves the whole
        // table.
        Var number;
        ASSERT_EQ(VariantChangeType(&number, &value, 0, VT_R8), S_OK);
        EXPECT_NEAR(V_R8(&number), r.value, 1e-5) << r.name;
    }
    Var joint;
    ASSERT_EQ(record_->GetSystemAttribute(L"Joint", nullptr, &joint), S_OK);
    EXPECT_STREQ(V_BSTR(&joint), L"Pitch+Yaw+Roll");
}

TEST_F(Bones, AttributeWritesCheckTheValuesType)
{
    Var text(L"12.5"), words(L"not a number"), object(top_.Get()), yes;
    V_VT(&yes) = VT_BOOL;
    V_BOOL(&yes) = VARIANT_TRUE;
    // Convertible values are taken in the property's own type.
    EXPECT_EQ(record_->SetSystemAttribute(L"PitchStart", nullptr, &text), S_OK);
    EXPECT_EQ(record_->SetSystemAttribute(L"ISANCHOR", nullptr, &yes), S_OK);
    float start = 0;
    ASSERT_EQ(bone_->get_PitchStart(&start), S_OK);
    EXPECT_EQ(start, 12.5f);

    // Neither the words nor the object can become the property's type. The write must be refused
    // before anything is stored, which the reads after the loop confirm.
    const struct {
        const wchar_t* name;
        VARIANT* value;
    } refused[] = {
        {L"PitchStart", &words}, {L"Length", &object}, {L"ID", &words},
        {L"JointType", &object}, {L"Locked", &words},  {L"JointRoll", &object},
    };
    for (const auto& r : refused)
        EXPECT_EQ(record_->SetSystemAttribute(r.name, nullptr, r.value), DISP_E_TYPEMISMATCH) << r.name;
    ASSERT_EQ(bone_->get_PitchStart(&start), S_OK);
    EXPECT_EQ(start, 12.5f);
    BYTE id = 0;
    ASSERT_EQ(bone_->get_ID(&id), S_OK);
    EXPECT_EQ(id, 5);
    // Starts at -1 so that the 0 has to come from get_Length; the untouched rest matrix has no
    // offset.
    float length = -1;
    ASSERT_EQ(bone_->get_Length(&length), S_OK);
    EXPECT_EQ(length, 0);
}

TEST_F(Bones, WithoutAJointChildTheJointPropertiesFail)
{
    ComPtr<IUserObject> joint;
    ASSERT_EQ(ObjectOf(bone_.Get())->GetChildByName(L"Joint", joint.put()), S_OK);
    // The bone keeps no joint settings of its own here: once the child is gone, reads and writes
    // fail instead of giving defaults.
    ASSERT_EQ(joint->RemoveSelf(), S_OK);
    ULONG type = 0;
    float roll = 0;
    EXPECT_EQ(bone_->get_JointType(&type), E_FAIL);
    EXPECT_EQ(bone_->put_JointRoll(3), E_FAIL);
    Var value;
    EXPECT_TRUE(FAILED(record_->GetSystemAttribute(L"JointType", nullptr, &value)));
    EXPECT_TRUE(FAILED(record_->GetSystemAttribute(L"Locked", nullptr, &value)));
    EXPECT_EQ(bone_->get_JointRoll(&roll), E_FAIL);
}

TEST_F(Bones, AMatrixChangeIsOneUndoStep)
{
    // Recording starts after SetUp has made the bone, so the last step is the matrix change and
    // undoing it leads back to the identity.
    StartUndo();
    CMat4 m;
    m.Translation(1, 2, 3);
    SetLocal(m);
    BSTR description = nullptr;
    ASSERT_EQ(handler_->GetLastUndoDescription(&description), S_OK);
    EXPECT_STREQ(description, L"Change Matrix");
    SysFreeString(description);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ExpectMatrixNear(Local(), CMat4(), "undone");
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

// Arm 3, Hand 4 and Finger 5 form one branch, and Leg 6 stands apart. Deleting the arm must clear
// 3, 4 and 5 everywhere and leave 6 alone.
TEST_F(SkeletonTree, DeletingABoneClearsTheVertexSlotsOfItsBranch)
{
    ComPtr<IBone> arm = Bone(L"Arm", 3);
    ComPtr<IBone> hand = Bone(L"Hand", 4, arm.Get());
    ComPtr<IBone> finger = Bone(L"Finger", 5, hand.Get());
    ComPtr<IBone> leg = Bone(L"Leg", 6);
    // The three stored weights add up to 0.9, which leaves 0.1 implied for the fourth slot.
    auto weighted = [](float x, BYTE a, BYTE b, BYTE c, BYTE d) {
        tagVornVertex v = Vertex(x, 0, 0);
        v.blend0 = 0.4f, v.blend1 = 0.3f, v.blend2 = 0.2f;
        v.matrixIndex[0] = a, v.matrixIndex[1] = b, v.matrixIndex[2] = c, v.matrixIndex[3] = d;
        return v;
    };
    Fill(mesh_.Get(), {weighted(0, 3, 6, 4, 5), weighted(1, 6, 6, 6, 6), weighted(2, 5, 0, 6, 3)}, {Face(0, 1, 2)});
    const MeshRecords before = RecordsOf(mesh_.Get());
    StartUndo();
    ASSERT_EQ(ObjectOf(arm.Get())->RemoveSelf(), S_OK);

    const MeshRecords after = RecordsOf(mesh_.Get());
    // Vertex 0 names 3, 6, 4, 5: slots 0, 2 and 3 are cleared and 6 keeps its 0.3, not scaled up
    // to make a full sum. Vertex 2 names 5, 0, 6, 3: slot 1 already held 0, which does not count
    // as a deleted bone, so its 0.3 stays.
    const struct {
        BYTE bones[4];
        float weights[3];
    } want[] = {{{0, 6, 0, 0}, {0, 0.3f, 0}}, {{6, 6, 6, 6}, {0.4f, 0.3f, 0.2f}}, {{0, 0, 6, 0}, {0, 0.3f, 0.2f}}};
    for (size_t v = 0; v < 3; ++v) {
        const tagVornVertex& got = after.vertices[v];
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(got.matrixIndex[slot], want[v].bones[slot]) << "vertex " << v << " slot " << slot;
        EXPECT_EQ(got.blend0, want[v].weights[0]) << v;
        EXPECT_EQ(got.blend1, want[v].weights[1]) << v;
        EXPECT_EQ(got.blend2, want[v].weights[2]) << v;
    }
    // The removal and the mesh's "Clear Bone ID" are one step.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << "undo brings the weights back";
    ComPtr<IBone> back;
    // The hand was not removed by itself; finding it shows that the undo restored the whole branch
    // and not just the arm.
    EXPECT_EQ(skeleton_->GetBoneByID(4, back.put()), S_OK);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == after) << "redo while an undo step runs clears nothing itself";
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

TEST_F(SkeletonTree, TheSlideAndScaleLimitsOfABoneAreItsJointsValues)
{
    ComPtr<IUserClass> boneClass;
    ASSERT_EQ(top_->GetClassByID(kClassBone, boneClass.put()), S_OK);
    // Both properties are declared on the bone class before the bone is made, one emulated and one
    // plain, and both must lead to the joint.
    AddPropertyIn(top_.Get(), boneClass.Get(), L"SlideStartX", L"Float", kPropEmulated);
    AddPropertyIn(top_.Get(), boneClass.Get(), L"ScaleStartX", L"Float");
    ComPtr<IBone> bone = Bone(L"Spine", 1);
    ComPtr<IUserObject> object = ObjectOf(bone.Get());
    VARIANT value;
    V_VT(&value) = VT_R4;
    V_R4(&value) = 2.5f;
    ASSERT_EQ(object->SetValueByName(L"SlideStartX", &value), S_OK);
    ComPtr<IUserObject> jointObject;
    ASSERT_EQ(object->GetChildByName(L"Joint", jointObject.put()), S_OK);
    ComPtr<IJoint> joint;
    ASSERT_EQ(jointObject.As(&joint), S_OK);
    float slide = 0;
    ASSERT_EQ(joint->get_SlideStartX(&slide), S_OK);
    EXPECT_EQ(slide, 2.5f);

    V_R4(&value) = 0.75f;
    ASSERT_EQ(object->SetValueByName(L"ScaleStartX", &value), S_OK);
    float scale = 0;
    ASSERT_EQ(object->GetValueFloatByName(L"ScaleStartX", &scale), S_OK);
    EXPECT_EQ(scale, 0.75f);
    // Without the joint the bone keeps the value itself.
    ASSERT_EQ(jointObject->RemoveSelf(), S_OK);
    // The 0.75 was held by the joint and went with it. The result code is ignored: a failed read
    // that leaves -1 passes just as another value does.
    scale = -1;
    object->GetValueFloatByName(L"ScaleStartX", &scale);
    EXPECT_NE(scale, 0.75f);
}

} // namespace
} // namespace kinovane::testing
