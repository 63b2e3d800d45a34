// The enumerator of a manager's undo or redo stack. It reads the live stack,
// not a copy: a unit added after the enumerator was made comes out of its
// next Next. It holds a reference to the manager, which owns the stack.
#pragma once

#include "UndoUnitStack.h"
#include "com/ComObject.h"

namespace kinovane {

class CUndoUnitEnumerator final : public CComObject<IEnumOleUndoUnits> {
public:
    // `stack` must belong to `manager`, which the enumerator keeps alive.
    // Units come out in stack order from `position`; a stack trimmed at its
    // front meanwhile shifts what the position names.
    static HRESULT Create(IUnknown* manager, const UndoUnitStack& stack, size_t position,
                          IEnumOleUndoUnits** out) noexcept;

    // S_FALSE when fewer than `count` units were left; each comes with a
    // reference.
    STDMETHODIMP Next(ULONG count, IOleUndoUnit** units, ULONG* fetched) noexcept override;
    STDMETHODIMP Skip(ULONG count) noexcept override;
    STDMETHODIMP Reset() noexcept override;
    STDMETHODIMP Clone(IEnumOleUndoUnits** out) noexcept override;

private:
    CUndoUnitEnumerator(IUnknown* manager, const UndoUnitStack& stack, size_t position) noexcept
        : manager_(manager), stack_(stack), position_(position)
    {
    }
    ~CUndoUnitEnumerator() override = default;

    ComPtr<IUnknown> manager_;
    const UndoUnitStack& stack_;
    // May lie past the end of the stack: Skip does not stop there.
    size_t position_;
};

} // namespace kinovane
