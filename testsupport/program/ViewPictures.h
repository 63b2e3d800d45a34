// What the program tests read from pictures of the 3D view: the pixels of
// the character's faces, the share and the box they cover, and a picture
// taken once the view has stopped changing.
#pragma once

#include "DesktopInput.h"
#include "ProgramSession.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace kinovane::testing {

// Where pane `index` of View > Four Corners (0 to 3, in rows from the top
// left: the Front pane is 3) starts in a view of `view`'s size: the pixel
// that is (0, 0) to the tools, one inside the line that frames the pane.
// Points in a pane's own coordinates, as the tools get and draw them, are
// this origin plus the point.
inline POINT PaneOrigin(const RECT& view, int index)
{
    const LONG halfWidth = (view.right - view.left) / 2;
    const LONG halfHeight = (view.bottom - view.top) / 2;
    return {(index % 2) * halfWidth + 1, (index / 2) * halfHeight + 1};
}

// The four panes of View > Four Corners in a view of `view`'s size, inside
// their frames and below their captions, in rows from the top left: the
// Front pane is the last. Their corners are not the panes' origins (see
// PaneOrigin).
inline std::vector<RECT> FourPaneRects(const RECT& view)
{
    const LONG halfWidth = (view.right - view.left) / 2;
    const LONG halfHeight = (view.bottom - view.top) / 2;
    std::vector<RECT> panes;
    for (LONG row = 0; row < 2; ++row)
        for (LONG column = 0; column < 2; ++column)
            panes.push_back({column * halfWidth + 4, row * halfHeight + 20, (column + 1) * halfWidth - 4,
                             (row + 1) * halfHeight - 4});
    return panes;
}

// A pixel of the character's faces: the view draws them dark on its light
// background, grid and axes.
inline bool IsCharacterPixel(COLORREF c)
{
    return std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) < 90;
}

// The share of a picture of the view that the character's faces cover.
inline double CharacterShare(const CMemoryBitmap& picture)
{
    long covered = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            covered += IsCharacterPixel(picture.Pixel(x, y)) ? 1 : 0;
    return double(covered) / double(std::max(1, picture.Width() * picture.Height()));
}

// A copy of the screen's area once the view has stopped changing: two
// copies in a row, each taken once the program has drawn what was due, are
// alike.
inline std::unique_ptr<CMemoryBitmap> SteadyPicture(const CProgramSession& session, const RECT& area)
{
    session.Settle();
    std::unique_ptr<CMemoryBitmap> last = CopyScreen(area);
    WaitUntil(
        [&] {
            session.Settle();
            std::unique_ptr<CMemoryBitmap> now = CopyScreen(area);
            const bool alike = DifferingShare(*last, *now, 8) == 0;
            last = std::move(now);
            return alike && CharacterShare(*last) > 0.002;
        },
        10000);
    return last;
}

// Whether the character's faces reach an edge of a picture of the view, as
// they do in a close-up.
inline bool CharacterTouchesTheEdge(const CMemoryBitmap& picture)
{
    const auto dark = [&](int x, int y) { return IsCharacterPixel(picture.Pixel(x, y)); };
    const int right = picture.Width() - 1, bottom = picture.Height() - 1;
    for (int x = 0; x <= right; ++x)
        if (dark(x, 0) || dark(x, bottom))
            return true;
    for (int y = 0; y <= bottom; ++y)
        if (dark(0, y) || dark(right, y))
            return true;
    return false;
}

// A pixel of the character's faces and not of the dark grid lines: dark
// and bluish, as the faces are lit.
inline bool IsFacePixel(COLORREF c)
{
    return IsCharacterPixel(c) && GetBValue(c) >= GetRValue(c) + 15;
}

// The share of the area of a picture that the faces cover, or the pixels
// `isFace` picks.
inline double FaceShare(const CMemoryBitmap& picture, RECT area = {}, bool (*isFace)(COLORREF) = IsFacePixel)
{
    if (IsRectEmpty(&area))
        area = {0, 0, picture.Width(), picture.Height()};
    long covered = 0;
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            covered += isFace(picture.Pixel(x, y)) ? 1 : 0;
    return double(covered) / double(std::max(1L, (area.right - area.left) * (area.bottom - area.top)));
}

// The box of the faces' pixels in the area of a picture; empty (left above
// right) when none shows. Faces without a texture or lit colour count with
// IsCharacterPixel.
inline RECT CharacterBox(const CMemoryBitmap& picture, RECT area = {}, bool (*isFace)(COLORREF) = IsFacePixel)
{
    if (IsRectEmpty(&area))
        area = {0, 0, picture.Width(), picture.Height()};
    RECT box{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            if (isFace(picture.Pixel(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

} // namespace kinovane::testing
