// What the frame keeps between runs: the recent files, the window placement,
// the docking layout, the 3D view's panes and background images and the user
// interface's "ui.xml", read back by the next frame; damaged values and files
// give the defaults.
#include "CharacterView.h"
#include "DialogStandIns.h"
#include "FrameFixture.h"
#include "PreferenceStore.h"
#include "tree/ObjectFlags.h"
#include "tree/TreeHelpers.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

using FramePreferences = FrameFixture;

// Works on plain vectors, without a frame or the registry. An entry is the file's path, followed
// by "$" and the importer's name when one is known; the oldest entry stands first and the newest
// last.
TEST(RecentEntries, AListKeepsTheNewestTenAndMovesAReopenedFile)
{
    std::vector<std::string> list;
    // Paths 0 to 10 make eleven additions, one more than the list holds, so number 0 drops off the
    // front and number 1 becomes the oldest.
    for (int i = 0; i < 11; ++i)
        shell::AddRecentEntry(list, "C:\\m\\" + std::to_string(i) + ".ugh", "Import_ugh");
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "C:\\m\\1.ugh$Import_ugh");
    EXPECT_EQ(list.back(), "C:\\m\\10.ugh$Import_ugh");

    struct Case {
        const char* path;
        const char* importer;
        std::vector<std::string> after;
    };
    // One entry has no importer, so the cases also show that a path without a "$" part is found
    // and moved as a whole.
    const std::vector<std::string> start = {"C:\\a.md2$Import_md2", "C:\\b.ugh", "C:\\c.ugh$Import_ugh"};
    const Case cases[] = {
        // The old entry moves to the end with its own importer.
        {"c:\\A.MD2", "Import_ugh", {"C:\\b.ugh", "C:\\c.ugh$Import_ugh", "C:\\a.md2$Import_md2"}},
        {"C:\\b.ugh", "", {"C:\\a.md2$Import_md2", "C:\\c.ugh$Import_ugh", "C:\\b.ugh"}},
        {"C:\\d.x", "Import_x", {"C:\\a.md2$Import_md2", "C:\\b.ugh", "C:\\c.ugh$Import_ugh", "C:\\d.x$Import_x"}},
        // A path that is a prefix of an entry is another file.
        {"C:\\a.md", "", {"C:\\a.md2$Import_md2", "C:\\b.ugh", "C:\\c.ugh$Import_ugh", "C:\\a.md"}},
    };
    // Each case changes a copy of its own, so that no result depends on the case before it.
    for (const Case& c : cases) {
        std::vector<std::string> changed = start;
        shell::AddRecentEntry(changed, c.path, c.importer);
        EXPECT_EQ(changed, c.after) << c.path;
    }
    std::string importer;
    EXPECT_EQ(shell::RecentEntryPath("C:\\a.md2$Import_md2", &importer), "C:\\a.md2");
    EXPECT_EQ(importer, "Import_md2");
}

// Takes the list through two restarts: one with the entries the frame saved itself, and one with
// values written straight into the registry.
TEST_F(FramePreferences, RecentFilesSurviveTheRunAndAMissingOneLeavesTheList)
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string gone = std::string(folder) + "kinovane_missing_recent.ugh";
    // A file left over from elsewhere would make the menu command open it, and the "File not
    // found" prompt checked below would not come.
    DeleteFileA(gone.c_str());
    frame_->AddRecentFile("C:\\models\\first.ugh", 1);
    frame_->AddRecentFile(gone, 0);
    frame_->AddRecentFile("C:\\models\\unknown.ugh", 0);
    const std::vector<std::string> kept = frame_->Document().RecentFiles();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], "C:\\models\\first.ugh$Import_ugh");
    // A new frame holds nothing of the old one's memory, so an equal list can only have come
    // through the store.
    CloseFrame();
    OpenFrame();
    EXPECT_EQ(frame_->Document().RecentFiles(), kept);

    // The missing file (entry 1) says so and leaves the list; the menu's
    // commands number the entries oldest first.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(61001, 0), 0);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{L"File not found"});
    // Only the middle entry goes; the other two keep their order and their importers.
    EXPECT_EQ(frame_->Document().RecentFiles(), (std::vector<std::string>{kept[0], kept[2]}));

    // An entry whose importer has gone comes back with the first importer's name.
    CloseFrame();
    // The values are written while no frame is open, so that none can put its own list over them
    // before the next frame reads the key.
    CRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, (preferences_.Places().registryKey + "\\RecentFiles").c_str()));
    ASSERT_TRUE(shell::WriteText(key.Handle(), "0", "C:\\models\\ship.md2$Import_md2"));
    // Two entries were left in the list, so the second is blanked as well; an empty text is no
    // entry, and the list comes back with the ship alone.
    ASSERT_TRUE(shell::WriteText(key.Handle(), "1", ""));
    key.Close();
    OpenFrame();
    EXPECT_EQ(frame_->Document().RecentFiles(), std::vector<std::string>{"C:\\models\\ship.md2$Import_ugh"});
}

