// Batch conversion: where each file of the list goes, the extension of the
// chosen format, the run through a host that reads and writes files (on the
// user-interface thread, a damaged file reported and not written, Cancel
// after the current file, an empty list) and the dialog over it.
#include "dialogs/BatchConvert.h"
#include "dialogs/BatchConvertDialog.h"
#include "FileDialogs.h"
#include "dialogs/ModalDialog.h"

#include "CharacterRoot.h"
#include "ScratchFolder.h"
#include "TextConversion.h"
#include "TaskHostWindow.h"
#include "TestHost.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"
#include "com/HeldReference.h"
#include "tree/ProgramServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Stands in the expected lists for a refused source. It is no path, so it cannot be confused with
// a planned destination.
constexpr char kRefused[] = "(refused)";

TEST(BatchPlan, EachFileGoesToItsOwnDestination)
{
    // 3 + 240 = 243 characters. With a separator, an 11-letter name and ".obj" the path has 243 +
    // 1 + 11 + 4 = 259 characters, the longest accepted; a 12-letter name makes 260.
    const std::string longFolder = "C:\\" + std::string(240, 'f');
    // In the case of two sources side by side, hero.ugh would become hero.obj, which is the second
    // source, so it gets "(2)". The second source may not overwrite itself and finds "(2)" taken,
    // which leaves "(3)".
    const struct {
        const char* name;
        std::vector<std::string> sources;
        std::string folder;
        std::string extension;
        std::vector<std::string> expected; // kRefused for a file the plan refuses
    } cases[] = {
        {"an empty list", {}, "C:\\out", ".obj", {}},
        {"into the folder", {"C:\\a\\hero.ugh"}, "C:\\out", ".obj", {"C:\\out\\hero.obj"}},
        {"a folder ending in a separator", {"C:\\a\\hero.ugh"}, "C:\\out\\", ".obj", {"C:\\out\\hero.obj"}},
        {"no destination: beside the source", {"C:\\a\\hero.ugh"}, "", ".obj", {"C:\\a\\hero.obj"}},
        {"a source without extension", {"C:\\a\\README"}, "C:\\out", ".obj", {"C:\\out\\README.obj"}},
        {"only the last extension goes", {"C:\\a\\hero.v2.ugh"}, "C:\\out", ".obj", {"C:\\out\\hero.v2.obj"}},
        {"same names from three folders",
         {"C:\\x\\a.ugh", "C:\\y\\a.ugh", "C:\\z\\a.ugh"},
         "C:\\out",
         ".obj",
         {"C:\\out\\a.obj", "C:\\out\\a (2).obj", "C:\\out\\a (3).obj"}},
        {"names differing in case alone",
         {"C:\\x\\A.ugh", "C:\\y\\a.UGH"},
         "C:\\out",
         ".obj",
         {"C:\\out\\A.obj", "C:\\out\\a (2).obj"}},
        {"a file is not written over itself", {"C:\\a\\hero.ugh"}, "", ".ugh", {"C:\\a\\hero (2).ugh"}},
        {"nor over another source of the list",
         {"C:\\a\\hero.ugh", "C:\\a\\hero.obj"},
         "",
         ".obj",
         {"C:\\a\\hero (2).obj", "C:\\a\\hero (3).obj"}},
        {"a path past MAX_PATH fails only that file",
         {"C:\\a\\" + std::string(20, 'n') + ".ugh", "C:\\a\\b.ugh"},
         longFolder,
         ".obj",
         {kRefused, longFolder + "\\b.obj"}},
        {"259 characters fit, 260 do not",
         {"C:\\a\\" + std::string(11, 'n') + ".ugh", "C:\\a\\" + std::string(12, 'n') + ".ugh"},
         longFolder,
         ".obj",
         {longFolder + "\\" + std::string(11, 'n') + ".obj", kRefused}},
    };
    for (const auto& c : cases) {
        const BatchPlan plan = PlanBatchConversion(c.sources, c.folder, c.extension);
        // One slot for each source, empty at first. A source that is neither planned nor refused
        // keeps its empty slot and fails the comparison. Slots are found by source path, so the
        // order within the plan does not matter, but the sources of one case must differ.
        std::vector<std::string> destinations(c.sources.size());
        for (const BatchFile& file : plan.files)
            for (size_t i = 0; i < c.sources.size(); ++i)
                if (c.sources[i] == file.source)
                    destinations[i] = file.destination;
        for (const BatchProblem& problem : plan.refused) {
            // The refusal has to tell the user the limit, not just that the file was left out.
            EXPECT_NE(problem.reason.find(L"longer than 259 characters"), std::wstring::npos) << c.name;
            for (size_t i = 0; i < c.sources.size(); ++i)
                if (c.sources[i] == problem.source)
                    destinations[i] = kRefused;
        }
        EXPECT_EQ(destinations, c.expected) << c.name;
    }
}

