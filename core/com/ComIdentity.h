// Whether two interface pointers belong to one object: COM gives every object
// one IUnknown pointer, while its other interface pointers may all differ.
#pragma once

#include "com/ComPtr.h"

namespace kinovane {

inline bool SameComObject(IUnknown* first, IUnknown* second) noexcept
{
    if (!first || !second)
        return first == second;
    ComPtr<IUnknown> firstIdentity;
    ComPtr<IUnknown> secondIdentity;
    if (FAILED(first->QueryInterface(__uuidof(IUnknown), firstIdentity.put_void())) ||
        FAILED(second->QueryInterface(__uuidof(IUnknown), secondIdentity.put_void())))
        return false;
    return firstIdentity.Get() == secondIdentity.Get();
}

} // namespace kinovane
