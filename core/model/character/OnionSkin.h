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

// The values of the onion-skin preference object; numFrames is kept within
// 1 to 5 by whoever fills it.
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

// The neighbours of a skeletal animation: the keys of the rotation,
// translation and scaling tracks of every bone of the skeleton that has a
// key list in the animation.
KeyNeighbours BoneKeyNeighbours(ISkeleton* skeleton, IAnimation* animation);

struct OnionOverlay {
    int32_t frame;
    ULONG timeMs;
    DWORD color;
    bool backward;
};

// One step away from the current frame: its colour, set whether or not an
// overlay falls inside the animation, and its overlays in drawing order
// (the backward one first).
struct OnionStep {
    DWORD color;
    std::vector<OnionOverlay> overlays;
};

// The steps for an animation of numFrames frames lasting durationSec, at
// frame `current`; none when the onion skin is off. Overlays at frame 0 or
// below, or beyond the last frame, are left out.
std::vector<OnionStep> PlanOnionSteps(const OnionSkinSettings& settings, int32_t numFrames, int32_t current,
                                      float durationSec, const KeyNeighbours& neighbours);

// The overlays of all steps in drawing order.
std::vector<OnionOverlay> PlanOnionSkin(const OnionSkinSettings& settings, int32_t numFrames, int32_t current,
                                        float durationSec, const KeyNeighbours& neighbours);

} // namespace kinovane