TEST(BatchFormat, TheExtensionIsTheFirstOfTheChosenPattern)
{
    // The second filter has two patterns, of which the first counts. The third has a pattern
    // without a dot and so gives no extension. Index 3 lies past the end and gives an empty
    // string, as -1 does.
    const std::string piped = "Kinovane Files (.ugh)|*.ugh|Wavefront (.obj)|*.obj;*.OBJ|Plain|*|";
    // The length is spelled out because the text contains nulls; without it the string would end
    // after "A". Each description and pattern pair takes 8 characters here, closing nulls
    // included.
    const std::string nulled("A\0*.arg\0B\0*.fbx\0", 16);
    const struct {
        const std::string& filters;
        int format;
        const char* expected;
    } cases[] = {
        {piped, 0, ".ugh"}, {piped, 1, ".obj"},  {piped, 2, ""},      {piped, 3, ""},
        {piped, -1, ""},    {nulled, 0, ".arg"}, {nulled, 1, ".fbx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatExtension(c.filters, c.format), c.expected) << c.format;
    EXPECT_EQ(FormatDescriptions(piped),
              (std::vector<std::string>{"Kinovane Files (.ugh)", "Wavefront (.obj)", "Plain"}));
}

// A host whose roads read and write small text files: a file that begins
// with "damaged" cannot be read; the export writes what was read and the
// format number. It notes every call and the thread it came on.
class CFileHost : public CTestHostOf<IEditCharacter> {
public:
    std::vector<std::string> calls;
    // Once set it stays set, so a single call from another thread shows at the end of the run.
    bool offThread = false;
    // Called at the start of a load, before the file is read, which lets a test act in the middle
    // of a run.
    std::function<void(const std::string& source)> onLoad;

    STDMETHODIMP CreateCharacter(LPCWSTR, LPCWSTR, LPCWSTR extensions, ICharacter** made) noexcept override
    {
        Note("create " + WideToAnsi(extensions ? extensions : L""));
        // The character stays in characters_ until the host goes, even after DestroyCharacter. No
        // later character can then have the same address, and the keys of read_ stay distinct.
        characters_.push_back(std::make_unique<StartedCharacter>());
        *made = NewReference(characters_.back()->character_.Get());
        return S_OK;
    }
    STDMETHODIMP DestroyCharacter(ICharacter* character) noexcept override
    {
        // Only the text read is forgotten here; the note lets tests count that each character
        // created was also given back.
        Note("destroy");
        read_.erase(character);
        return S_OK;
    }
    STDMETHODIMP LoadCharacter(LPCWSTR path, LONG filter, ICharacter* character, LONG cache) noexcept override
    {
        const std::string source = WideToAnsi(path);
        Note("load " + FileName(source) + " " + std::to_string(filter) + " " + std::to_string(cache));
        if (onLoad)
            onLoad(source);
        // ReadText gives an empty string for a missing file and for an empty one, so both fail to
        // load.
        std::string text = ReadText(source);
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix.
        if (text.empty() || text.rfind("damaged", 0) == 0)
            return E_FAIL;
        read_[character] = text;
        return S_OK;
    }
    STDMETHODIMP SaveCharacter(LPCWSTR path, LONG filter, ICharacter* character) noexcept override
    {
        const std::string destination = WideToAnsi(path);
        Note("save " + FileName(destination) + " " + std::to_string(filter));
        // A text "first" saved as format 2 becomes "first as 2". A character that was never read
        // would still leave a file holding " as 2", so a save after a failed load shows up in the
        // tests.
        const std::string text = read_[character] + " as " + std::to_string(filter);
        HANDLE file = CreateFileA(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return E_FAIL;
        DWORD written = 0;
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(file);
        return S_OK;
    }
    // The second filter is format 2 to the host. It has two patterns, and the dialog is expected
    // to use the first, ".txt".
    STDMETHODIMP GetExportFilterList(BSTR* list) noexcept override
    {
        *list = SysAllocString(L"Kinovane Files (.ugh)|*.ugh|Text Files (.txt)|*.txt;*.text|");
        return S_OK;
    }
    STDMETHODIMP GetImportFilterList(BSTR* list) noexcept override
    {
        *list = SysAllocString(L"Kinovane Files (.ugh)|*.ugh|All Supported Files|*.ugh|");
        return S_OK;
    }

    // Reads at most the first 256 bytes, enough for the short texts of these tests. A file that
    // cannot be opened gives an empty string, so callers cannot tell it from an empty file.
    static std::string ReadText(const std::string& path)
    {
        std::string text(256, '\0');
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return {};
        // Starts at 0 so that a failed read cuts the text down to nothing.
        DWORD read = 0;
        ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr);
        CloseHandle(file);
        text.resize(read);
        return text;
    }

private:
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // returned.
    static std::string FileName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }
    void Note(const std::string& call)
    {
        calls.push_back(call);
        offThread = offThread || GetCurrentThreadId() != thread_;
    }

    // Taken when the host is constructed, which SetUp does on the thread of the test; calls are
    // compared with that thread.
    DWORD thread_ = GetCurrentThreadId();
    std::vector<std::unique_ptr<StartedCharacter>> characters_;
    // The text of each character from its load until its destroy, which carries it over to the
    // save.
    std::map<ICharacter*, std::string> read_;
};

// Gives each test a scratch folder with an output folder and two source folders, and a host tied
// to a task window. Two source folders are needed to list files of the same name.
class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.Attach(new CFileHost());
        // The run needs this window to start; one test takes it away to see the failure reported.
        host_->window = taskHost_.Window();
        ASSERT_TRUE(CreateDirectoryA(Out().c_str(), nullptr));
        for (const char* sub : {"x", "y"})
            ASSERT_TRUE(CreateDirectoryA(folder_.Path(sub).c_str(), nullptr));
    }

    // Writes a source file and returns its full path, so that a call can stand directly in the
    // list given to Run. A subfolder in the name must be one that SetUp has made.
    std::string Source(const std::string& name, const std::string& text)
    {
        folder_.Write(name, std::vector<BYTE>(text.begin(), text.end()));
        return folder_.Path(name);
    }
    std::string Out() const { return folder_.Path("out"); }
    // An empty result means that the file is missing or has nothing in it; tests use it to show
    // that nothing was written.
    std::string Written(const std::string& name) const { return CFileHost::ReadText(Out() + "\\" + name); }
    BatchReport Run(const std::vector<std::string>& sources, const std::string& extension = ".txt")
    {
        // Format 2 is the host's text format, counted from 1, and agrees with the default
        // extension ".txt".
        return RunBatchConversion(host_.Get(), 2, PlanBatchConversion(sources, Out(), extension));
    }

    // Members are destroyed from the last to the first: the host reference goes before the window
    // whose handle the host holds, and the scratch folder goes last.
    CScratchFolder folder_;
    CTaskHostWindow taskHost_;
    ComPtr<CFileHost> host_;
};

