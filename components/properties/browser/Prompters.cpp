// The library's prompters and the export that replaces them.
#include "Prompters.h"

namespace kinovane::properties {

namespace {

PropertyFramePrompter g_framePrompter = &OleCreatePropertyFrameIndirect;

} // namespace

HRESULT PromptPropertyFrame(LPOCPFIPARAMS params) noexcept
{
    return g_framePrompter(params);
}

} // namespace kinovane::properties

extern "C" void STDAPICALLTYPE PropertiesSetPrompters(kinovane::properties::PropertyFramePrompter frame,
                                                      kinovane::uikit::MenuTracker menu) noexcept
{
    kinovane::properties::g_framePrompter = frame ? frame : &OleCreatePropertyFrameIndirect;
    kinovane::uikit::SetMenuTracker(menu);
}
