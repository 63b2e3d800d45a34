// The file dialogs' records as the runner receives them, and what the callers
// get back.
#include "FileDialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kinovane::testing {
namespace {

// Three filters: two formats and "All Supported Files" last.
constexpr char kFilters[] = "Bitmap (*.bmp)\0*.bmp\0Targa (*.tga)\0*.tga\0All Supported Files\0*.bmp;*.tga\0";

// Records what a dialog was asked and answers with a chosen file and filter.
class ScriptedDialogs {
public:
    // Installs the scripted runner for the lifetime of the object and keeps the one before for the
    // destructor. The lambda captures `this`, so the object must stay at its address while it is
    // installed.
    ScriptedDialogs()
    {
        previous_ = SetFileDialogRunner([this](OPENFILENAMEA& dialog, bool save) -> BOOL {
            // The record is copied before the answer is written, so `asked` keeps the filter index
            // the caller sent. Its lpstrFile still points at the caller's live buffer, which is
            // why the initial path is saved separately as a string.
            asked = dialog;
            initialPath = dialog.lpstrFile;
            saved = save;
            ++shown;
            if (!answerPath)
                return FALSE;
            strcpy_s(dialog.lpstrFile, dialog.nMaxFile, answerPath);
            dialog.nFilterIndex = answerFilter;
            return TRUE;
        });
    }
    // Restoring the previous runner lets these objects be created one after another, or nested,
    // without one test's answers reaching the next.
    ~ScriptedDialogs() { SetFileDialogRunner(previous_); }

    const char* answerPath = nullptr; // null: the user cancels
    DWORD answerFilter = 0;
    OPENFILENAMEA asked{};
    std::string initialPath;
    bool saved = false;
    int shown = 0;

private:
    FileDialogRunner previous_;
};

TEST(FileDialogs, OpenPreselectsTheRememberedOrLastFilter)
{
    struct Case {
        LONG remembered;
        DWORD shownFilter;
    };
    // -1 becomes 3, the number of pairs in kFilters, while 2 and 0 are passed on unchanged.
    const Case cases[] = {{-1, 3}, {2, 2}, {0, 0}};
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.answerPath = "C:\\textures\\skin.tga";
        dialogs.answerFilter = 2;
        char path[kSavePathSize] = "textures/old/skin.bmp";
        LONG filter = c.remembered;
        ASSERT_TRUE(BrowseOpenFile(nullptr, kFilters, "Open Texture File", path, &filter));
        EXPECT_EQ(dialogs.asked.nFilterIndex, c.shownFilter) << c.remembered;
        EXPECT_FALSE(dialogs.saved);
        EXPECT_EQ(dialogs.asked.Flags, DWORD(OFN_EXPLORER));
        EXPECT_EQ(dialogs.initialPath, "textures\\old\\skin.bmp") << "the open dialog reads '/' as '\\'";
        EXPECT_STREQ(dialogs.asked.lpstrTitle, "Open Texture File");
        EXPECT_EQ(dialogs.asked.nMaxFile, DWORD(kSavePathSize));
        EXPECT_STREQ(path, "C:\\textures\\skin.tga");
        // The runner answers 2 in each case, so this holds whichever index the dialog started on.
        EXPECT_EQ(filter, 2) << "the chosen filter is remembered";
    }
}

TEST(FileDialogs, SaveAsksBeforeOverwritingAndStartsOnTheDefaultExtension)
{
    ScriptedDialogs dialogs;
    dialogs.answerPath = "C:\\out\\hero.tga";
    dialogs.answerFilter = 2;
    char path[kSavePathSize] = "";
    // Being below 0, the index is looked up from the default extension. "tga" is named by the
    // second pair, so the dialog must open on 2.
    LONG filter = -1;
    ASSERT_TRUE(BrowseSaveFile(nullptr, kFilters, "tga", "Export", path, &filter));
    EXPECT_TRUE(dialogs.saved);
    EXPECT_EQ(dialogs.asked.Flags, DWORD(OFN_EXPLORER | OFN_OVERWRITEPROMPT));
    EXPECT_STREQ(dialogs.asked.lpstrDefExt, "tga");
    // `asked` was copied before the runner stored its own answer, so this 2 comes from the lookup
    // and not from answerFilter.
    EXPECT_EQ(dialogs.asked.nFilterIndex, 2u);
    EXPECT_STREQ(path, "C:\\out\\hero.tga");
    EXPECT_EQ(filter, 2);
}

