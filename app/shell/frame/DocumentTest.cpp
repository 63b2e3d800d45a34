// The frame's document on its own: what it answers without a character or a
// history, its path and title, and its list of recent files.
#include <gtest/gtest.h>

#include "Document.h"
#include "PreferenceStore.h"
#include "TestHost.h"

#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

class CQuietCallback final : public IUndoHostCallback {
public:
    HRESULT STDMETHODCALLTYPE OnUndoChanged(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PreventUpdates(DWORD, BOOL) override { return S_OK; }
};

class DocumentAlone : public ::testing::Test {
protected:
    void SetUp() override { host_.Attach(new CTestHost()); }

    CQuietCallback callback_;
    ComPtr<CTestHost> host_;
};

TEST_F(DocumentAlone, WithoutACharacterOrAHistoryItAnswersAsTheHostsSlotsDo)
{
    shell::CDocument document(callback_, *host_.Get());
    EXPECT_EQ(document.Character(), nullptr);
    EXPECT_EQ(document.IsDirty(), S_FALSE);
    document.SetDirty(TRUE);
    EXPECT_EQ(document.IsDirty(), S_FALSE);
    ComPtr<IUserClassRoot> root;
    EXPECT_EQ(document.CharacterAs(&root), E_FAIL);
    EXPECT_FALSE(document.TakeCharacter());

    EXPECT_EQ(document.UndoHandler(), nullptr);
    EXPECT_EQ(document.Undo(1), E_FAIL);
    EXPECT_EQ(document.Redo(1), E_FAIL);
    EXPECT_EQ(document.IsExecutingUndoUnit(), E_FAIL);
    EXPECT_EQ(document.PreventUndoUnits(TRUE), E_FAIL);
    EXPECT_EQ(document.PreventUpdates(2, TRUE), E_FAIL);
    // Groups around work on a document without a history simply do nothing.
    EXPECT_EQ(document.BeginUndoGroup(L"Step"), S_OK);
    EXPECT_EQ(document.EndUndoGroup(TRUE), S_OK);
    document.ClearHistory();
    document.ResetUndoHandler(nullptr);
    EXPECT_EQ(document.UndoHandler(), nullptr);
    document.SetMaxUndoUnits(7);
    EXPECT_EQ(document.MaxUndoUnits(), 7);
}

TEST_F(DocumentAlone, ThePathIsClippedAndTheTitleFollowsOnlyAHostsPath)
{
    shell::CDocument document(callback_, *host_.Get());
    EXPECT_EQ(document.Path(), "");
    EXPECT_EQ(document.Title(), "");

    // The file dialogs' title is the document's own: a path alone leaves it.
    document.SetTitle("offered");
    document.SetPath("C:\\chars\\hero.ugh");
    EXPECT_EQ(document.Path(), "C:\\chars\\hero.ugh");
    EXPECT_EQ(document.Title(), "offered");

    document.SetPathAndTitle("C:\\chars\\villain.v2.ugh");
    EXPECT_EQ(document.Path(), "C:\\chars\\villain.v2.ugh");
    EXPECT_EQ(document.Title(), "villain.v2");

    const std::string longPath = "C:\\" + std::string(MAX_PATH + 20, 'x') + ".ugh";
    document.SetPath(longPath);
    EXPECT_EQ(document.Path(), longPath.substr(0, MAX_PATH - 1));

    document.ClearPath();
    document.ClearTitle();
    EXPECT_EQ(document.Path(), "");
    EXPECT_EQ(document.Title(), "");
}

TEST_F(DocumentAlone, RecentFilesMoveToTheNewestKeepTheirImporterAndTellTheirListener)
{
    shell::CDocument document(callback_, *host_.Get());
    std::vector<std::vector<std::string>> told;
    document.OnRecentFilesChanged([&told](const std::vector<std::string>& files) { told.push_back(files); });

    document.AddRecentFile("C:\\a.ugh", "Import_ugh");
    document.AddRecentFile("C:\\b.md2", "");
    EXPECT_EQ(document.RecentFiles(), (std::vector<std::string>{"C:\\a.ugh$Import_ugh", "C:\\b.md2"}));
    // The same file in other letters moves, keeping the importer it had.
    document.AddRecentFile("c:\\A.UGH", "Import_other");
    EXPECT_EQ(document.RecentFiles(), (std::vector<std::string>{"C:\\b.md2", "C:\\a.ugh$Import_ugh"}));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told.back(), document.RecentFiles());

    // An index past the end changes nothing and tells nobody.
    document.RemoveRecentFile(2);
    EXPECT_EQ(told.size(), 3u);
    document.RemoveRecentFile(0);
    EXPECT_EQ(document.RecentFiles(), std::vector<std::string>{"C:\\a.ugh$Import_ugh"});
    EXPECT_EQ(told.size(), 4u);

    // Only the newest entries stay.
    for (size_t i = 0; i < shell::kRecentFileCount + 3; ++i)
        document.AddRecentFile("C:\\file" + std::to_string(i) + ".ugh", "");
    ASSERT_EQ(document.RecentFiles().size(), shell::kRecentFileCount);
    EXPECT_EQ(document.RecentFiles().front(), "C:\\file3.ugh");
    EXPECT_EQ(document.RecentFiles().back(), "C:\\file" + std::to_string(shell::kRecentFileCount + 2) + ".ugh");
}

} // namespace
