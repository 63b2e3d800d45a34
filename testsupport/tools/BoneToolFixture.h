// The bone and key tools' tests: a started character with its host (the
// command fixture), a view whose panes show the world's x and y at ten
// pixels a unit about pixel (100, 100) and whose picking answers what the
// test names, and bones made by name with their offsets.
#pragma once

#include "CommandHost.h"
#include "HitTestStandIn.h"
#include "TestTree.h"
#include "model/ModelClassIDs.h"

#include <cmath>
#include <initializer_list>
#include <map>
#include <vector>

namespace kinovane::testing {

class CBoneToolView final : public CHitTestViewOf<> {
public:
    STDMETHODIMP get_Time(ULONG* time) noexcept override
    {
        *time = 0;
        return S_OK;
    }
    STDMETHODIMP WorldToScreen(SHORT, tagVertex3d* world, LONG count, tagVertexScreen* screen) noexcept override
    {
        for (LONG i = 0; i < count; ++i)
            screen[i] = {100 + 10 * world[i].x, 100 - 10 * world[i].y, 0.5f, 1};
        return S_OK;
    }
    STDMETHODIMP ScreenToWorld(SHORT, tagVertex2d* screen, LONG count, tagVertex3d* world) noexcept override
    {
        for (LONG i = 0; i < count; ++i)
            world[i] = {(screen[i].x - 100) / 10, (100 - screen[i].y) / 10, 0};
        return S_OK;
    }
    STDMETHODIMP GetViewMatrix(SHORT, SHORT, tagMatrix* m) noexcept override
    {
        *m = viewMatrix;
        return S_OK;
    }
    STDMETHODIMP GetViewportScale(SHORT, SHORT, float* scale) noexcept override
    {
        *scale = 10;
        return S_OK;
    }
    STDMETHODIMP GetFocusPane(SHORT* pane) noexcept override
    {
        *pane = 3;
        return S_OK;
    }
    STDMETHODIMP GetViewDir(SHORT, SHORT* view) noexcept override
    {
        *view = 4;
        return S_OK;
    }
    STDMETHODIMP get_SnapToGrid(LONG* snap) noexcept override
    {
        *snap = snapToGrid;
        return S_OK;
    }
    // Whole multiples of gridStep on every axis.
    STDMETHODIMP SnapVertexToGrid(SHORT, float* x, float* y, float* z) noexcept override
    {
        for (float* v : {x, y, z})
            *v = gridStep * std::round(*v / gridStep);
        return S_OK;
    }
    STDMETHODIMP SetPointMode(SHORT, SHORT mode) noexcept override
    {
        pointMode = mode;
        return S_OK;
    }
    STDMETHODIMP SetDisplayFlags(SHORT, ULONG, ULONG) noexcept override { return S_OK; }
    STDMETHODIMP Redraw(LONG) noexcept override { return S_OK; }
    STDMETHODIMP RedrawPane(SHORT) noexcept override { return S_OK; }
    STDMETHODIMP HitTestSingleFace(SHORT, float, float, ULONG, LONG* index, tagVertex3d*,
                                   tagVertex2d*) noexcept override
    {
        *index = faceHit;
        return faceHit >= 0 ? S_OK : S_FALSE;
    }
    STDMETHODIMP HitTestSingleObject(SHORT, float, float, IUserClass*, ULONG, IUserObject** hit) noexcept override
    {
        *hit = click.CopyOut();
        return click ? S_OK : S_FALSE;
    }

    STDMETHODIMP GetFrameOfRefScale(SHORT, SHORT, float* scale) noexcept override
    {
        *scale = frameScale;
        return S_OK;
    }
    STDMETHODIMP get_ToolColor(ULONG* color) noexcept override
    {
        *color = toolColor;
        return S_OK;
    }
    STDMETHODIMP GetRenderState(ULONG state, ULONG* value) noexcept override
    {
        *value = renderStates[state];
        return S_OK;
    }
    STDMETHODIMP SetRenderState(ULONG state, ULONG value) noexcept override
    {
        renderStates[state] = value;
        return S_OK;
    }
    STDMETHODIMP RenderMesh(SHORT, IMesh* mesh, tagMatrix* world, ULONG color, ULONG, SHORT, ULONG) noexcept override
    {
        meshes.push_back({mesh, *world, color, renderStates});
        return S_OK;
    }

    // A mesh drawn: the mesh, its world matrix, its colour and the render
    // states it was drawn under.
    struct DrawnMesh {
        IMesh* mesh;
        CMat4 world;
        ULONG color;
        std::map<ULONG, ULONG> states;
    };

