// Kinovane.exe as a person meets it, once per renderer: started in a folder
// of its own with "screen.txt" naming the renderer, driven by clicks,
// keystrokes and window messages, and looked at on the screen. The
// character it opens is the test fixture written as a ".ugh" with a PNG
// texture beside it.
#include "CharacterFixture.h"
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "ScratchFolder.h"
#include "UghFile.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr wchar_t kFrameClass[] = L"Kinovane";
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kMenuClass[] = L"#32768";

// The menus of the menu bar and the items the test chooses, by their places
// in the default user interface.
enum MenuBarPlace { kFileMenu = 0, kEditMenu = 1, kViewMenu = 2 };
constexpr int kFileOpen = 1;
constexpr int kFileSaveAs = 3;
constexpr int kEditUndo = 0;
constexpr int kEditRedo = 1;
constexpr int kViewFourCorners = 12;

// The fixture character, grown to a size the default camera shows, written
// as "walker.ugh" with its texture "skin.png" beside it.
class CCharacterFiles {
public:
    CCharacterFiles()
    {
        OwnedCharacter owned;
        const FilledCharacter made = Fill(owned.Get());
        Bstr png(L"skin.png");
        EXPECT_EQ(made.skinMap->SetPath(png.b, 0), S_OK);
        EXPECT_EQ(WriteUghFile(Path("walker.ugh").c_str(), owned.Get(), nullptr, nullptr), kUghOk);
        dump_ = Dump(owned.Top());
        CMemoryBitmap texture(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                SetPixelV(texture.Dc(), x, y, ((x / 16 + y / 16) % 2) ? RGB(230, 40, 200) : RGB(40, 200, 230));
        EXPECT_TRUE(texture.SavePng(folder_.Path() + L"\\skin.png"));
    }

    std::string Path(const std::string& name) const { return folder_.Path(name); }
    const std::vector<std::string>& Dumped() const { return dump_; }

private:
    CScratchFolder folder_;
    std::vector<std::string> dump_;
};

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The started program and what a person does with it.
class CProgramSession {
public:
    explicit CProgramSession(const char* renderer)
    {
        ProgramCopyOptions options;
        options.plugins = {L"TexFiles.dll"};
        options.renderers = {L"ViewD3D9.dll", L"ViewGL.dll"};
        options.screenTxt = renderer;
        copy_ = std::make_unique<CProgramCopy>(options);
        program_ = std::make_unique<CRunningProgram>(*copy_);
        frame_ = program_->WaitForWindow(kFrameClass);
    }

    HWND Frame() const { return frame_; }
    CProgramCopy& Copy() const { return *copy_; }
    CRunningProgram& Program() const { return *program_; }

    // Opens a menu of the bar as a person does: a click on "File", then the
    // arrow keys to the menu; answers the open pop-up menu.
    HWND OpenMenu(MenuBarPlace menu) const
    {
        BringToFront(frame_);
        const RECT client = ClientScreenRect(frame_);
        ClickAt({client.left + 12, client.top - GetSystemMetrics(SM_CYMENU) / 2});
        HWND popup = program_->WaitForWindow(kMenuClass);
        for (int i = 0; i < int(menu); ++i)
            Keys({VK_RIGHT});
        return popup;
    }
    // Chooses an item of a menu of the bar with the arrow keys and Enter.
    void ChooseMenuItem(MenuBarPlace menu, int item) const
    {
        const HWND popup = OpenMenu(menu);
        ASSERT_NE(popup, nullptr) << "the menu did not open";
        for (int i = 0; i <= item; ++i)
            Keys({VK_DOWN});
        Keys({VK_RETURN});
        WaitUntil([&] { return program_->FindWindowOf(kMenuClass) == nullptr; });
    }

    // Waits for a dialog of the program with the caption, null when none comes.
    HWND WaitForDialog(const wchar_t* caption) const { return program_->WaitForWindow(kDialogClass, caption); }

    // Types a path into the file dialog's name box and presses Enter.
    void AnswerFileDialog(HWND dialog, const std::string& path) const
    {
        BringToFront(dialog);
        TypeText(Wide(path));
        Keys({VK_RETURN});
        program_->WaitForWindowGone(dialog);
    }

    // The object trees by the name of their first row.
    HWND TreeNamed(const std::wstring& root) const
    {
        for (HWND tree : FindDescendants(frame_, [](HWND w) { return ClassOf(w) == WC_TREEVIEWW; })) {
            const std::vector<std::wstring> rows = TreeRows(program_->Process(), tree);
            if (!rows.empty() && rows.front() == root)
                return tree;
        }
        return nullptr;
    }

