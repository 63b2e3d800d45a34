/*
 * Drives dialog 411 with the messages its tab, buttons and menu would send, and checks what comes
 * out: page texts, the saved file, the registry record and the end code. Each test hands its steps
 * to Run, which opens the dialog over a plain window with a chooser that answers from file_ and a
 * run callback that notes the three texts. Those notes pile up in extensions_ and runs_ over a
 * test, so the expected values pin the number and order of the calls as well.
 */
#include <gtest/gtest.h>

#include "KeyScriptDialog.h"
#include "KeyframeEditorResources.h"
#include "RegistryKey.h"
#include "ScratchFolder.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using namespace animeditors;

constexpr char kSettings[] = "Software\\Kinovane Tests\\KeyScriptDialogTest";

class KeyScriptWindow : public ::testing::Test {
protected:
    // Deleted before as well as after, so a test that was broken off cannot pass its settings on
    // to the next one.
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kSettings); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kSettings); }
    // TCM_SETCURSEL moves the tab without sending TCN_SELCHANGE, so the notification a click would
    // cause is sent by hand; without it the dialog would not hear of the new page.
    static void Page(HWND dialog, int page)
    {
        HWND tabs = GetDlgItem(dialog, IDC_SCRIPT_TABS);
        SendMessageW(tabs, TCM_SETCURSEL, page, 0);
        NMHDR header{tabs, UINT_PTR(IDC_SCRIPT_TABS), UINT(TCN_SELCHANGE)};
        SendMessageW(dialog, WM_NOTIFY, IDC_SCRIPT_TABS, LPARAM(&header));
    }
    static std::wstring Text(HWND dialog, int id)
    {
        // Room for 511 characters and the zero; a longer text comes back cut.
        wchar_t text[512] = {};
        GetDlgItemTextW(dialog, id, text, 512);
        return text;
    }
    INT_PTR Run(const std::vector<std::function<void(HWND)>>& steps)
    {
        INT_PTR result = 0;
        const TextFileChooser chooser = [this](HWND, bool, const wchar_t* extension, const wchar_t*,
                                               std::wstring& path) {
            // Noted before the answer, so a cancelled choice counts too. An empty file_ plays the
            // user who cancels.
            extensions_ += extension;
            if (file_.empty())
                return false;
            path = folder_.Path() + L"\\" + std::wstring(file_.begin(), file_.end());
            return true;
        };
        const KeyScriptRun run = [this](const std::string texts[3], bool world) {
            // One string per run: a rotation text "r" alone, with world space asked for, gives
            // "r|| in the world".
            runs_.push_back(texts[0] + "|" + texts[1] + "|" + texts[2] + (world ? " in the world" : ""));
        };
        RunDialogSteps(
            main_, [&] { result = RunKeyScriptDialog(main_.Handle(), kSettings, chooser, run); }, steps);
        return result;
    }
    CRecordingWindow main_{400, 300, false};
    CScratchFolder folder_;
    std::string file_;
    std::wstring extensions_;
    std::vector<std::string> runs_;
};

TEST_F(KeyScriptWindow, PagesKeepTheirTextsAndRunHandsOnAllThree)
{
    EXPECT_EQ(Run({[](HWND d) {
                  EXPECT_NE(Text(d, IDC_SCRIPT_HEAD).find(L"function modify_rotation_key"), std::wstring::npos);
                  SetDlgItemTextW(d, IDC_SCRIPT_TEXT, L"mtx = mtx");
                  Page(d, 1);
                  EXPECT_NE(Text(d, IDC_SCRIPT_HEAD).find(L"function modify_translation_key"), std::wstring::npos);
                  EXPECT_EQ(Text(d, IDC_SCRIPT_TEXT), L"");
                  SetDlgItemTextW(d, IDC_SCRIPT_TEXT, L"x = x + 1");
                  Page(d, 2);
                  SetDlgItemTextW(d, IDC_SCRIPT_TEXT, L"doomed");
                  SendMessageW(d, WM_COMMAND, IDM_SCRIPT_NEW, 0); // the current page only
                  Page(d, 0);
                  EXPECT_EQ(Text(d, IDC_SCRIPT_TEXT), L"mtx = mtx");
                  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_SCRIPT_WORLD)));
                  // Nothing has touched the box yet, so this run shows that world space is on by
                  // default; the next one follows its clearing.
                  SendMessageW(d, WM_COMMAND, IDC_SCRIPT_RUN, 0);
                  CheckDlgButton(d, IDC_SCRIPT_WORLD, BST_UNCHECKED);
                  SendMessageW(d, WM_COMMAND, IDC_SCRIPT_RUN, 0);
                  Page(d, 1);
                  EXPECT_EQ(Text(d, IDC_SCRIPT_TEXT), L"x = x + 1");
                  SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
              }}),
              IDCANCEL);
    // Two records and no third: leaving with IDCANCEL runs nothing. The last field is empty
    // because "doomed" was cleared.
    EXPECT_EQ(runs_, (std::vector<std::string>{"mtx = mtx|x = x + 1| in the world", "mtx = mtx|x = x + 1|"}));
}

TEST_F(KeyScriptWindow, ASavedFileHoldsExactlyTheTextAndOpenLoadsIt)
{
    file_ = "edit.lua";
    Run({[&](HWND d) {
        SetDlgItemTextW(d, IDC_SCRIPT_TEXT, L"x = x * 2\r\ny = 0");
        SendMessageW(d, WM_COMMAND, IDM_SCRIPT_SAVE, 0);
        SendMessageW(d, WM_COMMAND, IDM_SCRIPT_NEW, 0);
        // The file is opened on another page, still empty, so the text found there can only come
        // from the file.
        Page(d, 1);
        SendMessageW(d, WM_COMMAND, IDM_SCRIPT_OPEN, 0);
        EXPECT_EQ(Text(d, IDC_SCRIPT_TEXT), L"x = x * 2\r\ny = 0");
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    }});
    const std::vector<BYTE> saved = folder_.Read("edit.lua");
    EXPECT_EQ(std::string(saved.begin(), saved.end()), "x = x * 2\r\ny = 0") << "no zero at the end";
    EXPECT_EQ(extensions_, L"lualua");
}

TEST_F(KeyScriptWindow, OkRunsAndTheFontRecordIsKept)
{
    {
        CRegistryKey key;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, kSettings));
        const LONG height = -20; // a short record: only the height
        // lfHeight is the first field of LOGFONTA, so these 4 bytes are a record that ends right
        // after it.
        ASSERT_EQ(RegSetValueExA(key.Handle(), "FontInfo", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&height), 4),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(Run({[](HWND d) {
                  SetDlgItemTextW(d, IDC_SCRIPT_TEXT, L"r");
                  SendMessageW(d, WM_COMMAND, IDOK, 0);
              }}),
              IDOK);
    EXPECT_EQ(runs_, std::vector<std::string>{"r|| in the world"});
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kSettings, KEY_READ));
    LOGFONTA font{};
    DWORD size = sizeof font;
    ASSERT_EQ(RegQueryValueExA(key.Handle(), "FontInfo", nullptr, nullptr, reinterpret_cast<BYTE*>(&font), &size),
              ERROR_SUCCESS);
    // A whole LOGFONTA: five LONGs (20), eight one-byte fields and a name of 32 characters make
    // 60.
    EXPECT_EQ(size, 60u);
    EXPECT_EQ(font.lfHeight, -20);
    EXPECT_STREQ(font.lfFaceName, "Courier New") << "the defaults of the fields the record lacked";
}

} // namespace
} // namespace kinovane::testing
