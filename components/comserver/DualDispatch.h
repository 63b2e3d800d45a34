// The IDispatch half of a dual interface of the library: names and calls are
// resolved by the interface's description in the library's type library, and
// calls reach the object through the interface's own table.
//
// Used between CComObject and the component class:
//   class CThing : public CDualDispatch<CComObject<IQdThing, ...>, IQdThing>
#pragma once

#include "com/ComObject.h"
#include "com/TypeInfo.h"

namespace kinovane {

template <class Base, class Dual>
class CDualDispatch : public CComInterfaces<Base, Alias<IDispatch, Dual>> {
public:
    using CComInterfaces<Base, Alias<IDispatch, Dual>>::CComInterfaces;

    KINOVANE_IMPLEMENT_DISPATCH(Dual)
};

} // namespace kinovane
