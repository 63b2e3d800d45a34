/*
 * Keeps the installed prompter in one static holder and falls back to MessageBoxW when it is
 * empty.
 */
#include "ToolPrompter.h"

#include "Replaceable.h"

namespace kinovane {

namespace {

CReplaceable<ToolPromptFunction>& Prompter()
{
    static CReplaceable<ToolPromptFunction> prompter;
    return prompter;
}

} // namespace

ToolPromptFunction SetToolPrompter(ToolPromptFunction prompter)
{
    return Prompter().Replace(std::move(prompter));
}

int AskToolQuestion(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    // The call runs on a local function object, so replacing the prompter meanwhile cannot destroy
    // it.
    if (const ToolPromptFunction prompter = Prompter().Current())
        return prompter(owner, text, caption, type);
    return MessageBoxW(owner, text, caption, type);
}

} // namespace kinovane
