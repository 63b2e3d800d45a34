// The library's prompters and the export that replaces them.
#include "Prompters.h"

namespace kinovane::properties {

namespace {

PropertyFramePrompter g_framePrompter = &OleCreatePropertyFrameIndirect;
FontPrompter g_fontPrompter = &ChooseFontW;
OpenFilePrompter g_openFilePrompter = &GetOpenFileNameW;

} // namespace

HRESULT PromptPropertyFrame(LPOCPFIPARAMS params) noexcept
{
    return g_framePrompter(params);
}

BOOL PromptFont(CHOOSEFONTW* choose) noexcept
{
    return g_fontPrompter(choose);
}

BOOL PromptOpenFile(OPENFILENAMEW* open) noexcept
{
    return g_openFilePrompter(open);
}

} // namespace kinovane::properties

extern "C" void STDAPICALLTYPE PropertiesSetPrompters(kinovane::properties::PropertyFramePrompter frame,
                                                      kinovane::uikit::MenuTracker menu) noexcept
{
    kinovane::properties::g_framePrompter = frame ? frame : &OleCreatePropertyFrameIndirect;
    kinovane::uikit::SetMenuTracker(menu);
}

extern "C" void STDAPICALLTYPE PropertiesSetDialogPrompters(kinovane::properties::FontPrompter font,
                                                            kinovane::properties::OpenFilePrompter open) noexcept
{
    kinovane::properties::g_fontPrompter = font ? font : &ChooseFontW;
    kinovane::properties::g_openFilePrompter = open ? open : &GetOpenFileNameW;
}