// Two sources share a name and one has no extension, so the run is checked together with the names
// its plan chose.
TEST_F(BatchRunTest, EveryFileIsReadAndWrittenOnTheUserInterfaceThread)
{
    const BatchReport report =
        Run({Source("x\\a.ugh", "first"), Source("y\\a.ugh", "second"), Source("plain", "third")});
    EXPECT_EQ(report.converted, 3u);
    EXPECT_TRUE(report.failed.empty());
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(BatchReportText(report), L"");
    EXPECT_EQ(Written("a.txt"), "first as 2");
    EXPECT_EQ(Written("a (2).txt"), "second as 2") << "a file of the same name from another folder";
    EXPECT_EQ(Written("plain.txt"), "third as 2");
    // The exact order matters: each file is created, loaded, saved and destroyed before the next
    // begins, so only one character is in use at a time. The load is given filter 0 and cache 0,
    // whatever the format of the export.
    EXPECT_EQ(host_->calls,
              (std::vector<std::string>{"create character/", "load a.ugh 0 0", "save a.txt 2", "destroy",
                                        "create character/", "load a.ugh 0 0", "save a (2).txt 2", "destroy",
                                        "create character/", "load plain 0 0", "save plain.txt 2", "destroy"}));
    EXPECT_FALSE(host_->offThread) << "a file was read or written off the user-interface thread";
    // The whole list is one task, not one task for each file.
    EXPECT_EQ(taskHost_.requests, 1);
    EXPECT_EQ(taskHost_.lastCaption, "Converting Files...");
}

