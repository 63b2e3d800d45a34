// The undo handler of one object tree. The tree's root reports every
// undoable change through IUndoEvents; the handler turns each report into an
// undo unit and hands it to the undo manager the program hands in (its
// component library's), which keeps the stacks and the groups. The host runs Undo and Redo through the
// handler and builds the texts of its Edit menu from it.
#pragma once

#include "EditScope.h"
#include "Kinovane_h.h"
#include "UndoHostCallback.h"
#include "UndoManager_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "undo/UndoUnits.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kinovane {

// Where a handler takes its undo manager (IOleUndoManager with IQdUndoMgr)
// and the parent units of its groups (IOleParentUndoUnit with
// IQdParentUndoUnit): each makes a new object and answers it as `iid`. The
// program hands in the classes of its component library.
struct UndoManagerSource {
    std::function<HRESULT(REFIID iid, void** out)> newManager;
    std::function<HRESULT(REFIID iid, void** out)> newGroup;
};

class CUndoHandler final : public CComObject<IUndoEvents, IUndoGroupRevert> {
public:
    // A handler with a manager from `source`; one whose manager cannot be
    // made is still made, and records nothing.
    static HRESULT Create(const UndoManagerSource& source, ComPtr<CUndoHandler>& out) noexcept;

    // The callback is not reference counted: the host outlives the handler.
    void Init(IUndoHostCallback* callback, IEditCharacter* host, IUserObject* root, LONG stackSize) noexcept;
    HRESULT SetStackSize(LONG stackSize) noexcept;
    // Drops the whole history and forgets the open groups. Units hold the
    // root they were recorded in: the host clears the history before it lets
    // the root go.
    void Clear() noexcept;
    // Runs up to `count` steps, stopping at the first failure; the last
    // result of the manager (S_OK without one).
    HRESULT Undo(LONG count) noexcept;
    HRESULT Redo(LONG count) noexcept;
    // "Undo" or "Redo", followed by a blank and the top unit's description
    // when it has one; cut to fit `size` characters with the terminator.
    void GetUndoText(wchar_t* buffer, size_t size) noexcept;
    void GetRedoText(wchar_t* buffer, size_t size) noexcept;
    HRESULT GetLastUndoDescription(BSTR* out) noexcept;
    HRESULT GetLastRedoDescription(BSTR* out) noexcept;
    bool HasManager() const noexcept { return manager_ != nullptr; }

    // ---- IUndoEvents ----
    STDMETHODIMP addUndoUnit(IOleUndoUnit* pUU) noexcept override;
    STDMETHODIMP undoGroupBegin(LPCWSTR Desc) noexcept override;
    STDMETHODIMP undoGroupEnd(BOOL Commit) noexcept override;
    STDMETHODIMP undoUpdates(DWORD dwPreventFlags, BOOL bPrevent, IOleUndoUnit** ppRet) noexcept override;
    STDMETHODIMP undoProperty(IUserObject* pobj, IUserProperty* pprop, LONG Dispid, LPCWSTR Name, VARIANT* pvarValue,
                              VARIANT* pvarOld, IOleUndoUnit** ppRet) noexcept override;
    STDMETHODIMP undoCreate(IUserObject* pParent, IUserObject* pobj, IUserObject* pNextObj) noexcept override;
    STDMETHODIMP undoRemove(IUserObject* pParent, IUserObject* pobj, IUserObject* pNextObj) noexcept override;
    STDMETHODIMP undoMove(IUserObject* pobj, IUserObject* pOldParent, IUserObject* pOldNext, IUserObject* pNewParent,
                          IUserObject* pNewNext, IOleUndoUnit** ppRet) noexcept override;
    STDMETHODIMP undoCopy(IUserObject* pobj, DWORD copyFlags, LPCWSTR Desc, IOleUndoUnit** ppRet) noexcept override;
    STDMETHODIMP undoMesh(IUserObject* pobj, DWORD meshFlags, LPCWSTR Desc, IOleUndoUnit** ppRet) noexcept override;
    STDMETHODIMP undoMeshEx(IUserObject* pobj, DWORD vertFlags, DWORD faceFlags, DWORD meshFlags, LPCWSTR Desc,
                            IOleUndoUnit** ppRet) noexcept override;
    STDMETHODIMP undoTexture(IUserObject* pobj, LPCWSTR Desc, IOleUndoUnit** ppRet) noexcept override;
    STDMETHODIMP undoTextureEx(IUserObject* pobj, LONG left, LONG top, LONG right, LONG bottom, LPCWSTR Desc,
                               IOleUndoUnit** ppRet) noexcept override;
    STDMETHODIMP PreventUndoUnits(BOOL bPrevent) noexcept override;
    STDMETHODIMP IsExecutingUndoUnit() noexcept override;
    STDMETHODIMP IsUndoEnabled() noexcept override;

    // ---- IUndoGroupRevert ----
    STDMETHODIMP RevertOpenGroup() noexcept override;

private:
    CUndoHandler() = default;
    ~CUndoHandler() override = default;

    // Units are made only with a manager and while nothing prevents them.
    bool CanRecord() const noexcept { return manager_ && preventCount_ == 0; }
    bool IsOfRoot(IUserObject* object) const noexcept;
    // Hands the unit to the caller (ppRet) or adds it to the manager.
    HRESULT Record(IOleUndoUnit* unit, IOleUndoUnit** ppRet) noexcept;
    // Tells the host after a change that landed outside every group.
    void NotifyOutsideGroups() noexcept;
    bool MergeIntoLastUnit(IUserObject* object, LPCWSTR name, VARIANT* value) noexcept;
    HRESULT RecordObjectUnit(IUserObject* parent, IUserObject* object, IUserObject* next, CObjectUndoUnit::State state,
                             const wchar_t* prefix) noexcept;
    template <typename Step>
    HRESULT RunSteps(LONG count, Step&& step) noexcept;
    // Runs `run` as an undo step runs: recording nothing, the views held.
    template <typename Run>
    HRESULT RunAsStep(Run&& run) noexcept;
    void GetMenuText(const wchar_t* verb, HRESULT (STDMETHODCALLTYPE IOleUndoManager::*last)(BSTR*), wchar_t* buffer,
                     size_t size) noexcept;

    IUndoHostCallback* callback_ = nullptr;
    ComPtr<IEditCharacter> host_;
    ComPtr<IUserObject> root_;
    LONG executingCount_ = 0;
    LONG preventCount_ = 0;
    ComPtr<IOleUndoManager> manager_;
    std::function<HRESULT(REFIID iid, void** out)> newGroup_;
    std::vector<ComPtr<IOleParentUndoUnit>> openGroups_; // innermost last
    std::shared_ptr<CUndoUnitPool<CPropertyUndoUnit>> propertyUnits_;
    std::shared_ptr<CUndoUnitPool<CObjectUndoUnit>> objectUnits_;
    std::shared_ptr<CUndoUnitPool<CCopyUndoUnit>> copyUnits_;
};

} // namespace kinovane
