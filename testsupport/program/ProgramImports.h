// What the program tests of the format plug-ins do alike: read a tree's
// rows, choose File > Import or File > Export of a file type, and start a
// new character.
#pragma once

#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kinovane::testing {

inline std::vector<std::wstring> Rows(const CProgramSession& session, const wchar_t* tree)
{
    const HWND found = session.TreeNamed(tree);
    return found ? TreeRows(session.Program().Process(), found) : std::vector<std::wstring>();
}

// Whether a row, its indent left out, is the name.
inline bool Holds(const std::vector<std::wstring>& rows, const std::wstring& name)
{
    return std::any_of(rows.begin(), rows.end(), [&](const std::wstring& row) {
        const std::size_t start = row.find_first_not_of(L' ');
        return start != std::wstring::npos && row.substr(start) == name;
    });
}

// File > Import of a file of the type; false when no dialog comes.
inline bool ImportFile(const CProgramSession& session, const std::string& path, const wchar_t* type)
{
    session.ChooseMenuItem(kFileMenu, kFileImport);
    const HWND dialog = session.WaitForDialog(L"Import");
    if (!dialog)
        return false;
    session.ChooseFileType(dialog, type);
    session.AnswerFileDialog(dialog, path);
    return true;
}

// File > Export as the type; false when no dialog comes or the type is missing.
inline bool ExportFile(const CProgramSession& session, const std::string& path, const wchar_t* type)
{
    session.ChooseMenuItem(kFileMenu, kFileExport);
    const HWND dialog = session.WaitForDialog(L"Export");
    if (!dialog || !session.ChooseFileType(dialog, type))
        return false;
    session.AnswerFileDialog(dialog, path);
    return true;
}

// Whether the screen's area comes to differ from `before` in more than
// `share` of its pixels within 15 seconds, the program settled each time.
inline bool WaitForViewChange(const CProgramSession& session, const CMemoryBitmap& before, const RECT& area,
                              double share)
{
    return WaitUntil(
        [&] {
            session.Settle();
            return DifferingShare(before, *CopyScreen(area), 24) > share;
        },
        15000);
}

// File > New, answering "No" when the program asks to save the character.
inline void NewCharacter(const CProgramSession& session)
{
    session.ChooseMenuItem(kFileMenu, kFileNew);
    HWND question = nullptr;
    WaitUntil(
        [&] {
            question = session.Program().FindWindowOf(kDialogClass, L"Kinovane", true);
            return question || Rows(session, L"Skeleton").size() <= 1;
        },
        15000);
    if (question) {
        BringToFront(question);
        Keys({'N'});
    }
    EXPECT_TRUE(WaitUntil([&] { return Rows(session, L"Skeleton").size() <= 1; }, 15000))
        << ::testing::PrintToString(Rows(session, L"Skeleton"));
}

} // namespace kinovane::testing
