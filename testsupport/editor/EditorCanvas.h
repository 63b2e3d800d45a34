// The editor's tests paint into the shared 32-bit memory bitmap.
#pragma once

#include "WindowCapture.h"

namespace kinovane::testing {

using Canvas = CMemoryBitmap;

} // namespace kinovane::testing