TEST_F(BatchRunTest, FailedFilesAreReportedByNameAndTheRestGoOn)
{
    const std::string damaged = Source("damaged.ugh", "damaged bytes");
    const std::string missing = folder_.Path("gone.ugh");
    // 3 + 300 + 4 = 307 characters. The name alone is too long for any destination, so the plan
    // refuses it and the host never sees it. Four sources therefore give only three destroys.
    const std::string tooLong = "C:\\" + std::string(300, 'n') + ".ugh";
    const BatchReport report = Run({damaged, Source("good.ugh", "fine"), missing, tooLong});
    EXPECT_EQ(report.converted, 1u);
    EXPECT_EQ(Written("good.txt"), "fine as 2");
    EXPECT_EQ(Written("damaged.txt"), "") << "a file that was not read was written";
    EXPECT_EQ(Written("gone.txt"), "");
    // The files refused by the plan and those that failed in the run arrive in one list.
    ASSERT_EQ(report.failed.size(), 3u);
    const std::wstring text = BatchReportText(report);
    // The full source path is looked for, followed by a colon, because a bare file name would not
    // tell apart files from different folders.
    for (const std::string& source : {damaged, missing, tooLong})
        EXPECT_NE(text.find(AnsiToWide(source) + L": "), std::wstring::npos) << source << " is not named";
    EXPECT_NE(text.find(L"could not be read"), std::wstring::npos);
    EXPECT_NE(text.find(L"longer than 259 characters"), std::wstring::npos);
    // Each temporary character goes, read or not.
    EXPECT_EQ(std::count(host_->calls.begin(), host_->calls.end(), "destroy"), 3);
}

TEST_F(BatchRunTest, CancelStopsAfterTheFileInProgress)
{
    // Cancels from within the load of the first file, before its text is read. Its save must still
    // follow, while the second file must not begin.
    host_->onLoad = [&](const std::string&) { taskHost_.CancelRunning(); };
    const BatchReport report = Run({Source("one.ugh", "1"), Source("two.ugh", "2"), Source("three.ugh", "3")});
    EXPECT_EQ(Written("one.txt"), "1 as 2") << "the file in progress is finished";
    EXPECT_EQ(Written("two.txt"), "");
    EXPECT_EQ(report.converted, 1u);
    EXPECT_TRUE(report.cancelled);
    // The total counts all files of the plan, including the two that were never tried.
    EXPECT_EQ(BatchReportText(report), L"Cancelled: 1 of 3 files were converted.\r\n");
}

TEST_F(BatchRunTest, AnEmptyListEndsAtOnceWithEverythingDone)
{
    const BatchReport report = Run({});
    EXPECT_EQ(taskHost_.requests, 1) << "the run still starts";
    ASSERT_FALSE(taskHost_.progress.empty());
    // With no files there is no share of finished files to work out, yet the progress must still
    // end at full.
    EXPECT_EQ(taskHost_.progress.back(), 1.0f);
    EXPECT_TRUE(host_->calls.empty());
    EXPECT_EQ(BatchReportText(report), L"");
}

TEST_F(BatchRunTest, AHostWithoutWindowConvertsNothingAndSaysSo)
{
    // SetUp gave the host a window; taking it away before the run keeps the task from starting.
    // The file must then appear as failed rather than vanish without a word.
    host_->window = nullptr;
    const BatchReport report = Run({Source("one.ugh", "1")});
    EXPECT_TRUE(host_->calls.empty());
    ASSERT_EQ(report.failed.size(), 1u);
    EXPECT_EQ(report.failed[0].reason, L"the conversion could not be started");
}

