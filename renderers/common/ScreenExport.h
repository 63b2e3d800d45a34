// The body of a renderer library's CreateScreenObject export.
#pragma once

#include "ScreenDevice.h"
#include "ScreenObject.h"

#include <new>

namespace kinovane {

// Makes one screen object; its IScreenDevice (with the one reference the
// object starts with) goes through `render`, its IScreenObject through
// `screen`. 0 on success, 1 when nothing was made (neither output written).
template <typename Screen>
int CreateScreenObjectOf(IUnknown** render, void** screen)
{
    if (!render || !screen)
        return 1;
    auto* object = new (std::nothrow) Screen();
    if (!object)
        return 1;
    *render = static_cast<IScreenDevice*>(object);
    *screen = static_cast<IScreenObject*>(object);
    return 0;
}

} // namespace kinovane
