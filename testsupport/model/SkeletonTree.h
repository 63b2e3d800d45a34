// A character root with a skeleton, and a stand-in animation for posing
// bones: a plain Animation object with a stored "FPS", whose key lists are
// plain AnimKeyList objects under the bones that refer to it through their
// "Animation" value and hold real rotation, scaling and translation tracks.
#pragma once

#include "KeyFrameListInterface.h"
#include "ModelTree.h"
#include "math/Math3d.h"

namespace kinovane::testing {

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
        skeleton_ = nullptr;
        skeletonObject_ = nullptr;
        ModelTree::TearDown();
    }

    ComPtr<IBone> Bone(const wchar_t* name, BYTE id, IBone* parent = nullptr, const tagMatrix* local = nullptr)
    {
        ComPtr<IBone> bone;
        tagMatrix m = local ? *local : CMat4();
        BSTR text = SysAllocString(name);
        const HRESULT hr = parent ? parent->CreateBone(text, id, &m, bone.put())
                                  : skeleton_->CreateBone(text, id, &m, bone.put());
        SysFreeString(text);
        EXPECT_EQ(hr, S_OK) << "bone " << id;
        return bone;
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

    // The animation stand-in with its frame rate. The posing code asks an
    // animation only for its identity and its "FPS" value.
    void MakeAnimation(float fps)
    {
        ComPtr<IUserClass> animationClass, keyListClass;
        ASSERT_EQ(top_->GetClassByID(kClassAnimation, animationClass.put()), S_OK);
        ASSERT_EQ(top_->GetClassByID(kClassAnimKeyList, keyListClass.put()), S_OK);
        AddPropertyIn(top_.Get(), animationClass.Get(), L"FPS", L"Float");
        AddPropertyIn(top_.Get(), keyListClass.Get(), L"Animation", L"InstanceRef");
        ASSERT_EQ(top_->CreateChildByID(L"Walk", kClassAnimation, nullptr, animation_.put()), S_OK);
        VARIANT rate;
        V_VT(&rate) = VT_R4;
        V_R4(&rate) = fps;
        ASSERT_EQ(animation_->SetValueByName(L"FPS", &rate), S_OK);
    }
    IAnimation* Animation() const { return reinterpret_cast<IAnimation*>(animation_.Get()); }

    // A key list of the bone for the animation, its tracks `frames` long.
    ComPtr<IUserObject> KeyList(IBone* bone, LONG frames)
    {
        ComPtr<IUserObject> list;
        EXPECT_EQ(ObjectOf(bone)->CreateChildByID(L"", kClassAnimKeyList, nullptr, list.put()), S_OK);
        Var animation;
        V_VT(&animation) = VT_UNKNOWN;
        V_UNKNOWN(&animation) = animation_.Get();
        animation_->AddRef();
        EXPECT_EQ(list->SetValueByName(L"Animation", &animation), S_OK);
        // A native key list makes its own three tracks; make only what is missing.
        for (DWORD track : {kClassRotateKeyList, kClassScaleKeyList, kClassTranslateKeyList}) {
            ComPtr<IUserObject> made;
            if (FAILED(list->GetFirstChildByDerivedClassID(track, made.put())) || !made) {
                EXPECT_EQ(list->CreateChildByID(L"", track, nullptr, made.put()), S_OK);
            }
            ComPtr<IKeyFrameList> keys;
            EXPECT_EQ(made.As(&keys), S_OK);
            EXPECT_EQ(keys->SetNumFrames(frames), S_OK);
        }
        return list;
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
    ComPtr<IUserObject> animation_;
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
