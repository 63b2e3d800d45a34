// A character root with a skeleton and, on request, an animation in the
// animation folder: the native objects, so that every bone gets its key list
// for the animation and the key lists read the frame rate from it.
#pragma once

#include "KeyFrameListInterface.h"
#include "ModelTree.h"
#include "math/Math3d.h"

namespace kinovane::testing {

// A new bone below `parent`, or at the top of `skeleton` without one.
inline ComPtr<IBone> NewBone(ISkeleton* skeleton, const wchar_t* name, BYTE id, IBone* parent = nullptr,
                             const tagMatrix* local = nullptr)
{
    ComPtr<IBone> bone;
    tagMatrix m = local ? *local : CMat4();
    BSTR text = SysAllocString(name);
    const HRESULT hr =
        parent ? parent->CreateBone(text, id, &m, bone.put()) : skeleton->CreateBone(text, id, &m, bone.put());
    SysFreeString(text);
    EXPECT_EQ(hr, S_OK) << "bone " << id;
    return bone;
}

class SkeletonTree : public ModelTree {
protected:
    void SetUp() override
    {
        ModelTree::SetUp();
        ASSERT_EQ(top_->CreateChildByID(L"Skeleton", kClassSkeleton, nullptr, skeletonObject_.put()), S_OK);
        ASSERT_EQ(skeletonObject_.As(&skeleton_), S_OK);
        // Bone IDs travel in object streams (copies, undo) as a computed
        // identifying property, read before the bone is linked, the way the
        // character schema declares them.
        ComPtr<IUserClass> boneClass;
        ASSERT_EQ(top_->GetClassByID(kClassBone, boneClass.put()), S_OK);
        AddPropertyIn(top_.Get(), boneClass.Get(), L"ID", L"Byte", kPropEmulated | kPropID);
    }
    void TearDown() override
    {
        animation_ = nullptr;
        animationFolder_ = nullptr;
        skeleton_ = nullptr;
        skeletonObject_ = nullptr;
        ModelTree::TearDown();
    }

    ComPtr<IBone> Bone(const wchar_t* name, BYTE id, IBone* parent = nullptr, const tagMatrix* local = nullptr)
    {
        return NewBone(skeleton_.Get(), name, id, parent, local);
    }

    // The key lists' "Animation", read-only and identifying, for fixtures
    // that link key lists to animations made outside an animation folder.
    void DeclareKeyListAnimation()
    {
        ComPtr<IUserClass> keyListClass;
        ASSERT_EQ(top_->GetClassByID(kClassAnimKeyList, keyListClass.put()), S_OK);
        AddPropertyIn(top_.Get(), keyListClass.Get(), L"Animation", L"InstanceRef",
                      kPropEmulated | kPropReadOnly | kPropID);
    }

    static ComPtr<IUserObject> ObjectOf(IUnknown* object)
    {
        ComPtr<IUserObject> user;
        EXPECT_EQ(object->QueryInterface(IID_PPV_ARGS(user.put())), S_OK);
        return user;
    }

    static BYTE IdOfBone(IBone* bone)
    {
        BYTE id = 0;
        EXPECT_EQ(bone->get_ID(&id), S_OK);
        return id;
    }

    // An animation at that frame rate. The key list's "Animation" is served
    // by the list itself, as the character schema declares it, so that
    // copies and undo bring it back.
    void MakeAnimation(float fps)
    {
        ComPtr<IUserClass> keyListClass;
        ASSERT_EQ(top_->GetClassByID(kClassAnimKeyList, keyListClass.put()), S_OK);
        AddPropertyIn(top_.Get(), keyListClass.Get(), L"Animation", L"InstanceRef", kPropEmulated | kPropID);
        ASSERT_EQ(top_->CreateChildByID(L"Animations", kClassAnimationFolder, nullptr, animationFolder_.put()), S_OK);
        ComPtr<IUserObject> object;
        ASSERT_EQ(animationFolder_->CreateChildByID(L"Walk", kClassAnimation, nullptr, object.put()), S_OK);
        ASSERT_EQ(object.As(&animation_), S_OK);
        ASSERT_EQ(animation_->put_FPS(fps), S_OK);
    }
    IAnimation* Animation() const { return animation_.Get(); }

    // The bone's key list for the animation, the animation `frames` long.
    ComPtr<IUserObject> KeyList(IBone* bone, LONG frames)
    {
        EXPECT_EQ(animation_->put_NumFrames(frames), S_OK);
        ComPtr<IUnknown> list;
        EXPECT_EQ(bone->CreateAnimKeyList(animation_.Get(), list.put()), S_OK);
        return list ? ObjectOf(list.Get()) : nullptr;
    }

    static ComPtr<IKeyFrameList> Track(IUserObject* keyList, DWORD trackClass)
    {
        ComPtr<IUserObject> child;
        EXPECT_EQ(keyList->GetFirstChildByDerivedClassID(trackClass, child.put()), S_OK);
        ComPtr<IKeyFrameList> track;
        EXPECT_EQ(child.As(&track), S_OK);
        return track;
    }

    ComPtr<IUserObject> skeletonObject_;
    ComPtr<ISkeleton> skeleton_;
    ComPtr<IUserObject> animationFolder_;
    ComPtr<IAnimation> animation_;
};

// a x b of row-vector matrices, written out plainly.
inline tagMatrix Product(const tagMatrix& a, const tagMatrix& b)
{
    tagMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[4 * i + j] += a.m[4 * i + k] * b.m[4 * k + j];
    return r;
}

inline void ExpectMatrixNear(const tagMatrix& got, const tagMatrix& want, const std::string& what,
                             float tolerance = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], tolerance) << what << " element " << i;
}

} // namespace kinovane::testing