// The dialog: its lists, the file and folder choices (scripted) and Convert.
class BatchDialogTest : public BatchRunTest {
protected:
    void SetUp() override
    {
        BatchRunTest::SetUp();
        // Replaces the system dialogs and the message box, which would otherwise wait for a user.
        // The earlier runners are kept, as TearDown has to put them back.
        previousFiles_ = SetFileDialogRunner([this](OPENFILENAMEA& dialog, bool save) -> BOOL {
            asked_ = dialog;
            // The buffer belongs to the caller and may be gone when the test looks at the copy, so
            // the pointer is not kept.
            asked_.lpstrFile = nullptr;
            askedSave_ = save;
            if (answer_.empty())
                return FALSE;
            // Copies the nulls inside the answer too but adds none, so each answer must bring its
            // own closing nulls.
            std::copy(answer_.begin(), answer_.end(), dialog.lpstrFile);
            // Acts as a user who switches to the first filter, whichever one the dialog opened on.
            dialog.nFilterIndex = 1;
            return TRUE;
        });
        previousFolders_ = SetFolderDialogRunner([this](HWND, const wchar_t* title, std::wstring& folder) {
            folderTitle_ = title;
            folder = AnsiToWide(Out());
            return true;
        });
        previousReporter_ = SetMessageReporter([this](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
            // Caption and text are joined so that one comparison checks both.
            reports_.push_back(std::wstring(caption) + L": " + text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The runners capture this fixture and must not outlive it, or a later test would call
        // into a destroyed object.
        SetFileDialogRunner(previousFiles_);
        SetFolderDialogRunner(previousFolders_);
        SetMessageReporter(previousReporter_);
    }
    // The click is sent, not posted, so the dialog has handled it by the time this returns and the
    // next line can check the result.
    static void Press(HWND dialog, int button) { SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0); }
    static int ListCount(HWND dialog) { return int(SendDlgItemMessageW(dialog, IDC_BATCH_FILES, LB_GETCOUNT, 0, 0)); }

    std::string answer_; // the chosen files as the dialog writes them; empty: cancelled
    OPENFILENAMEA asked_{};
    bool askedSave_ = true;
    std::wstring folderTitle_;
    std::vector<std::wstring> reports_;
    CRecordingWindow owner_;

private:
    FileDialogRunner previousFiles_;
    FolderDialogRunner previousFolders_;
    MessageReporter previousReporter_;
};

TEST_F(BatchDialogTest, FilesAreListedRemovedAndConvertedIntoTheChosenFormat)
{
    // The two files named a.ugh must get different destinations, and b.ugh fails to load because
    // of how its text begins.
    Source("x\\a.ugh", "first");
    Source("x\\b.ugh", "damaged");
    Source("y\\a.ugh", "second");
    CBatchConvertDialog dialog(host_.Get(), nullptr);
    std::vector<std::string> formats;
    std::vector<int> counts;
    std::wstring destination;
    // Starts as TRUE so that the check fails too if no load ever happens.
    BOOL enabledWhileRunning = TRUE;
    INT_PTR ended = 0;
    // Each function is one step on the open dialog. The count returned shows that all three ran,
    // without which the checks inside them would prove nothing.
    const size_t steps = RunDialogSteps(
        owner_, [&] { ended = dialog.Run(owner_.Handle()); },
        {
            [&](HWND d) {
                const HWND box = GetDlgItem(d, IDC_BATCH_FORMAT);
                for (int i = 0; i < int(SendMessageW(box, CB_GETCOUNT, 0, 0)); ++i) {
                    char text[64] = {};
                    SendMessageA(box, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
                    formats.push_back(text);
                }
                // The selected index is added as a last entry, so one comparison covers the names
                // and the first format being selected.
                formats.push_back(std::to_string(SendMessageW(box, CB_GETCURSEL, 0, 0)));
                // Two files of one folder, as the open dialog answers several.
                answer_ = folder_.Path("x") + std::string(1, '\0') + "a.ugh" + '\0' + "b.ugh" + '\0' + '\0';
                Press(d, IDC_BATCH_ADD);
                // A single file comes back as one full path, not as a folder followed by names.
                answer_ = folder_.Path("y\\a.ugh") + '\0' + '\0';
                Press(d, IDC_BATCH_ADD);
                counts.push_back(ListCount(d));
            },
            [&](HWND d) {
                // The first one selected goes; Remove All empties the list.
                SendDlgItemMessageW(d, IDC_BATCH_FILES, LB_SETSEL, TRUE, 0);
                Press(d, IDC_BATCH_REMOVE);
                counts.push_back(ListCount(d));
                Press(d, IDC_BATCH_REMOVE_ALL);
                counts.push_back(ListCount(d));
                answer_ = folder_.Path("x") + std::string(1, '\0') + "a.ugh" + '\0' + "b.ugh" + '\0' + '\0';
                Press(d, IDC_BATCH_ADD);
                answer_ = folder_.Path("y\\a.ugh") + '\0' + '\0';
                Press(d, IDC_BATCH_ADD);
                // The scripted folder has no closing backslash; the dialog must add it.
                Press(d, IDC_BATCH_BROWSE);
                destination = DialogItemText(d, IDC_BATCH_DESTINATION);
                // Index 1 is the second format, which the host receives as 2; hence "as 2" in the
                // files written.
                SendDlgItemMessageW(d, IDC_BATCH_FORMAT, CB_SETCURSEL, 1, 0);
                // Looks at the dialog while a file is being loaded, the one moment when it has to
                // be disabled.
                host_->onLoad = [&, d](const std::string&) { enabledWhileRunning = IsWindowEnabled(d); };
                Press(d, IDOK);
            },
            [&](HWND d) {
                EXPECT_TRUE(IsWindowEnabled(d)) << "the dialog stays disabled after the run";
                Press(d, IDCANCEL);
            },
        });
    EXPECT_EQ(steps, 3u);
    EXPECT_EQ(ended, IDCANCEL);
    EXPECT_EQ(formats, (std::vector<std::string>{"Kinovane Files (.ugh)", "Text Files (.txt)", "0"}));
    // Three files after both additions, two after removing the selected one, none after Remove
    // All.
    EXPECT_EQ(counts, (std::vector<int>{3, 2, 0}));
    EXPECT_FALSE(askedSave_);
    EXPECT_EQ(asked_.Flags, DWORD(OFN_EXPLORER | OFN_ALLOWMULTISELECT)) << "adding files asks about no overwriting";
    EXPECT_EQ(asked_.nMaxFile, DWORD(kBatchFileBuffer));
    EXPECT_EQ(folderTitle_, L"Choose destination folder");
    EXPECT_EQ(destination, AnsiToWide(Out()) + L"\\");
    EXPECT_FALSE(enabledWhileRunning) << "the dialog took input while its files were converted";
    EXPECT_EQ(Written("a.txt"), "first as 2");
    EXPECT_EQ(Written("a (2).txt"), "second as 2");
    EXPECT_EQ(Written("b.txt"), "");
    // One message for the whole run: the two converted files are not mentioned, only the one that
    // failed.
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0], L"Batch Conversion: This file was not converted:\r\n" +
                               AnsiToWide(folder_.Path("x\\b.ugh")) + L": it could not be read\r\n");
}

TEST_F(BatchDialogTest, AddFilesStartsOnTheLastFilterAndKeepsTheChosenOne)
{
    CBatchConvertDialog dialog(host_.Get(), nullptr);
    std::vector<DWORD> shownFilters;
    RunDialogSteps(owner_, [&] { dialog.Run(owner_.Handle()); },
                   {
                       [&](HWND d) {
                           // The file is never written to disk. Adding only lists the path; it
                           // would be read in a conversion, and none is run here.
                           answer_ = folder_.Path("x\\a.ugh") + '\0' + '\0';
                           Press(d, IDC_BATCH_ADD);
                           shownFilters.push_back(asked_.nFilterIndex);
                           // The first answer chose filter 1, so this second call must open on 1
                           // and no longer on the default.
                           Press(d, IDC_BATCH_ADD);
                           shownFilters.push_back(asked_.nFilterIndex);
                           Press(d, IDCANCEL);
                       },
                   });
    // "All Supported Files", the second of two filters, first; then the one chosen.
    EXPECT_EQ(shownFilters, (std::vector<DWORD>{2, 1}));
}

} // namespace
} // namespace kinovane::testing