// Sets each value through the window or the view, restarts the frame and asks the new one for the
// same values. The layout file is looked at in between, while no frame is open.
TEST_F(FramePreferences, PlacementLayoutAndViewSettingsReadBack)
{
    MoveWindow(window_, 100, 80, 760, 540, TRUE);
    ICharacterView* view = frame_->View();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->put_Layout(3), S_OK);
    ASSERT_EQ(view->SetFocusPane(2), S_OK);
    // The full mask replaces every flag of pane 2, so exactly 0x41 must come back when the flags
    // are read with the same mask.
    ASSERT_EQ(view->SetDisplayFlags(2, 0xFFFFFFFF, 0x41), S_OK);
    ASSERT_EQ(view->SetViewDir(2, 4), S_OK);
    ASSERT_EQ(view->SetRenderMode(1, 0), S_OK);
    // Offsets that two significant digits would change come back unchanged.
    ASSERT_EQ(view->SetBackImageParams(5, 1.25f, 123.0f, -0.3125f), S_OK);
    CloseFrame();

    // Binary mode keeps the bytes as they are on the disk; text mode on Windows would translate
    // line ends and stop at a Ctrl+Z byte.
    std::ifstream file(std::filesystem::path(preferences_.Places().layoutFile), std::ios::binary);
    const std::string layout((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GE(layout.size(), 12u);
    // The length is given because the text holds zero bytes: without it the string would end after
    // the first byte. The four bytes are 0x64, or 100, as a little-endian number.
    EXPECT_EQ(layout.substr(0, 4), std::string("\x64\0\0\0", 4)) << "the layout's version";

    OpenFrame();
    WINDOWPLACEMENT placement{sizeof(placement)};
    GetWindowPlacement(window_, &placement);
    EXPECT_EQ(placement.rcNormalPosition.left, 100);
    EXPECT_EQ(placement.rcNormalPosition.top, 80);
    EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 760);
    EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, 540);
    // The pointer from before belonged to the closed frame's view, so the new frame is asked for
    // its own.
    view = frame_->View();
    // The getters' results are not checked; a getter that writes nothing leaves -1, or 0 for the
    // flags, and the comparisons below fail.
    SHORT layoutType = -1, focus = -1, direction = -1, mode = -1;
    ULONG flags = 0;
    view->get_Layout(&layoutType);
    view->GetFocusPane(&focus);
    view->GetDisplayFlags(2, 0xFFFFFFFF, &flags);
    view->GetViewDir(2, &direction);
    view->GetRenderMode(1, &mode);
    EXPECT_EQ(layoutType, 3);
    EXPECT_EQ(focus, 2);
    EXPECT_EQ(flags, 0x41u);
    EXPECT_EQ(direction, 4);
    EXPECT_EQ(mode, 0);
    float scale = 0, x = 0, y = 0;
    ASSERT_EQ(view->GetBackImageParams(5, &scale, &x, &y), S_OK);
    // All three numbers are exact in a float, so they are compared without a tolerance. Saved with
    // two significant digits, 123 would come back as 120 and -0.3125 as -0.31.
    EXPECT_EQ(scale, 1.25f);
    EXPECT_EQ(x, 123.0f);
    EXPECT_EQ(y, -0.3125f);
}

