// The undo handler's side for the host: its manager, Undo and Redo, the menu
// texts, and the counts through which the roots learn whether units are
// being recorded or an undo step runs.
#include "undo/UndoHandler.h"

namespace kinovane {

namespace {

// The views stop redrawing while a step runs: mesh and view updates.
constexpr DWORD kStepUpdateFlags = 6;

} // namespace

// The manager may be missing, but not the unit pools: without one of them the creation fails.
// `out` stays null on every failure.
HRESULT CUndoHandler::Create(const UndoManagerSource& source, ComPtr<CUndoHandler>& out) noexcept
{
    out = nullptr;
    ComPtr<CUndoHandler> handler;
    handler.Attach(new (std::nothrow) CUndoHandler());
    if (!handler)
        return E_OUTOFMEMORY;
    handler->propertyUnits_ = CUndoUnitPool<CPropertyUndoUnit>::Create();
    handler->objectUnits_ = CUndoUnitPool<CObjectUndoUnit>::Create();
    handler->copyUnits_ = CUndoUnitPool<CCopyUndoUnit>::Create();
    if (!handler->propertyUnits_ || !handler->objectUnits_ || !handler->copyUnits_)
        return E_OUTOFMEMORY;
    // Copying a std::function can throw, and an exception leaving this noexcept method would end
    // the program.
    try {
        handler->newGroup_ = source.newGroup;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!source.newManager || FAILED(source.newManager(IID_IOleUndoManager, handler->manager_.put_void())))
        handler->manager_ = nullptr;
    out = std::move(handler);
    return S_OK;
}

void CUndoHandler::Init(IUndoHostCallback* callback, IEditCharacter* host, IUserObject* root, LONG stackSize) noexcept
{
    callback_ = callback;
    host_ = ComPtr<IEditCharacter>(host);
    root_ = ComPtr<IUserObject>(root);
    // The result is left aside, since a handler without a manager is set up in the same way.
    SetStackSize(stackSize);
}

HRESULT CUndoHandler::SetStackSize(LONG stackSize) noexcept
{
    ComPtr<IQdUndoMgr> sized;
    if (!manager_ || FAILED(manager_.As(&sized)))
        return E_FAIL;
    return sized->put_StackSize(stackSize);
}

void CUndoHandler::Clear() noexcept
{
    if (manager_)
        manager_->DiscardFrom(nullptr);
    // An undoGroupEnd that comes later for one of these groups finds no entry and answers S_FALSE.
    openGroups_.clear();
}

// Holds both counts and the views around `run`, and lifts them whether it succeeds or fails. `run`
// must report failure by its result; an exception would end the program.
template <typename Run>
HRESULT CUndoHandler::RunAsStep(Run&& run) noexcept
{
    // The units' own changes raise events but record nothing, and objects
    // they bring back keep their saved IDs and names.
    ++executingCount_;
    PreventUndoUnits(TRUE);
    if (callback_)
        callback_->PreventUpdates(kStepUpdateFlags, TRUE);
    const HRESULT result = run();
    if (callback_)
        callback_->PreventUpdates(kStepUpdateFlags, FALSE);
    PreventUndoUnits(FALSE);
    --executingCount_;
    // Comes last: when the host is told, the counts are back to what they were before the step.
    if (callback_)
        callback_->OnUndoChanged(TRUE);
    return result;
}

// All steps share one hold of the views and one notification. S_FALSE, as from an empty stack,
// does not stop the loop, and a count of zero still notifies the host.
template <typename Step>
HRESULT CUndoHandler::RunSteps(LONG count, Step&& step) noexcept
{
    if (!manager_)
        return S_OK;
    return RunAsStep([&] {
        HRESULT result = S_OK;
        for (LONG i = 0; i < count; ++i) {
            result = step();
            if (FAILED(result))
                break;
        }
        return result;
    });
}

// Runs the units of the innermost group but leaves the group in openGroups_: its undoGroupEnd is
// still due.
STDMETHODIMP CUndoHandler::RevertOpenGroup() noexcept
{
    if (openGroups_.empty())
        return S_FALSE;
    // A group held open while units were prevented recorded nothing.
    ComPtr<IOleParentUndoUnit> group = openGroups_.back();
    if (!group)
        return S_OK;
    // No manager is passed, so the units put nothing on the undo or redo stack.
    return RunAsStep([&] { return group->Do(nullptr); });
}

HRESULT CUndoHandler::Undo(LONG count) noexcept
{
    return RunSteps(count, [this] { return manager_->UndoTo(nullptr); });
}

HRESULT CUndoHandler::Redo(LONG count) noexcept
{
    return RunSteps(count, [this] { return manager_->RedoTo(nullptr); });
}

HRESULT CUndoHandler::GetLastUndoDescription(BSTR* out) noexcept
{
    if (out)
        *out = nullptr;
    return manager_ ? manager_->GetLastUndoDescription(out) : E_FAIL;
}

HRESULT CUndoHandler::GetLastRedoDescription(BSTR* out) noexcept
{
    if (out)
        *out = nullptr;
    return manager_ ? manager_->GetLastRedoDescription(out) : E_FAIL;
}

void CUndoHandler::GetMenuText(const wchar_t* verb, HRESULT (STDMETHODCALLTYPE IOleUndoManager::*last)(BSTR*),
                               wchar_t* buffer, size_t size) noexcept
{
    if (!buffer || size == 0)
        return;
    BSTR description = nullptr;
    if (manager_)
        (manager_.Get()->*last)(&description);
    if (description && *description)
        _snwprintf(buffer, size, L"%ls %ls", verb, description);
    else
        _snwprintf(buffer, size, L"%ls", verb);
    // _snwprintf writes no terminator when the text is cut. With size 8, "Redo Change height"
    // leaves "Redo Cha", and this line makes it "Redo Ch".
    buffer[size - 1] = L'\0';
    SysFreeString(description);
}

void CUndoHandler::GetUndoText(wchar_t* buffer, size_t size) noexcept
{
    GetMenuText(L"Undo", &IOleUndoManager::GetLastUndoDescription, buffer, size);
}

void CUndoHandler::GetRedoText(wchar_t* buffer, size_t size) noexcept
{
    GetMenuText(L"Redo", &IOleUndoManager::GetLastRedoDescription, buffer, size);
}

// Calls nest and must be paired: after TRUE, TRUE, FALSE the count is 1 and recording is still
// off. Recording needs a count of exactly 0.
STDMETHODIMP CUndoHandler::PreventUndoUnits(BOOL bPrevent) noexcept
{
    preventCount_ += bPrevent ? 1 : -1;
    return S_OK;
}

// S_FALSE is a success code too, so callers have to compare with S_OK rather than use SUCCEEDED.
STDMETHODIMP CUndoHandler::IsExecutingUndoUnit() noexcept
{
    return executingCount_ > 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CUndoHandler::IsUndoEnabled() noexcept
{
    return preventCount_ == 0 ? S_OK : S_FALSE;
}

} // namespace kinovane
