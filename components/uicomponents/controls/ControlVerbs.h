// The verbs a windowed control of the library answers in DoVerb, as the
// enumeration IOleObject::EnumVerbs hands a container (the library is never
// registered, so the verbs cannot come from the registry).
#pragma once

#include <oleidl.h>

#include <span>

namespace kinovane {

// The verbs, in the order EnumVerbs lists them.
std::span<const OLEVERB> ControlVerbs() noexcept;
// Whether DoVerb carries a verb out.
bool IsControlVerb(LONG verb) noexcept;
// An enumerator over copies of the verbs (names in task memory).
HRESULT EnumControlVerbs(IUnknown* owner, IEnumOLEVERB** verbs) noexcept;

} // namespace kinovane
