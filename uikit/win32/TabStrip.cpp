/*
 * Fixes the width of each tab once, in the constructor. TabRect and TabAt both add up these stored
 * widths from the margin, so a drawn tab and its hit area agree. WholeWidth reverses the
 * constructor's even share, to find the strip that cuts no tab.
 */
#include "TabStrip.h"

#include "GdiObjects.h"

#include <algorithm>

namespace kinovane {

int TabbedTextWidth(HDC hdc, HFONT font, const wchar_t* text, int length) noexcept
{
    if (!text || length <= 0)
        return 0;
    const CSelectObject selected(hdc, font);
    int tabStop = 8;
    return LOWORD(GetTabbedTextExtentW(hdc, text, length, 1, &tabStop));
}

int CTabStrip::NaturalWidth(HDC hdc, HFONT font, bool picture, const wchar_t* caption, int length) noexcept
{
    int natural = picture ? 24 : 6;
    if (caption)
        natural += TabbedTextWidth(hdc, font, caption, length) + 5;
    return natural;
}

int CTabStrip::WholeWidth(std::span<const int> naturals) noexcept
{
    if (naturals.empty())
        return kMargin;
    // Widths 84, 74, 59 and 74 give 8 + 4 * 84 = 344, whose share is again 84.
    return kMargin + static_cast<int>(naturals.size()) * *std::max_element(naturals.begin(), naturals.end());
}

CTabStrip::CTabStrip(const RECT& strip, const std::vector<int>& naturals) noexcept : strip_(strip)
{
    if (naturals.empty())
        return;
    const int share = (strip.right - strip.left - kMargin) / static_cast<int>(naturals.size());
    try {
        // Reserving here keeps the later push_back calls from allocating, and so from throwing out
        // of a noexcept constructor.
        widths_.reserve(naturals.size());
    } catch (...) {
        return;
    }
    // A strip narrower than the margin has a negative share; its tabs get width 0.
    for (int natural : naturals)
        widths_.push_back(std::max(0, std::min(share, natural)));
}

RECT CTabStrip::TabRect(size_t index) const noexcept
{
    if (index >= widths_.size())
        return RECT{0, 0, 0, 0};
    int left = strip_.left + kMargin;
    for (size_t i = 0; i < index; ++i)
        left += widths_[i];
    return RECT{left, strip_.top, left + widths_[index], strip_.bottom};
}

int CTabStrip::TabAt(POINT point) const noexcept
{
    if (!PtInRect(&strip_, point))
        return -1;
    int left = strip_.left + kMargin;
    for (size_t i = 0; i < widths_.size(); ++i) {
        if (point.x >= left && point.x < left + widths_[i])
            return static_cast<int>(i);
        left += widths_[i];
    }
    return -1;
}

} // namespace kinovane
