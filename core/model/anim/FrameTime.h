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
    // The product is exact in extended precision, and dividing it by 1000
    // lands on the integer whenever the time falls on a frame (multiplying
    // by an inexact 0.001 can fall just short of it).
    const long double exact = (long double)timeMs * (long double)framesPerSec / 1000.0L;
    // A rate that is no number gives no number: it counts as frame 1.
    return exact >= (long double)maxFrame ? maxFrame : !(exact >= 1) ? 1 : int32_t(exact);
}

// A rate that frames can be timed by: a positive, finite number. Callers
// refuse any other (E_INVALIDARG) rather than answer for frame 1.
inline bool UsableFrameRate(float framesPerSec) noexcept
{
    return framesPerSec > 0 && framesPerSec <= 3.4e38f;
}

} // namespace kinovane
