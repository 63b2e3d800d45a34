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
enum MenuBarPlace { kFileMenu = 0, kViewMenu = 2 };
constexpr int kFileOpen = 1;
constexpr int kFileSaveAs = 3;
constexpr int kViewFourCorners = 12;
// The middle of the Name row, the first under the class's heading, from the
// top of the property list.
constexpr int kNameRowMiddle = 22;
// The play bar's button that steps one frame on.
constexpr UINT kStepForward = 292;
// The tabs under the object trees, left to right.
constexpr int kSkeletonTab = 1;
constexpr int kTabCount = 5;

// The fixture character, grown to a size the default camera shows, written
// as "walker.ugh" with its texture "skin.png" beside it.
class CCharacterFiles {
public:
    CCharacterFiles(const CCharacterFiles&) = delete;
    CCharacterFiles& operator=(const CCharacterFiles&) = delete;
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
    std::string Read(const std::string& name) const
    {
        const std::vector<BYTE> bytes = folder_.Read(name);
        return std::string(bytes.begin(), bytes.end());
    }
    // The character in a file of the folder as a dump; empty when it does not load.
    std::vector<std::string> DumpOf(const std::string& name) const
    {
        OwnedCharacter loaded;
        if (ReadUghFile(Path(name).c_str(), loaded.Get(), nullptr, nullptr) != kUghOk)
            return {};
        return Dump(loaded.Top());
    }
    // The written character's dump with the texts replaced in every line.
    std::vector<std::string> Expected(const std::vector<std::pair<std::string, std::string>>& changes) const
    {
        std::vector<std::string> lines = dump_;
        for (std::string& line : lines)
            for (const auto& [from, to] : changes)
                for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
                    line.replace(at, from.size(), to);
        return lines;
    }
    // The first half of a file as another file.
    void WriteTruncated(const std::string& from, const std::string& to) const
    {
        std::vector<BYTE> bytes = folder_.Read(from);
        bytes.resize(bytes.size() / 2);
        folder_.Write(to, bytes);
    }
    // A read-only file with the text, held open without sharing until the
    // files go, so that nothing replaces it.
    void WriteReadOnly(const std::string& name, const std::string& text)
    {
        folder_.Write(name, std::vector<BYTE>(text.begin(), text.end()));
        SetFileAttributesA(Path(name).c_str(), FILE_ATTRIBUTE_READONLY);
        held_ = CreateFileA(Path(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(held_, INVALID_HANDLE_VALUE);
    }
    std::string ReadHeld() const
    {
        std::string text(4096, '\0');
        DWORD got = 0;
        SetFilePointer(held_, 0, nullptr, FILE_BEGIN);
        ReadFile(held_, text.data(), DWORD(text.size()), &got, nullptr);
        text.resize(got);
        return text;
    }
    ~CCharacterFiles()
    {
        if (held_ != INVALID_HANDLE_VALUE)
            CloseHandle(held_);
        for (const std::string& name : folder_.Names())
            SetFileAttributesA(Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }

private:
    CScratchFolder folder_;
    std::vector<std::string> dump_;
    HANDLE held_ = INVALID_HANDLE_VALUE;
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
        HWND popup = program_->WaitForWindow(kMenuClass, nullptr, 10000);
        // Keys go to the menu only once its loop runs; each arrow closes one
        // pop-up and opens the next, which the next key must wait for.
        if (popup && !WaitUntil([&] { return InMenuMode(); }, 10000))
            popup = nullptr;
        for (int i = 0; popup && i < int(menu); ++i) {
            Keys({VK_RIGHT});
            const HWND previous = popup;
            popup = nullptr;
            WaitUntil([&] { return (popup = program_->FindWindowOf(kMenuClass, nullptr, true, previous)) != nullptr; },
                      10000);
        }
        if (!popup)
            SaveInBuildFolder(*CopyWholeScreen(), L"program-no-menu.png");
        return popup;
    }
    // Chooses an item of a menu of the bar with the arrow keys and Enter.
    void ChooseMenuItem(MenuBarPlace menu, int item) const
    {
        const HWND popup = OpenMenu(menu);
        ASSERT_NE(popup, nullptr) << "the menu did not open";
        // A menu opened by a click shows no chosen item; one reached with
        // the arrow keys has its first item chosen.
        for (int i = menu == kFileMenu ? -1 : 0; i < item; ++i)
            Keys({VK_DOWN});
        Keys({VK_RETURN});
        WaitUntil([&] { return !InMenuMode(); });
    }
    // Whether the program's window thread runs a menu now.
    bool InMenuMode() const
    {
        GUITHREADINFO gui{sizeof gui};
        GetGUIThreadInfo(GetWindowThreadProcessId(frame_, nullptr), &gui);
        return (gui.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE)) != 0;
    }
    // Leaves the menus as a person does, with Escape: the first closes the
    // pop-up menu, the second leaves the menu bar.
    void CloseMenus() const
    {
        Keys({VK_ESCAPE});
        EXPECT_TRUE(WaitUntil([&] { return program_->FindWindowOf(kMenuClass) == nullptr; }, 10000));
        Keys({VK_ESCAPE});
        EXPECT_TRUE(WaitUntil([&] { return !InMenuMode(); }, 10000));
    }

    // Waits for a dialog of the program with the caption (any caption when
    // null) other than `besides`; null when none comes.
    HWND WaitForDialog(const wchar_t* caption, HWND besides = nullptr) const
    {
        HWND found = nullptr;
        WaitUntil(
            [&] {
                found = program_->FindWindowOf(kDialogClass, caption, true, besides);
                return found != nullptr || program_->Ended();
            },
            15000);
        return found;
    }

    // Types a path into the file dialog's name box and presses Enter; the
    // keys of `confirm`, when given, answer the question that follows.
    void AnswerFileDialog(HWND dialog, const std::string& path, std::initializer_list<WORD> confirm = {}) const
    {
        BringToFront(dialog);
        TypeText(Wide(path));
        Keys({VK_RETURN});
        if (confirm.size()) {
            const HWND question = WaitForDialog(nullptr, dialog);
            ASSERT_NE(question, nullptr) << "no question";
            BringToFront(question);
            for (WORD key : confirm)
                Keys({key});
        }
        EXPECT_TRUE(program_->WaitForWindowGone(dialog));
    }
    // Presses a key in a dialog and waits for it to close.
    void Press(HWND dialog, WORD key) const
    {
        BringToFront(dialog);
        Keys({key});
        EXPECT_TRUE(program_->WaitForWindowGone(dialog));
        Settle();
    }

    // Writes a new name into the Name row of the properties of the selected
    // object: a click on the row brings its edit box, a click in the box
    // gives it the keys, the old text is removed and the new one typed.
    void EditNameInProperties(HWND list, const std::wstring& name) const
    {
        const RECT rect = ScreenRect(list);
        const POINT value{rect.left + (rect.right - rect.left) * 2 / 3, rect.top + kNameRowMiddle};
        ClickAt(value);
        HWND edit = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (edit = FindDescendant(list, L"Edit")) != nullptr; }, 10000))
            << "no edit box for the name";
        const RECT box = ScreenRect(edit);
        // The caret goes to the end of the short name; Home and End move
        // through the list's rows, so the old name goes by Backspace.
        ClickAt({box.right - 2, (box.top + box.bottom) / 2});
        Settle();
        for (int i = 0; i < 32; ++i)
            Keys({VK_BACK});
        TypeText(name);
        Keys({VK_RETURN});
        Settle();
    }
    bool WaitForTreeRow(HWND tree, const std::wstring& text) const
    {
        return WaitUntil([&] { return TreeItemNamed(program_->Process(), tree, text) != nullptr; }, 10000);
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

    // Clicks the row of the tree with the text.
    void ClickTreeRow(HWND tree, const std::wstring& text) const
    {
        const HTREEITEM item = TreeItemNamed(program_->Process(), tree, text);
        ASSERT_NE(item, nullptr) << "no row " << ::testing::PrintToString(text);
        const POINT at = TreeItemPoint(program_->Process(), tree, item);
        ASSERT_GE(at.x, 0) << "the row does not show";
        ClickIn(tree, at);
        Settle();
    }
    // Clicks a tab of the strip under the trees (the tabs share its width
    // evenly); `shownTree` is the tree that shows now.
    void ShowTab(HWND shownTree, int tab) const
    {
        const RECT tree = ScreenRect(shownTree);
        const int width = tree.right - tree.left;
        ClickAt({tree.left + width * (2 * tab + 1) / (2 * kTabCount), tree.bottom + 9});
        Settle();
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
    session.CloseMenus();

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

    // Four panes; the walk chosen in its tree and the play bar stepped on.
    session.ChooseMenuItem(kViewMenu, kViewFourCorners);
    const auto before = session.Screenshot(std::wstring(L"program-rest-") + renderer.tag + L".png");
    session.ClickTreeRow(animations, L"Walk");
    const HWND playBar = FindDescendant(FindDescendant(frame, L"AnimationView"), TOOLBARCLASSNAMEW);
    ASSERT_NE(playBar, nullptr);
    const RECT step = ToolbarButtonRect(session.Program().Process(), playBar, kStepForward);
    ASSERT_FALSE(IsRectEmpty(&step));
    // Clicks a little apart, so that no two make a double-click.
    for (int i = 0; i < 10; ++i)
        ClickAt({(step.left + step.right) / 2 + (i % 2 ? 4 : -4), (step.top + step.bottom) / 2});
    const auto posed = session.Screenshot(std::wstring(L"program-posed-") + renderer.tag + L".png");
    // Every pane shows the character moved: pixels of each quarter of the
    // view differ between the rest pose and the walk's frame.
    const RECT frameRect = ScreenRect(frame);
    RECT viewRect = ScreenRect(view);
    OffsetRect(&viewRect, -frameRect.left, -frameRect.top);
    const int halfWidth = (viewRect.right - viewRect.left) / 2, halfHeight = (viewRect.bottom - viewRect.top) / 2;
    for (int pane = 0; pane < 4; ++pane) {
        const int left = viewRect.left + (pane % 2) * halfWidth, top = viewRect.top + (pane / 2) * halfHeight;
        const RECT quarter{left + 4, top + 20, left + halfWidth - 4, top + halfHeight - 4};
        EXPECT_GT(DifferingShare(*before, *posed, 24, quarter), 0.0005) << "pane " << pane << " did not change";
    }

    // A bone chosen in the Skeleton tree shows its properties.
    session.ShowTab(animations, kSkeletonTab);
    session.ClickTreeRow(skeleton, L"Spine");
    session.Screenshot(std::wstring(L"program-bone-") + renderer.tag + L".png");

    // The bone's name edited in Properties renames it.
    const HWND list = FindDescendant(frame, L"KinovanePropertyList");
    ASSERT_NE(list, nullptr);
    session.EditNameInProperties(list, L"Back");
    EXPECT_TRUE(session.WaitForTreeRow(skeleton, L"Back"));

    // File > Save As writes a file that reads back as the character with
    // its bone renamed; the caption follows the new path.
    session.ChooseMenuItem(kFileMenu, kFileSaveAs);
    const HWND saveAs = session.WaitForDialog(L"Save As");
    ASSERT_NE(saveAs, nullptr) << "no Save As dialog";
    session.Settle();
    SaveInBuildFolder(*CopyWholeScreen(), std::wstring(L"program-save-as-") + renderer.tag + L".png");
    session.AnswerFileDialog(saveAs, files.Path("saved.ugh"));
    const std::wstring savedCaption = L"Kinovane - " + Wide(files.Path("saved.ugh"));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(frame) == savedCaption; })) << TextOf(frame);
    const std::vector<std::string> back =
        files.Expected({{"/Skeleton/Hips/Spine", "/Skeleton/Hips/Back"}, {"Name = Spine", "Name = Back"}});
    const std::vector<std::string> saved = files.DumpOf("saved.ugh");
    EXPECT_EQ(saved, back) << DumpDifference(back, saved);

    // A truncated file is refused with its message; the open character stays.
    files.WriteTruncated("walker.ugh", "cut.ugh");
    session.ChooseMenuItem(kFileMenu, kFileOpen);
    const HWND reopen = session.WaitForDialog(L"Open");
    ASSERT_NE(reopen, nullptr);
    session.AnswerFileDialog(reopen, files.Path("cut.ugh"));
    const HWND refused = session.WaitForDialog(nullptr);
    ASSERT_NE(refused, nullptr) << "no message for the truncated file";
    session.Press(refused, VK_RETURN);
    EXPECT_EQ(TextOf(frame), savedCaption);
    EXPECT_TRUE(TreeItemNamed(session.Program().Process(), skeleton, L"Back"));

    // A save onto a read-only file fails, keeps that file and leaves the
    // document changed.
    session.EditNameInProperties(list, L"Torso");
    EXPECT_TRUE(session.WaitForTreeRow(skeleton, L"Torso"));
    files.WriteReadOnly("locked.ugh", "locked bytes");
    session.ChooseMenuItem(kFileMenu, kFileSaveAs);
    const HWND lockedSave = session.WaitForDialog(L"Save As");
    ASSERT_NE(lockedSave, nullptr);
    session.AnswerFileDialog(lockedSave, files.Path("locked.ugh"), {'Y'});
    const HWND failed = session.WaitForDialog(nullptr);
    ASSERT_NE(failed, nullptr) << "no message for the failed save";
    session.Press(failed, VK_RETURN);
    EXPECT_EQ(files.ReadHeld(), "locked bytes");
    EXPECT_EQ(TextOf(frame), savedCaption);

    // Closing with the change unsaved asks; Cancel keeps the program and
    // the change.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    const HWND question = session.WaitForDialog(L"Kinovane");
    ASSERT_NE(question, nullptr) << "no question before closing a changed document";
    session.Press(question, VK_ESCAPE);
    EXPECT_FALSE(session.Program().Ended());
    EXPECT_TRUE(TreeItemNamed(session.Program().Process(), skeleton, L"Torso"));

    // Asked again, No closes it in order, "Exited" last in the log.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    const HWND again = session.WaitForDialog(L"Kinovane");
    ASSERT_NE(again, nullptr);
    BringToFront(again);
    Keys({'N'});
    EXPECT_EQ(session.Program().WaitForExit(), 0);
    const std::vector<std::string> closing = LogEvents(session.Copy().Log());
    ASSERT_FALSE(closing.empty());
    EXPECT_EQ(closing.back(), "Exited");
}

