// Controls by markup tag.
#include "UiBars.h"
#include "UiButton.h"
#include "UiDisplayControls.h"
#include "UiEditBox.h"
#include "UiGroup.h"
#include "UiHeader.h"
#include "UiListBox.h"
#include "UiMenu.h"
#include "UiPickers.h"
#include "UiScrollBar.h"
#include "UiSlider.h"
#include "UiTab.h"
#include "UiRoot.h"

namespace kinovane {

namespace {

// Gives every control class a creator of the same function type, so they fit in one table. T needs
// a default constructor and must derive from CUiElement.
template <class T>
CUiElement* Make()
{
    return new T;
}

// Pairs a markup tag with the function that makes its control.
struct ControlKind {
    const char* tag;
    CUiElement* (*create)();
};

// Every control kind that markup can name.
const ControlKind kControlKinds[] = {
    {"dialog", Make<CUiDialogBox>},
    {"group", Make<CUiGroup>},
    {"button", Make<CUiButton>},
    {"checkbox", Make<CUiCheckBox>},
    {"radiobutton", Make<CUiRadioButton>},
    {"colorpicker", Make<CUiColorPicker>},
    {"combobox", Make<CUiComboBox>},
    {"editbox", Make<CUiEditBox>},
    {"frame", Make<CUiFrame>},
    {"header", Make<CUiHeader>},
    {"tree", Make<CUiTree>},
    {"use", Make<CUiRef>},
    {"label", Make<CUiLabel>},
    {"listbox", Make<CUiListBox>},
    {"menu", Make<CUiMenu>},
    {"picturebox", Make<CUiPictureBox>},
    {"progressbar", Make<CUiProgressBar>},
    {"scrollbar", Make<CUiScrollBarCtrl>},
    {"slider", Make<CUiSlider>},
    {"spinbutton", Make<CUiSpinButton>},
    {"statusbar", Make<CUiStatusBar>},
    {"tab", Make<CUiTab>},
    {"toolbar", Make<CUiToolBar>},
    {"window", Make<CUiElement>},
};

} // namespace

// Walks the table from the top and makes a new object on a match, so two calls with the same tag
// give two separate controls. The tag "window" gives a plain CUiElement.
CUiElement* CreateUiControlByTag(const char* tag)
{
    for (const ControlKind& kind : kControlKinds)
        if (UiNameEquals(kind.tag, tag))
            return kind.create();
    // An unknown tag ends here, so callers must be ready for null.
    return nullptr;
}

} // namespace kinovane
