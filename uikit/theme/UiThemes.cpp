// The theme elements of the toolkit's controls and their factory.
#include "UiControlParts.h"
#include "UiItemParts.h"
#include "UiThemeElement.h"

namespace kinovane {

namespace {

// Both constants are computed at compile time, so they stand for a system colour by its index and
// cannot hold the RGB value that the user's settings give it at run time.
constexpr UiColor kFace = UiSystemColor(COLOR_BTNFACE);
constexpr UiColor kWindow = UiSystemColor(COLOR_WINDOW);

// The horizontal and vertical variants use the same part classes but separate objects, so each
// named part can be changed without touching its twin. The four arrows share one class and differ
// in the direction passed to it.
class CUiScrollBarTheme : public CUiThemeElement {
public:
    CUiScrollBarTheme()
    {
        AddPart("LeftArrow", new CUiStatePart(CUiStatePart::left));
        AddPart("UpArrow", new CUiStatePart(CUiStatePart::up));
        AddPart("RightArrow", new CUiStatePart(CUiStatePart::right));
        AddPart("DownArrow", new CUiStatePart(CUiStatePart::down));
        AddPart("HorzScrollBox", new CUiScrollThumbPart);
        AddPart("VertScrollBox", new CUiScrollThumbPart);
        AddPart("HorzScrollPage", new CUiScrollPagePart);
        AddPart("VertScrollPage", new CUiScrollPagePart);
        // The grippers use CUiThemePart directly, with the single-state name table, instead of a
        // class of their own.
        AddPart("HorzGripper", new CUiThemePart(kUiSingleStates, uiSizeStretch));
        AddPart("VertGripper", new CUiThemePart(kUiSingleStates, uiSizeStretch));
        AddPart("SizeBox", new CUiSizeBoxPart);
    }
};

class CUiButtonTheme : public CUiThemeElement {
public:
    CUiButtonTheme() { AddPart("Background", new CUiButtonPart); }
};

// Differs from the radio button theme in the class of its Check part; the backgrounds are built
// alike.
class CUiCheckBoxTheme : public CUiThemeElement {
public:
    CUiCheckBoxTheme()
    {
        // The size mode is passed explicitly here, while the button-face backgrounds of the frame,
        // label and tab themes leave it to the part's default.
        AddPart("Background", new CUiColorPart(kFace, uiSizeActual));
        AddPart("Check", new CUiCheckPart);
    }
};

class CUiRadioButtonTheme : public CUiThemeElement {
public:
    CUiRadioButtonTheme()
    {
        AddPart("Background", new CUiColorPart(kFace, uiSizeActual));
        AddPart("Check", new CUiRadioPart);
    }
};

// Chunk and Bar are alternative fills built from one part class. The chunks get a dark shadow as
// their second colour; the bars get the highlight colour twice, so their two colours cannot be
// told apart.
class CUiProgressBarTheme : public CUiThemeElement {
public:
    CUiProgressBarTheme()
    {
        const UiColor highlight = UiSystemColor(COLOR_HIGHLIGHT);
        AddPart("Background", new CUiColorPart(kFace));
        AddPart("HorzChunk", new CUiProgressPart(highlight, UiSystemColor(COLOR_3DDKSHADOW)));
        AddPart("VertChunk", new CUiProgressPart(highlight, UiSystemColor(COLOR_3DDKSHADOW)));
        AddPart("HorzBar", new CUiProgressPart(highlight, highlight));
        AddPart("VertBar", new CUiProgressPart(highlight, highlight));
    }
};

class CUiFrameTheme : public CUiThemeElement {
public:
    CUiFrameTheme()
    {
        AddPart("Background", new CUiColorPart(kFace));
        AddPart("Border", new CUiFrameBorderPart);
    }
};

class CUiLabelTheme : public CUiThemeElement {
public:
    CUiLabelTheme() { AddPart("Background", new CUiColorPart(kFace)); }
};

// Uses the window colour, not the button face that the frame and label themes take, and adds a
// caption.
class CUiWindowTheme : public CUiThemeElement {
public:
    CUiWindowTheme()
    {
        AddPart("Background", new CUiColorPart(kWindow, uiSizeActual));
        AddPart("Caption", new CUiCaptionPart);
    }
};

// Draws a border side by side and corner by corner; each part answers the
// thickness it used.
class CUiEdgeTheme : public CUiThemeElement {
public:
    // The order of these calls is fixed by DrawPart, which addresses the parts by number: 0 to 3
    // are left, top, right and bottom, 4 to 7 the corners from top left to bottom right. Moving or
    // inserting a part here means renumbering the cases there.
    CUiEdgeTheme()
    {
        AddPart("Left", new CUiEdgePart(CUiEdgePart::leftSide));
        AddPart("Top", new CUiEdgePart(CUiEdgePart::topSide));
        AddPart("Right", new CUiEdgePart(CUiEdgePart::rightSide));
        AddPart("Bottom", new CUiEdgePart(CUiEdgePart::bottomSide));
        AddPart("TopLeft", new CUiEdgeCornerPart(CUiEdgeCornerPart::topLeft));
        AddPart("TopRight", new CUiEdgeCornerPart(CUiEdgeCornerPart::topRight));
        AddPart("BottomLeft", new CUiEdgeCornerPart(CUiEdgeCornerPart::bottomLeft));
        AddPart("BottomRight", new CUiEdgeCornerPart(CUiEdgeCornerPart::bottomRight));
    }

