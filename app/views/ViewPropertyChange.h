// How a view tells the sinks of its collection-events point that one of its
// own properties changed: the second operation, with the view as the item,
// the property's dispatch ID and name, and no value.
#pragma once

#include "ConnectionPoint.h"
#include "LustranoUI_h.h"

namespace kinovane {

inline HRESULT FireViewPropertyChanged(CConnectionPoint* point, IDispatch* view, DISPID dispid, LPCWSTR name) noexcept
{
    return ComBoundary([&] {
        FireEach<IQdCollectionEvents>(
            point, [&](IQdCollectionEvents* sink) { sink->ItemChanged(view, dispid, name, nullptr, 0); });
        return S_OK;
    });
}

} // namespace kinovane
