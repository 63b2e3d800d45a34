// What the browser and its data-type page show in modal loops of their own:
// the pop-up editor's property frame and the page's context menu. Both go
// through replaceable prompters, the system's by default; a test puts
// stand-ins in their place through the library's export
// PropertiesSetPrompters, so that neither blocks it.
#pragma once

#include "IconMenu.h"

#include <olectl.h>

namespace kinovane::properties {

using PropertyFramePrompter = HRESULT(STDAPICALLTYPE*)(LPOCPFIPARAMS params);

// Shows the property frame through the current prompter.
HRESULT PromptPropertyFrame(LPOCPFIPARAMS params) noexcept;

} // namespace kinovane::properties

// Replaces the property frame's and the menus' prompters; null restores the
// system's.
extern "C" void STDAPICALLTYPE PropertiesSetPrompters(kinovane::properties::PropertyFramePrompter frame,
                                                      kinovane::uikit::MenuTracker menu) noexcept;