    // Works out the strip or corner of the given rectangle that belongs to one part, then lets
    // that part draw itself there. The eight areas meet without overlapping, because sides are
    // shortened by the thickness of their neighbours and corners fill what is left.
    int DrawPart(IScreenObject* screen, int part, int state, const RECT* given) override
    {
        // A part number outside the eight, or a null rectangle or screen, draws nothing and
        // answers a thickness of 1. The check must stay ahead of the dereference below and of
        // GetPart.
        if (part < 0 || part > 7 || !given || !screen)
            return 1;
        const RECT& r = *given;
        // Fallback thickness for a side without an image: 1 pixel in state 0, 2 in the other
        // states.
        const int d = state == 0 ? 1 : 2;
        // An image's own width or height overrides the fallback, so a bitmap border is as thick as
        // its picture.
        auto widthOf = [&](int index) {
            IUiImage* image = GetPartImage(index, state);
            return image ? image->GetWidth() : d;
        };
        auto heightOf = [&](int index) {
            IUiImage* image = GetPartImage(index, state);
            return image ? image->GetHeight() : d;
        };
        // All four thicknesses are needed whichever part is drawn, since each area depends on its
        // neighbours. Corners are sized from the side images, not from images of their own. With
        // {0, 0, 100, 50}, state 1 and no images, each thickness is 2: the left side gets {0, 2,
        // 2, 48}, the top {2, 0, 98, 2} and the top left corner {0, 0, 2, 2}.
        const int lw = widthOf(0), rw = widthOf(2), th = heightOf(1), bh = heightOf(3);
        RECT area;
        switch (part) {
        case 0:
            area = {r.left, r.top + th, r.left + lw, r.bottom - bh};
            break;
        case 1:
            area = {r.left + lw, r.top, r.right - rw, r.top + th};
            break;
        case 2:
            area = {r.right - rw, r.top + th, r.right, r.bottom - bh};
            break;
        case 3:
            area = {r.left + lw, r.bottom - bh, r.right - rw, r.bottom};
            break;
        case 4:
            area = {r.left, r.top, r.left + lw, r.top + th};
            break;
        case 5:
            area = {r.right - rw, r.top, r.right, r.top + th};
            break;
        case 6:
            area = {r.left, r.bottom - bh, r.left + lw, r.bottom};
            break;
        // Part 7, the bottom right corner; the range check above leaves no other value for this
        // branch.
        default:
            area = {r.right - rw, r.bottom - bh, r.right, r.bottom};
            break;
        }
        return GetPart(part)->Draw(screen, state, area);
    }
};

// Shared by the menu and the tool bar separators. It has static storage, so it outlives the
// constructors that pass it on.
const UiEnumName kSeparatorStates[] = {{"Horizontal", 0}, {"Vertical", 1}};

// A theme element with one colour background part.
class CUiBackgroundTheme : public CUiThemeElement {
public:
    explicit CUiBackgroundTheme(UiColor color) { AddPart("Background", new CUiColorPart(color)); }
};

// Has the same content as the combo box theme, but stays a separate type with its own row in the
// factory table, so either can gain parts alone.
class CUiEditBoxTheme : public CUiBackgroundTheme {
public:
    CUiEditBoxTheme() : CUiBackgroundTheme(kWindow) {}
};

class CUiComboBoxTheme : public CUiBackgroundTheme {
public:
    CUiComboBoxTheme() : CUiBackgroundTheme(kWindow) {}
};

// Rows are drawn by the same part class as tree rows, so a change to CUiTreeItemPart shows in both
// controls.
class CUiListBoxTheme : public CUiThemeElement {
public:
    CUiListBoxTheme()
    {
        AddPart("Background", new CUiColorPart(kWindow));
        AddPart("Item", new CUiTreeItemPart);
    }
};

class CUiTreeTheme : public CUiThemeElement {
public:
    CUiTreeTheme()
    {
        AddPart("Background", new CUiColorPart(kWindow));
        AddPart("Item", new CUiTreeItemPart);
        AddPart("Glyph", new CUiTreeGlyphPart);
    }
};

// The insert mark is a plain area in the window text colour, which keeps it visible against the
// button-face background.
class CUiHeaderTheme : public CUiThemeElement {
public:
    CUiHeaderTheme()
    {
        AddPart("Background", new CUiColorPart(kFace));
        AddPart("Item", new CUiHeaderItemPart);
        AddPart("Filter", new CUiHeaderFilterPart);
        AddPart("InsertMark", new CUiColorPart(UiSystemColor(COLOR_WINDOWTEXT)));
    }
};

// The background follows the system's menu colour instead of one of the two shared constants.
class CUiMenuTheme : public CUiThemeElement {
public:
    CUiMenuTheme()
    {
        AddPart("Background", new CUiColorPart(UiSystemColor(COLOR_MENU)));
        AddPart("Separator", new CUiSeparatorPart(kSeparatorStates));
        AddPart("Popup", new CUiMenuPopupPart);
        AddPart("Item", new CUiMenuItemPart);
    }
};

class CUiSpinButtonTheme : public CUiThemeElement {
public:
    CUiSpinButtonTheme()
    {
        AddPart("LeftArrow", new CUiSpinArrowPart(CUiSpinArrowPart::left));
        AddPart("UpArrow", new CUiSpinArrowPart(CUiSpinArrowPart::down));
        AddPart("RightArrow", new CUiSpinArrowPart(CUiSpinArrowPart::right));
        AddPart("DownArrow", new CUiSpinArrowPart(CUiSpinArrowPart::up));
    }
};

// The plain thumbs are rectangles for both orientations; the four pointed ones are separate parts,
// named after the side they point to. Tick marks take their orientation as a flag, whereas both
// tracks are built without one.
class CUiSliderTheme : public CUiThemeElement {
public:
    CUiSliderTheme()
    {
        AddPart("Background", new CUiColorPart(kFace));
        AddPart("HorzThumb", new CUiSliderThumbPart(CUiSliderThumbPart::rectangle));
        AddPart("VertThumb", new CUiSliderThumbPart(CUiSliderThumbPart::rectangle));
        AddPart("ThumbLeft", new CUiSliderThumbPart(CUiSliderThumbPart::pointLeft));
        AddPart("ThumbUp", new CUiSliderThumbPart(CUiSliderThumbPart::pointUp));
        AddPart("ThumbRight", new CUiSliderThumbPart(CUiSliderThumbPart::pointRight));
        AddPart("ThumbDown", new CUiSliderThumbPart(CUiSliderThumbPart::pointDown));
        AddPart("HorzTic", new CUiSliderTicPart(false));
        AddPart("VertTic", new CUiSliderTicPart(true));
        AddPart("HorzTrack", new CUiSliderTrackPart);
        AddPart("VertTrack", new CUiSliderTrackPart);
    }
};

class CUiTabTheme : public CUiThemeElement {
public:
    CUiTabTheme()
    {
        AddPart("Background", new CUiColorPart(kFace));
        AddPart("Body", new CUiTabBodyPart);
        AddPart("Item", new CUiTabItemPart);
    }
};

// Pane and background share one colour but are separate parts, so either can be given another
// look.
class CUiStatusBarTheme : public CUiThemeElement {
public:
    CUiStatusBarTheme()
    {
        AddPart("Background", new CUiColorPart(kFace));
        AddPart("Pane", new CUiColorPart(kFace));
    }
};

class CUiToolBarTheme : public CUiThemeElement {
public:
    CUiToolBarTheme()
    {
        AddPart("Background", new CUiColorPart(kFace));
        AddPart("Button", new CUiToolButtonPart);
        AddPart("DropDownButton", new CUiToolButtonPart(true));
        AddPart("SplitButton", new CUiToolButtonPart(false, true));
        AddPart("SplitDropDownButton", new CUiToolButtonPart(false, true));
        AddPart("Separator", new CUiSeparatorPart(kSeparatorStates));
    }
};

// Gives every theme class a creator with the same signature, so that the table can hold plain
// function pointers. Each call allocates a new object.
template <class T>
CUiThemeElement* Make()
{
    return new T;
}

// One row of the factory table, found either by tag or by index.
struct ThemeKind {
    // May be null, for a theme that cannot be created from markup.
    const char* tag;
    // The uiTheme constant that CreateUiDefaultTheme compares with; the position of a row in the
    // table has no meaning.
    int index;
    CUiThemeElement* (*create)();
};

// Every theme element; the combo-box theme has no markup tag and exists only
// as a screen's default.
const ThemeKind kThemeKinds[] = {
    {"ScrollBarTheme", uiThemeScrollBar, Make<CUiScrollBarTheme>},
    {"ButtonTheme", uiThemeButton, Make<CUiButtonTheme>},
    {"CheckBoxTheme", uiThemeCheckBox, Make<CUiCheckBoxTheme>},
    {"RadioButtonTheme", uiThemeRadioButton, Make<CUiRadioButtonTheme>},
    {"EditBoxTheme", uiThemeEditBox, Make<CUiEditBoxTheme>},
    {"TabTheme", uiThemeTab, Make<CUiTabTheme>},
    {nullptr, uiThemeComboBox, Make<CUiComboBoxTheme>},
    {"ListBoxTheme", uiThemeListBox, Make<CUiListBoxTheme>},
    {"HeaderTheme", uiThemeHeader, Make<CUiHeaderTheme>},
    {"MenuTheme", uiThemeMenu, Make<CUiMenuTheme>},
    {"ProgressBarTheme", uiThemeProgressBar, Make<CUiProgressBarTheme>},
    {"SpinButtonTheme", uiThemeSpinButton, Make<CUiSpinButtonTheme>},
    {"SliderTheme", uiThemeSlider, Make<CUiSliderTheme>},
    {"TreeTheme", uiThemeTree, Make<CUiTreeTheme>},
    {"FrameTheme", uiThemeFrame, Make<CUiFrameTheme>},
    {"LabelTheme", uiThemeLabel, Make<CUiLabelTheme>},
    {"ToolBarTheme", uiThemeToolBar, Make<CUiToolBarTheme>},
    {"StatusBarTheme", uiThemeStatusBar, Make<CUiStatusBarTheme>},
    {"WindowTheme", uiThemeWindow, Make<CUiWindowTheme>},
    {"EdgeTheme", uiThemeEdge, Make<CUiEdgeTheme>},
};

} // namespace

// Creates the theme for a markup tag, or answers null for an unknown one. Nothing here keeps a
// pointer to the new object, so the caller has to take it over.
CUiThemeElement* CreateUiThemeByTag(const char* tag)
{
    // Rows without a tag are skipped before the comparison, so UiNameEquals does not get a null
    // name from the table.
    for (const ThemeKind& kind : kThemeKinds)
        if (kind.tag && UiNameEquals(kind.tag, tag))
            return kind.create();
    return nullptr;
}

// Searches by the stored index, so this also reaches the combo box theme. An index without a row
// gives null, and each call creates a fresh object for the caller.
CUiThemeElement* CreateUiDefaultTheme(int index)
{
    for (const ThemeKind& kind : kThemeKinds)
        if (kind.index == index)
            return kind.create();
    return nullptr;
}

} // namespace kinovane
