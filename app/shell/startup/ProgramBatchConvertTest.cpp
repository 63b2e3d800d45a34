// Kinovane.exe's File > Batch Convert... as a person meets it: three ".ugh"
// files chosen at once in "Add Files", a destination folder typed, Convert;
// the three files come out in that folder and read back as the characters
// they were made from.
#include "ProgramSession.h"

#include <gtest/gtest.h>

using namespace kinovane::testing;

namespace {

constexpr int kFileBatchConvert = 11;
constexpr int kBatchFiles = 202;
constexpr int kBatchAdd = 1193;
constexpr int kBatchDestination = 1196;

} // namespace

TEST(ProgramBatchConvert, ThreeCharacterFilesAreConvertedIntoAFolder)
{
    CCharacterFiles files;
    const std::vector<std::string> names = {"walker.ugh", "armed.ugh", "paired.ugh"};
    ASSERT_TRUE(CreateDirectoryA(files.Path("converted").c_str(), nullptr));
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    // The file dialogs start in the folder a file was last opened from.
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));

    session.ChooseMenuItem(kFileMenu, kFileBatchConvert);
    const HWND dialog = session.WaitForDialog(L"Batch Conversion");
    ASSERT_NE(dialog, nullptr) << "no Batch Conversion dialog";
    session.Settle(dialog);
    ClickAt(MidPoint(ScreenRect(GetDlgItem(dialog, kBatchAdd))));
    const HWND open = session.WaitForDialog(L"Add Files", dialog);
    ASSERT_NE(open, nullptr) << "no Add Files dialog";
    session.Settle(open);
    std::string chosen;
    for (const std::string& name : names)
        chosen += "\"" + name + "\" ";
    session.AnswerFileDialog(open, chosen);
    const HWND list = GetDlgItem(dialog, kBatchFiles);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == LRESULT(names.size()); }, 10000))
        << SendMessageW(list, LB_GETCOUNT, 0, 0) << " files listed";

    const std::wstring destination = Wide(files.Path("converted"));
    SendMessageW(GetDlgItem(dialog, kBatchDestination), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(destination.c_str()));
    ClickAt(MidPoint(ScreenRect(GetDlgItem(dialog, IDOK))));
    const auto converted = [&] {
        for (const std::string& name : names)
            if (GetFileAttributesA(files.Path("converted\\" + name).c_str()) == INVALID_FILE_ATTRIBUTES)
                return false;
        return IsWindowEnabled(dialog) != FALSE;
    };
    EXPECT_TRUE(WaitUntil(converted, 30000)) << "the converted files did not all come";
    session.Settle(dialog);
    SaveInBuildFolder(*CopyScreen(ScreenRect(session.Frame())), L"program-batch-convert.png");
    for (const std::string& name : names) {
        const std::vector<std::string> read = files.DumpOf("converted\\" + name);
        EXPECT_FALSE(read.empty()) << name << " does not read back";
        EXPECT_EQ(read, files.DumpOf(name)) << name << " is not the character it was made from";
    }

    ClickAt(MidPoint(ScreenRect(GetDlgItem(dialog, IDCANCEL))));
    EXPECT_TRUE(session.Program().WaitForWindowGone(dialog));
    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}
