// The host interface: the slots that read or change the frame's document
// state directly. Slots whose work belongs to components that have not landed
// (views, plug-ins, file roads) answer as they do without those components.
#include "MainFrame.h"

#include "AnimationView.h"

#include "CharacterView.h"
#include "HostSlots.h"
#include "InfoTip.h"
#include "MeshPose.h"
#include "ShellPaths.h"
#include "blitter/TextureBlitter.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "mesh/MeshCore.h"
#include "model/ModelClassIDs.h"
#include "tree/ProgramServices.h"
#include "undo/UndoHandler.h"
#include "UserInterfaceBuilder.h"
#include "tree/Locks.h"

namespace kinovane::shell {

namespace {

// *out gets what the getter gives, or null with `missing` when there is no source.
template <typename Source, typename Out, typename Get>
HRESULT FromCharacter(Source* source, Out** out, Get get) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!source)
        return E_FAIL;
    return get(source, out);
}

// A missing object shows up twice for the caller, as a null *out and as E_FAIL, so testing either
// one is enough.
template <typename Interface>
HRESULT CopyHeld(const ComPtr<Interface>& held, Interface** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = held.CopyOut();
    return held ? S_OK : E_FAIL;
}

} // namespace

STDMETHODIMP CMainFrame::GetWindow(HWND* phwnd) noexcept
{
    if (!phwnd)
        return E_POINTER;
    *phwnd = window_;
    return S_OK;
}

STDMETHODIMP CMainFrame::GetCharacter(ICharacter** ppChar) noexcept
{
    // The document hands over a bare pointer; wrapping it in a temporary ComPtr lets CopyHeld
    // treat it like the held selections, including E_FAIL when there is no character.
    return CopyHeld(ComPtr<ICharacter>(document_.Character()), ppChar);
}

STDMETHODIMP CMainFrame::GetSkeleton(ISkeleton** ppSkeleton) noexcept
{
    return FromCharacter(document_.Character(), ppSkeleton,
                         [](ICharacter* character, ISkeleton** out) { return character->GetSkeleton(out); });
}

STDMETHODIMP CMainFrame::GetModel(IModel** ppModel) noexcept
{
    return FromCharacter(document_.Character(), ppModel,
                         [](ICharacter* character, IModel** out) { return character->GetModel(out); });
}

STDMETHODIMP CMainFrame::GetDefaultMesh(IMesh** ppMesh) noexcept
{
    if (!ppMesh)
        return E_POINTER;
    *ppMesh = nullptr;
    ComPtr<IModel> model;
    // Without a character GetModel already fails with E_FAIL. A call that succeeds but delivers no
    // model is turned into E_FAIL as well, so the dereference below always has an object.
    if (HRESULT hr = GetModel(model.put()); FAILED(hr) || !model)
        return FAILED(hr) ? hr : E_FAIL;
    return model->GetDefaultMesh(ppMesh);
}

STDMETHODIMP CMainFrame::GetUserInterface(IUserObject** ppUI) noexcept
{
    if (!ppUI)
        return E_POINTER;
    *ppUI = nullptr;
    if (!userInterface_)
        return E_FAIL;
    // QueryInterface adds the reference that the caller must release.
    return userInterface_->QueryInterface(__uuidof(IUserObject), reinterpret_cast<void**>(ppUI));
}

STDMETHODIMP CMainFrame::GetNumVertexWeights(LONG* pNumWeights) noexcept
{
    if (!pNumWeights)
        return E_POINTER;
    *pNumWeights = vertexWeights_;
    return S_OK;
}

STDMETHODIMP CMainFrame::SetNumVertexWeights(LONG) noexcept
{
    // The preference object "./Schema/Preferences/Edit" comes with the user-interface root.
    return E_FAIL;
}

STDMETHODIMP CMainFrame::New(LONG bCheckSave) noexcept
{
    // OpenFile passes an imported character to the same method; here it is null. Any nonzero
    // bCheckSave arrives as true.
    return NewCharacter(nullptr, true, bCheckSave != 0) ? S_OK : E_FAIL;
}

