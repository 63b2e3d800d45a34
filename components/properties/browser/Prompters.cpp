// The library's prompters and the export that replaces them.
#include "Prompters.h"

#include "Replaceable.h"

namespace kinovane::properties {

namespace {

// Null in place: the system's.
CReplaceable<PropertyFramePrompter> g_framePrompter;
CReplaceable<FontPrompter> g_fontPrompter;
CReplaceable<OpenFilePrompter> g_openFilePrompter;

} // namespace

HRESULT PromptPropertyFrame(LPOCPFIPARAMS params) noexcept
{
    // Read once into a local, so the null test and the call use the same pointer even if the
    // export replaces it in between.
    const PropertyFramePrompter prompter = g_framePrompter.Current();
    return (prompter ? prompter : &OleCreatePropertyFrameIndirect)(params);
}

BOOL PromptFont(CHOOSEFONTW* choose) noexcept
{
    const FontPrompter prompter = g_fontPrompter.Current();
    return (prompter ? prompter : &ChooseFontW)(choose);
}

BOOL PromptOpenFile(OPENFILENAMEW* open) noexcept
{
    const OpenFilePrompter prompter = g_openFilePrompter.Current();
    return (prompter ? prompter : &GetOpenFileNameW)(open);
}

} // namespace kinovane::properties

// Both slots are written on each call: to change just one, pass the other's current function
// again. The menu tracker is handed on to the uikit instead of being stored here. A function
// passed in must stay callable until it is replaced, since later prompts call it.
extern "C" void STDAPICALLTYPE PropertiesSetPrompters(kinovane::properties::PropertyFramePrompter frame,
                                                      kinovane::uikit::MenuTracker menu) noexcept
{
    kinovane::properties::g_framePrompter.Replace(frame);
    kinovane::uikit::SetMenuTracker(menu);
}

// Writes both dialog slots on each call, so a null for one resets that one while the other is set.
extern "C" void STDAPICALLTYPE PropertiesSetDialogPrompters(kinovane::properties::FontPrompter font,
                                                            kinovane::properties::OpenFilePrompter open) noexcept
{
    kinovane::properties::g_fontPrompter.Replace(font);
    kinovane::properties::g_openFilePrompter.Replace(open);
}
