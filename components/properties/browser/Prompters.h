// What the browser and its data-type page show in modal loops of their own:
// the pop-up editor's property frame and the page's context menu. Both go
// through replaceable prompters, the system's by default; a test puts
// stand-ins in their place through the library's export
// PropertiesSetPrompters, so that neither blocks it.
#pragma once

#include "IconMenu.h"

#include <commdlg.h>
#include <olectl.h>

namespace kinovane::properties {

using PropertyFramePrompter = HRESULT(STDAPICALLTYPE*)(LPOCPFIPARAMS params);

using FontPrompter = BOOL(WINAPI*)(LPCHOOSEFONTW choose);
using OpenFilePrompter = BOOL(WINAPI*)(LPOPENFILENAMEW open);

// Shows the property frame through the current prompter.
HRESULT PromptPropertyFrame(LPOCPFIPARAMS params) noexcept;
// The font dialog and the open-file dialog of the value types.
BOOL PromptFont(CHOOSEFONTW* choose) noexcept;
BOOL PromptOpenFile(OPENFILENAMEW* open) noexcept;

} // namespace kinovane::properties

// Replaces the property frame's and the menus' prompters; null restores the
// system's.
extern "C" void STDAPICALLTYPE PropertiesSetPrompters(kinovane::properties::PropertyFramePrompter frame,
                                                      kinovane::uikit::MenuTracker menu) noexcept;

// Replaces the font and open-file dialogs; null restores the system's.
extern "C" void STDAPICALLTYPE PropertiesSetDialogPrompters(kinovane::properties::FontPrompter font,
                                                            kinovane::properties::OpenFilePrompter open) noexcept;
