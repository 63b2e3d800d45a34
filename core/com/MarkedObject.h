// The C++ object behind an interface of an object that declares
// Marker<Iid, Class> (see ComObject.h); null for any other object. No
// reference is kept: the caller holds the interface.
#pragma once

#include <unknwn.h>

namespace kinovane {

template <const IID& Iid, class Class>
Class* MarkedObject(IUnknown* object) noexcept
{
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(Iid, &found)) || !found)
        return nullptr;
    auto* marked = static_cast<Class*>(found);
    marked->Release();
    return marked;
}

} // namespace kinovane
