// How a pane draws its frame and header: buttons from the far end, then the
// icon, the caption and a gripper in what is left.
#include "Pane.h"
#include "PaintHelpers.h"
#include "TabStrip.h"
#include "PaneButton.h"
#include "../SharedResources.h"

#include <algorithm>

namespace kinovane {

// Draws the buttons at their ButtonRect boxes and cuts the space they take off the caller's
// header, which PaintBackground then uses for the icon, caption and gripper. Without buttons the
// header stays as it was.
void CPane::PaintButtons(HDC hdc, RECT& header) noexcept
{
    for (size_t i = 0; i < buttons_.size(); ++i) {
        CPaneButton* button = buttons_[i];
        const RECT box = ButtonRect(static_cast<int>(i));
        RECT inner = box;
        InflateRect(&inner, -1, -1);
        FillRect(hdc, &inner, GetSysColorBrush(COLOR_BTNFACE));
        // Only bit 1 sinks the edge and shifts the picture by a pixel. A checked toggle that is
        // not pressed shows its down picture inside a raised edge.
        const bool pressed = (button->State() & 1) != 0;
        ComPtr<IPictureDisp> image;
        button->GetCurImage(image.put());
        if (image)
            DrawPictureAt(hdc, image.Get(), inner.left + (pressed ? 1 : 0), inner.top + (pressed ? 1 : 0));
        RECT edge = box;
        DrawEdge(hdc, &edge, pressed ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_TOPLEFT);
        edge = box;
        DrawEdge(hdc, &edge, pressed ? BDR_SUNKENOUTER : BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
        // Each pass overwrites the same header side, so the last button's box decides it, less a
        // gap of 2: a box whose left is 80 leaves header.right at 78.
        switch (headerPosition_) {
        case 1:
            header.top = box.bottom + 2;
            break;
        case 3:
            header.bottom = box.top - 2;
            break;
        default:
            header.right = box.left - 2;
            break;
        }
    }
}

// Works inward: the pane's edge, the background, then the header strip with its contents. Both
// rectangles shrink on the way, so each step relies on the ones before it. Without a site there is
// no brush or font to draw with, and nothing is painted.
void CPane::PaintBackground(HDC hdc, RECT content) noexcept
{
    if (!site_)
        return;
    // BF_ADJUST shrinks content to the inside of the edge, so neither the fill nor the header
    // covers the edge.
    if (appearance_ != 0)
        DrawEdge(hdc, &content, appearance_, BF_ADJUST | BF_RECT);
    // What the hosted window does not cover.
    FillRect(hdc, &content, site_->GetBackgroundBrush());
    if (headerStyle_ == 0)
        return;
    RECT header = content;
    switch (headerPosition_) {
    case 1:
        header.right = header.left + headerSize_;
        break;
    case 2:
        header.top = header.bottom - headerSize_;
        break;
    case 3:
        header.left = header.right - headerSize_;
        break;
    default:
        header.bottom = header.top + headerSize_;
        break;
    }
    // The clip keeps header drawing inside the strip, and the saved state lets RestoreDC undo the
    // clip, text colour and background mode together.
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, header.left, header.top, header.right, header.bottom);
    if (headerAppearance_ != 0)
        DrawEdge(hdc, &header, headerAppearance_, BF_ADJUST | BF_RECT);
    HBRUSH back = CreateSolidBrush(ToColorRef(backColor_));
    FillRect(hdc, &header, back);
    DeleteObject(back);
    // Must come before the icon and caption, which are placed in the header as trimmed here.
    PaintButtons(hdc, header);

    const bool across = headerPosition_ == 0 || headerPosition_ == 2;
    if ((headerStyle_ & 1) && icon_) {
        // Leaves 8 pixels of the strip's thickness free: a header size of 24 gives a 16 pixel
        // icon, centred across the strip.
        const int side = headerSize_ - 8;
        if (across) {
            const int top = (header.top + header.bottom - side) / 2;
            const RECT square{header.left + 1, top, header.left + 1 + side, top + side};
            DrawPictureFitted(hdc, icon_.Get(), square);
            header.left = square.right;
        } else {
            const int left = (header.left + header.right - side) / 2;
            const RECT square{left, header.top + 1, left + side, header.top + 1 + side};
            DrawPictureFitted(hdc, icon_.Get(), square);
            header.top = square.bottom;
        }
    }
    // Captions are drawn in horizontal headers only; a vertical header goes straight from icon to
    // gripper.
    if ((headerStyle_ & 2) && caption_ && across) {
        header.left += 3;
        const int length = static_cast<int>(SysStringLen(caption_));
        {
            const CSelectObject font(hdc, site_->GetHeaderFont());
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, ToColorRef(textColor_));
            RECT text = header;
            DrawTextW(hdc, caption_, length, &text, DT_LEFT | DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
        }
        // This measures the whole caption, not the shortened text on screen. A caption too long
        // for the strip pushes left past right, and the test below then drops the gripper.
        header.left += TabbedTextWidth(hdc, site_->GetHeaderFont(), caption_, length) + 3;
    }
    if (header.left < header.right && header.top < header.bottom) {
        // Bit 4 wins over bit 8 when both are set.
        if (headerStyle_ & 4) {
            for (int line = 0; line < 2; ++line) {
                RECT groove;
                if (across) {
                    // Two bars of 3 pixels with a 1 pixel gap: a centre of 12 gives 9 to 12 and 13
                    // to 16.
                    const int middle = (header.top + header.bottom) / 2 + 4 * line;
                    groove = RECT{header.left + 2, middle - 3, header.right - 2, middle};
                } else {
                    const int middle = (header.left + header.right) / 2 + 4 * line;
                    groove = RECT{middle - 3, header.top + 2, middle, header.bottom - 2};
                }
                DrawEdge(hdc, &groove, BDR_RAISEDINNER, BF_RECT);
            }
        } else if (headerStyle_ & 8) {
            if (across) {
                const int middle = (header.top + header.bottom) / 2;
                // Two rows of 4 pixel dots, 10 apart, the second shifted by 5. With left 0 and
                // right 30 the first row starts at 2, 12 and 22, the second at 7 and 17.
                for (int x = header.left + 2; x + 4 < header.right - 2; x += 10) {
                    RECT dot{x, middle - 5, x + 4, middle - 1};
                    DrawEdge(hdc, &dot, BDR_SUNKENOUTER, BF_RECT);
                }
                for (int x = header.left + 7; x + 4 < header.right - 2; x += 10) {
                    RECT dot{x, middle + 1, x + 4, middle + 5};
                    DrawEdge(hdc, &dot, BDR_SUNKENOUTER, BF_RECT);
                }
            } else {
                const int middle = (header.left + header.right) / 2;
                // The same pattern turned to run down a vertical header, in two columns beside the
                // centre line.
                for (int y = header.top + 2; y + 4 < header.bottom - 2; y += 10) {
                    RECT dot{middle - 5, y, middle - 1, y + 4};
                    DrawEdge(hdc, &dot, BDR_SUNKENOUTER, BF_RECT);
                }
                for (int y = header.top + 7; y + 4 < header.bottom - 2; y += 10) {
                    RECT dot{middle + 1, y, middle + 5, y + 4};
                    DrawEdge(hdc, &dot, BDR_SUNKENOUTER, BF_RECT);
                }
            }
        }
    }
    RestoreDC(hdc, saved);
}

} // namespace kinovane