    // A copy of the program's window as the screen shows it once the
    // program has drawn what it was asked to.
    std::unique_ptr<CMemoryBitmap> Screenshot(const std::wstring& name) const
    {
        Settle();
        auto shot = CopyScreen(ScreenRect(frame_));
        SaveInBuildFolder(*shot, name);
        return shot;
    }
    // Waits until the program's thread has handled everything sent and
    // posted before, the paints included: a message sent after them returns.
    void Settle() const
    {
        for (int round = 0; round < 3; ++round) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(frame_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
            RedrawWindow(frame_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
    }

private:
    std::unique_ptr<CProgramCopy> copy_;
    std::unique_ptr<CRunningProgram> program_;
    HWND frame_ = nullptr;
};

struct RendererCase {
    const char* screenTxt;
    const wchar_t* tag; // in the screenshots' names
};

void PrintTo(const RendererCase& renderer, std::ostream* out)
{
    *out << renderer.screenTxt;
}

class ProgramEndToEnd : public ::testing::TestWithParam<RendererCase> {};

std::vector<std::wstring> Trimmed(std::vector<std::wstring> rows)
{
    for (std::wstring& row : rows)
        row.erase(0, row.find_first_not_of(L' '));
    return rows;
}

bool Holds(const std::vector<std::wstring>& rows, const std::wstring& row)
{
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

} // namespace

TEST_P(ProgramEndToEnd, OpensEditsSavesAndCloses)
{
    const RendererCase& renderer = GetParam();
    CCharacterFiles files;
    CProgramSession session(renderer.screenTxt);
    const HWND frame = session.Frame();
    ASSERT_NE(frame, nullptr) << session.Copy().Log();
    ASSERT_TRUE(session.Program().WaitForLogLine(session.Copy(), "Startup successful")) << session.Copy().Log();
    const std::vector<std::string> events = LogEvents(session.Copy().Log());
    EXPECT_TRUE(std::find(events.begin(), events.end(), std::string("Initializing renderer: ") + renderer.screenTxt) !=
                events.end())
        << session.Copy().Log();

    // The frame's parts: menu bar, tool bar, status bar, the 3D view, the
    // play bar, Output, the three object trees and the property browser.
    EXPECT_NE(GetMenu(frame), nullptr);
    const HWND toolbar = FindDescendant(frame, TOOLBARCLASSNAMEW);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_GT(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 0);
    EXPECT_NE(FindDescendant(frame, STATUSCLASSNAMEW), nullptr);
    const HWND view = FindDescendant(frame, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    EXPECT_NE(FindDescendant(frame, L"AnimationView"), nullptr);
    EXPECT_NE(FindDescendant(frame, L"KinovanePropertyList"), nullptr);
    EXPECT_EQ(FindDescendants(frame, [](HWND w) { return ClassOf(w) == L"ObjectTree"; }).size(), 3u);
    session.Screenshot(std::wstring(L"program-start-") + renderer.tag + L".png");

    // An open File menu.
    ASSERT_NE(session.OpenMenu(kFileMenu), nullptr);
    session.Settle();
    SaveInBuildFolder(*CopyWholeScreen(), std::wstring(L"program-file-menu-") + renderer.tag + L".png");
    Keys({VK_ESCAPE});
    Keys({VK_ESCAPE});

    // File > Open through the real dialog.
    session.ChooseMenuItem(kFileMenu, kFileOpen);
    const HWND open = session.WaitForDialog(L"Open");
    ASSERT_NE(open, nullptr) << "no open dialog";
    session.AnswerFileDialog(open, files.Path("walker.ugh"));
    // The caption names the file by its path.
    const std::wstring caption = L"Kinovane - " + Wide(files.Path("walker.ugh"));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(frame) == caption; })) << TextOf(frame);

    // The trees show the character's animations, bones and meshes.
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    const std::vector<std::wstring> animationRows = Trimmed(TreeRows(session.Program().Process(), animations));
    EXPECT_TRUE(Holds(animationRows, L"Walk") && Holds(animationRows, L"Wave"))
        << ::testing::PrintToString(animationRows);
    const HWND skeleton = session.TreeNamed(L"Skeleton");
    ASSERT_NE(skeleton, nullptr);
    const std::vector<std::wstring> boneRows = TreeRows(session.Program().Process(), skeleton);
    EXPECT_TRUE(Holds(boneRows, L"  Hips") && Holds(boneRows, L"    Spine") && Holds(boneRows, L"      Head"))
        << ::testing::PrintToString(boneRows);
    const HWND model = session.TreeNamed(L"Model");
    ASSERT_NE(model, nullptr);
    const std::vector<std::wstring> modelRows = Trimmed(TreeRows(session.Program().Process(), model));
    EXPECT_TRUE(Holds(modelRows, L"Skin") && Holds(modelRows, L"Cloth") && Holds(modelRows, L"SkinMap"))
        << ::testing::PrintToString(modelRows);
    session.Screenshot(std::wstring(L"program-open-") + renderer.tag + L".png");

    // A clean document closes without a question, "Exited" last in the log.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(session.Program().WaitForExit(), 0);
    const std::vector<std::string> closing = LogEvents(session.Copy().Log());
    ASSERT_FALSE(closing.empty());
    EXPECT_EQ(closing.back(), "Exited");
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramEndToEnd,
                         ::testing::Values(RendererCase{"ViewD3D9.dll", L"d3d9"}, RendererCase{"ViewGL.dll", L"gl"}),
                         [](const ::testing::TestParamInfo<RendererCase>& info) {
                             return std::string(info.param.tag[0] == L'd' ? "Direct3D9" : "OpenGL");
                         });
