// The Split Animation and Append Animations dialogs of the Keyframe Editor.
#pragma once

#include "AnimationSplit.h"

#include <functional>
#include <string>

namespace kinovane::animeditors {

// Asks for a text file to open or to save (`save`); false when cancelled.
using TextFileChooser = std::function<bool(HWND owner, bool save, const wchar_t* title, std::wstring& path)>;
// The system's file dialogs, for text files.
bool ChooseTextFile(HWND owner, bool save, const wchar_t* title, std::wstring& path) noexcept;

// Dialog 418 over `owner`, splitting `source`; its choices are kept under
// the registry key `settingsKey` (below HKEY_CURRENT_USER). A list it cannot
// read is named in a message and the dialog stays open. True on OK.
bool RunSplitDialog(HWND owner, ICharacter* character, IAnimation* source, const std::string& settingsKey,
                    const TextFileChooser& chooser) noexcept;

// Dialog 419 over `owner`: the character's animations, checked and in an
// order the user picks, joined into a new one; the frame info goes to the
// file the chooser names, if any. True on OK.
bool RunAppendDialog(HWND owner, ICharacter* character, const TextFileChooser& chooser) noexcept;

} // namespace kinovane::animeditors
