// A reference kept where no ComPtr can live: an out parameter, a VARIANT, a
// window's, list row's or menu item's data, a list of a fixed layout, or the
// object a dialog keeps itself alive by. NewReference adds one for whoever
// receives the pointer; ReleaseReference gives up one held that way. Both
// take null. Everywhere else a ComPtr holds references, and nothing outside
// core/com calls AddRef or Release itself (scripts/chores.txt).
#pragma once

namespace kinovane {

template <class T>
T* NewReference(T* object) noexcept
{
    if (object)
        object->AddRef();
    return object;
}

template <class T>
void ReleaseReference(T* object) noexcept
{
    if (object)
        object->Release();
}

} // namespace kinovane
