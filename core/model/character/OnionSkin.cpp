#include "character/OnionSkin.h"

#include "com/ComPtr.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

DWORD Channel(float value) noexcept
{
    return DWORD(int32_t(value * 255.0f + 0.5f)) & 0xFF;
}

} // namespace

DWORD ColorFromFloats(float a, float b, float c, float d) noexcept
{
    return Channel(d) << 24 | Channel(c) << 16 | Channel(b) << 8 | Channel(a);
}

KeyNeighbours MeshKeyNeighbours(IMeshKeyList* list)
{
    ComPtr<IMeshKeyList> held(list);
    return [held](int32_t prev, int32_t next, int32_t& prevKey, int32_t& nextKey) {
        if (!held)
            return;
        LONG found = -1;
        if (SUCCEEDED(held->GetPrevFrame(prev, &found)) && found > 0)
            prevKey = found;
        found = -1;
        if (SUCCEEDED(held->GetNextFrame(next, &found)) && found >= 0 && found < nextKey)
            nextKey = found;
    };
}

std::vector<OnionOverlay> PlanOnionSkin(const OnionSkinSettings& settings, int32_t numFrames, int32_t current,
                                        float durationSec, const KeyNeighbours& neighbours)
{
    std::vector<OnionOverlay> plan;
    if (!settings.enabled || numFrames <= 0)
        return plan;
    const LONG steps = settings.numFrames;
    const float step = (settings.startOpacity - settings.endOpacity) / float(std::max<LONG>(steps - 1, 1));
    float opacity = settings.startOpacity;
    const double period = double(durationSec) / double(numFrames);
    const bool backward = settings.direction != OnionDirection::Forward;
    const bool forward = settings.direction != OnionDirection::Backward;
    int32_t prev = current, next = current;
    for (LONG i = 0; i < steps; ++i) {
        if (settings.display == OnionDisplay::Frame) {
            ++next;
            --prev;
        } else {
            int32_t prevKey = 0, nextKey = numFrames + 1;
            if (neighbours)
                neighbours(prev, next, prevKey, nextKey);
            prev = prevKey;
            next = nextKey;
        }
        const DWORD color = ColorFromFloats(opacity, opacity, opacity, opacity);
        if (backward && prev > 0)
            plan.push_back({prev, ULONG(std::trunc(double(prev) * period * 1000.0)), color, true});
        if (forward && next <= numFrames)
            plan.push_back({next, ULONG(std::trunc(period * double(next) * 1000.0)), color, false});
        opacity -= step;
    }
    return plan;
}

} // namespace kinovane
