// IQuickActivate: a container hands a control its site, its view sink and
// its two event sinks in one call instead of several round trips.
#pragma once

#include <ocidl.h>

namespace kinovane {

// Sets the client site and the view's advise sink, advises the event sink on
// `events` (the control's default source) and the property-change sink on
// `propertyNotify`, and fills in the control's answer. A point may be null
// when the control has none.
HRESULT QuickActivateControl(const QACONTAINER* container, QACONTROL* control, IOleObject* object, IViewObject* view,
                             IConnectionPoint* events, IConnectionPoint* propertyNotify, DWORD viewStatus) noexcept;

} // namespace kinovane
