// The fixture character posed at a frame of its walk and skinned on the CPU,
// as the view's render batches would hand it to a renderer: pre-transformed
// vertices fitted into the window (front view, y up), faces in both
// windings, bones as lines from parent to child.
#pragma once

#include "ScreenDevice.h"

#include <windows.h>

#include <vector>

namespace kinovane::testing {

struct PosedCharacter {
    std::vector<tagDeviceVertex> triangles;
    std::vector<tagDeviceVertex> bones;
    POINT centroids[2]{};
};

PosedCharacter PoseFixtureCharacter(int frame, int width, int height);

} // namespace kinovane::testing