// The caller owns the returned BSTR and frees it with SysFreeString. An empty document path is not
// an error: it gives an empty string and S_OK, and a null result means the allocation failed.
STDMETHODIMP CMainFrame::GetCurrentPath(BSTR* pPath) noexcept
{
    if (!pPath)
        return E_POINTER;
    *pPath = SysAllocString(AnsiToWide(document_.Path().c_str()).c_str());
    return *pPath ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMainFrame::SetCurrentPath(LPCWSTR path) noexcept
{
    return ComBoundary([&] {
        document_.SetPathAndTitle(WideToAnsi(path));
        SetTitle();
        return S_OK;
    });
}

STDMETHODIMP CMainFrame::StopAnimation() noexcept
{
    // Writing the current frame back snaps the animation's time to that
    // frame, which the view then shows.
    LONG frame = 0;
    ULONG time = 0;
    // The chain stops at the first failure, so the view's time is set only after the frame was
    // read, written back and the resulting time read again. Without a selected animation or a view
    // the whole step is skipped.
    if (selectedAnimation_ && view_ && SUCCEEDED(selectedAnimation_->get_CurrentFrame(&frame)) &&
        SUCCEEDED(selectedAnimation_->put_CurrentFrame(frame)) && SUCCEEDED(selectedAnimation_->get_CurrentTime(&time)))
        BestEffort(view_->put_Time(time));
    // Playing is stopped whether or not the snap above worked, and the return value speaks for the
    // animation bar alone.
    return animationBar_ ? animationBar_->put_Play(0) : E_FAIL;
}

STDMETHODIMP CMainFrame::Undo(LONG numToUndo) noexcept
{
    return StepHistory(&CDocument::Undo, numToUndo);
}

STDMETHODIMP CMainFrame::Redo(LONG numToRedo) noexcept
{
    return StepHistory(&CDocument::Redo, numToRedo);
}

// Undo and Redo share this body and differ only in the document method they pass in. The selection
// refresh is scheduled whatever the step returned, and the caller gets the step's own result.
HRESULT CMainFrame::StepHistory(HRESULT (CDocument::*step)(LONG) noexcept, LONG count) noexcept
{
    // Zero is let through to the document; only negative counts are refused, before anything is
    // touched.
    if (count < 0)
        return E_INVALIDARG;
    if (!document_.UndoHandler())
        return E_FAIL;
    // The selection is shown again: an undone step may have changed or removed it.
    const HRESULT result = (document_.*step)(count);
    ScheduleSelectionRefresh();
    return result;
}

STDMETHODIMP CMainFrame::BeginUndoGroup(LPCWSTR desc) noexcept
{
    return document_.BeginUndoGroup(desc);
}

STDMETHODIMP CMainFrame::EndUndoGroup(LONG commit) noexcept
{
    return document_.EndUndoGroup(commit);
}

STDMETHODIMP CMainFrame::IsExecutingUndoUnit() noexcept
{
    return document_.IsExecutingUndoUnit();
}

STDMETHODIMP CMainFrame::PreventUndoUnits(LONG prevent) noexcept
{
    return document_.PreventUndoUnits(prevent);
}

STDMETHODIMP CMainFrame::PreventUpdates(ULONG preventFlags, LONG prevent) noexcept
{
    return document_.PreventUpdates(preventFlags, prevent);
}

// The bits of flags choose the parts: 1 is the Skeleton tree, 2 and 4 go to the 3D view, and 8
// suppresses the tree rebuild at the end. The view gets the flags unchanged, with the other bits
// still in them.
HRESULT CMainFrame::UpdateSwitch(DWORD flags, BOOL prevent) noexcept
{
    // The Skeleton tree sits out a batch of changes and is brought up to date
    // once, when the last prevention ends (unless the caller says it will).
    if (flags & 1) {
        // Preventions nest, so this is a counter and not a switch. Two preventions followed by two
        // releases take it through 1, 2, 1, 0, and the rebuild runs at the final 0. It is not
        // clamped, so callers must pair each prevention with one release.
        treePrevention_ += prevent ? 1 : -1;
        if (IQdObjectTree* skeleton = Tree(1))
            skeleton->BlockEvents(prevent ? 1 : 0);
        if (treePrevention_ == 0 && !(flags & 8))
            ResynchroniseTrees();
    }
    // Drawing and the texture caches are the 3D view's.
    if ((flags & 6) && view_)
        view_->PreventUpdates(flags, prevent);
    return S_OK;
}

void CMainFrame::ResynchroniseTrees() noexcept
{
    IQdObjectTree* skeleton = Tree(1);
    if (!skeleton)
        return;
    // The guard is declared before root and lives to the end of the function, so the tree lock
    // covers the quiet period, the refresh and the unblocking of events.
    CTreeLockGuard lock;
    ComPtr<IUserClassRoot> root;
    if (document_.Character())
        BestEffort(document_.Character()->QueryInterface(__uuidof(IUserClassRoot), root.put_void()));
    // The rebuild reads the whole tree: the root stays quiet meanwhile, so that
    // no event reaches a tree half-way through it.
    if (root)
        root->BlockEvents(TRUE);
    // Without a character, or when it offers no root interface, the refresh still runs and the
    // event blocking on both sides is skipped.
    pluginhost::SendRefresh(skeleton);
    if (root)
        root->BlockEvents(FALSE);
}

STDMETHODIMP CMainFrame::UpdateMesh(IMesh* mesh, ULONG meshFlags) noexcept
{
    const HRESULT result = UpdateMeshes(document_.Character(), mesh, meshFlags);
    // Bit 4 asks for an immediate redraw and a fresh look at the command states. Both happen even
    // if UpdateMeshes failed; its result is still what the caller gets.
    if (meshFlags & 4) {
        ComPtr<ICharacterView> view;
        if (SUCCEEDED(GetViewer(view.put())) && view)
            view->Redraw(TRUE);
        RequestCommandStateUpdate();
    }
    return result;
}

STDMETHODIMP CMainFrame::ScriptError(IUserObject* script, LPCWSTR title, LPCWSTR errorMsg) noexcept
{
    if (!script || !title || !errorMsg)
        return E_INVALIDARG;
    // The mouse capture is given up and the animation stopped before the message box opens, since
    // a script may fail while either is active. The result of StopAnimation is ignored because a
    // frame without an animation bar must still report the error.
    ReleaseCapture();
    StopAnimation();
    ReportMessage(window_, errorMsg, title, MB_OK | MB_ICONERROR);
    return S_OK;
}

STDMETHODIMP CMainFrame::OutputText(LPCWSTR text) noexcept
{
    if (!text || !*text)
        return E_INVALIDARG;
    // Without an output window the text is dropped and the call still succeeds, so callers need
    // not know whether the window exists.
    if (!output_)
        return S_OK;
    // Each text is a line of its own, and the end stays in sight.
    const std::wstring_view line(text);
    // A line break is added only when the text lacks one: "done" is inserted as "done" and then a
    // break, while "done\r\n" goes in once. A lone "\n" at the end does not count as a break.
    for (const wchar_t* piece : {text, line.ends_with(L"\r\n") ? nullptr : L"\r\n"}) {
        if (!piece)
            continue;
        // The end is measured again on each pass because the first insertion moves it. Selecting
        // from end to end puts the caret there, so EM_REPLACESEL appends and overwrites nothing.
        const int end = GetWindowTextLengthW(output_);
        SendMessageW(output_, EM_SETSEL, end, end);
        SendMessageW(output_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece));
    }
    // Scrolling by the total line count asks for more than is needed on purpose; the edit control
    // stops at its last line.
    SendMessageW(output_, EM_LINESCROLL, 0, SendMessageW(output_, EM_GETLINECOUNT, 0, 0));
    return S_OK;
}

