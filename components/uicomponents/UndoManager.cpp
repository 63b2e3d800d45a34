#include "UndoManager.h"
#include "UndoUnitEnumerator.h"
#include "com/EnumSnapshot.h"

namespace kinovane {
namespace {

constexpr PROPCAT kUndoStackCategory = 1;
constexpr UINT kUndoStackCategoryName = 130;

} // namespace

// ---------------------------------------------------------------- IQdUndoMgr

STDMETHODIMP CUndoManager::get_StackSize(LONG* size) noexcept
{
    if (!size)
        return E_POINTER;
    *size = stackSize_;
    return S_OK;
}

// Stored as given: a smaller limit trims nothing now; the next Add trims the
// stack down to it.
STDMETHODIMP CUndoManager::put_StackSize(LONG size) noexcept
{
    stackSize_ = size;
    return S_OK;
}

STDMETHODIMP CUndoManager::GetLastUndoUnit(IOleUndoUnit** unit) noexcept
{
    return TopUnit(undo_, unit);
}

STDMETHODIMP CUndoManager::GetLastRedoUnit(IOleUndoUnit** unit) noexcept
{
    return TopUnit(redo_, unit);
}

HRESULT CUndoManager::TopUnit(const UndoUnitStack& stack, IOleUndoUnit** unit) noexcept
{
    if (!unit)
        return E_POINTER;
    *unit = nullptr;
    if (stack.empty())
        return S_OK;
    return stack.back()->QueryInterface(__uuidof(IOleUndoUnit), reinterpret_cast<void**>(unit));
}

// ------------------------------------------------ IConnectionPointContainer

STDMETHODIMP CUndoManager::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    return CEnumSnapshot<IEnumConnectionPoints, IConnectionPoint*>::Create(nullptr, 0,
                                                                           static_cast<IOleUndoManager*>(this), points);
}

STDMETHODIMP CUndoManager::FindConnectionPoint(REFIID, IConnectionPoint** point) noexcept
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    return CONNECT_E_NOCONNECTION;
}

// ----------------------------------------------------- ICategorizeProperties

STDMETHODIMP CUndoManager::MapPropertyToCategory(DISPID, PROPCAT* category) noexcept
{
    if (!category)
        return E_POINTER;
    *category = kUndoStackCategory;
    return S_OK;
}

STDMETHODIMP CUndoManager::GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    if (category != kUndoStackCategory)
        return E_NOTIMPL;
    // With a length of 0 the loader hands out the resource's own text, which
    // is not terminated: the length it returns is the only bound.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(ModuleInstance(), kUndoStackCategoryName, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text)
        return E_FAIL;
    *name = SysAllocStringLen(text, static_cast<UINT>(length));
    return *name ? S_OK : E_OUTOFMEMORY;
}

// ----------------------------------------------------------- IOleUndoManager

STDMETHODIMP CUndoManager::Open(IOleParentUndoUnit* parent) noexcept
{
    if (!enabled_)
        return S_OK;
    if (!parent)
        return E_POINTER;
    return group_.Open(parent);
}

STDMETHODIMP CUndoManager::Close(IOleParentUndoUnit* parent, BOOL commit) noexcept
{
    if (!enabled_)
        return S_OK;
    ComPtr<IOleParentUndoUnit> kept;
    const HRESULT result = group_.Close(parent, commit, &kept);
    if (kept)
        return AddOutermost(kept.Get());
    return result;
}

STDMETHODIMP CUndoManager::Add(IOleUndoUnit* unit) noexcept
{
    if (!enabled_)
        return S_OK;
    if (!unit)
        return E_POINTER;
    if (group_.IsOpen())
        return group_.Add(unit);
    return AddOutermost(unit);
}

HRESULT CUndoManager::AddOutermost(IOleUndoUnit* unit) noexcept
{
    return ComBoundary([&] {
        ReserveOneMore(undo_);
        undo_.push_back(ComPtr<IOleUndoUnit>(unit));
        ReleaseAllUnits(redo_);
        // A limit of N keeps the N latest units.
        if (stackSize_ > 0)
            DropOldest(undo_, undo_.size() - std::min(undo_.size(), static_cast<size_t>(stackSize_)));
        return S_OK;
    });
}

STDMETHODIMP CUndoManager::GetOpenParentState(DWORD* state) noexcept
{
    if (!state)
        return E_POINTER;
    if (!enabled_) {
        *state = UAS_BLOCKED;
        return S_OK;
    }
    if (!group_.IsOpen())
        return S_FALSE;
    return group_.Parent()->GetParentState(state);
}