    CMat4 viewMatrix;
    LONG snapToGrid = 0;
    LONG faceHit = -1; // the face under every point
    float gridStep = 1;
    SHORT pointMode = -1;
    ComPtr<IUserObject> click;
    float frameScale = 1;
    ULONG toolColor = 0xFF00FF00;
    std::map<ULONG, ULONG> renderStates;
    std::vector<DrawnMesh> meshes;
};

class BoneToolFixture : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        view_.Attach(new CBoneToolView());
        host_->view = ComPtr<ICharacterView>(view_.Get());
    }
    void TearDown() override
    {
        bones_.clear();
        host_->view = nullptr;
        view_ = nullptr;
        CommandFixture::TearDown();
    }

    // A bone offset by (x, y) from its parent (0: a top bone).
    void AddBone(const wchar_t* name, BYTE id, BYTE parent, float x, float y = 0)
    {
        CMat4 local;
        local.Translation(x, y, 0);
        BSTR text = SysAllocString(name);
        ComPtr<IBone> bone;
        if (parent)
            ASSERT_EQ(bones_[parent]->CreateBone(text, id, &local, bone.put()), S_OK);
        else
            ASSERT_EQ(skeleton_->CreateBone(text, id, &local, bone.put()), S_OK);
        SysFreeString(text);
        bones_[id] = bone;
    }

    ComPtr<IUserObject> Object(BYTE id)
    {
        ComPtr<IUserObject> object;
        EXPECT_EQ(bones_[id].As(&object), S_OK);
        return object;
    }

    // The bone's selection flag: its first matrix child.
    ComPtr<IUserObject> SelectionFlag(BYTE id)
    {
        ComPtr<IUserObject> matrix;
        EXPECT_EQ(Object(id)->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put()), S_OK);
        return matrix;
    }

    static void SetBool(IUserObject* object, const wchar_t* name, bool on)
    {
        VARIANT value;
        value.vt = VT_BOOL;
        value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(object->SetValueByName(name, &value), S_OK);
    }

    // The view preferences the tools read, "./Schema/Preferences/View", with
    // "AnimationType" (0 skeletal, 1 vertex); the host's user interface.
    ComPtr<IUserObject> AddViewPreferences(LONG animationType)
    {
        const ComPtr<IUserClass> folder = DefineClassIn(record_, L"PreferenceFolder");
        const ComPtr<IUserClass> viewClass = DefineClassIn(record_, L"ViewPreferences");
        AddPropertyIn(top_.Get(), viewClass.Get(), L"AnimationType", L"Long");
        ComPtr<IUserObject> schema, preferences, view;
        EXPECT_EQ(top_->GetObjectByPath(L"./Schema", schema.put()), S_OK);
        if (!schema || FAILED(schema->GetObjectByPath(L"./Preferences", preferences.put())) || !preferences) {
            EXPECT_EQ(schema->CreateChild(L"Preferences", folder.Get(), nullptr, preferences.put()), S_OK);
        }
        EXPECT_EQ(preferences->CreateChild(L"View", viewClass.Get(), nullptr, view.put()), S_OK);
        VARIANT value;
        value.vt = VT_I4;
        value.lVal = animationType;
        EXPECT_EQ(view->SetValueByName(L"AnimationType", &value), S_OK);
        host_->userInterface = top_;
        return view;
    }

    // Exactly these bones selected.
    void SelectBones(std::initializer_list<BYTE> ids)
    {
        for (const auto& [id, bone] : bones_) {
            bool on = false;
            for (BYTE wanted : ids)
                on = on || wanted == id;
            SetBool(SelectionFlag(id).Get(), L"Selected", on);
        }
    }

    // root (1); arm (2) two units right of it with hand (3) two further; leg
    // (4) two units left of the root. "Walk", `frames` long, stands at
    // `current` and is the selected animation.
    void AddArmAndLeg(LONG frames, LONG current)
    {
        AddBone(L"root", 1, 0, 0);
        AddBone(L"arm", 2, 1, 2);
        AddBone(L"hand", 3, 2, 2);
        AddBone(L"leg", 4, 1, -2);
        walk_ = MakeWalk(frames, current);
        host_->selectedAnimation = walk_;
    }

    static CVec3 PositionOf(const tagMatrix& m) { return {m.m[12], m.m[13], m.m[14]}; }

    // "Walk", that many frames long, standing at `current`.
    ComPtr<IAnimation> MakeWalk(LONG frames, LONG current)
    {
        BSTR name = SysAllocString(L"Walk");
        ComPtr<IAnimation> walk;
        EXPECT_EQ(character_->CreateAnimation(name, walk.put()), S_OK);
        SysFreeString(name);
        if (walk) {
            EXPECT_EQ(walk->put_NumFrames(frames), S_OK);
            EXPECT_EQ(walk->put_CurrentFrame(current), S_OK);
        }
        return walk;
    }

    std::map<BYTE, ComPtr<IBone>> bones_;
    ComPtr<CBoneToolView> view_;
    ComPtr<IAnimation> walk_;
};

} // namespace kinovane::testing