// A file that cannot be opened gives an empty string and no error, so callers that look for the
// absence of a text must also check that something was read.
std::string ReadWholeFile(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// Changes one preference by a command and one through the host, then follows both through the
// saved file and two further runs.
TEST_F(FramePreferences, TheUserInterfaceIsSavedAtTheEndAndReadBackEqual)
{
    frame_->OnCommand(412); // Snap Angles
    VARIANT frames;
    // The type is set by hand, without VariantInit; a VT_I4 owns nothing, so the value needs no
    // VariantClear either.
    V_VT(&frames) = VT_I4;
    V_I4(&frames) = 4;
    ASSERT_EQ(SetUIValue(host_.Get(), L"./Schema/Preferences/OnionSkin", L"NumFrames", &frames), S_OK);
    CloseFrame();
    const std::string first = ReadWholeFile(preferences_.Places().userInterfaceFile);
    EXPECT_NE(first.find("UseAngleSnap=\"True\""), std::string::npos);
    // This check means something only because the one above found text in the file; an empty
    // string would pass it too.
    EXPECT_EQ(first.find("Handle=\""), std::string::npos) << "NoPersist values stay out";

    std::string saved[2];
    // Each round starts from the file the last one saved, changes nothing and saves again:
    // saved[0] has been read back once, saved[1] twice.
    for (std::string& each : saved) {
        OpenFrame();
        LONG snap = 0, count = 0;
        EXPECT_EQ(GetUIValueBool(host_.Get(), L"./Schema/Preferences/Grid", L"UseAngleSnap", &snap), S_OK);
        EXPECT_EQ(GetUIValueInt(host_.Get(), L"./Schema/Preferences/OnionSkin", L"NumFrames", &count), S_OK);
        EXPECT_TRUE(snap);
        EXPECT_EQ(count, 4);
        CloseFrame();
        each = ReadWholeFile(preferences_.Places().userInterfaceFile);
    }
    // Without this, two files that could not be read would count as equal.
    EXPECT_FALSE(saved[0].empty());
    EXPECT_EQ(saved[0], saved[1]) << "a file read back is saved again unchanged";
}

// The three trees hide the objects flagged Hidden unless the user interface's
// "ShowHiddenObjects" says otherwise: at once when it changes, and on every
// build of the user interface from what that build reads.
TEST_F(FramePreferences, TheTreesShowHiddenObjectsAsThePreferenceSays)
{
    // Collects one answer for each tree. The start value 99 stays in the list when a tree is
    // missing, so a missing tree cannot pass for one that shows its hidden objects, whose answer
    // is 0.
    auto hiddenFlags = [&] {
        std::vector<ULONG> flags;
        for (size_t i = 0; i < 3; ++i) {
            ULONG each = 99;
            EXPECT_NE(frame_->Tree(i), nullptr) << i;
            if (frame_->Tree(i))
                frame_->Tree(i)->GetHiddenFlags(kFlagHidden, &each);
            flags.push_back(each);
        }
        return flags;
    };
    // ASSERT_EQ needs a function that returns void, and a failure in it leaves only this lambda;
    // the test goes on to its next check.
    auto setShow = [&](bool show) {
        VARIANT value;
        V_VT(&value) = VT_BOOL;
        V_BOOL(&value) = show ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(SetUIValue(host_.Get(), L"./Schema/Preferences/Edit", L"ShowHiddenObjects", &value), S_OK);
    };
    const std::vector<ULONG> hiding(3, kFlagHidden);
    const std::vector<ULONG> showing(3, 0);
    EXPECT_EQ(hiddenFlags(), hiding) << "hidden by default";
    setShow(true);
    EXPECT_EQ(hiddenFlags(), showing);
    setShow(false);
    EXPECT_EQ(hiddenFlags(), hiding);

    // A reset builds from the defaults: hidden again.
    setShow(true);
    // The preference was switched on just before, so the reset has something to undo; the trees
    // must follow although nobody sets the value again.
    ASSERT_EQ(host_->ResetUserInterface(), S_OK);
    EXPECT_EQ(hiddenFlags(), hiding);

    // The next run reads the saved preference.
    setShow(true);
    // Nothing touches the preference after this, so trees that show their hidden objects can only
    // have followed the saved file.
    CloseFrame();
    OpenFrame();
    EXPECT_EQ(hiddenFlags(), showing);
}

// Damages the docking layout, one window value and one background value between two runs. Each
// group must fall back as a whole, without holding up the frame's start.
TEST_F(FramePreferences, DamagedValuesAndLayoutGiveTheDefaults)
{
    RECT expected{};
    // The place the fixture's frame opened in stands for the defaults.
    GetWindowRect(window_, &expected);
    CloseFrame();
    {
        // Opening for output empties the old file, and the block closes the stream, so the bytes
        // are on disk before the next frame reads them.
        std::ofstream file(std::filesystem::path(preferences_.Places().layoutFile), std::ios::binary);
        // The first four bytes are the version that a good file has, so the version alone gives no
        // reason to refuse the file; what follows it has to be found wrong.
        file << std::string("\x64\0\0\0\xff\xff\xff\x7f", 8) << std::string(40, '\xee');
    }
    CRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, preferences_.Places().registryKey.c_str()));
    for (const char* name : {"Left", "Top", "Width", "SplitterWidth", "SplitterHeight", "Maximized"})
        ASSERT_TRUE(shell::WriteDword(key.Handle(), name, 40));
    // The other six values are valid numbers. A frame that took them one by one would move to 40,
    // 40, which the comparison of the rectangles would show.
    ASSERT_TRUE(shell::WriteText(key.Handle(), "Height", "tall"));
    CRegistryKey background;
    ASSERT_TRUE(background.Create(key.Handle(), "viewTop"));
    ASSERT_TRUE(shell::WriteText(background.Handle(), "Scale", "2"));
    // The text starts like a proper number, 100, so a reader that stops at the first odd character
    // would take it.
    ASSERT_TRUE(shell::WriteText(background.Handle(), "OffsetX", "1e+02junk"));
    ASSERT_TRUE(shell::WriteText(background.Handle(), "OffsetY", "3"));
    background.Close();
    key.Close();

    OpenFrame();
    RECT shown{};
    GetWindowRect(window_, &shown);
    EXPECT_TRUE(EqualRect(&shown, &expected)) << "the window values are all or nothing";
    float scale = 0, x = 0, y = 0;
    ASSERT_EQ(frame_->View()->GetBackImageParams(0, &scale, &x, &y), S_OK);
    EXPECT_NE(scale, 2.0f) << "a damaged offset keeps the three values as they were";
    EXPECT_TRUE(frame_->Splitter());
    EXPECT_TRUE(IsWindow(window_));
}

