// The frame a time falls on: frame k of an animation stands at k x 1000 / fps
// milliseconds.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kinovane {

// trunc(timeMs x fps / 1000), at least 1. A frame past every key only needs
// to stay past them: the value is clamped to maxFrame before it is narrowed,
// so a huge time or rate cannot overflow the conversion.
inline int32_t FrameOfTime(ULONG timeMs, float framesPerSec, int32_t maxFrame) noexcept
{
    const long double exact = (long double)timeMs * (long double)framesPerSec * 0.001L;
    return exact >= (long double)maxFrame ? maxFrame : exact < 1 ? 1 : int32_t(exact);
}

} // namespace kinovane
