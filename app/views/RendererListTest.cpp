/*
 * Runs the renderer list against scratch program folders holding copied renderer libraries and a
 * written "screen.txt". A test fills the folder, lets Enumerate build the list, starts an entry,
 * then compares names, current index, device and log lines with what the list should have done.
 * The preparation made ahead is one state for the whole process, so the tests that start one also
 * end it. A started list is stopped before it goes out of scope, because its destructor does not
 * stop the renderer.
 */
#include "RendererList.h"

#include "DisplayTurn.h"
#include "GdiScreen.h"
#include "LogCapture.h"
#include "ViewFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kinovane {
namespace {

using testing::CLogCapture;
using testing::CProgramFolder;
using testing::CRecordingWindow;

class CSiteStub final : public IRendererSite {
public:
    void OnRendererStarted() override { ++started; }
    void OnRendererStopping() noexcept override { ++stopping; }
    // True so that the list writes its "switching to" lines, which the fallback tests count.
    bool HasHost() noexcept override { return true; }
    int started = 0;
    int stopping = 0;
};

// Copies the names in list order, so a position matches the list's index. The copy stays as it was
// when a later Init drops entries.
std::vector<std::string> NamesOf(const CRendererList& list)
{
    std::vector<std::string> names;
    for (const RendererEntry& entry : list.Entries())
        names.push_back(entry.name);
    return names;
}

// The member order matters: members are destroyed from the last up, so `list_` goes before the
// screen, site and window it was given. Its entry 0 holds a plain pointer to `gdi_`.
class RendererChoice : public ::testing::Test {
protected:
    // Runs while the members still exist, so the renderer is destroyed with its window alive. Does
    // nothing when no screen was started.
    void TearDown() override { list_.StopCurrent(site_); }

    // Enumerates the scratch folder and starts the choice on a window.
    HRESULT Choose()
    {
        // Has to come first, since an empty list can start nothing. `gdi_` serves as the default
        // entry and as the source of the theme elements; when it is itself the screen that starts,
        // the hand-over is skipped.
        list_.Enumerate(folder_.Path(), &gdi_);
        return list_.InitFromChoice(folder_.Path(), window_.Handle(), site_, &gdi_);
    }
    // Empty when no entry is current, as after an out-of-range start on the GDI screen.
    std::string CurrentName() const
    {
        return list_.CurrentIndex() >= 0 ? list_.Entries()[std::size_t(list_.CurrentIndex())].name : "";
    }

