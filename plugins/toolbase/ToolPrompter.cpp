/*
 * Puts a tool's question to the installed function if there is one, else to MessageBoxW.
 */
#include "ToolPrompter.h"

#include <utility>

namespace kinovane {

namespace {

ToolPromptFunction& Installed()
{
    // Built on first use, so it can be set even during static initialization.
    static ToolPromptFunction prompter;
    return prompter;
}

} // namespace

ToolPromptFunction SetToolPrompter(ToolPromptFunction prompter)
{
    // The caller gets the previous function back and can restore it.
    return std::exchange(Installed(), std::move(prompter));
}

int AskToolQuestion(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    if (const ToolPromptFunction& prompter = Installed())
        return prompter(owner, text, caption, type);
    return MessageBoxW(owner, text, caption, type);
}

} // namespace kinovane
