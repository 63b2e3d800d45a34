// The one way a tool asks the user a question: through a prompter that tests
// replace, so that no message box waits for a click that never comes. Each
// module linking the tool base holds its own prompter.
#pragma once

#include <windows.h>

#include <functional>

namespace kinovane {

// Answers a question a tool asks the user; tests replace it so no box waits for a click.
using ToolPromptFunction = std::function<int(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)>;
// Installs a prompter and returns the one it replaced; an empty function restores the message box.
ToolPromptFunction SetToolPrompter(ToolPromptFunction prompter);
// Asks through the installed prompter (MessageBoxW by default); returns the button id (IDYES, ...).
int AskToolQuestion(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

} // namespace kinovane