STDMETHODIMP CUndoManager::DiscardFrom(IOleUndoUnit* unit) noexcept
{
    if (!enabled_)
        return E_UNEXPECTED;
    if (!unit) {
        group_.Discard();
        ReleaseAllUnits(undo_);
        ReleaseAllUnits(redo_);
        return S_OK;
    }
    if (group_.IsOpen() && group_.Parent()->FindUnit(unit) == S_OK) {
        group_.Discard(); // the whole open group goes; no parent stays open
        return S_OK;
    }
    if (DiscardThrough(undo_, unit) || DiscardThrough(redo_, unit))
        return S_OK;
    return E_INVALIDARG;
}

STDMETHODIMP CUndoManager::UndoTo(IOleUndoUnit* unit) noexcept
{
    return StepThrough(undo_, redo_, unit);
}

STDMETHODIMP CUndoManager::RedoTo(IOleUndoUnit* unit) noexcept
{
    return StepThrough(redo_, undo_, unit);
}

// Runs units from the top of one stack onto the other: one step when unit is
// null, else every step down to unit. A failed step empties both stacks.
HRESULT CUndoManager::StepThrough(UndoUnitStack& from, UndoUnitStack& to, IOleUndoUnit* unit) noexcept
{
    if (!enabled_)
        return E_UNEXPECTED;
    if (!unit && from.empty())
        return S_FALSE;
    // An open group is one step of its own: it is committed first.
    Close(nullptr, TRUE);
    size_t steps = 1;
    if (unit) {
        const auto found = std::find_if(from.begin(), from.end(),
                                        [unit](const ComPtr<IOleUndoUnit>& entry) { return entry.Get() == unit; });
        if (found == from.end())
            return E_INVALIDARG;
        steps = static_cast<size_t>(from.end() - found);
    }
    HRESULT result = S_OK;
    for (size_t step = 0; step < steps; ++step) {
        result = Step(from, to);
        if (FAILED(result)) {
            ReleaseAllUnits(undo_);
            ReleaseAllUnits(redo_);
            break;
        }
    }
    return result;
}

HRESULT CUndoManager::Step(UndoUnitStack& from, UndoUnitStack& to) noexcept
{
    if (from.empty())
        return S_OK;
    // The unit runs on a reference of its own: while it runs it may add units,
    // which can push it out of a limited stack, or discard the history.
    ComPtr<IOleUndoUnit> unit = from.back();
    // Room first, so that a unit that has run is never lost in the move.
    if (HRESULT room = ComBoundary([&] {
            ReserveOneMore(to);
            return S_OK;
        });
        FAILED(room))
        return room;
    const HRESULT result = unit->Do(static_cast<IOleUndoManager*>(this));
    if (SUCCEEDED(result)) {
        if (RemoveTopmost(from, unit.Get()))
            return ComBoundary([&] {
                to.push_back(std::move(unit));
                return result;
            });
        return result;
    }
    // The second run brings back what the failed one changed.
    const HRESULT restored = unit->Do(static_cast<IOleUndoManager*>(this));
    RemoveTopmost(from, unit.Get());
    return FAILED(restored) ? E_ABORT : result;
}

STDMETHODIMP CUndoManager::EnumUndoable(IEnumOleUndoUnits** units) noexcept
{
    return Enumerate(undo_, units);
}

STDMETHODIMP CUndoManager::EnumRedoable(IEnumOleUndoUnits** units) noexcept
{
    return Enumerate(redo_, units);
}

HRESULT CUndoManager::Enumerate(const UndoUnitStack& stack, IEnumOleUndoUnits** units) noexcept
{
    if (!units)
        return E_POINTER;
    *units = nullptr;
    if (!enabled_)
        return E_UNEXPECTED;
    return CUndoUnitEnumerator::Create(static_cast<IOleUndoManager*>(this), stack, 0, units);
}

STDMETHODIMP CUndoManager::GetLastUndoDescription(BSTR* description) noexcept
{
    return TopDescription(undo_, description);
}

STDMETHODIMP CUndoManager::GetLastRedoDescription(BSTR* description) noexcept
{
    return TopDescription(redo_, description);
}

HRESULT CUndoManager::TopDescription(const UndoUnitStack& stack, BSTR* description) noexcept
{
    if (!description)
        return E_POINTER;
    *description = nullptr;
    if (!enabled_)
        return E_UNEXPECTED;
    if (stack.empty())
        return S_OK;
    ComPtr<IOleUndoUnit> top = stack.back();
    return top->GetDescription(description);
}

// Only a flag: the stacks survive a disabled period unchanged.
STDMETHODIMP CUndoManager::Enable(BOOL enable) noexcept
{
    if (group_.IsOpen())
        return E_UNEXPECTED;
    enabled_ = enable;
    return S_OK;
}

} // namespace kinovane
