// Theme parts of the scroll bar, frame, progress bar and edge themes.
#pragma once

#include "UiThemeElement.h"

#include <optional>

namespace kinovane {

// Draws with a pen (and a brush when given) of the screen and restores both.
class CUiPenScope {
public:
    CUiPenScope(IScreenObject* screen, UiColor pen, int width, std::optional<UiColor> brush = std::nullopt)
        : screen_(screen)
    {
        screen->SetPen(pen, width, &pen_);
        if (brush)
            brush_ = screen->SetBrushColor(*brush);
    }
    ~CUiPenScope()
    {
        if (brush_)
            screen_->SetBrushColor(*brush_);
        screen_->SetPen(pen_.color, pen_.width, nullptr);
    }
    CUiPenScope(const CUiPenScope&) = delete;
    CUiPenScope& operator=(const CUiPenScope&) = delete;

private:
    IScreenObject* screen_;
    UiPen pen_{};
    std::optional<UiColor> brush_;
};

// The face and arrow colours of the arrows, by state.
extern const std::span<const CUiThemePart::ColorSpec> kUiArrowColors;

// The size of an arrow glyph in the face left inside an arrow's edge: the
// smaller side made even, less 6; on a face too small for that, the smaller
// side itself, so that a tiny bar still shows which way its arrows point.
int UiArrowGlyphSize(const RECT& face);

// Scroll arrows: a raised face with a triangle pointing along `direction`.
class CUiStatePart : public CUiThemePart {
public:
    enum eDirection { left, up, right, down };
    explicit CUiStatePart(eDirection direction);
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;

private:
    eDirection direction_;
};

// The thumb: a raised face in the state's colour.
class CUiScrollThumbPart : public CUiThemePart {
public:
    CUiScrollThumbPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// The track between an arrow and the thumb, in the state's colour.
class CUiScrollPagePart : public CUiThemePart {
public:
    CUiScrollPagePart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// The box where two bars meet: one colour.
class CUiSizeBoxPart : public CUiThemePart {
public:
    CUiSizeBoxPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// The rounded border line of a frame.
class CUiFrameBorderPart : public CUiThemePart {
public:
    CUiFrameBorderPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// A progress chunk or bar: an outlined filled rectangle.
class CUiProgressPart : public CUiThemePart {
public:
    CUiProgressPart(UiColor color, UiColor border);
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// A side of the edge theme; answers its thickness.
class CUiEdgePart : public CUiThemePart {
public:
    enum eSide { leftSide, topSide, rightSide, bottomSide };
    explicit CUiEdgePart(eSide side) : CUiThemePart(kUiEdgeStates, uiSizeStretch), side_(side) {}
    // Answers the side's thickness in pixels: the image's width (left, right)
    // or height (top, bottom), tiled along the side, or the built-in 1 or 2.
    int Draw(IScreenObject* screen, int state, const RECT& rect) override;
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;

private:
    eSide side_;
};

// A corner of the edge theme: one pixel at the inner corner.
class CUiEdgeCornerPart : public CUiThemePart {
public:
    enum eCorner { topLeft, topRight, bottomLeft, bottomRight };
    explicit CUiEdgeCornerPart(eCorner corner) : CUiThemePart(kUiEdgeStates, uiSizeStretch), corner_(corner) {}
    // Always answers 0: a corner adds no thickness.
    int Draw(IScreenObject* screen, int state, const RECT& rect) override;
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;

private:
    eCorner corner_;
};

// Side masks of DrawUiEdgeParts.
enum eUiEdgeSides : unsigned {
    uiEdgeSideLeft = 0x1,
    uiEdgeSideTop = 0x2,
    uiEdgeSideRight = 0x4,
    uiEdgeSideBottom = 0x10,
    uiEdgeSideTopLeft = 0x20,
    uiEdgeSideTopRight = 0x40,
    uiEdgeSideBottomLeft = 0x100,
    uiEdgeSideBottomRight = 0x200,
    uiEdgeSideAll = 0x377,
};

// Draws the selected edge parts of the screen's edge theme around `rect`;
// `inner` (when given) gets `rect` moved in by the side thicknesses (by
// nothing when the screen has no edge theme or a side is not drawn).
void DrawUiEdgeParts(IScreenObject* screen, unsigned sides, int state, const RECT& rect, RECT* inner);

} // namespace kinovane