    CProgramFolder folder_;
    CRecordingWindow window_{200, 150, true};
    CGdiScreen gdi_;
    CSiteStub site_;
    CRendererList list_;
};

TEST_F(RendererChoice, WithoutRenderersOrChoiceTheGdiScreenStartsWithoutADevice)
{
    // Without "screen.txt" the list asks for entry 1. With "default" alone that is out of range,
    // so the GDI screen starts while the current index stays -1.
    EXPECT_EQ(Choose(), S_OK);
    EXPECT_EQ(NamesOf(list_), std::vector<std::string>{"default"});
    EXPECT_EQ(list_.CurrentIndex(), -1) << "the first library was asked for and there is none";
    EXPECT_EQ(list_.Screen(), &gdi_);
    EXPECT_EQ(list_.Device(), nullptr);
}

TEST_F(RendererChoice, TheChoiceNamesAnEntryWithoutRegardToCaseAndFallsBackToDefault)
{
    struct Case {
        const char* what;
        std::string text;
        std::string chosen;
    };
    // The whole text is compared with the entry names, so a trailing line break matches nothing
    // and gives entry 0. The 40-character text is cut to "ViewGL.dll" plus 21 of its 30 x's, again
    // no match. In the last case 10 characters and 21 NULs fill the 31 places, and the name ends
    // at the first NUL.
    const Case cases[] = {
        {"a name in another case", "viewgl.DLL", "ViewGL.dll"},
        {"default", "default", "default"},
        {"an unknown name", "ViewMetal.dll", "default"},
        {"a name with a line break", "ViewGL.dll\r\n", "default"},
        {"a name of 40 characters cut to 31", "ViewGL.dll" + std::string(30, 'x'), "default"},
        {"a name that is cut to its first 31 characters", std::string("ViewGL.dll") + std::string(21, '\0') + "junk",
         "ViewGL.dll"},
    };
    for (const Case& c : cases) {
        // A folder and list for each case, because Enumerate appends to the list it is called on.
        CProgramFolder scratch;
        scratch.AddRenderer(L"Renderers", testing::kGLLibrary);
        scratch.WriteScreenTxt(c.text);
        CRendererList chosen;
        chosen.Enumerate(scratch.Path(), &gdi_);
        CLogCapture log;
        EXPECT_EQ(chosen.InitFromChoice(scratch.Path(), window_.Handle(), site_, &gdi_), S_OK) << c.what;
        // Stops here on -1, which would otherwise become a huge index in the next line.
        ASSERT_GE(chosen.CurrentIndex(), 0) << c.what;
        EXPECT_EQ(chosen.Entries()[std::size_t(chosen.CurrentIndex())].name, c.chosen) << c.what;
        EXPECT_EQ(chosen.Device() != nullptr, c.chosen != "default") << c.what;
        EXPECT_EQ(log.Count(L"Initializing renderer: "), 1u) << c.what;
        EXPECT_EQ(log.Count(L"Renderer initialized successfully"), 1u) << c.what;
        // TearDown stops `list_` only, so a local list has to be stopped by hand.
        chosen.StopCurrent(site_);
    }
}

TEST_F(RendererChoice, TheChoiceFileIsReadAsTextUpToItsFirst31Characters)
{
    // 32 of the 40 bytes are read and the last one is overwritten by the terminator, which leaves
    // 31.
    folder_.WriteScreenTxt(std::string(40, 'a'));
    std::string name;
    ASSERT_TRUE(ReadRendererChoice(folder_.Path(), name));
    EXPECT_EQ(name, std::string(31, 'a'));
    CProgramFolder empty;
    EXPECT_FALSE(ReadRendererChoice(empty.Path(), name)) << "no screen.txt";
}

TEST_F(RendererChoice, RenderersThatCannotStartAreDroppedAndLoggedFromTheEndOfTheList)
{
    folder_.AddRenderer(L"StandInRenderers", L"ViewStandInFailCreate.dll");
    folder_.AddRenderer(L"StandInRenderers", L"ViewStandInThrowCreate.dll");
    folder_.AddRenderer(L"StandInRenderers", L"ViewStandInNoExport.dll");
    folder_.AddRenderer(L"Renderers", testing::kGLLibrary);
    folder_.WriteScreenTxt("ViewStandInFailCreate.dll");
    // Opened before Enumerate, since the "Created Renderer" lines are counted too.
    CLogCapture log;
    list_.Enumerate(folder_.Path(), &gdi_);
    const std::vector<std::string> listed = NamesOf(list_);
    ASSERT_EQ(listed.size(), 4u) << "the library without the export is not listed";
    EXPECT_EQ(listed[0], "default");
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "ViewStandInNoExport.dll"), 0);
    // Three libraries make an object; "default" is listed without a log line.
    EXPECT_EQ(log.Count(L"Created Renderer: "), 3u);

    // Where the walk from the end of the list must stop: at the first entry
    // that can start, after the named one failed.
    std::vector<std::string> expectedSwitches;
    std::vector<std::string> remaining = listed;
    remaining.erase(std::find(remaining.begin(), remaining.end(), "ViewStandInFailCreate.dll"));
    for (;;) {
        expectedSwitches.push_back(remaining.back());
        if (remaining.back() != "ViewStandInThrowCreate.dll")
            break;
        remaining.pop_back();
    }
    EXPECT_EQ(list_.InitFromChoice(folder_.Path(), window_.Handle(), site_, &gdi_), S_OK);
    EXPECT_EQ(CurrentName(), expectedSwitches.back());
    const std::wstring prefix = L"Failed to initialize renderer, switching to: ";
    std::vector<std::string> switches;
    // Keeps the lines that begin with the prefix and narrows the rest character by character,
    // which is enough for these ASCII file names.
    for (const std::wstring& line : log.lines)
        if (line.rfind(prefix, 0) == 0)
            switches.emplace_back(line.begin() + std::ptrdiff_t(prefix.size()), line.end());
    EXPECT_EQ(switches, expectedSwitches);
    for (const std::string& name : NamesOf(list_))
        EXPECT_EQ(name.find("ViewStandIn"), std::string::npos) << name << " stayed in the list";
}

