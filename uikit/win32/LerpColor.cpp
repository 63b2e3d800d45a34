/*
 * Blends two colours channel by channel: from 10 to 15 at t 0.5 gives 12.5, kept as 12.
 */
#include "LerpColor.h"

namespace kinovane::uikit {

COLORREF LerpColor(COLORREF a, COLORREF b, double t) noexcept
{
    auto mix = [t](BYTE from, BYTE to) { return BYTE(int(from + t * (double(to) - from))); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

} // namespace kinovane::uikit