STDMETHODIMP CMainFrame::ClearOutput() noexcept
{
    if (output_)
        SetWindowTextW(output_, L"");
    return S_OK;
}

STDMETHODIMP CMainFrame::LogText(LPCWSTR text) noexcept
{
    if (!text)
        return E_INVALIDARG;
    WriteLog(text);
    return S_OK;
}

STDMETHODIMP CMainFrame::CreateMesh(IMesh** ppMesh) noexcept
{
    if (!ppMesh)
        return E_POINTER;
    return CMesh::Create(ppMesh);
}

STDMETHODIMP CMainFrame::CreateTextureBlitter(ITextureBlitter** ppBlitter) noexcept
{
    if (!ppBlitter)
        return E_POINTER;
    *ppBlitter = nullptr;
    const HRESULT hr = ::kinovane::CreateTextureBlitter(ppBlitter);
    // Whatever the cause, a failure reaches the caller as E_OUTOFMEMORY, while success codes pass
    // unchanged.
    return FAILED(hr) ? E_OUTOFMEMORY : hr;
}

STDMETHODIMP CMainFrame::SetDirty(LONG dirty) noexcept
{
    document_.SetDirty(dirty);
    return S_OK;
}

STDMETHODIMP CMainFrame::IsDirty() noexcept
{
    // The answer is the HRESULT itself; there is no out parameter.
    return document_.IsDirty();
}

STDMETHODIMP CMainFrame::Listen(eEventSourceType eventSource, IKinovaneEvents* listener, ULONG events, ULONG filter,
                                eListenerType type, LPCWSTR srcPath, LPCWSTR filterPath, ULONG* pCookie) noexcept
{
    return ComBoundary([&] {
        // The roots are passed to Add as bare pointers, so this vector holds the references that
        // keep them alive until the call is over.
        std::vector<ComPtr<IUserObject>> held;
        auto add = [&held](IUnknown* root) {
            ComPtr<IUserObject> top;
            if (root && SUCCEEDED(root->QueryInterface(__uuidof(IUserObject), top.put_void())))
                held.push_back(top);
        };
        // A null root, or one without IUserObject, is skipped. With esActiveChar and no character,
        // or with another source value, the list stays empty and Add is still called to decide
        // what that means.
        if (eventSource == esAll)
            for (const ComPtr<IUserClassRoot>& root : roots_)
                add(root.Get());
        else if (eventSource == esActiveChar)
            add(document_.Character());
        else if (eventSource == esUserInterface)
            add(userInterface_.Get());
        std::vector<IUserObject*> roots;
        for (const ComPtr<IUserObject>& top : held)
            roots.push_back(top.Get());
        return listeners_.Add(eventSource, listener, events, filter, type, srcPath, filterPath, roots, pCookie);
    });
}

