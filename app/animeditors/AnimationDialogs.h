// The Split Animation and Append Animations dialogs of the Keyframe Editor.
#pragma once

#include "AnimationSplit.h"

#include <functional>
#include <string>
#include <vector>

namespace kinovane::animeditors {

// Asks for a file of the extension ("txt" text files, "lua" scripts) to
// open or to save (`save`); false when cancelled.
using TextFileChooser =
    std::function<bool(HWND owner, bool save, const wchar_t* extension, const wchar_t* title, std::wstring& path)>;
// The program's file dialogs (BrowseFile), over the extension's files and
// all files.
bool ChooseTextFile(HWND owner, bool save, const wchar_t* extension, const wchar_t* title, std::wstring& path) noexcept;

// A text file's bytes up to its first zero as the text of a multi-line edit
// box (lines ending in LF alone get CR LF); false when it cannot be read.
bool ReadTextFile(const std::wstring& path, std::wstring& text);
// The bytes as the whole file, replaced only once they are all written.
bool WriteTextFile(const std::wstring& path, const std::string& bytes) noexcept;

// Dialog 418 over `owner`, splitting `source`; its choices are kept under
// the registry key `settingsKey` (below HKEY_CURRENT_USER). A list it cannot
// read is named in a message and the dialog stays open. True on OK.
bool RunSplitDialog(HWND owner, ICharacter* character, IAnimation* source, const std::string& settingsKey,
                    const TextFileChooser& chooser) noexcept;

// Dialog 419 over `owner`: the character's animations, checked and in an
// order the user picks, joined into a new one; the frame info goes to the
// file the chooser names, if any. True on OK.
bool RunAppendDialog(HWND owner, ICharacter* character, const TextFileChooser& chooser) noexcept;

// Dialog 101 "Select Groups" over `owner`: the groups of the model, all
// checked; OK keeps the object IDs of the checked ones (and refuses none
// checked), Cancel answers false.
bool AskGroups(HWND owner, IModel* model, std::vector<ULONG>& groups) noexcept;

} // namespace kinovane::animeditors
