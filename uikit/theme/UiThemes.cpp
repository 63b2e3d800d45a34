// The theme elements of the toolkit's controls and their factory.
#include "UiControlParts.h"
#include "UiThemeElement.h"

namespace kinovane {

namespace {

constexpr UiColor kFace = UiSystemColor(COLOR_BTNFACE);
constexpr UiColor kWindow = UiSystemColor(COLOR_WINDOW);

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
        AddPart("HorzGripper", new CUiThemePart(kUiSingleStates, uiSizeStretch));
        AddPart("VertGripper", new CUiThemePart(kUiSingleStates, uiSizeStretch));
        AddPart("SizeBox", new CUiSizeBoxPart);
    }
};

class CUiButtonTheme : public CUiThemeElement {
public:
    CUiButtonTheme() { AddPart("Background", new CUiButtonPart); }
};

class CUiCheckBoxTheme : public CUiThemeElement {
public:
    CUiCheckBoxTheme()
    {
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

class CUiProgressBarTheme : public CUiThemeElement {
public:
    CUiProgressBarTheme()
    {
        constexpr UiColor highlight = UiSystemColor(COLOR_HIGHLIGHT);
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

    int DrawPart(IScreenObject* screen, int part, int state, const RECT* given) override
    {
        if (part < 0 || part > 7 || !given || !screen)
            return 1;
        const RECT& r = *given;
        const int d = state == 0 ? 1 : 2;
        auto widthOf = [&](int index) {
            IUiImage* image = GetPartImage(index, state);
            return image ? image->GetWidth() : d;
        };
        auto heightOf = [&](int index) {
            IUiImage* image = GetPartImage(index, state);
            return image ? image->GetHeight() : d;
        };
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
        default:
            area = {r.right - rw, r.bottom - bh, r.right, r.bottom};
            break;
        }
        return GetPart(part)->Draw(screen, state, area);
    }
};

template <class T>
CUiThemeElement* Make()
{
    return new T;
}

struct ThemeKind {
    const char* tag;
    int index;
    CUiThemeElement* (*create)();
};

// Only the kinds whose controls the toolkit builds; the others join when
// their controls do.
const ThemeKind kThemeKinds[] = {
    {"ScrollBarTheme", uiThemeScrollBar, Make<CUiScrollBarTheme>},
    {"ButtonTheme", uiThemeButton, Make<CUiButtonTheme>},
    {"CheckBoxTheme", uiThemeCheckBox, Make<CUiCheckBoxTheme>},
    {"RadioButtonTheme", uiThemeRadioButton, Make<CUiRadioButtonTheme>},
    {"ProgressBarTheme", uiThemeProgressBar, Make<CUiProgressBarTheme>},
    {"FrameTheme", uiThemeFrame, Make<CUiFrameTheme>},
    {"LabelTheme", uiThemeLabel, Make<CUiLabelTheme>},
    {"WindowTheme", uiThemeWindow, Make<CUiWindowTheme>},
    {"EdgeTheme", uiThemeEdge, Make<CUiEdgeTheme>},
};

} // namespace

CUiThemeElement* CreateUiThemeByTag(const char* tag)
{
    for (const ThemeKind& kind : kThemeKinds)
        if (UiNameEquals(kind.tag, tag))
            return kind.create();
    return nullptr;
}

CUiThemeElement* CreateUiDefaultTheme(int index)
{
    for (const ThemeKind& kind : kThemeKinds)
        if (kind.index == index)
            return kind.create();
    return nullptr;
}

} // namespace kinovane