STDMETHODIMP CMainFrame::StopListening(ULONG cookie) noexcept
{
    return listeners_.Remove(cookie);
}

// ---- Selection ----

STDMETHODIMP CMainFrame::GetSelection(IUserObject** ppObj) noexcept
{
    if (!ppObj)
        return E_POINTER;
    *ppObj = nullptr;
    if (!selected_)
        return E_FAIL;
    return selected_->QueryInterface(__uuidof(IUserObject), reinterpret_cast<void**>(ppObj));
}

STDMETHODIMP CMainFrame::SetSelection(IUserObject* newVal, ULONG flags) noexcept
{
    return SetSelectedObject(newVal, flags);
}

STDMETHODIMP CMainFrame::GetSelMesh(IMesh** ppMesh) noexcept
{
    if (!ppMesh)
        return E_POINTER;
    if (selectedMesh_) {
        *ppMesh = selectedMesh_.CopyOut();
        return S_OK;
    }
    // No explicit selection falls back to the model's default mesh, so clearing the selected mesh
    // does not make this call fail as long as the character has one. GetSelBone and
    // GetSelAnimation have no such fallback.
    return GetDefaultMesh(ppMesh);
}

STDMETHODIMP CMainFrame::SetSelMesh(IMesh* newVal, ULONG) noexcept
{
    // Null is accepted and clears the selection. An object of another character is refused before
    // the old selection is replaced; the bone and animation setters keep the same rule.
    if (newVal && !OfCurrentCharacter(newVal))
        return E_INVALIDARG;
    selectedMesh_ = ComPtr<IMesh>(newVal);
    return S_OK;
}

STDMETHODIMP CMainFrame::GetSelBone(IBone** ppBone) noexcept
{
    return CopyHeld(selectedBone_, ppBone);
}

STDMETHODIMP CMainFrame::SetSelBone(IBone* newVal, ULONG) noexcept
{
    if (newVal && !OfCurrentCharacter(newVal))
        return E_INVALIDARG;
    selectedBone_ = ComPtr<IBone>(newVal);
    return S_OK;
}

STDMETHODIMP CMainFrame::GetSelAnimation(IAnimation** ppAnim) noexcept
{
    return CopyHeld(selectedAnimation_, ppAnim);
}

STDMETHODIMP CMainFrame::SetSelAnimation(IAnimation* newVal, ULONG) noexcept
{
    if (newVal && !OfCurrentCharacter(newVal))
        return E_INVALIDARG;
    selectedAnimation_ = ComPtr<IAnimation>(newVal);
    // Unlike the mesh and bone setters, this one also updates the display, and it does so after
    // the new value is stored, also when that value is null.
    ShowSelectedAnimation();
    return S_OK;
}

// ---- IEditCharacter2 ----

STDMETHODIMP CMainFrame::CreateHelpText(IVornHelpText** ppHelp) noexcept
{
    if (!ppHelp)
        return E_POINTER;
    *ppHelp = nullptr;
    return FAILED(uikit::CInfoTipObject::Create(window_, ppHelp)) ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CMainFrame::DisplayHelpText(LPCWSTR text, LONG milliseconds) noexcept
{
    if (!helpText_)
        return E_FAIL;
    // The old text is hidden first in every case, so a null text is the way to take the help away.
    helpText_->Show(0, 0, FALSE, 0, 0);
    if (!text)
        return S_OK;
    helpText_->SetText(text, 0);
    // Zero milliseconds stands for the default of 5000, that is five seconds; another value is
    // passed on as given.
    return helpText_->Show(0, 0, TRUE, milliseconds ? milliseconds : 5000, HELP_USE_DEFAULTS | HELP_TIMER_CLOSE);
}

STDMETHODIMP CMainFrame::GetMeshPoseByFrame(LONG frame, IAnimation* anim, IMesh* mesh) noexcept
{
    // The rate stays 0 when there is no animation or it cannot tell its rate, and
    // FrameToMilliseconds is handed that 0. The pose itself is left to GetMeshPoseByTime, so both
    // calls share one path.
    float framesPerSecond = 0.0f;
    if (anim)
        BestEffort(anim->get_FPS(&framesPerSecond));
    return GetMeshPoseByTime(FrameToMilliseconds(frame, framesPerSecond), anim, mesh);
}

STDMETHODIMP CMainFrame::GetMeshPoseByTime(ULONG time, IAnimation* anim, IMesh* mesh) noexcept
{
    return PoseSelectedMesh(this, time, anim, mesh);
}

} // namespace kinovane::shell