// The program makes its chosen renderer's object ahead, on a thread of its
// own; the list built from that folder then reads as one built without it:
// the same entries and log lines, the same start, the same fallback.
TEST_F(RendererChoice, AChoiceMadeAheadIsListedAndStartedAsIfMadeByTheList)
{
    struct Case {
        const char* what;
        std::string text;     // screen.txt
        std::string chosen;   // the entry that starts
        std::size_t switches; // "Failed to initialize renderer" lines
    };
    // The failing library is dropped after its start, leaving "default" and ViewD3D9.dll, so one
    // switch is logged. The text with a folder part is refused by the preparation and equals no
    // entry name, so entry 0 starts.
    const Case cases[] = {
        {"Direct3D 9, named in another case", "viewd3d9.DLL", "ViewD3D9.dll", 0},
        {"a renderer that fails to start", "ViewStandInFailCreate.dll", "ViewD3D9.dll", 1},
        {"a name with a folder part", "..\\Renderers\\ViewD3D9.dll", "default", 0},
    };
    for (const Case& c : cases) {
        CProgramFolder scratch;
        scratch.AddRenderer(L"Renderers", testing::kD3D9Library);
        scratch.AddRenderer(L"StandInRenderers", L"ViewStandInFailCreate.dll");
        scratch.WriteScreenTxt(c.text);
        // The reference list, built before the preparation starts; built after it, this list would
        // take the prepared object itself.
        CRendererList unprepared;
        unprepared.Enumerate(scratch.Path(), &gdi_);

        const testing::CDisplayTurn turn;
        // Returns while the thread may still be working; the Enumerate of the same folder below
        // waits for it. The "Created Renderer" line is written when the list takes the object, so
        // a capture opened after this call still sees it.
        StartRendererPreparation(scratch.Path());
        CLogCapture log;
        CRendererList chosen;
        chosen.Enumerate(scratch.Path(), &gdi_);
        EXPECT_EQ(NamesOf(chosen), NamesOf(unprepared)) << c.what;
        EXPECT_EQ(log.Count(L"Created Renderer: "), 2u) << c.what;
        EXPECT_EQ(chosen.InitFromChoice(scratch.Path(), window_.Handle(), site_, &gdi_), S_OK) << c.what;
        ASSERT_GE(chosen.CurrentIndex(), 0) << c.what;
        const std::string name = chosen.Entries()[std::size_t(chosen.CurrentIndex())].name;
        EXPECT_EQ(name, c.chosen) << c.what;
        EXPECT_EQ(chosen.Device() != nullptr, name != "default") << c.what;
        EXPECT_EQ(log.Count(L"Failed to initialize renderer, switching to: "), c.switches) << c.what;
        EXPECT_EQ(log.Count(L"Renderer initialized successfully"), 1u) << c.what;
        chosen.StopCurrent(site_);
        EndRendererPreparation();
    }
}

// A preparation that no list of its folder takes (the frame failed before
// its view, or the view lists another folder) is waited for and freed.
TEST_F(RendererChoice, AChoiceMadeAheadForAnotherFolderIsNotTaken)
{
    CProgramFolder other;
    other.AddRenderer(L"Renderers", testing::kD3D9Library);
    other.WriteScreenTxt("ViewD3D9.dll");
    folder_.AddRenderer(L"Renderers", testing::kGLLibrary);
    const testing::CDisplayTurn turn;
    StartRendererPreparation(other.Path());
    // The folders differ, so the list neither waits for the preparation nor reads its result: Load
    // looks at that result only once the thread has been joined.
    list_.Enumerate(folder_.Path(), &gdi_);
    EXPECT_EQ(NamesOf(list_), (std::vector<std::string>{"default", "ViewGL.dll"}));
    // Waits for the thread and frees its object. Without this the next Enumerate of `other` would
    // take the prepared object, and the test would not show the list making its own.
    EndRendererPreparation();
    // Its folder's next list makes its own objects.
    CLogCapture log;
    CRendererList later;
    later.Enumerate(other.Path(), &gdi_);
    EXPECT_EQ(NamesOf(later), (std::vector<std::string>{"default", "ViewD3D9.dll"}));
    EXPECT_EQ(log.Count(L"Created Renderer: "), 1u);
    EXPECT_EQ(later.InitFromChoice(other.Path(), window_.Handle(), site_, &gdi_), S_OK);
    EXPECT_NE(later.Device(), nullptr);
    later.StopCurrent(site_);
}

TEST_F(RendererChoice, AStartThatFailsAfterFallingBackOutOfRangeRemovesNothing)
{
    CRendererList empty;
    EXPECT_EQ(empty.Init(0, window_.Handle(), site_), E_FAIL) << "an empty list starts nothing";
    list_.Enumerate(folder_.Path(), &gdi_);
    // Index 5 of a one-entry list selects the GDI screen with no current entry. Init relies on
    // that -1: had this start failed too, it would return E_FAIL and not erase an entry.
    EXPECT_EQ(list_.Init(5, window_.Handle(), site_), S_OK);
    EXPECT_EQ(list_.CurrentIndex(), -1);
    EXPECT_EQ(list_.Screen(), &gdi_);
    EXPECT_EQ(list_.Entries().size(), 1u);
}

} // namespace
} // namespace kinovane
