/*
 * Holds the values a splitter event hands to its handlers and carries a handler's veto back. The
 * owner calls Fill before the event, handlers read through the getters and may put Cancel, and the
 * owner then asks Cancelled and lets go with Clear; control events have no Cancel and carry copies
 * of the call's arguments instead. The methods work under the object's own lock, a critical
 * section that the same thread may enter again.
 */
#include "EventArgs.h"

namespace kinovane {

namespace {

// Runs while the caller holds the object's lock, so Fill or Clear cannot drop the held reference
// before the handler's copy is made.
template <class Interface>
HRESULT CopyOut(const ComPtr<Interface>& held, Interface** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = held.CopyOut();
    return S_OK;
}

template <class Value>
HRESULT ValueOut(Value held, Value* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = held;
    return S_OK;
}

} // namespace

// ------------------------------------------------ visible-state changes

STDMETHODIMP CVisibleStateChangeArgs::get_Pane(IQdPane** pane) noexcept
{
    CArgsLock::Guard guard(lock_);
    return CopyOut(pane_, pane);
}

STDMETHODIMP CVisibleStateChangeArgs::get_NewState(short* state) noexcept
{
    CArgsLock::Guard guard(lock_);
    return ValueOut(newState_, state);
}

STDMETHODIMP CVisibleStateChangeArgs::get_OldState(short* state) noexcept
{
    CArgsLock::Guard guard(lock_);
    return ValueOut(oldState_, state);
}

STDMETHODIMP CVisibleStateChangeArgs::get_Cancel(VARIANT_BOOL* cancel) noexcept
{
    CArgsLock::Guard guard(lock_);
    return ValueOut(cancel_, cancel);
}

STDMETHODIMP CVisibleStateChangeArgs::put_Cancel(VARIANT_BOOL cancel) noexcept
{
    CArgsLock::Guard guard(lock_);
    cancel_ = cancel;
    return S_OK;
}

// Cancel is reset with the values because the object is reused: a veto of the previous event would
// otherwise count for this one.
void CVisibleStateChangeArgs::Fill(IQdPane* pane, short newState, short oldState) noexcept
{
    CArgsLock::Guard guard(lock_);
    pane_ = ComPtr<IQdPane>(pane);
    newState_ = newState;
    oldState_ = oldState;
    cancel_ = VARIANT_FALSE;
}

bool CVisibleStateChangeArgs::Cancelled() noexcept
{
    CArgsLock::Guard guard(lock_);
    // Compared with VARIANT_FALSE rather than VARIANT_TRUE (-1), so a handler that puts 1 cancels
    // too.
    return cancel_ != VARIANT_FALSE;
}

// Takes back Cancel as well, so the owner has to ask Cancelled before it clears.
void CVisibleStateChangeArgs::Clear() noexcept
{
    CArgsLock::Guard guard(lock_);
    pane_ = nullptr;
    newState_ = oldState_ = 0;
    cancel_ = VARIANT_FALSE;
}

// --------------------------------------------------- active-pane changes

STDMETHODIMP CActivePaneChangeArgs::get_TabPane(IQdTabPane** tabPane) noexcept
{
    CArgsLock::Guard guard(lock_);
    return CopyOut(tabPane_, tabPane);
}

STDMETHODIMP CActivePaneChangeArgs::get_NewPane(IQdPane** pane) noexcept
{
    CArgsLock::Guard guard(lock_);
    return CopyOut(newPane_, pane);
}

STDMETHODIMP CActivePaneChangeArgs::get_OldPane(IQdPane** pane) noexcept
{
    CArgsLock::Guard guard(lock_);
    return CopyOut(oldPane_, pane);
}

STDMETHODIMP CActivePaneChangeArgs::get_Cancel(VARIANT_BOOL* cancel) noexcept
{
    CArgsLock::Guard guard(lock_);
    return ValueOut(cancel_, cancel);
}

// Handlers of one event share the object: the last value put before Cancelled is asked decides, so
// a later handler can undo an earlier veto.
STDMETHODIMP CActivePaneChangeArgs::put_Cancel(VARIANT_BOOL cancel) noexcept
{
    CArgsLock::Guard guard(lock_);
    cancel_ = cancel;
    return S_OK;
}

void CActivePaneChangeArgs::Fill(IQdTabPane* tabPane, IQdPane* newPane, IQdPane* oldPane) noexcept
{
    CArgsLock::Guard guard(lock_);
    tabPane_ = ComPtr<IQdTabPane>(tabPane);
    newPane_ = ComPtr<IQdPane>(newPane);
    oldPane_ = ComPtr<IQdPane>(oldPane);
    cancel_ = VARIANT_FALSE;
}

bool CActivePaneChangeArgs::Cancelled() noexcept
{
    CArgsLock::Guard guard(lock_);
    return cancel_ != VARIANT_FALSE;
}

void CActivePaneChangeArgs::Clear() noexcept
{
    CArgsLock::Guard guard(lock_);
    tabPane_ = nullptr;
    newPane_ = nullptr;
    oldPane_ = nullptr;
    cancel_ = VARIANT_FALSE;
}

// -------------------------------------------------------- control events

STDMETHODIMP CControlEventArgs::get_Pane(IQdPane** pane) noexcept
{
    CArgsLock::Guard guard(lock_);
    return CopyOut(pane_, pane);
}

STDMETHODIMP CControlEventArgs::get_Control(IDispatch** control) noexcept
{
    CArgsLock::Guard guard(lock_);
    return CopyOut(control_, control);
}

STDMETHODIMP CControlEventArgs::get_DispID(LONG* id) noexcept
{
    CArgsLock::Guard guard(lock_);
    return ValueOut<LONG>(id_, id);
}

STDMETHODIMP CControlEventArgs::get_ParamCount(LONG* count) noexcept
{
    CArgsLock::Guard guard(lock_);
    return ValueOut<LONG>(static_cast<LONG>(params_.size()), count);
}

STDMETHODIMP CControlEventArgs::GetParam(LONG index, VARIANT* value) noexcept
{
    CArgsLock::Guard guard(lock_);
    if (!value)
        return E_POINTER;
    // Initialised before the index is tested, so a bad index leaves the caller an empty VARIANT
    // beside the error. With three arguments, 0 to 2 pass while -1 and 3 fail.
    VariantInit(value);
    if (index < 0 || index >= static_cast<LONG>(params_.size()))
        return E_INVALIDARG;
    // Strings are duplicated and interfaces counted, so the copy outlives the next Fill; the
    // caller frees it with VariantClear.
    return VariantCopy(value, &params_[index]);
}

void CControlEventArgs::Fill(IQdPane* pane, IDispatch* control, DISPID id, const DISPPARAMS* params) noexcept
{
    // Frees the previous event's copies, so params_ starts empty and each push below lands at its
    // index in rgvarg.
    Clear();
    CArgsLock::Guard guard(lock_);
    pane_ = ComPtr<IQdPane>(pane);
    control_ = ComPtr<IDispatch>(control);
    id_ = id;
    if (!params)
        return;
    try {
        for (UINT i = 0; i < params->cArgs; ++i) {
            VARIANT copy;
            VariantInit(&copy);
            VariantCopy(&copy, &params->rgvarg[i]);
            params_.push_back(copy);
        }
    } catch (...) {
    }
}

void CControlEventArgs::Clear() noexcept
{
    CArgsLock::Guard guard(lock_);
    pane_ = nullptr;
    control_ = nullptr;
    id_ = 0;
    // VARIANT has no destructor: emptying the vector alone would leak the strings and references
    // that the copies own.
    for (VARIANT& value : params_)
        VariantClear(&value);
    params_.clear();
}

} // namespace kinovane
