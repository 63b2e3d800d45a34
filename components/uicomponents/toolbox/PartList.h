// The ordered parts of the tool box (its groups, a group's tools): lookup by
// name or object as the automation operations take them, and enumeration.
#pragma once

#include "com/ComIdentity.h"
#include "com/ComObject.h"
#include "com/EnumSnapshot.h"

#include <oleauto.h>
#include <string>
#include <vector>

namespace kinovane {

// The index of the first part whose name equals a VT_BSTR exactly, or that
// is the object of a VT_DISPATCH; -1 for other values or no match.
template <class Part>
long FindPart(const std::vector<ComPtr<Part>>& parts, const VARIANT* item) noexcept
{
    if (!item)
        return -1;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (V_VT(item) == VT_BSTR) {
            const BSTR name = V_BSTR(item);
            if (parts[i]->Name() == std::wstring(name ? name : L"", name ? SysStringLen(name) : 0))
                return long(i);
        } else if (V_VT(item) == VT_DISPATCH) {
            if (V_DISPATCH(item) && SameComObject(static_cast<IDispatch*>(parts[i].Get()), V_DISPATCH(item)))
                return long(i);
        }
    }
    return -1;
}

// An IEnumVARIANT over a copy of the parts taken now, each as VT_DISPATCH;
// null with S_OK when there are none.
template <class Part>
HRESULT EnumerateParts(const std::vector<ComPtr<Part>>& parts, IUnknown** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (parts.empty())
        return S_OK;
    return ComBoundary([&]() -> HRESULT {
        std::vector<VARIANT> list(parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            V_VT(&list[i]) = VT_DISPATCH;
            V_DISPATCH(&list[i]) = static_cast<IDispatch*>(parts[i].Get());
        }
        IEnumVARIANT* enumerator = nullptr;
        const HRESULT hr = CEnumSnapshot<IEnumVARIANT, VARIANT>::Create(list.data(), list.size(), nullptr, &enumerator);
        *out = enumerator;
        return hr;
    });
}

} // namespace kinovane
