/*
 * Walks an undo or redo stack by index: Create starts a walk, Next, Skip and Reset move the one
 * position it keeps, and Clone starts a second walk over the same stack from there.
 */
#include "UndoUnitEnumerator.h"

namespace kinovane {

HRESULT CUndoUnitEnumerator::Create(IUnknown* manager, const UndoUnitStack& stack, size_t position,
                                    IEnumOleUndoUnits** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CUndoUnitEnumerator(manager, stack, position);
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CUndoUnitEnumerator::Next(ULONG count, IOleUndoUnit** units, ULONG* fetched) noexcept
{
    if (fetched)
        *fetched = 0;
    if (!units && count > 0)
        return E_POINTER;
    ULONG taken = 0;
    // A position past the end fetches nothing: with three units and position 5 the loop never
    // runs, and a count of 1 gives S_FALSE.
    while (taken < count && position_ < stack_.size()) {
        units[taken] = stack_[position_].CopyOut();
        ++taken;
        ++position_;
    }
    if (fetched)
        *fetched = taken;
    return taken == count ? S_OK : S_FALSE;
}

STDMETHODIMP CUndoUnitEnumerator::Skip(ULONG count) noexcept
{
    position_ += count;
    return S_OK;
}

STDMETHODIMP CUndoUnitEnumerator::Reset() noexcept
{
    position_ = 0;
    return S_OK;
}

STDMETHODIMP CUndoUnitEnumerator::Clone(IEnumOleUndoUnits** out) noexcept
{
    return Create(manager_.Get(), stack_, position_, out);
}

} // namespace kinovane
