// A host for the tests of the object model: the main frame's interface with
// every operation answering E_NOTIMPL except the window that owns messages;
// tests derive from it to answer what they need.
#pragma once

#include "com/ComObject.h"
#include "Kinovane_h.h"

namespace kinovane::testing {

// `Host` is IEditCharacter or an interface derived from it (the host's
// second interface); the object answers IEditCharacter either way.
template <typename Host>
class CTestHostOf : public CComObject<Host, Alias<IEditCharacter, Host>> {
public:
    // A test assigns this directly. While it is null, GetWindow still succeeds and hands out a
    // null handle, so a caller has to look at the handle too.
    HWND window = nullptr;

    STDMETHODIMP GetWindow(HWND* phwnd) noexcept override
    {
        // Checked before the write below, so a null pointer gets an error code instead of a crash.
        if (!phwnd)
            return E_POINTER;
        *phwnd = window;
        return S_OK;
    }
    // From here down the out pointers are left as they came, not set to null. A caller has to
    // start with a null pointer or go by the HRESULT before using one.
    STDMETHODIMP GetViewer(ICharacterView**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetCharacter(ICharacter**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetSkeleton(ISkeleton**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetModel(IModel**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultMesh(IMesh**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetUserInterface(IUserObject**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetNumVertexWeights(LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetNumVertexWeights(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP New(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPath(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetCurrentPath(LPCWSTR) noexcept override { return E_NOTIMPL; }
    // No root is made, so the caller has nothing to release or to pass to DestroyRoot. A test that
    // needs one builds its own and overrides this.
    STDMETHODIMP CreateRoot(LPCWSTR, LPCWSTR, LPCWSTR, IUserClassRoot**) noexcept override { return E_NOTIMPL; }
    // The root passed in is neither shut down nor released; its owner still has to do that.
    STDMETHODIMP DestroyRoot(IUserClassRoot*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP CreateUserInterface(LPCWSTR, LPCWSTR, LPCWSTR, IUserClassRoot**) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CreateCharacter(LPCWSTR, LPCWSTR, LPCWSTR, ICharacter**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DestroyCharacter(ICharacter*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP LoadCharacter(LPCWSTR, LONG, ICharacter*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SaveCharacter(LPCWSTR, LONG, ICharacter*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetTextureImportFilterList(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetTextureExportFilterList(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetImportFilterList(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetExportFilterList(BSTR*) noexcept override { return E_NOTIMPL; }
    // The state would come through the SHORT, which is not written; a failed call must not be read
    // as an answer of yes or no.
    STDMETHODIMP IsAnimating(SHORT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP StartAnimation(SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP StopAnimation() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Undo(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Redo(LONG) noexcept override { return E_NOTIMPL; }
    // No nesting depth is kept, so an EndUndoGroup without a matching begin gets the same answer
    // as a proper pair.
    STDMETHODIMP BeginUndoGroup(LPCWSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP EndUndoGroup(LONG) noexcept override { return E_NOTIMPL; }
    // There is no out parameter, so the HRESULT itself is the answer. E_NOTIMPL is neither S_OK
    // nor S_FALSE: a caller that compares with S_OK takes it as no, one that tests FAILED sees an
    // error.
    STDMETHODIMP IsExecutingUndoUnit() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP PreventUndoUnits(LONG) noexcept override { return E_NOTIMPL; }
    // CNotingHost overrides this with the same signature to log its arguments: flags 3 with
    // prevent 1 is noted as "host(3.1)".
    STDMETHODIMP PreventUpdates(ULONG, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DuplicateAnimation(LPCWSTR, IAnimation*, IAnimation**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DuplicateCharacter(ICharacter*, ICharacter**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP MergeCharacter(ICharacter*, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP MergeFile(LPCWSTR, LONG, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP RefreshToolbar() noexcept override { return E_NOTIMPL; }
    // Also overridden by CNotingHost, which logs the flags and ignores the mesh.
    STDMETHODIMP UpdateMesh(IMesh*, ULONG) noexcept override { return E_NOTIMPL; }
    // The texts given to this and to the output and log calls below are dropped; a test that
    // checks messages overrides the one it watches.
    STDMETHODIMP ScriptError(IUserObject*, LPCWSTR, LPCWSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OutputText(LPCWSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ClearOutput() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP LogText(LPCWSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP CreateMesh(IMesh**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP CreateTextureBlitter(ITextureBlitter**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP LoadTexture(LPCWSTR, LONG, ITexture*, eTextureFormat) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SaveTexture(LPCWSTR, LONG, ITexture*, eTextureFormat) noexcept override { return E_NOTIMPL; }
    // The value is not remembered, so IsDirty answers E_NOTIMPL whatever was set before.
    STDMETHODIMP SetDirty(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP IsDirty() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ResetUserInterface() noexcept override { return E_NOTIMPL; }
    // The listener is not kept and the last argument is not written, so no events arrive through
    // this host and StopListening has nothing to remove.
    STDMETHODIMP Listen(eEventSourceType, IKinovaneEvents*, ULONG, ULONG, eListenerType, LPCWSTR, LPCWSTR,
                        ULONG*) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP StopListening(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetSelection(IUserObject**) noexcept override { return E_NOTIMPL; }
    // The selection is not stored and gets no reference. A test that reads it back has to override
    // the setter and the getter together, and the same holds for the mesh, bone and animation
    // pairs.
    STDMETHODIMP SetSelection(IUserObject*, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetSelMesh(IMesh**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetSelMesh(IMesh*, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetSelBone(IBone**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetSelBone(IBone*, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetSelAnimation(IAnimation**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetSelAnimation(IAnimation*, ULONG) noexcept override { return E_NOTIMPL; }
};

using CTestHost = CTestHostOf<IEditCharacter>;

} // namespace kinovane::testing
