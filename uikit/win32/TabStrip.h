// A strip of tabs side by side after a margin, each as wide as its picture
// and caption ask, all cut to an even share when the strip is narrower than
// that: one measure for what a tab pane draws, what its hit test and its tab
// rectangles answer, and the room a host gives the strip so that no caption
// is cut.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

namespace kinovane {

// Width of a text in the font, with tab stops of 8.
int TabbedTextWidth(HDC hdc, HFONT font, const wchar_t* text, int length) noexcept;

class CTabStrip {
public:
    // The room before the first tab.
    static constexpr int kMargin = 8;

    // The width one tab asks for: a picture square or a small edge, and the
    // caption in the font with room around it (no caption when null).
    static int NaturalWidth(HDC hdc, HFONT font, bool picture, const wchar_t* caption, int length) noexcept;
    // The width of a strip that shows every one of the tabs whole: each is
    // cut to an even share of the strip, so the widest one decides.
    static int WholeWidth(std::span<const int> naturals) noexcept;

    // The tabs of the natural widths laid out left to right in `strip`; a
    // strip without tabs or without memory for them holds none.
    CTabStrip(const RECT& strip, const std::vector<int>& naturals) noexcept;

    size_t Count() const noexcept { return widths_.size(); }
    // The tab's rectangle; empty for an index out of range.
    RECT TabRect(size_t index) const noexcept;
    // The index of the tab under the point; -1 for the margin, the room
    // after the last tab and any point outside the strip.
    int TabAt(POINT point) const noexcept;

private:
    RECT strip_;
    std::vector<int> widths_;
};

} // namespace kinovane
