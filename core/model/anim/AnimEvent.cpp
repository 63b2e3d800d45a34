/*
 * Reads and writes an event's frame and parameter under the property lock and reports changes to
 * the tree. The setters take the old value and store the new one inside the lock, then raise the
 * change after releasing it, and only when the event has a root.
 */
#include "anim/AnimEvent.h"

#include "tree/Locks.h"

namespace kinovane {

STDMETHODIMP CEvent::get_Frame(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = frame_;
    return S_OK;
}

STDMETHODIMP CEvent::put_Frame(LONG newVal) noexcept
{
    if (newVal < 0)
        newVal = 0;
    LONG old;
    {
        CLockGuard lock(PropertyLock());
        // Compared after the clamp, so -3 given to an event at frame 0 is no change.
        if (newVal == frame_)
            return S_OK;
        old = frame_;
        frame_ = newVal;
    }
    VARIANT newValue, oldValue;
    V_VT(&newValue) = V_VT(&oldValue) = VT_I4;
    V_I4(&newValue) = newVal;
    V_I4(&oldValue) = old;
    if (root_)
        FirePropertyChangeByName(L"Frame", &newValue, &oldValue, TRUE);
    return S_OK;
}

STDMETHODIMP CEvent::get_Parameter(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = hasParameter_ ? SysAllocStringLen(parameter_.data(), UINT(parameter_.size())) : nullptr;
    // Null is also the answer for an event without a parameter, so it means a failed allocation
    // only when there is one.
    return hasParameter_ && !*pVal ? E_OUTOFMEMORY : S_OK;
}

void CEvent::InitParameter(const wchar_t* text)
{
    CLockGuard lock(PropertyLock());
    hasParameter_ = text != nullptr;
    parameter_ = text ? text : L"";
}

STDMETHODIMP CEvent::put_Parameter(BSTR newVal) noexcept
{
    BSTR oldText = nullptr;
    BSTR newText = nullptr;
    try {
        CLockGuard lock(PropertyLock());
        // Both copies are made before the stored text is touched, so a failed allocation leaves
        // the parameter as it was.
        oldText = hasParameter_ ? SysAllocStringLen(parameter_.data(), UINT(parameter_.size())) : nullptr;
        newText = newVal ? SysAllocStringLen(newVal, SysStringLen(newVal)) : nullptr;
        if ((hasParameter_ && !oldText) || (newVal && !newText)) {
            SysFreeString(oldText);
            SysFreeString(newText);
            return E_OUTOFMEMORY;
        }
        parameter_.assign(newVal ? newVal : L"", newVal ? SysStringLen(newVal) : 0);
        // A null text and an empty one both leave parameter_ empty; this flag alone tells them
        // apart.
        hasParameter_ = newVal != nullptr;
    } catch (const std::bad_alloc&) {
        SysFreeString(oldText);
        SysFreeString(newText);
        return E_OUTOFMEMORY;
    }
    VARIANT newValue, oldValue;
    V_VT(&newValue) = V_VT(&oldValue) = VT_BSTR;
    V_BSTR(&newValue) = newText;
    V_BSTR(&oldValue) = oldText;
    if (root_)
        FirePropertyChangeByName(L"Parameter", &newValue, &oldValue, TRUE);
    // The VARIANTs only borrowed these strings, so they are freed by hand once the change has been
    // raised.
    SysFreeString(oldText);
    SysFreeString(newText);
    return S_OK;
}

} // namespace kinovane
