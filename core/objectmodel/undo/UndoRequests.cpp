// The root's requests to its undo handler, and the object operations that
// end in them. Objects never reach the undo manager themselves: the root
// forwards, or queues while it records, so that units and events keep the
// order in which the changes happened.
#include "events/EventDispatch.h"
#include "events/EventRecorder.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

// Carries undo requests from an object's method to the root, which calls the handler or appends an
// entry to the active recorder. A plain request is queued whole, while for a unit request the
// handler makes the unit at once and only the adding is queued. Both need an enabled handler;
// group boundaries need just an installed one. The handler pointer and the recorder are read under
// the tree lock, which has to nest, since methods holding it call others that take it again.
bool CUserClassRoot::IsUndoEnabled() noexcept
{
    CTreeLockGuard lock;
    // Only S_OK counts as enabled; S_FALSE is a success code but means disabled here, as does an
    // error.
    return undoHandler_ && undoHandler_->IsUndoEnabled() == S_OK;
}

HRESULT CUserClassRoot::IsExecutingUndoUnit() noexcept
{
    CTreeLockGuard lock;
    return undoHandler_ ? undoHandler_->IsExecutingUndoUnit() : E_FAIL;
}

HRESULT CUserClassRoot::PreventUndoUnitsOfHandler(BOOL prevent) noexcept
{
    CTreeLockGuard lock;
    // Neither the enabled state nor a recorder is consulted, so the call reaches a disabled
    // handler, and it is made at once even while other requests wait in a recording.
    return undoHandler_ ? undoHandler_->PreventUndoUnits(prevent) : E_FAIL;
}

// The handler is called without the lock (unless the caller holds it).
template <typename Entry, typename Call, typename... Args>
HRESULT CUserClassRoot::RequestPlain(Call&& call, Args&&... args) noexcept
{
    CTreeLockGuard lock;
    if (!IsUndoEnabled())
        return E_FAIL;
    if (CEventRecorder* recorder = ActiveRecorder())
        return recorder->Append<Entry>(std::forward<Args>(args)...);
    // The copy holds a reference, so the handler outlives the unlocked call even if another thread
    // replaces undoHandler_ meanwhile.
    ComPtr<IUndoEvents> handler = undoHandler_;
    lock.Unlock();
    return call(handler.Get());
}

// The unit is made and added under the lock, so that it describes the tree
// as it is now.
template <typename Call>
HRESULT CUserClassRoot::RequestUnit(Call&& call) noexcept
{
    CTreeLockGuard lock;
    if (!IsUndoEnabled())
        return E_FAIL;
    ComPtr<IUndoEvents> handler = undoHandler_;
    ComPtr<IOleUndoUnit> unit;
    // A handler may succeed without making a unit; its code is then returned and nothing is queued
    // or added.
    if (HRESULT hr = call(handler.Get(), unit.put()); FAILED(hr) || !unit)
        return hr;
    // The unit already exists at this point, even during a recording. Making it on replay instead
    // would describe the tree after later changes.
    if (CEventRecorder* recorder = ActiveRecorder())
        return recorder->Append<CUndoUnitEntry>(unit.Get());
    return handler->addUndoUnit(unit.Get());
}

STDMETHODIMP CUserClassRoot::AddUndoUnit(IOleUndoUnit* pUU) noexcept
{
    if (!pUU)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    if (!IsUndoEnabled())
        return E_FAIL;
    if (CEventRecorder* recorder = ActiveRecorder())
        return recorder->Append<CUndoUnitEntry>(pUU);
    return undoHandler_->addUndoUnit(pUU);
}

// ---- Plain requests ----

