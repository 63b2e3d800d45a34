// Theme parts of the item controls: lists and trees, header, menu, slider,
// spin button, tabs and tool bar.
#pragma once

#include "UiControlParts.h"

namespace kinovane {

// A header caption: a face by state over a raised bottom edge; pressed is framed.
class CUiHeaderItemPart : public CUiThemePart {
public:
    CUiHeaderItemPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// The sort arrow of a header: up for ascending, down for descending.
class CUiHeaderFilterPart : public CUiThemePart {
public:
    CUiHeaderFilterPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// A row or cell that fills with "color", "colorsel" or "colordisabled" by state
// (menu items).
class CUiMenuItemPart : public CUiThemePart {
public:
    CUiMenuItemPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// The sub-menu arrow of a menu item.
class CUiMenuPopupPart : public CUiThemePart {
public:
    CUiMenuPopupPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// An etched line: across the rectangle in state 1, down it otherwise.
class CUiSeparatorPart : public CUiThemePart {
public:
    explicit CUiSeparatorPart(std::span<const UiEnumName> states);
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// A slider thumb: a rectangle or a pentagon pointing to one side.
class CUiSliderThumbPart : public CUiThemePart {
public:
    enum eShape { rectangle, pointLeft, pointUp, pointRight, pointDown };
    explicit CUiSliderThumbPart(eShape shape);
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;

private:
    eShape shape_;
};

// A slider tic: a line through the middle of its rectangle.
class CUiSliderTicPart : public CUiThemePart {
public:
    explicit CUiSliderTicPart(bool vertical);
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;

private:
    bool vertical_;
};

// A slider track: a sunken edge.
class CUiSliderTrackPart : public CUiThemePart {
public:
    CUiSliderTrackPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// A spin-button arrow: a raised face and a triangle.
class CUiSpinArrowPart : public CUiThemePart {
public:
    enum eGlyph { left, down, right, up };
    explicit CUiSpinArrowPart(eGlyph glyph);
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;

private:
    eGlyph glyph_;
};

// The body under a tab strip: framed and filled.
class CUiTabBodyPart : public CUiThemePart {
public:
    CUiTabBodyPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// A tab with rounded corners, opening towards the body (states 0 to 4 on
// top, 5 to 9 at the bottom).
class CUiTabItemPart : public CUiThemePart {
public:
    CUiTabItemPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// A tool-bar button; the drop-down variant adds an arrow at its right.
class CUiToolButtonPart : public CUiThemePart {
public:
    explicit CUiToolButtonPart(bool dropDown = false, bool imagesOnly = false);
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;

private:
    bool dropDown_;
    bool imagesOnly_;
};

} // namespace kinovane
