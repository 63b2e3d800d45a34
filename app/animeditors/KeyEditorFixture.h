// A character with a small skeleton and the animation "Walk", the host of
// the editing commands over it, and the skeletal rows built from both, with
// helpers that write keys and read them back as text.
#pragma once

#include "CommandHost.h"
#include "TestBstr.h"
#include "KeyEdits.h"
#include "KeyframeEditor.h"

#include <functional>
#include <string>

namespace kinovane::testing {

using namespace animeditors;

// Bones: Hips (1) with Spine (2) and Spine's Head (3); Tail (4) on its own.
class KeyEditorFixture : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        hips_ = Bone(skeleton_.Get(), L"Hips", 1);
        spine_ = Bone(hips_.Get(), L"Spine", 2);
        Bone(spine_.Get(), L"Head", 3);
        Bone(skeleton_.Get(), L"Tail", 4);
        Bstr name(L"Walk");
        ASSERT_EQ(character_->CreateAnimation(name.b, walk_.put()), S_OK);
        ASSERT_EQ(walk_->put_NumFrames(30), S_OK);
        host_->selectedAnimation = walk_;
        Rebuild();
        handler_->Clear();
    }
    void TearDown() override
    {
        rows_.ResetAll();
        walk_ = nullptr;
        hips_ = nullptr;
        spine_ = nullptr;
        CommandFixture::TearDown();
    }

    template <class Parent>
    ComPtr<IBone> Bone(Parent* parent, const wchar_t* name, BYTE id)
    {
        ComPtr<IBone> bone;
        Bstr n(name);
        EXPECT_EQ(parent->CreateBone(n.b, id, nullptr, bone.put()), S_OK);
        return bone;
    }

    // The Keyframe Editor over the host, shown as a modeless window of
    // `owner` that keeps its settings under `settings`; null on failure.
    ComPtr<CKeyframeEditor> OpenEditor(HWND owner, const char* settings, UINT closedMessage = WM_USER + 5)
    {
        ComPtr<CKeyframeEditor> editor;
        EXPECT_EQ(CKeyframeEditor::Create(editor.put()), S_OK);
        if (!editor)
            return nullptr;
        editor->SetHost(host_.Get(), nullptr);
        if (!editor->CreateModeless(owner, settings, closedMessage)) {
            ADD_FAILURE() << "the editor's window";
            return nullptr;
        }
        ShowWindow(editor->Window(), SW_SHOW);
        return editor;
    }

    void Rebuild(USHORT showKeys = kShowAll) { rows_.BuildSkeletalRows(showKeys, skeleton_.Get(), walk_.Get()); }
    KeyEditScope Scope() { return {host_.Get(), skeleton_.Get(), walk_.Get(), &rows_}; }

    ComPtr<IKeyFrameList> List(int bone, int kind) { return rows_[KeyListRow(bone, kind)].KeyList(); }

    // Keys written by text: "10 15* 20" (a star selects the key); x = frame.
    void Keys(int bone, int kind, const std::string& keys)
    {
        ComPtr<IKeyFrameList> list = List(bone, kind);
        ASSERT_TRUE(list) << bone << "/" << kind;
        list->RemoveAllFrames();
        size_t at = 0;
        while (at < keys.size()) {
            size_t used = 0;
            const LONG frame = std::stol(keys.substr(at), &used);
            at += used;
            const bool selected = at < keys.size() && keys[at] == '*';
            if (selected)
                ++at;
            while (at < keys.size() && keys[at] == ' ')
                ++at;
            float values[16] = {float(frame), 0, 0};
            if (kind == kRotationKeys)
                values[0] = values[5] = values[10] = values[15] = 1, values[12] = float(frame);
            const tagKeyParams params{selected ? kKeySelected : 0, 0, 0, 0, 0, 0};
            ASSERT_EQ(list->CreateFrameEx(frame, &params, values, kind == kRotationKeys ? 16 : 3), S_OK) << frame;
        }
        Rebuild();
    }
    // The keys of a list as written above.
    std::string Keys(int bone, int kind)
    {
        ComPtr<IKeyFrameList> list = List(bone, kind);
        std::string out;
        for (LONG frame : KeyFrames(list.Get()))
            out += (out.empty() ? "" : " ") + std::to_string(frame) + (IsKeySelected(list.Get(), frame) ? "*" : "");
        return out;
    }
    // Every key list of every bone, and the animation's length.
    std::string State()
    {
        std::string out = "frames " + std::to_string(NumFramesOf(walk_.Get()));
        for (int bone = 1; bone <= 4; ++bone)
            for (int kind = 0; kind < 3; ++kind)
                if (std::string keys = Keys(bone, kind); !keys.empty())
                    out += " | " + std::to_string(bone) + "." + std::to_string(kind) + ": " + keys;
        return out;
    }

    // Runs the edit and checks that it is one undo step named `step` whose
    // undo gives back the state before and whose redo the state after.
    void ExpectOneUndoStep(const std::function<void()>& edit, const std::wstring& step, const std::string& name)
    {
        handler_->Clear();
        const std::string before = State();
        edit();
        const std::string after = State();
        EXPECT_EQ(LastUndo(), step) << name;
        ASSERT_EQ(handler_->Undo(1), S_OK) << name;
        EXPECT_EQ(State(), before) << name << ": undo";
        EXPECT_TRUE(LastUndo().empty()) << name << ": one step";
        ASSERT_EQ(handler_->Redo(1), S_OK) << name;
        EXPECT_EQ(State(), after) << name << ": redo";
        Rebuild();
    }

    ComPtr<IAnimation> walk_;
    ComPtr<IBone> hips_, spine_;
    CTrackRows rows_;
};

} // namespace kinovane::testing
