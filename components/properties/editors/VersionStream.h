// The stream of a control that keeps nothing but the version word.
#pragma once

#include "WindowedControl.h"

namespace kinovane::properties {

HRESULT LoadVersionOnly(IStream* stream) noexcept;
HRESULT SaveVersionOnly(CWindowedControlCore& control, IStream* stream, BOOL clearDirty) noexcept;
HRESULT VersionOnlySize(ULARGE_INTEGER* size) noexcept;

} // namespace kinovane::properties