TEST(FileDialogs, CancelKeepsThePathAndWithoutAHolderNoFilterIsChosen)
{
    for (bool save : {false, true}) {
        // A new object for each pass starts `shown` at 0 again, and with answerPath still null the
        // first call is a cancel.
        ScriptedDialogs dialogs;
        char path[kSavePathSize] = "keep.bmp";
        LONG filter = 1;
        EXPECT_FALSE(save ? BrowseSaveFile(nullptr, kFilters, "bmp", "t", path, &filter)
                          : BrowseOpenFile(nullptr, kFilters, "t", path, &filter));
        EXPECT_STREQ(path, "keep.bmp");
        EXPECT_EQ(filter, 1);

        dialogs.answerPath = "C:\\a.bmp";
        dialogs.answerFilter = 1;
        // With a null index pointer the record carries 0, and the filter the runner answers with
        // is dropped.
        EXPECT_TRUE(save ? BrowseSaveFile(nullptr, kFilters, "bmp", "t", path, nullptr)
                         : BrowseOpenFile(nullptr, kFilters, "t", path, nullptr));
        EXPECT_EQ(dialogs.asked.nFilterIndex, 0u);
        EXPECT_STREQ(path, "C:\\a.bmp");
        // The null path is rejected before the runner is reached, so `shown` counts just the
        // cancelled and the accepted call.
        EXPECT_FALSE(BrowseOpenFile(nullptr, kFilters, "t", nullptr, &filter)) << "no buffer, no dialog";
        EXPECT_EQ(dialogs.shown, 2);
    }
}

// Records what a wide dialog was asked and answers with a chosen file.
class ScriptedWideDialogs {
public:
    // Works like ScriptedDialogs but on the wide runner, which is held separately, so installing
    // one leaves the other in place.
    ScriptedWideDialogs()
    {
        previous_ = SetWideFileDialogRunner([this](OPENFILENAMEW& dialog, bool save) -> BOOL {
            asked = dialog;
            initialPath = dialog.lpstrFile;
            saved = save;
            // The throw comes before the buffer is touched, so a failing runner leaves nothing of
            // its answer behind.
            if (throws)
                throw std::runtime_error("the runner failed");
            if (!answerPath)
                return FALSE;
            wcscpy_s(dialog.lpstrFile, dialog.nMaxFile, answerPath);
            return TRUE;
        });
    }
    ~ScriptedWideDialogs() { SetWideFileDialogRunner(previous_); }

    const wchar_t* answerPath = nullptr; // null: the user cancels
    bool throws = false;
    // After BrowseFile returns, lpstrFile in this copy points at a buffer that no longer exists.
    // Tests read initialPath instead. The filter, title and extension pointers belong to the test
    // and stay valid.
    OPENFILENAMEW asked{};
    std::wstring initialPath;
    bool saved = false;

private:
    WideFileDialogRunner previous_;
};

constexpr wchar_t kWideFilters[] = L"Lua Files (*.lua)\0*.lua\0All Files (*.*)\0*.*\0";

TEST(FileDialogs, WideOpenWantsAFileThatExistsAndSaveAsksBeforeOverwriting)
{
    struct Case {
        bool save;
        DWORD flags;
    };
    const Case cases[] = {
        {false, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST},
        {true, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT},
    };
    for (const Case& c : cases) {
        ScriptedWideDialogs dialogs;
        dialogs.answerPath = L"C:\\scripts\\\u00e9tape.lua";
        std::wstring path = L"start.lua";
        ASSERT_TRUE(BrowseFile(nullptr, c.save, kWideFilters, L"lua", L"Open", path)) << c.save;
        EXPECT_EQ(dialogs.saved, c.save);
        EXPECT_EQ(dialogs.asked.Flags, c.flags) << c.save;
        // This compares addresses: the filter list must reach the record as the caller's own
        // pointer, not as a copy.
        EXPECT_EQ(dialogs.asked.lpstrFilter, kWideFilters);
        EXPECT_STREQ(dialogs.asked.lpstrDefExt, L"lua");
        EXPECT_STREQ(dialogs.asked.lpstrTitle, L"Open");
        EXPECT_EQ(dialogs.initialPath, L"start.lua");
        EXPECT_EQ(path, L"C:\\scripts\\\u00e9tape.lua") << "a name outside the ANSI code page comes back whole";
    }
}

TEST(FileDialogs, WideCancelKeepsThePathAndAnOverlongNameIsNotShown)
{
    struct Case {
        const char* what;
        const wchar_t* answerPath;
        bool throws;
    };
    // The second row has an answer path that must never arrive, which tells a throwing runner
    // apart from one that merely had nothing to answer.
    const Case cases[] = {{"the user cancels", nullptr, false}, {"the runner throws", L"C:\\never.txt", true}};
    for (const Case& c : cases) {
        ScriptedWideDialogs dialogs;
        dialogs.answerPath = c.answerPath;
        dialogs.throws = c.throws;
        std::wstring path = L"keep.txt";
        EXPECT_FALSE(BrowseFile(nullptr, true, kWideFilters, L"txt", L"Save", path)) << c.what;
        EXPECT_EQ(path, L"keep.txt") << c.what;
    }
    ScriptedWideDialogs dialogs;
    dialogs.answerPath = L"C:\\chosen.txt";
    // 4096 characters exceed the 1024 of BrowseFile's buffer, so the dialog must start with an
    // empty name and still return the chosen file.
    std::wstring path(4096, L'x');
    ASSERT_TRUE(BrowseFile(nullptr, false, kWideFilters, L"txt", L"Open", path));
    EXPECT_EQ(dialogs.initialPath, L"") << "a name longer than the dialog's buffer is not shown cut";
    EXPECT_EQ(path, L"C:\\chosen.txt");
}

} // namespace
} // namespace kinovane::testing
