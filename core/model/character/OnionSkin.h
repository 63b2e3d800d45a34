// The onion skin of a character's drawing: the overlays of neighbouring
// frames (or neighbouring keys) that the draw hook adds, faded from a start
// to an end opacity, before and after the current frame.
#pragma once

#include "Kinovane_h.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kinovane {

// The 32-bit colour of four components 0 to 1, the first in the lowest byte.
DWORD ColorFromFloats(float a, float b, float c, float d) noexcept;

enum class OnionDirection : LONG { Forward = 0, Backward = 1, Both = 2 };
enum class OnionDisplay : LONG { Keyframe = 0, Frame = 1 };

// The values of the preference object "./Schema/Preferences/OnionSkin".
struct OnionSkinSettings {
    bool enabled = false;
    LONG numFrames = 2; // 1 to 5
    OnionDirection direction = OnionDirection::Both;
    OnionDisplay display = OnionDisplay::Keyframe;
    float startOpacity = 0.4f;
    float endOpacity = 0.1f;
};

// Moves prevKey down to the nearest key before `prev` and nextKey up to the
// nearest key after `next` that the animation's tracks hold; each starts at
// 0 and at NumFrames + 1 and stays where no key lies beyond.
using KeyNeighbours = std::function<void(int32_t prev, int32_t next, int32_t& prevKey, int32_t& nextKey)>;

// The neighbours of a vertex animation: the keys of its mesh key list.
KeyNeighbours MeshKeyNeighbours(IMeshKeyList* list);

struct OnionOverlay {
    int32_t frame;
    ULONG timeMs;
    DWORD color;
    bool backward;
};

// The overlays in drawing order (each step's backward one first), for an
// animation of numFrames frames lasting durationSec, at frame `current`.
// Overlays at frame 0 or below, or beyond the last frame, are left out.
std::vector<OnionOverlay> PlanOnionSkin(const OnionSkinSettings& settings, int32_t numFrames, int32_t current,
                                        float durationSec, const KeyNeighbours& neighbours);

} // namespace kinovane
