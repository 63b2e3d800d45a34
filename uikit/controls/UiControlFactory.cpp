// Controls by markup tag.
#include "UiGroup.h"
#include "UiRoot.h"

namespace kinovane {

namespace {

template <class T>
CUiElement* Make()
{
    return new T;
}

struct ControlKind
{
    const char* tag;
    CUiElement* (*create)();
};

// The controls the toolkit builds so far; the others join as they are built.
const ControlKind kControlKinds[] = {
    {"dialog", Make<CUiDialogBox>},
    {"group", Make<CUiGroup>},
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
