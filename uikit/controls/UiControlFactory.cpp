// Controls by markup tag.
#include "UiButton.h"
#include "UiDisplayControls.h"
#include "UiGroup.h"
#include "UiScrollBar.h"
#include "UiRoot.h"

namespace kinovane {

namespace {

template <class T>
CUiElement* Make()
{
    return new T;
}

struct ControlKind {
    const char* tag;
    CUiElement* (*create)();
};

// The controls the toolkit builds so far; the others join as they are built.
const ControlKind kControlKinds[] = {
    {"dialog", Make<CUiDialogBox>},
    {"group", Make<CUiGroup>},
    {"button", Make<CUiButton>},
    {"checkbox", Make<CUiCheckBox>},
    {"radiobutton", Make<CUiRadioButton>},
    {"frame", Make<CUiFrame>},
    {"label", Make<CUiLabel>},
    {"picturebox", Make<CUiPictureBox>},
    {"progressbar", Make<CUiProgressBar>},
    {"scrollbar", Make<CUiScrollBarCtrl>},
    {"use", Make<CUiRef>},
    {"window", Make<CUiElement>},
};

} // namespace

CUiElement* CreateUiControlByTag(const char* tag)
{
    for (const ControlKind& kind : kControlKinds)
        if (UiNameEquals(kind.tag, tag))
            return kind.create();
    return nullptr;
}

} // namespace kinovane
