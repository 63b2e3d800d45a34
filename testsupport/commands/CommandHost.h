// A started character with an undo history and a host over it that records
// what the editing commands ask of the frame: undo groups go to the
// character's undo handler, mesh updates, output lines, help texts and held
// updates are kept for the test to read. The view is a stand-in that counts
// its redraws.
#pragma once

#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "CharacterRoot.h"
#include "CommandContext.h"
#include "EditCharacter2.h"
#include "TestHost.h"
#include "com/BestEffort.h"
#include "ViewStandIn.h"

#include <string>
#include <utility>
#include <vector>

namespace kinovane::testing {

// Counts every Redraw call whatever its argument. The fixture makes a new one in SetUp, so a
// test's count starts at 0.
class CRedrawCountingView final : public CViewBaseOf<> {
public:
    STDMETHODIMP Redraw(LONG) noexcept override
    {
        ++redraws;
        return S_OK;
    }
    int redraws = 0;
};

// Answers the getters from public fields that the fixture or the test fills in, and logs requests
// in others. An empty field is a valid state: most getters then answer E_FAIL, so a test can also
// try a command without a selection.
class CCommandHost final : public CTestHostOf<IEditCharacter2> {
public:
    // ---- what the commands reach ----
    STDMETHODIMP GetCharacter(ICharacter** out) noexcept override { return Hand(character, out); }
    // The skeleton, model and default mesh are asked of the character at each call, not stored
    // here. Without a character the answer is E_FAIL and out is left unwritten.
    STDMETHODIMP GetSkeleton(ISkeleton** out) noexcept override
    {
        return character ? character->GetSkeleton(out) : E_FAIL;
    }
    STDMETHODIMP GetModel(IModel** out) noexcept override { return character ? character->GetModel(out) : E_FAIL; }
    STDMETHODIMP GetDefaultMesh(IMesh** out) noexcept override
    {
        return character ? character->GetDefaultMesh(out) : E_FAIL;
    }
    STDMETHODIMP GetViewer(ICharacterView** out) noexcept override { return Hand(view, out); }
    // A free mesh beside the character's, for the tools that draw their own
    // (only when the test asks for it).
    STDMETHODIMP CreateMesh(IMesh** out) noexcept override
    {
        // The selected mesh makes the new one if there is one, otherwise the character's default
        // mesh. A failed lookup of the default leaves mesh null, which ends in E_NOTIMPL below.
        ComPtr<IMesh> mesh = selectedMesh;
        if (!mesh && character)
            BestEffort(character->GetDefaultMesh(mesh.put()));
        if (!out || !makesMeshes || !mesh)
            return E_NOTIMPL;
        return mesh->CreateMesh(out);
    }
    STDMETHODIMP GetUserInterface(IUserObject** out) noexcept override { return Hand(userInterface, out); }
    STDMETHODIMP Undo(LONG count) noexcept override { return handler ? handler->Undo(count) : E_FAIL; }
    STDMETHODIMP Redo(LONG count) noexcept override { return handler ? handler->Redo(count) : E_FAIL; }
    STDMETHODIMP BeginUndoGroup(LPCWSTR desc) noexcept override
    {
        // Counted even without a handler, so the balance check in TearDown works either way.
        ++openGroups;
        return handler ? handler->undoGroupBegin(desc) : S_OK;
    }
    STDMETHODIMP EndUndoGroup(LONG commit) noexcept override
    {
        --openGroups;
        return handler ? handler->undoGroupEnd(commit) : S_OK;
    }
    STDMETHODIMP PreventUndoUnits(LONG prevent) noexcept override
    {
        return handler ? handler->PreventUndoUnits(prevent) : S_OK;
    }
    STDMETHODIMP PreventUpdates(ULONG flags, LONG prevent) noexcept override
    {
        // Any nonzero prevent adds a hold and zero lifts one, whatever the flags; preventCalls
        // keeps the flags for tests that need them paired.
        heldUpdates += prevent ? 1 : -1;
        preventCalls.emplace_back(flags, prevent);
        return S_OK;
    }
    STDMETHODIMP UpdateMesh(IMesh* mesh, ULONG flags) noexcept override
    {
        // Logged before any other test, so a call with a null mesh or with updatesMeshes off is
        // seen too.
        meshUpdates.push_back(flags);
        // As the program's frame does: normals built again, the change announced.
        if (updatesMeshes && mesh) {
            // Flags of 3 do both, normals first, so that whoever hears the change event finds the
            // new normals in place.
            if (flags & 2)
                mesh->CreateVertexNormals(nullptr);
            if (flags & 1)
                mesh->FireChangeEvent();
        }
        return S_OK;
    }
    STDMETHODIMP OutputText(LPCWSTR text) noexcept override
    {
        // Texts are joined without a separator: "a" and then "b" leave "ab".
        output += text ? text : L"";
        return S_OK;
    }
    STDMETHODIMP DuplicateAnimation(LPCWSTR name, IAnimation* source, IAnimation** out) noexcept override
    {
        duplicated.emplace_back(name ? name : L"", ComPtr<IAnimation>(source));
        // The caller gets success with a null animation, so a command under test has to cope with
        // having no copy to work on.
        if (out)
            *out = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetSelection(IUserObject** out) noexcept override { return Hand(selection, out); }
    STDMETHODIMP GetSelMesh(IMesh** out) noexcept override
    {
        // Falls back to the default mesh, the same choice the fixture's Context makes for its
        // mesh.
        return selectedMesh ? Hand(selectedMesh, out) : GetDefaultMesh(out);
    }
    STDMETHODIMP GetSelBone(IBone** out) noexcept override { return Hand(selectedBone, out); }
    // Kept, and the call written down with its mode.
    STDMETHODIMP SetSelBone(IBone* bone, ULONG flags) noexcept override
    {
        // A null bone clears the selection, after which GetSelBone answers E_FAIL; the call is
        // logged all the same.
        selectedBone = ComPtr<IBone>(bone);
        boneSelections.emplace_back(ComPtr<IBone>(bone), flags);
        return S_OK;
    }
    STDMETHODIMP GetSelAnimation(IAnimation** out) noexcept override { return Hand(selectedAnimation, out); }
    // Kept with a reference, so that a test can hand the listener an event
    // itself and read its answer; the cookie is the registration's number.
    STDMETHODIMP Listen(eEventSourceType source, IKinovaneEvents* listener, ULONG events, ULONG filter,
                        eListenerType type, LPCWSTR sourcePath, LPCWSTR filterPath, ULONG* cookie) noexcept override
    {
        // A host the test names, one that keeps listener records, takes the registration.
        if (listenThrough)
            return listenThrough->Listen(source, listener, events, filter, type, sourcePath, filterPath, cookie);
        if (!listener || !cookie)
            return E_POINTER;
        // Added before the cookie is taken from the size, so the first cookie is 1 and cookie n
        // belongs to registrations[n - 1].
        registrations.push_back({ComPtr<IKinovaneEvents>(listener), source, events, filter, type,
                                 sourcePath ? sourcePath : L"", filterPath ? filterPath : L""});
        *cookie = ULONG(registrations.size());
        return S_OK;
    }
    STDMETHODIMP StopListening(ULONG cookie) noexcept override
    {
        if (listenThrough)
            return listenThrough->StopListening(cookie);
        // The registration stays in the list; erasing it would shift the later entries and let a
        // cookie be given out twice.
        stopped.push_back(cookie);
        return S_OK;
    }

    // ---- the second interface ----
    STDMETHODIMP CreateHelpText(IVornHelpText**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DisplayHelpText(LPCWSTR text, LONG milliseconds) noexcept override
    {
        helpTexts.emplace_back(text ? text : L"", milliseconds);
        return S_OK;
    }
    STDMETHODIMP CreateVisualPluginFromDll(BSTR, BSTR, IVisualPlugin**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMeshPoseByFrame(LONG, IAnimation*, IMesh*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMeshPoseByTime(ULONG, IAnimation*, IMesh*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved1() noexcept override { return S_OK; }
    STDMETHODIMP Reserved2() noexcept override { return S_OK; }
    STDMETHODIMP Reserved3() noexcept override { return S_OK; }
    STDMETHODIMP Reserved4() noexcept override { return S_OK; }
    STDMETHODIMP AddImportPlugin(void*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP AddExportPlugin(void*) noexcept override { return E_NOTIMPL; }

    ComPtr<ICharacter> character;
    // Not owned: the fixture's handler_ holds it, and TearDown clears this pointer after letting
    // that go.
    CUndoHandler* handler = nullptr;
    ComPtr<ICharacterView> view;
    ComPtr<IUserObject> userInterface;
    // While set, both Listen and StopListening go to it, so a cookie is returned to the host that
    // gave it.
    ComPtr<IEditCharacter> listenThrough;
    ComPtr<IUserObject> selection;
    ComPtr<IMesh> selectedMesh;
    ComPtr<IBone> selectedBone;
    ComPtr<IAnimation> selectedAnimation;

    int openGroups = 0;
    int heldUpdates = 0;
    std::vector<std::pair<ULONG, LONG>> preventCalls;
    std::vector<ULONG> meshUpdates;
    // Off by default, so UpdateMesh merely logs; a test turns it on when it needs the mesh itself
    // to change.
    bool updatesMeshes = false;
    bool makesMeshes = false;
    std::wstring output;
    std::vector<std::pair<std::wstring, LONG>> helpTexts;
    std::vector<std::pair<ComPtr<IBone>, ULONG>> boneSelections;
    std::vector<std::pair<std::wstring, ComPtr<IAnimation>>> duplicated;
    struct Registration {
        ComPtr<IKinovaneEvents> listener;
        eEventSourceType source;
        ULONG events;
        ULONG filter;
        eListenerType type;
        std::wstring sourcePath;
        std::wstring filterPath;
    };
    std::vector<Registration> registrations;
    std::vector<ULONG> stopped;

private:
    // Shared by the getters: a null out answers E_POINTER, an empty holder E_FAIL. A caller
    // therefore has to check the result and not just the pointer.
    template <typename T>
    static HRESULT Hand(const ComPtr<T>& held, T** out) noexcept
    {
        if (!out)
            return E_POINTER;
        *out = held.CopyOut();
        return held ? S_OK : E_FAIL;
    }
};

// A started character with its skeleton, model and default mesh, the host
// above, undo recorded, and a command context over them.
class CommandFixture : public ::testing::Test, public StartedCharacter {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(top_ && character_) << "the character did not start";
        ASSERT_EQ(character_->GetSkeleton(skeleton_.put()), S_OK);
        ASSERT_EQ(character_->GetModel(model_.put()), S_OK);
        ASSERT_EQ(character_->GetDefaultMesh(mesh_.put()), S_OK);
        host_.Attach(new CCommandHost());
        host_->character = character_;
        view_.Attach(new CRedrawCountingView());
        host_->view = ComPtr<ICharacterView>(view_.Get());
        ASSERT_EQ(CUndoHandler::Create(ComponentUndoManagers(), handler_), S_OK);
        ASSERT_TRUE(handler_->HasManager()) << "LustranoUI.dll beside the test program";
        // Initialised before the character's root receives it below, so the root cannot report to
        // a handler that has no host yet.
        handler_->Init(&callback_, host_.Get(), top_.Get(), 100);
        ASSERT_EQ(root_->SetUndoEventHandler(handler_.Get()), S_OK);
        // Until this is set, the host's undo groups are merely counted and its Undo and Redo
        // answer E_FAIL.
        host_->handler = handler_.Get();
    }
    void TearDown() override
    {
        // A group left open gives 1 and one closed twice gives -1; both fail the test.
        EXPECT_EQ(host_->openGroups, 0) << "every undo group the commands open is closed";
        EXPECT_EQ(host_->heldUpdates, 0) << "every update the commands hold is let go";
        // Null when creating it failed in SetUp. The history is cleared first and the root
        // detached next, so the root no longer refers to the handler when the fixture drops it.
        if (handler_) {
            handler_->Clear();
            root_->SetUndoEventHandler(nullptr);
            handler_ = nullptr;
        }
        // Something else may still hold the host, so its references to the character's objects are
        // dropped here rather than left to its destructor.
        host_->handler = nullptr;
        host_->character = nullptr;
        host_->selection = nullptr;
        host_->selectedMesh = nullptr;
        host_->selectedBone = nullptr;
        host_->boneSelections.clear();
        host_->userInterface = nullptr;
        host_->selectedAnimation = nullptr;
        // A listener that refers back to the host would otherwise keep both alive.
        host_->registrations.clear();
        skeleton_ = nullptr;
        model_ = nullptr;
        mesh_ = nullptr;
    }

    // Marks the bone's transform selected or not, as the skeleton tree does;
    // selecting is not an edit, so no undo step is recorded.
    void SelectBone(IBone* bone, bool on = true)
    {
        ComPtr<IUserObject> object;
        ASSERT_EQ(bone->QueryInterface(IID_PPV_ARGS(object.put())), S_OK);
        ComPtr<IUserObject> matrix;
        // The Selected value belongs to this child of the bone, not to the bone itself.
        ASSERT_EQ(object->GetFirstChildByDerivedClassID(56, matrix.put()), S_OK);
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BOOL;
        value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        handler_->PreventUndoUnits(TRUE);
        // The result is kept and asserted after undo recording is allowed again: a failing ASSERT
        // returns at once and would leave recording off for the rest of the test.
        const HRESULT hr = matrix->SetValueByName(L"Selected", &value);
        handler_->PreventUndoUnits(FALSE);
        ASSERT_EQ(hr, S_OK);
    }

    // The context the dispatcher would gather now.
    commands::CommandContext Context(LONG modifiers = 0)
    {
        // A snapshot of the present selection; after Select or a change to hooks_ a test has to
        // ask for a new one.
        commands::CommandContext context;
        context.host = host_.Get();
        context.mesh = host_->selectedMesh ? host_->selectedMesh.Get() : mesh_.Get();
        context.model = model_.Get();
        context.current = host_->selection.Get();
        context.skeleton = skeleton_.Get();
        context.modifiers = modifiers;
        context.hooks = hooks_;
        return context;
    }

    void Select(IUnknown* object)
    {
        // Cleared first, so a null object means no selection and GetSelection answers E_FAIL.
        host_->selection = nullptr;
        if (object) {
            ASSERT_EQ(object->QueryInterface(IID_PPV_ARGS(host_->selection.put())), S_OK);
        }
    }

    // Undo steps recorded since the history was last cleared.
    int UndoSteps()
    {
        // Counts by really undoing until nothing is left or an undo fails, then redoing as many:
        // three steps mean three undos and three redos. The character passes through its earlier
        // states meanwhile, so events it fires on the way can reach listeners.
        int steps = 0;
        while (!LastUndo().empty() && handler_->Undo(1) == S_OK)
            ++steps;
        for (int i = 0; i < steps; ++i)
            handler_->Redo(1);
        return steps;
    }

    ComPtr<ISkeleton> skeleton_;
    ComPtr<IModel> model_;
    ComPtr<IMesh> mesh_;
    ComPtr<CCommandHost> host_;
    // Held by its concrete type so that tests can read redraws; the host sees the same object as
    // an ICharacterView.
    ComPtr<CRedrawCountingView> view_;
    commands::CommandHooks hooks_;
};

} // namespace kinovane::testing