// Group boundaries reach the handler even while it prevents units: it pairs
// every end with its begin, so that a group opened before events were
// blocked is still closed by its end. While recording they are queued like
// every other request, the first of a recording included.
HRESULT CUserClassRoot::RequestUndoGroupBegin(const wchar_t* description) noexcept
{
    CTreeLockGuard lock;
    if (!undoHandler_)
        return E_FAIL;
    if (CEventRecorder* recorder = ActiveRecorder())
        return recorder->Append<CUndoGroupBeginEntry>(description);
    ComPtr<IUndoEvents> handler = undoHandler_;
    lock.Unlock();
    return handler->undoGroupBegin(description);
}

// Has to take the same route as the begin request: if a begin were queued and its end sent
// directly, the end would reach the handler first.
HRESULT CUserClassRoot::RequestUndoGroupEnd(BOOL commit) noexcept
{
    CTreeLockGuard lock;
    if (!undoHandler_)
        return E_FAIL;
    if (CEventRecorder* recorder = ActiveRecorder())
        return recorder->Append<CUndoGroupEndEntry>(commit);
    ComPtr<IUndoEvents> handler = undoHandler_;
    lock.Unlock();
    return handler->undoGroupEnd(commit);
}

HRESULT CUserClassRoot::RequestCreateUndo(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept
{
    // S_OK here does not mean that a request was made. It is returned before the handler is looked
    // at, so it also comes back when there is none.
    if (CapturedByConstruction(object))
        return S_OK;
    // The arguments are given twice: the lambda uses them for a direct call, the trailing list
    // fills the queued entry, and both must stay in step. The lambda can capture by reference
    // because RequestPlain calls it before returning and does not store it.
    return RequestPlain<CCreateUndoEntry>(
        [&](IUndoEvents* handler) {
            return handler->undoCreate(AsInterface(parent), AsInterface(object), AsInterface(next));
        },
        parent, object, next);
}

HRESULT CUserClassRoot::RequestRemoveUndo(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept
{
    if (CapturedByConstruction(object))
        return S_OK;
    return RequestPlain<CRemoveUndoEntry>(
        [&](IUndoEvents* handler) {
            return handler->undoRemove(AsInterface(parent), AsInterface(object), AsInterface(next));
        },
        parent, object, next);
}

HRESULT CUserClassRoot::RequestPropertyUndo(CUserObject* object, CUserObject* property, LONG propID,
                                            const wchar_t* name, VARIANT* newValue, VARIANT* oldValue) noexcept
{
    if (CapturedByConstruction(object))
        return S_OK;
    // Both routes pass the new value before the old one; a swap in just one would make recorded
    // and direct requests differ.
    return RequestPlain<CPropertyUndoEntry>(
        [&](IUndoEvents* handler) {
            return handler->undoProperty(AsInterface(object), AsPropertyInterface(property), propID, name, newValue,
                                         oldValue, nullptr);
        },
        object, property, propID, name, newValue, oldValue);
}

// ---- Unit requests ----

HRESULT CUserClassRoot::RequestUpdatesUndo(DWORD preventFlags, BOOL prevent) noexcept
{
    return RequestUnit(
        [&](IUndoEvents* handler, IOleUndoUnit** unit) { return handler->undoUpdates(preventFlags, prevent, unit); });
}

HRESULT CUserClassRoot::RequestMoveUndo(CUserObject* object, CUserObject* oldParent, CUserObject* oldNext) noexcept
{
    // Call this after the move: the caller supplies the old place, while the new one is read from
    // the object under the lock that RequestUnit holds. Before the move both places would be the
    // same. CapturedByConstruction is not asked here, unlike in the other requests about an
    // object.
    return RequestUnit([&](IUndoEvents* handler, IOleUndoUnit** unit) {
        return handler->undoMove(AsInterface(object), AsInterface(oldParent), AsInterface(oldNext),
                                 AsInterface(object->Parent()), AsInterface(object->NextSibling()), unit);
    });
}

HRESULT CUserClassRoot::RequestCopyUndo(CUserObject* object, DWORD copyFlags, const wchar_t* description) noexcept
{
    if (CapturedByConstruction(object))
        return S_OK;
    // The unit is made during this call, so a caller that wants the earlier state kept has to ask
    // before it changes the object.
    return RequestUnit([&](IUndoEvents* handler, IOleUndoUnit** unit) {
        return handler->undoCopy(AsInterface(object), copyFlags, description, unit);
    });
}

HRESULT CUserClassRoot::RequestMeshUndo(CUserObject* object, DWORD meshFlags, const wchar_t* description) noexcept
{
    if (CapturedByConstruction(object))
        return S_OK;
    return RequestUnit([&](IUndoEvents* handler, IOleUndoUnit** unit) {
        return handler->undoMesh(AsInterface(object), meshFlags, description, unit);
    });
}

HRESULT CUserClassRoot::RequestMeshUndoEx(CUserObject* object, DWORD vertexFlags, DWORD faceFlags, DWORD meshFlags,
                                          const wchar_t* description) noexcept
{
    if (CapturedByConstruction(object))
        return S_OK;
    return RequestUnit([&](IUndoEvents* handler, IOleUndoUnit** unit) {
        return handler->undoMeshEx(AsInterface(object), vertexFlags, faceFlags, meshFlags, description, unit);
    });
}

HRESULT CUserClassRoot::RequestTextureUndo(CUserObject* object, const wchar_t* description) noexcept
{
    if (CapturedByConstruction(object))
        return S_OK;
    return RequestUnit([&](IUndoEvents* handler, IOleUndoUnit** unit) {
        return handler->undoTexture(AsInterface(object), description, unit);
    });
}

HRESULT CUserClassRoot::RequestTextureUndoEx(CUserObject* object, LONG left, LONG top, LONG right, LONG bottom,
                                             const wchar_t* description) noexcept
{
    if (CapturedByConstruction(object))
        return S_OK;
    // The rectangle goes to the handler as given, in the order left, top, right, bottom.
    return RequestUnit([&](IUndoEvents* handler, IOleUndoUnit** unit) {
        return handler->undoTextureEx(AsInterface(object), left, top, right, bottom, description, unit);
    });
}

HRESULT CUserClassRoot::RequestPreventUpdates(DWORD preventFlags, BOOL prevent) noexcept
{
    {
        // The inner block gives up this lock before the unit request, which takes it again for
        // itself. A value from BlockedOrQueued is the final answer, and no unit is requested now.
        CTreeLockGuard lock;
        if (auto queued = BlockedOrQueued<CPreventUpdatesEntry>(preventFlags, prevent))
            return *queued;
    }
    // The result is dropped, so a missing or disabled handler does not make the call fail:
    // PreventUpdates(6, TRUE) still gives S_OK.
    RequestUpdatesUndo(preventFlags, prevent);
    return S_OK;
}

// ---- The object operations ----

STDMETHODIMP CUserObject::BeginUndoGroup(LPCWSTR undoDesc) noexcept
{
    // An object without a root answers E_FAIL, the same code that a root without a handler gives.
    return root_ ? root_->RequestUndoGroupBegin(undoDesc) : E_FAIL;
}

STDMETHODIMP CUserObject::EndUndoGroup(BOOL Commit) noexcept
{
    return root_ ? root_->RequestUndoGroupEnd(Commit) : E_FAIL;
}

STDMETHODIMP CUserObject::AddCopyUndoUnit(DWORD copyFlags, LPCWSTR undoDesc) noexcept
{
    return root_ ? root_->RequestCopyUndo(this, copyFlags, undoDesc) : E_FAIL;
}

STDMETHODIMP CUserObject::PreventUndoUnits(BOOL bPrevent) noexcept
{
    return root_ ? root_->PreventUndoUnitsOfHandler(bPrevent) : E_FAIL;
}

STDMETHODIMP CUserObject::PreventUpdates(DWORD dwPreventFlags, BOOL bPrevent) noexcept
{
    return root_ ? root_->RequestPreventUpdates(dwPreventFlags, bPrevent) : E_FAIL;
}

} // namespace kinovane
