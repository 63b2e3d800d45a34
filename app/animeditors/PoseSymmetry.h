// The Pose menu of the Keyframe Editor: left and right bones found by their
// names, their poses swapped and mirrored on the plane of symmetry (Flip), or
// one side's pose copied mirrored onto the other (Copy Left To Right, Copy
// Right To Left), at the highlighted frame or at every keyed frame.
#pragma once

#include "KeyEdits.h"
#include "math/Math3d.h"

#include <functional>
#include <string>
#include <vector>

namespace kinovane::animeditors {

// Two bones whose names differ only by left and right (or a bone alone,
// then `a` and `b` are the same bone). `a` has the lower bone ID and counts
// as the left bone.
struct SymmetryPair {
    bool process = false; // either bone is among the chosen ones
    bool paired = false;
    std::wstring name; // the normalized name the pair shares
    ComPtr<IBone> a, b;
    BYTE idA = 0, idB = 0;
    float signs[3] = {1, 1, 1}; // per axis, +1 or -1
};

// The name both sides of a pair reduce to: lower case, the first "left" and
// the first "right" made "x", then every "l" and "r" made "x".
std::wstring SymmetryName(std::wstring_view boneName);

// The entries of every bone 1 to 255, partners joined; answers the number of
// pairs (entries with two bones).
int FindSymmetricPairs(ISkeleton* skeleton, std::vector<SymmetryPair>& pairs, const bool chosen[256]);

// Identity, then the rotations about X, Y and Z by the angles in radians.
void RotationMatrixFromAngles(CMat4& matrix, const tagVertex3d& angles) noexcept;

enum class PoseCommand {
    FlipCurrent,
    FlipAll,
    FlipCurrentSelected,
    FlipAllSelected,
    CopyLeftToRight,
    CopyRightToLeft,
};

// Where the command shows its messages (caption, text); they do not stop it.
using PoseNotice = std::function<void(const wchar_t* caption, const std::wstring& text)>;

// Runs a Pose command over the animation at `frame` (the highlighted frame)
// or at every keyed frame, as one undo group: every frame it writes gets a
// key in every list of every bone first (the pose there, baked), so that
// mirrored keys land in place, and one Undo gives back frames that had no
// key. The chosen bones are those of the selected rows for the "On Selected
// Bones" commands, else all.
void RunPoseCommand(const KeyEditScope& scope, PoseCommand command, LONG frame, const PoseNotice& notice);

} // namespace kinovane::animeditors
