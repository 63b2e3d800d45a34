/*
 * Tests transform lookup, selection and keyed transforms on a skeleton of two bones, a knee below
 * a hip. SetUp gives each bone its own local matrix, and the tests compare what the functions
 * return with products built from those same matrices. Selection needs its property declared on
 * the matrix class before a bone can be marked, and keyed transforms need an animation made first,
 * because the key lists come from it.
 */
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "anim/WorldTransform.h"
#include "commands/ObjectTransforms.h"

namespace kinovane::testing {
namespace {

class ObjectTransforms : public SkeletonTree {
protected:
    void SetUp() override
    {
        SkeletonTree::SetUp();
        // A translation and a rotation do not commute, so a product taken in the wrong order gives
        // a different matrix and fails the comparison.
        lower_.Translation(1, 2, 3);
        upper_.RotationZ(0.5f);
        upper_.m[12] = 4;
        hip_ = Bone(L"Hip", 1, nullptr, &upper_);
        knee_ = Bone(L"Knee", 2, hip_.Get(), &lower_);
    }
    void TearDown() override
    {
        // Without this the fixture's own references to the bones would last past the base class's
        // TearDown, until the fixture is destroyed.
        hip_ = knee_ = nullptr;
        SkeletonTree::TearDown();
    }
    // Call this before Select, which sets the value by this name and asserts that the set
    // succeeds.
    void DeclareSelected()
    {
        ComPtr<IUserClass> matrixClass;
        ASSERT_EQ(top_->GetClassByID(kClassMatrix4x4, matrixClass.put()), S_OK);
        AddPropertyIn(top_.Get(), matrixClass.Get(), L"Selected", L"Bool", 0, L"False");
    }
    void Select(IBone* bone, bool selected)
    {
        ComPtr<IUserObject> matrix;
        ASSERT_EQ(ObjectOf(bone)->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put()), S_OK);
        VARIANT value;
        V_VT(&value) = VT_BOOL;
        // VARIANT_TRUE is -1, so the bool is mapped explicitly. A VT_BOOL variant owns nothing and
        // needs no VariantClear.
        V_BOOL(&value) = selected ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(matrix->SetValueByName(L"Selected", &value), S_OK);
    }

    ComPtr<IUserObject> KeysOf(IBone* bone)
    {
        ComPtr<IAnimation> animation;
        EXPECT_EQ(animation_.As(&animation), S_OK);
        ComPtr<IAnimKeyList> found;
        ComPtr<IUserObject> keys;
        EXPECT_EQ(animation->GetAnimKeyList(IdOfBone(bone), found.put()), S_OK);
        // Without a key list the expectation above has already failed, and the caller gets null.
        if (found) {
            EXPECT_EQ(found.As(&keys), S_OK);
        }
        return keys;
    }

    CMat4 lower_, upper_;
    ComPtr<IBone> hip_, knee_;
};

TEST_F(ObjectTransforms, TheTransformIsTheFirstMatrixChild)
{
    CMat4 got;
    ASSERT_EQ(GetObjectTransform(ObjectOf(knee_.Get()).Get(), &got), S_OK);
    ExpectMatrixNear(got, lower_, "knee", 0);
    // A marker value: the failing call below must leave it in place.
    got.m[0] = 7;
    EXPECT_EQ(GetObjectTransform(skeletonObject_.Get(), &got), E_FAIL);
    EXPECT_EQ(got.m[0], 7) << "left as it was";
    EXPECT_EQ(GetObjectTransform(nullptr, &got), E_FAIL);
}

TEST_F(ObjectTransforms, TheWorldTransformMultipliesUpTheTree)
{
    ExpectMatrixNear(GetWorldTransform(ObjectOf(knee_.Get()).Get()), Product(lower_, upper_), "knee in the world");
    // Ancestors without a transform contribute nothing.
    ExpectMatrixNear(GetWorldTransform(ObjectOf(hip_.Get()).Get()), upper_, "top bone", 0);
}

TEST_F(ObjectTransforms, SelectionIsTheSelectedValueOfTheTransform)
{
    DeclareSelected();
    Select(knee_.Get(), true);
    Select(hip_.Get(), false);
    const struct {
        IUnknown* object;
        bool selected;
        const char* what;
    } cases[] = {
        {knee_.Get(), true, "selected bone"},
        {hip_.Get(), false, "unselected bone"},
        {skeletonObject_.Get(), false, "no transform"},
        {mesh_.Get(), false, "no transform either"},
        {nullptr, false, "nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsObjectSelected(c.object), c.selected) << c.what;
    EXPECT_TRUE(IsTransformSelected(ObjectOf(knee_.Get()).Get()));
    ComPtr<IMesh> loose = NewMesh();
    EXPECT_FALSE(IsObjectSelected(loose.Get()));
}

TEST_F(ObjectTransforms, KeyedTransformsTakeTheAnimationsKeyList)
{
    // A new animation gives every bone its key list.
    MakeAnimation(10);
    ComPtr<IUserObject> kneeKeys = KeysOf(knee_.Get()), hipKeys = KeysOf(hip_.Get());
    const float step[3] = {0, 5, 0}, lift[3] = {0, 0, 2};
    // The values are written at 3, the same key the transforms are read at below.
    ASSERT_EQ(Track(kneeKeys.Get(), kClassTranslateKeyList)->SetValues(3, step, 3), S_OK);
    ASSERT_EQ(Track(hipKeys.Get(), kClassTranslateKeyList)->SetValues(3, lift, 3), S_OK);

    CMat4 key;
    ASSERT_EQ(GetAnimKeyTransform(ObjectOf(knee_.Get()).Get(), Animation(), 3, &key), S_OK);
    CMat4 kneeKey, hipKey;
    kneeKey.Translation(0, 5, 0);
    hipKey.Translation(0, 0, 2);
    ExpectMatrixNear(key, kneeKey, "knee key");

    // Objects without a key list of the animation.
    EXPECT_EQ(GetAnimKeyTransform(skeletonObject_.Get(), Animation(), 3, &key), E_FAIL);
    EXPECT_EQ(GetAnimKeyTransform(modelObject_.Get(), Animation(), 3, &key), E_FAIL);
    EXPECT_EQ(GetAnimKeyTransform(ObjectOf(knee_.Get()).Get(), nullptr, 3, &key), E_FAIL);

    // Each level contributes key x local.
    const CMat4 world = GetAnimatedWorldTransform(ObjectOf(knee_.Get()).Get(), Animation(), 3);
    // The knee's own level is a product of two translations, (0, 5, 0) and (1, 2, 3), which moves
    // by (1, 7, 3); the hip's level is multiplied on after it.
    ExpectMatrixNear(world, Product(Product(kneeKey, lower_), Product(hipKey, upper_)), "animated world");
}

} // namespace
} // namespace kinovane::testing
