// "Lathe": a modal dialog in which the user draws a profile with the mouse;
// OK revolves it about the drawing's bottom edge into a closed surface,
// scaled to the typed length, and appends it to the selected mesh as the
// group "Lathe", one undo step. Arcs and Length persist under "LatheTool".
#pragma once

#include "EditCharacter2.h"
#include "Kinovane_h.h"

#include <string>
#include <vector>

namespace kinovane::tools {

inline constexpr UINT kLatheDialog = 431;
inline constexpr int kLatheBox = 1204;
inline constexpr int kLatheLength = 1205;
inline constexpr int kLatheArcs = 1210;
inline constexpr int kLatheAdd = 1193;
inline constexpr int kLatheSelect = 215;
inline constexpr int kLatheDelete = 1209;

// The profile being drawn, in the editor's client pixels.
class CLatheProfile {
public:
    enum Mode { add = 0, select = 1 };

    // The first point closer than 7 pixels, or -1.
    int HitPoint(POINT at) const noexcept;
    // The first segment whose line passes within 5 pixels of the point with
    // the foot of the perpendicular between its ends: true, the index at
    // which a point goes in, and the foot.
    bool HitSegment(POINT at, size_t* index, POINT* foot) const noexcept;

    // The mouse: a press (on a point: picks it; in Add mode elsewhere: a new
    // point on the segment under the press, or at the end), a move (drags
    // the picked points within `client`, or spans the band in Select mode)
    // and the release (the band picks the points inside it).
    void Press(POINT at);
    void Move(POINT at, const RECT& client) noexcept;
    void LetGo() noexcept;
    void LoseCapture() noexcept { down_ = dragging_ = false; }
    // Removes the picked points.
    void DeletePicked();

    void SetMode(Mode mode) noexcept { mode_ = mode; }
    Mode GetMode() const noexcept { return mode_; }
    bool Banding() const noexcept { return down_ && mode_ == select && !dragging_; }
    RECT Band() const noexcept;
    const std::vector<POINT>& Points() const noexcept { return points_; }
    bool Picked(size_t i) const noexcept { return picked_[i]; }
    void Add(POINT at) { points_.push_back(at), picked_.push_back(false); }

private:
    void PickOnly(int index) noexcept;

    std::vector<POINT> points_;
    std::vector<bool> picked_;
    Mode mode_ = add;
    bool down_ = false;
    bool dragging_ = false;
    POINT press_{0, 0};
    POINT last_{0, 0};
};

// The texts of Arcs and Length read as the dialog reads them: the leading
// digits (at least 3), the leading real number with a point (at least 1e-7).
ULONG ReadArcs(const wchar_t* text) noexcept;
float ReadLength(const wchar_t* text) noexcept;

// Revolves the profile (client pixels of an editor whose bottom is
// `bottom`) `arcs` times about the bottom edge, scales it to `length` across
// and appends it to the host's selected mesh as the group "Lathe". S_FALSE
// and the reason in `problem` when there is no mesh or model to build into
// (nothing changes); a failure of the build is returned.
HRESULT BuildLathe(IEditCharacter2* host, const std::vector<POINT>& points, LONG bottom, ULONG arcs, float length,
                   std::wstring* problem) noexcept;

// The dialog over `owner`, modal; the host gives the mesh and the model.
INT_PTR RunLatheDialog(HWND owner, IEditCharacter2* host) noexcept;
// The same without a loop, for tests that drive it by messages; DestroyWindow ends it.
HWND CreateLatheDialog(HWND owner, IEditCharacter2* host) noexcept;
// The profile of a dialog made by either.
CLatheProfile* LatheProfileOf(HWND dialog) noexcept;

} // namespace kinovane::tools
