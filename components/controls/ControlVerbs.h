// The verbs a windowed control of the library answers in DoVerb, as the
// enumeration IOleObject::EnumVerbs hands a container (the library is never
// registered, so the verbs cannot come from the registry).
#pragma once

#include <oleidl.h>

namespace kinovane {

// An enumerator over copies of the verbs (names in task memory).
HRESULT EnumControlVerbs(IUnknown* owner, IEnumOLEVERB** verbs) noexcept;

} // namespace kinovane