// Values a person could not have left: non-finite or out-of-range numbers of
// the background images and window values that would make the frame unusable.
TEST_F(FramePreferences, UnusableStoredValuesTakeTheDefaults)
{
    RECT expected{};
    GetWindowRect(window_, &expected);
    // Read from the running frame, so the test holds no copy of the default numbers.
    float defaults[3] = {};
    ASSERT_EQ(frame_->View()->GetBackImageParams(0, &defaults[0], &defaults[1], &defaults[2]), S_OK);
    // A case damages both groups at once, and both are checked after one restart. The window
    // values are DWORDs, so a negative width is stored wrapped: -700 becomes 4294966596.
    struct Case {
        const char* label;
        const char* background[3]; // "Scale", "OffsetX", "OffsetY"
        DWORD window[7];           // "Left" .. "Maximized"
    };
    // In most cases part of a group is good, such as the offset 4 beside "-inf", and must still be
    // dropped with the rest. 1e39 exceeds the largest float, about 3.4e38, and 10 + 0x7FFFFFFF
    // does not fit a signed 32-bit edge.
    const Case cases[] = {
        {"nan offset, zero size", {"2", "nan", "3"}, {0, 0, 0, 0, 0, 0, 0}},
        {"huge scale, zero width", {"1e39", "1", "1"}, {10, 10, 0, 500, 400, 300, 0}},
        {"minus infinity, zero splitter", {"2", "4", "-inf"}, {10, 10, 700, 500, 0, 0, 0}},
        {"infinity, a frame off every screen", {"inf", "0", "0"}, {30000, 30000, 700, 500, 400, 300, 0}},
        {"zero scale, a negative width", {"0", "5", "5"}, {10, 10, DWORD(-700), 500, 400, 300, 0}},
        {"negative scale, a size beyond coordinates", {"-2", "5", "5"}, {10, 10, 0x7FFFFFFF, 0x7FFFFFFF, 400, 300, 1}},
    };
    const char* windowNames[] = {"Left", "Top", "Width", "Height", "SplitterWidth", "SplitterHeight", "Maximized"};
    const char* backgroundNames[] = {"Scale", "OffsetX", "OffsetY"};
    // Each case closes the last frame before it writes, and writes all ten values, so nothing from
    // an earlier case is left to be read.
    for (const Case& c : cases) {
        CloseFrame();
        CRegistryKey key;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, preferences_.Places().registryKey.c_str()));
        for (size_t i = 0; i < std::size(windowNames); ++i)
            ASSERT_TRUE(shell::WriteDword(key.Handle(), windowNames[i], c.window[i]));
        CRegistryKey background;
        ASSERT_TRUE(background.Create(key.Handle(), "viewTop"));
        for (size_t i = 0; i < std::size(backgroundNames); ++i)
            ASSERT_TRUE(shell::WriteText(background.Handle(), backgroundNames[i], c.background[i]));
        background.Close();
        key.Close();

        OpenFrame();
        RECT shown{};
        GetWindowRect(window_, &shown);
        EXPECT_TRUE(EqualRect(&shown, &expected)) << c.label << ": " << shown.left << "," << shown.top << " "
                                                  << shown.right - shown.left << "x" << shown.bottom - shown.top;
        // The last case asks for a maximized window; that value must go with the unusable size
        // beside it.
        EXPECT_FALSE(IsZoomed(window_)) << c.label;
        float params[3] = {};
        ASSERT_EQ(frame_->View()->GetBackImageParams(0, &params[0], &params[1], &params[2]), S_OK);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(params[i], defaults[i]) << c.label << ": " << backgroundNames[i];
    }
}

// Puts a recorder in the place of the function that opens editor windows, so that no dialog
// appears and the test sees which ones were asked for.
TEST_F(FramePreferences, TheTipOfTheDayShowsUnlessSwitchedOff)
{
    std::vector<UINT> opened;
    const shell::EditorWindowOpener previous =
        shell::SetEditorWindowOpener([&](shell::EditorWindowRequest& request) { opened.push_back(request.dialog); });
    CloseFrame();
    CRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, preferences_.Places().registryKey.c_str()));
    // With the value gone, the test covers a store that has never been told about tips: a missing
    // value has to count as switched on.
    RegDeleteValueA(key.Handle(), "ShowTips");
    key.Close();
    OpenFrame();
    MSG message;
    const DWORD limit = GetTickCount() + 10000;
    // The request comes only while messages are handled, so the test runs its own loop. With an
    // empty queue it sleeps for at most 50 ms at a time, which lets it notice the ten-second
    // limit.
    while (opened.empty() && GetTickCount() < limit)
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    // A timeout leaves the list empty and fails here. The check is an EXPECT, so the opener, which
    // refers to this test's locals, is put back in either case.
    EXPECT_EQ(opened, std::vector<UINT>{277});
    shell::SetEditorWindowOpener(previous);
}

} // namespace
