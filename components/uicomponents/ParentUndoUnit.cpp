/*
 * Runs a group of undo units as one and turns their order round for the opposite direction. Units
 * come in through Add, which hands them to a nested open parent or appends them to the list. Close
 * puts a committed, non-empty nested parent into that list through the same Add. Each child keeps
 * the result of its last run, which decides whether it runs again.
 */
#include "ParentUndoUnit.h"
#include "UndoUnitSearch.h"
#include "com/ComIdentity.h"

#include <algorithm>

namespace kinovane {
namespace {

// A copy the caller owns; a null string (no description) copies as null.
HRESULT CopyBstr(BSTR from, BSTR* to) noexcept
{
    *to = nullptr;
    if (!from)
        return S_OK;
    *to = SysAllocStringLen(from, SysStringLen(from));
    return *to ? S_OK : E_OUTOFMEMORY;
}

} // namespace

bool CParentUndoUnit::IsSelf(IUnknown* unit) noexcept
{
    // The class has several IUnknown bases, so the cast picks one; SameComObject then compares the
    // objects behind the pointers.
    return SameComObject(unit, static_cast<IOleParentUndoUnit*>(this));
}

// ------------------------------------------------------- IQdParentUndoUnit

STDMETHODIMP CParentUndoUnit::get_Description(BSTR* description) noexcept
{
    return GetDescription(description);
}

STDMETHODIMP CParentUndoUnit::put_Description(BSTR description) noexcept
{
    // The old text stays when the copy cannot be made.
    BSTR copy = nullptr;
    if (HRESULT result = CopyBstr(description, &copy); FAILED(result))
        return result;
    description_.reset(copy);
    return S_OK;
}

// ------------------------------------------------------------ IOleUndoUnit

STDMETHODIMP CParentUndoUnit::Do(IOleUndoManager* manager) noexcept
{
    HRESULT result = S_OK;
    // Compares before it decrements: three children give 2, 1, 0, and an empty list gives no
    // rounds.
    for (size_t index = children_.size(); index-- > 0;) {
        // A child that runs may reach back into this unit: re-read the list.
        if (index >= children_.size())
            continue;
        if (FAILED(result)) {
            children_[index].result = E_FAIL;
            continue;
        }
        // A child that failed before is not run again.
        if (FAILED(children_[index].result))
            continue;
        // A reference of its own keeps the child alive if its Do changes the list.
        ComPtr<IOleUndoUnit> child = children_[index].unit;
        const HRESULT ran = child->Do(manager);
        if (index < children_.size())
            children_[index].result = ran;
        if (FAILED(ran))
            result = ran;
    }
    // If B fails among A, B, C, then C has run, A is marked unrun, and the list becomes C, B, A.
    // The next run skips A and B and runs C.
    std::reverse(children_.begin(), children_.end());
    return result;
}

STDMETHODIMP CParentUndoUnit::GetDescription(BSTR* description) noexcept
{
    if (!description)
        return E_POINTER;
    return CopyBstr(description_.get(), description);
}

STDMETHODIMP CParentUndoUnit::GetUnitType(CLSID* clsid, LONG* id) noexcept
{
    if (clsid)
        *clsid = CLSID_NULL;
    if (id)
        *id = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CParentUndoUnit::OnNextAdd() noexcept
{
    return S_OK;
}

// ------------------------------------------------------ IOleParentUndoUnit

STDMETHODIMP CParentUndoUnit::Open(IOleParentUndoUnit* parent) noexcept
{
    if (!parent)
        return E_POINTER;
    if (IsSelf(parent))
        return E_INVALIDARG;
    return openChild_.Open(parent);
}

STDMETHODIMP CParentUndoUnit::Close(IOleParentUndoUnit* parent, BOOL commit) noexcept
{
    ComPtr<IOleParentUndoUnit> kept;
    const HRESULT result = openChild_.Close(parent, commit, &kept);
    // The group has already let go of this unit, so Add appends it here instead of passing it into
    // itself.
    if (kept)
        return Add(kept.Get());
    return result;
}

STDMETHODIMP CParentUndoUnit::Add(IOleUndoUnit* unit) noexcept
{
    if (!unit)
        return E_POINTER;
    if (IsSelf(unit))
        return E_INVALIDARG;
    if (openChild_.IsOpen())
        return openChild_.Add(unit);
    return ComBoundary([&] {
        children_.push_back(Child{S_OK, ComPtr<IOleUndoUnit>(unit)});
        return S_OK;
    });
}

STDMETHODIMP CParentUndoUnit::FindUnit(IOleUndoUnit* unit) noexcept
{
    // The open child is not searched: it is not part of this unit yet.
    for (size_t index = 0; index < children_.size(); ++index) {
        ComPtr<IOleUndoUnit> child = children_[index].unit;
        if (HoldsUndoUnit(child.Get(), unit))
            return S_OK;
    }
    return S_FALSE;
}

STDMETHODIMP CParentUndoUnit::GetParentState(DWORD* state) noexcept
{
    if (!state)
        return E_POINTER;
    *state = parentState_;
    return S_OK;
}

} // namespace kinovane
