// IConnectionPointContainer over the points an object makes when it is
// constructed; an object that makes none answers an empty enumeration and
// CONNECT_E_NOCONNECTION. Listed as
//   Implementation<CPointContainer>, Inherited<IConnectionPointContainer>.
#pragma once

#include "ConnectionPoint.h"

namespace kinovane {

class CPointContainer : public IConnectionPointContainer {
public:
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override { return points_.Enum(points); }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override
    {
        return points_.Find(iid, point);
    }

protected:
    // Null when memory runs out; the object then has no such point.
    CConnectionPoint* AddPoint(REFIID iid) noexcept { return points_.Add(this, iid); }

private:
    CConnectionPoints points_;
};

} // namespace kinovane
