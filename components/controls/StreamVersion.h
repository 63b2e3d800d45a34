// The persisted data of the library's controls and of their parts begins
// with one version value; the parts persist nothing else.
#pragma once

#include "StreamHelpers.h"

#include <objidl.h>

namespace kinovane {

inline constexpr DWORD kControlStreamVersion = 768;

// Reads the version value: E_FAIL when it is above 768 or the stream ends,
// the stream's own error when reading fails. Either way the bytes read are
// consumed.
HRESULT ReadStreamVersion(IStream* stream) noexcept;
HRESULT WriteStreamVersion(IStream* stream) noexcept;

} // namespace kinovane