// A renderer that cannot start gives way to the last of the others, and the
// program keeps running; a damaged "ui.xml" and "layout.bin" leave the
// default user interface and placement.
TEST(ProgramFallback, FailingRendererAndDamagedFilesGiveTheDefaults)
{
    ProgramCopyOptions options;
    options.renderers = {L"ViewGL.dll"};
    options.screenTxt = "ViewStandInFailCreate.dll";
    CProgramCopy copy(options);
    ASSERT_TRUE(CopyFileW((TestProgramFolder() + L"StandInRenderers\\ViewStandInFailCreate.dll").c_str(),
                          (copy.Path() + L"Renderers\\ViewStandInFailCreate.dll").c_str(), FALSE));
    copy.WriteFile(L"ui.xml", "<Schema><Menu name=\"MainMenu\"><Menu name=\"File\" Cap");
    copy.WriteFile(L"layout.bin", std::string("\x07\x00\xff\xff damaged layout", 20));

    CRunningProgram program(copy);
    const HWND frame = program.WaitForWindow(kFrameClass);
    ASSERT_NE(frame, nullptr) << copy.Log();
    ASSERT_TRUE(program.WaitForLogLine(copy, "Startup successful")) << copy.Log();
    // The failed start is dropped without a word (no host is attached to
    // the view yet at start-up), and the start succeeds on what remains.
    const std::vector<std::string> events = LogEvents(copy.Log());
    const auto chosen = std::find(events.begin(), events.end(), "Initializing renderer: ViewStandInFailCreate.dll");
    ASSERT_NE(chosen, events.end()) << copy.Log();
    ASSERT_NE(chosen + 1, events.end());
    EXPECT_EQ(chosen[1], "Renderer initialized successfully");

    const RECT placed = ScreenRect(frame);
    EXPECT_EQ(placed.left, 190);
    EXPECT_EQ(placed.top, 162);
    EXPECT_EQ(placed.right - placed.left, 900);
    EXPECT_EQ(placed.bottom - placed.top, 700);
    const HWND toolbar = FindDescendant(frame, TOOLBARCLASSNAMEW);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_GT(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 0);
    const HWND view = FindDescendant(frame, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);

    // The view draws through the OpenGL renderer it fell back to, not the
    // plain window colour of the GDI entry: its grid shows.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
    RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
    const auto shot = CopyScreen(ScreenRect(frame));
    SaveInBuildFolder(*shot, L"program-fallback.png");
    RECT viewRect = ScreenRect(view);
    OffsetRect(&viewRect, -placed.left, -placed.top);
    EXPECT_GT(ColourCount(*shot, viewRect), 4) << "an empty view";

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
    const std::vector<std::string> closing = LogEvents(copy.Log());
    ASSERT_FALSE(closing.empty());
    EXPECT_EQ(closing.back(), "Exited");
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramEndToEnd,
                         ::testing::Values(RendererCase{"ViewD3D9.dll", L"d3d9"}, RendererCase{"ViewGL.dll", L"gl"}),
                         [](const ::testing::TestParamInfo<RendererCase>& info) {
                             return std::string(info.param.tag[0] == L'd' ? "Direct3D9" : "OpenGL");
                         });
