// Kinovane.exe as a person meets it, for the tests that drive the real
// program: the fixture character written as a ".ugh" with its texture, the
// started program, and what a person does with it (menus, file dialogs,
// trees, the Properties pane, screenshots), with the places of the default
// user interface those tests choose.
#pragma once

#include "CharacterFixture.h"
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "ScratchFolder.h"
#include "UghFile.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kinovane::testing {

inline constexpr wchar_t kFrameClass[] = L"Kinovane";
inline constexpr wchar_t kDialogClass[] = L"#32770";
inline constexpr wchar_t kMenuClass[] = L"#32768";

// The menus of the menu bar and the items the test chooses, by their places
// in the default user interface.
enum MenuBarPlace { kFileMenu = 0, kEditMenu = 1, kViewMenu = 2 };
inline constexpr int kFileNew = 0;
inline constexpr int kFileOpen = 1;
inline constexpr int kFileSave = 2;
inline constexpr int kFileSaveAs = 3;
inline constexpr int kFileImport = 7;
inline constexpr int kFileExport = 8;
// The type box of the common file dialogs.
inline constexpr int kFileTypeBox = 0x470;
inline constexpr int kEditUndo = 0;
inline constexpr int kEditRedo = 1;
// The command IDs of Undo and Redo, of their menu items and tool buttons.
inline constexpr UINT kUndoCommand = 32917;
inline constexpr UINT kRedoCommand = 32918;
// Counted over the items the arrow keys stop at (separators are passed over).
inline constexpr int kViewFourCorners = 6;
inline constexpr int kViewTextured = 11;
inline constexpr int kViewShowBackfaces = 14;
// The middle of the Name row, the first under the class's heading, from the
// top of the property list.
inline constexpr int kNameRowMiddle = 22;
// The play bar's button that steps one frame on.
inline constexpr UINT kStepForward = 292;
// The tabs under the object trees, left to right.
inline constexpr int kAnimationsTab = 0;
inline constexpr int kSkeletonTab = 1;
inline constexpr int kTexturesTab = 3;

// The colours of the fixture's texture, a checkerboard of 16-pixel squares.
inline constexpr COLORREF kSkinColours[] = {RGB(40, 200, 230), RGB(230, 40, 200)};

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
        Grow(owned.Get());
        Bstr png(L"skin.png");
        EXPECT_EQ(made.skinMap->SetPath(png.b, 0), S_OK);
        EXPECT_EQ(WriteUghFile(Path("walker.ugh").c_str(), owned.Get(), nullptr, nullptr), kUghOk);
        dump_ = Dump(owned.Top());
        CMemoryBitmap texture(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                SetPixelV(texture.Dc(), x, y, kSkinColours[(x / 16 + y / 16) % 2]);
        EXPECT_TRUE(texture.SavePng(folder_.Path() + L"\\skin.png"));
        WriteArmed();
        WritePaired();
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
    // "grouped.ugh": the walker with its second face in the face group "Belt".
    void WriteGrouped() const
    {
        OwnedCharacter owned;
        const FilledCharacter made = Fill(owned.Get());
        Grow(owned.Get());
        Bstr png(L"skin.png");
        EXPECT_EQ(made.skinMap->SetPath(png.b, 0), S_OK);
        ComPtr<IModel> model;
        ASSERT_EQ(owned.Get()->GetModel(model.put()), S_OK);
        Bstr name(L"Belt");
        ComPtr<IGroup> belt;
        ASSERT_EQ(model->CreateGroup(name.b, belt.put()), S_OK);
        ComPtr<IMesh> mesh;
        ASSERT_EQ(owned.Get()->GetDefaultMesh(mesh.put()), S_OK);
        {
            CMeshLock lock(mesh.Get());
            ASSERT_GE(lock.faceCount, 2);
            lock.faces[1].groupID = IdOf(belt.Get());
        }
        EXPECT_EQ(WriteUghFile(Path("grouped.ugh").c_str(), owned.Get(), nullptr, nullptr), kUghOk);
    }
    ~CCharacterFiles()
    {
        if (held_ != INVALID_HANDLE_VALUE)
            CloseHandle(held_);
        for (const std::string& name : folder_.Names())
            SetFileAttributesA(Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }

private:
    // The mesh stretched around the skeleton, as a character's skin lies
    // around its bones: the open frames the perspective camera on the mesh,
    // and the bones must lie within that frame.
    // "armed.ugh": Chest at the origin with LeftArm and RightArm nine units
    // to either side, each with a Hand nine units further out, the arms and
    // hands turning within joint limits: an arm is a cone joint that bends up
    // to 60 degrees from its rest direction toward any side (the yaw of a cone
    // is the side it bends to), a hand pitches within 90 degrees; a body of
    // two flat boxes, lit from both sides, spans the arms from hand to hand.
    // "Walk" has 20 frames.
    void WriteArmed()
    {
        OwnedCharacter owned;
        ICharacter* character = owned.Get();
        ComPtr<ISkeleton> skeleton;
        ASSERT_EQ(character->GetSkeleton(skeleton.put()), S_OK);
        struct Limits {
            ULONG jointType;
            float pitchStart, pitchSweep, yawStart, yawSweep;
        };
        const auto bone = [&](IBone* parent, const wchar_t* name, float x, float y, const Limits& limits) {
            CMat4 local;
            local.Translation(x, y, 0);
            Bstr text(name);
            ComPtr<IBone> made;
            if (parent)
                EXPECT_EQ(parent->CreateBone(text.b, 0, &local, made.put()), S_OK);
            else
                EXPECT_EQ(skeleton->CreateBone(text.b, 0, &local, made.put()), S_OK);
            if (made && limits.jointType) {
                EXPECT_EQ(made->put_JointType(limits.jointType), S_OK);
                EXPECT_EQ(made->put_PitchStart(limits.pitchStart), S_OK);
                EXPECT_EQ(made->put_PitchSweep(limits.pitchSweep), S_OK);
                EXPECT_EQ(made->put_YawStart(limits.yawStart), S_OK);
                EXPECT_EQ(made->put_YawSweep(limits.yawSweep), S_OK);
            }
            return made;
        };
        const Limits free{0, 0, 360, 0, 360};
        const Limits cone{3, 0, 60, 0, 360};
        const Limits pitch{1, 315, 90, 0, 360};
        const ComPtr<IBone> chest = bone(nullptr, L"Chest", 0, 0, free);
        ASSERT_NE(chest, nullptr);
        const ComPtr<IBone> leftArm = bone(chest.Get(), L"LeftArm", -9, 0, cone);
        const ComPtr<IBone> rightArm = bone(chest.Get(), L"RightArm", 9, 0, cone);
        ASSERT_TRUE(leftArm && rightArm);
        const ComPtr<IBone> leftHand = bone(leftArm.Get(), L"LeftHand", -9, 0, pitch);
        const ComPtr<IBone> rightHand = bone(rightArm.Get(), L"RightHand", 9, 0, pitch);
        ASSERT_TRUE(leftHand && rightHand);

        ComPtr<IModel> model;
        ASSERT_EQ(character->GetModel(model.put()), S_OK);
        Bstr skinName(L"Skin");
        ComPtr<IMaterial> skin;
        ASSERT_EQ(model->CreateMaterial(skinName.b, skin.put()), S_OK);
        skin->put_diffuse(0x00336699);
        // Each box lies on the bones of one side, from the chest to the hand.
        ComPtr<IMesh> mesh;
        ASSERT_EQ(character->GetDefaultMesh(mesh.put()), S_OK);
        std::vector<tagVornVertex> vertices;
        std::vector<tagVornTriangle> faces;
        const auto box = [&](float from, float to, IBone* inner, IBone* outer) {
            BYTE ids[2] = {};
            inner->get_ID(&ids[0]);
            outer->get_ID(&ids[1]);
            const USHORT first = USHORT(vertices.size());
            for (int corner = 0; corner < 4; ++corner) {
                tagVornVertex v{};
                v.x = corner % 2 ? to : from;
                v.y = corner < 2 ? -3.0f : 3.0f;
                v.matrixIndex[0] = ids[corner % 2];
                v.blend0 = 1;
                vertices.push_back(v);
            }
            for (const auto& corners : {std::array<USHORT, 3>{0, 1, 2}, std::array<USHORT, 3>{1, 3, 2},
                                        std::array<USHORT, 3>{0, 2, 1}, std::array<USHORT, 3>{1, 2, 3}}) {
                tagVornTriangle f{};
                InitTriangleRecord(f);
                f.matID = IdOf(skin.Get());
                for (int i = 0; i < 3; ++i)
                    f.index[i] = USHORT(first + corners[size_t(i)]);
                faces.push_back(f);
            }
        };
        box(-18, 0, leftArm.Get(), chest.Get());
        box(0, 18, chest.Get(), rightArm.Get());
        ASSERT_EQ(mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0), S_OK);

        Bstr walkName(L"Walk");
        ComPtr<IAnimation> walk;
        ASSERT_EQ(character->CreateAnimation(walkName.b, walk.put()), S_OK);
        EXPECT_EQ(walk->put_NumFrames(20), S_OK);
        EXPECT_EQ(walk->put_FPS(25.0f), S_OK);
        EXPECT_EQ(WriteUghFile(Path("armed.ugh").c_str(), owned.Get(), nullptr, nullptr), kUghOk);
    }

    // "paired.ugh": the walker with Left_Arm and Right_Arm on Hips, four units
    // to either side, for the Pose menu's flip and symmetry; in Walk Left_Arm
    // is turned half a radian about Z at frame 5 and Right_Arm has no key.
    void WritePaired()
    {
        OwnedCharacter owned;
        const FilledCharacter made = Fill(owned.Get());
        Grow(owned.Get());
        Bstr png(L"skin.png");
        EXPECT_EQ(made.skinMap->SetPath(png.b, 0), S_OK);
        ComPtr<IBone> arms[2];
        const wchar_t* const names[2] = {L"Left_Arm", L"Right_Arm"};
        for (int side = 0; side < 2; ++side) {
            CMat4 local;
            local.Translation(side ? 4.0f : -4.0f, 0, 0);
            Bstr name(names[side]);
            ASSERT_EQ(made.hips->CreateBone(name.b, 0, &local, arms[side].put()), S_OK);
        }
        BYTE left = 0;
        ASSERT_EQ(arms[0]->get_ID(&left), S_OK);
        ComPtr<IAnimKeyList> keys;
        ASSERT_EQ(made.walk->GetAnimKeyList(left, keys.put()), S_OK);
        ComPtr<IUnknown> rotation;
        ComPtr<IKeyFrameList> list;
        ASSERT_EQ(keys->GetRotationList(rotation.put()), S_OK);
        ASSERT_EQ(rotation.As(&list), S_OK);
        CMat4 turn;
        turn.RotationZ(0.5f);
        EXPECT_EQ(list->CreateFrame(5, turn.m, 16), S_OK);
        EXPECT_EQ(WriteUghFile(Path("paired.ugh").c_str(), owned.Get(), nullptr, nullptr), kUghOk);
    }

    static void Grow(ICharacter* character)
    {
        ComPtr<IMesh> mesh;
        ASSERT_EQ(character->GetDefaultMesh(mesh.put()), S_OK);
        CMeshLock lock(mesh.Get());
        ASSERT_TRUE(lock.Locked());
        for (LONG v = 0; v < lock.vertexCount; ++v) {
            tagVornVertex& vertex = lock.vertices[v];
            vertex.x *= 5, vertex.y *= 15, vertex.z *= 5;
        }
    }

    CScratchFolder folder_;
    std::vector<std::string> dump_;
    HANDLE held_ = INVALID_HANDLE_VALUE;
};

// The main tool bar: the frame's own child (the play bar and the panes have
// tool bars of their own, further down).
inline HWND MainToolBar(HWND frame)
{
    const std::vector<HWND> bars =
        FindDescendants(frame, [&](HWND w) { return GetParent(w) == frame && ClassOf(w) == TOOLBARCLASSNAMEW; });
    return bars.empty() ? nullptr : bars.front();
}

inline std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The started program and what a person does with it.
class CProgramSession {
public:
    // `plugins`: libraries of the bin folder's "Plugins" besides the texture
    // plug-in; `fileschema`: the schema extensions their importers merge;
    // `files`: files of the program folder as an earlier run left them;
    // `testPlugins`: test plug-ins of the bin folder's "testplugins".
    explicit CProgramSession(const char* renderer, const std::vector<std::wstring>& plugins = {},
                             const std::vector<std::wstring>& fileschema = {},
                             const std::vector<std::pair<std::wstring, std::string>>& files = {},
                             const std::vector<std::wstring>& testPlugins = {})
    {
        ProgramCopyOptions options;
        options.fileschema = fileschema;
        options.files = files;
        options.testPlugins = testPlugins;
        options.plugins = {L"TexFiles.dll", L"TexFilesReader.exe"};
        options.plugins.insert(options.plugins.end(), plugins.begin(), plugins.end());
        options.renderers = {L"ViewD3D9.dll", L"ViewGL.dll"};
        options.screenTxt = renderer;
        copy_ = std::make_unique<CProgramCopy>(options);
        program_ = std::make_unique<CRunningProgram>(*copy_);
        frame_ = program_->WaitForWindow(kFrameClass);
    }

    HWND Frame() const { return frame_; }
    CProgramCopy& Copy() const { return *copy_; }
    CRunningProgram& Program() const { return *program_; }

    // Success once the frame shows and the log says the start-up ended;
    // otherwise the log.
    ::testing::AssertionResult WaitForStart() const
    {
        if (!frame_ || !program_->WaitForLogLine(*copy_, "Startup successful"))
            return ::testing::AssertionFailure() << "no start: " << copy_->Log();
        // The splash, a dialog without a caption over the middle of the frame,
        // goes a second after start-up: until then it takes the clicks and
        // covers the panes a test looks at.
        if (!WaitUntil([&] { return program_->FindWindowOf(kDialogClass, L"") == nullptr; }, 20000))
            return ::testing::AssertionFailure() << "the splash stays";
        return ::testing::AssertionSuccess();
    }
    // File > Open through the real dialog; success once the caption names
    // the file.
    ::testing::AssertionResult OpenFile(const std::string& path) const
    {
        return AnswerFileMenuItem(kFileOpen, L"Open", path);
    }
    // File > Save As through the real dialog under a new path; success once
    // the caption names it.
    ::testing::AssertionResult SaveAs(const std::string& path) const
    {
        return AnswerFileMenuItem(kFileSaveAs, L"Save As", path);
    }
    // A File menu item whose dialog, of the caption, is answered with the
    // path; success once the frame's caption names the file.
    ::testing::AssertionResult AnswerFileMenuItem(int item, const wchar_t* dialogCaption, const std::string& path) const
    {
        ChooseMenuItem(kFileMenu, item);
        const HWND dialog = WaitForDialog(dialogCaption);
        if (!dialog)
            return ::testing::AssertionFailure()
                   << "no " << ::testing::PrintToString(std::wstring(dialogCaption)) << " dialog";
        AnswerFileDialog(dialog, path);
        const std::wstring caption = L"Kinovane - " + Wide(path);
        if (!WaitUntil([&] { return TextOf(frame_) == caption; }))
            return ::testing::AssertionFailure() << "the caption reads " << ::testing::PrintToString(TextOf(frame_));
        return ::testing::AssertionSuccess();
    }

    // Opens a menu of the bar as a person does: a click on "File", then the
    // arrow keys to the menu; answers the open pop-up menu.
    HWND OpenMenu(MenuBarPlace menu) const
    {
        // A click on the bar opens nothing while the frame is still disabled
        // by a modal dialog that is closing, or while a window of the program
        // holds the mouse for a gesture not yet ended: both pass by themselves.
        const bool ready = WaitUntil(
            [&] {
                GUITHREADINFO gui{sizeof gui};
                return IsWindowEnabled(frame_) && GetGUIThreadInfo(GetWindowThreadProcessId(frame_, nullptr), &gui) &&
                       gui.hwndCapture == nullptr;
            },
            10000);
        EXPECT_TRUE(ready) << "the frame stays disabled or a window keeps the mouse captured";
        BringToFront(frame_);
        const RECT client = ClientScreenRect(frame_);
        const POINT file{client.left + 12, client.top - GetSystemMetrics(SM_CYMENU) / 2};
        PointAt(file);
        ClickAt(file);
        HWND popup = WaitForPopupMenu();
        // Keys go to the menu only once its loop runs; each arrow closes one
        // pop-up and opens the next, which the next key must wait for.
        if (popup && !WaitUntil([&] { return InMenuMode(); }, 10000))
            popup = nullptr;
        for (int i = 0; popup && i < int(menu); ++i) {
            Keys({VK_RIGHT});
            popup = WaitForPopupMenu(popup);
        }
        if (!popup) {
            SaveInBuildFolder(*CopyWholeScreen(), L"program-no-menu.png");
            GUITHREADINFO gui{sizeof gui};
            GetGUIThreadInfo(GetWindowThreadProcessId(frame_, nullptr), &gui);
            ADD_FAILURE() << "no menu opened; foreground " << GetForegroundWindow() << ", frame " << frame_
                          << ", active " << gui.hwndActive << ", focus " << gui.hwndFocus << ", capture "
                          << gui.hwndCapture << ", menu owner " << gui.hwndMenuOwner << ", flags " << gui.flags;
        }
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
    // Waits until the main tool bar offers Undo (its button enabled), once
    // the frame has updated its command states after a step; false when it
    // never does before a limit that only a hang reaches.
    bool WaitForUndoOffered() const
    {
        const HWND bar = MainToolBar(Frame());
        return WaitUntil(
            [&] {
                const LRESULT state = SendMessageW(bar, TB_GETSTATE, kUndoCommand, 0);
                return state != -1 && (state & TBSTATE_ENABLED) != 0;
            },
            10000);
    }
    // Picks a tool in the "Tools" pane as a person does: the category chosen
    // in the pane's combo box (opened by a click, the arrow keys from its
    // first item and Enter), then a click on the tool's row; returns once
    // the pane has taken the tool. The panes redraw for it a moment later.
    void ChooseTool(int category, const std::wstring& tool) const
    {
        constexpr int kCategoryBox = 212, kToolList = 202;
        const HWND pane = FindDescendant(Frame(), L"ToolBoxPane");
        ASSERT_NE(pane, nullptr);
        const HWND combo = GetDlgItem(pane, kCategoryBox), list = GetDlgItem(pane, kToolList);
        const RECT box = ScreenRect(combo);
        ClickAt({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 10000));
        Keys({VK_HOME});
        for (int i = 0; i < category; ++i)
            Keys({VK_DOWN});
        Keys({VK_RETURN});
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == category; }, 10000));
        int row = -1;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<std::wstring> rows = ListViewRows(program_->Process(), list);
                row = int(std::find(rows.begin(), rows.end(), tool) - rows.begin());
                return row < int(rows.size());
            },
            10000));
        // A short list shows its rows in columns: the row is scrolled into view first.
        SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
        const POINT point = ListViewRowPoint(program_->Process(), list, row);
        ASSERT_GE(point.x, 0);
        ClickIn(list, point);
        // The click is queued input, which Settle does not wait for. The
        // list marks the row and tells the pane in one go, so once a sent
        // question finds the row marked, the pane has taken the tool.
        constexpr UINT kPicked = LVIS_SELECTED | LVIS_FOCUSED;
        ASSERT_TRUE(WaitUntil(
            [&] { return (SendMessageW(list, LVM_GETITEMSTATE, WPARAM(row), kPicked) & kPicked) == kPicked; }, 10000))
            << "the Tools pane did not take " << ::testing::PrintToString(tool);
    }
    // The pop-up menu of the program that shows, other than `besides`; null
    // when none comes before a limit that only a hang reaches.
    HWND WaitForPopupMenu(HWND besides = nullptr) const
    {
        HWND popup = nullptr;
        WaitUntil([&] { return (popup = program_->FindWindowOf(kMenuClass, nullptr, true, besides)) != nullptr; },
                  10000);
        return popup;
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

    // Closes the program as a person does, answering No when it asks to save
    // the changed character; the program's exit code.
    int CloseDiscardingChanges() const
    {
        PostMessageW(frame_, WM_CLOSE, 0, 0);
        HWND question = nullptr;
        if (WaitUntil([&] { return (question = program_->FindWindowOf(kDialogClass, L"Kinovane", true)) != nullptr; },
                      5000)) {
            BringToFront(question);
            Keys({'N'});
        }
        return program_->WaitForExit();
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

    // The character view's client area on the screen, empty without a view.
    RECT CharacterViewOnScreen() const
    {
        const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
        return view ? ClientScreenRect(view) : RECT{};
    }

    // Chooses the animation in the Animations tree and steps the play bar on
    // `steps` times. Success when the play bar holds its `frames` frames, its
    // frame moved on by `steps` and the screen area `view` changed; the
    // screenshot `shot` is taken after the steps.
    ::testing::AssertionResult StepAnimation(const std::wstring& animation, long frames, long steps, const RECT& view,
                                             const wchar_t* shot) const
    {
        const HWND animations = TreeNamed(L"Animations");
        if (!animations)
            return ::testing::AssertionFailure() << "no Animations tree";
        ClickTreeRow(animations, animation);
        const HWND animationView = FindDescendant(frame_, L"AnimationView");
        const HWND playBar = FindDescendant(animationView, TOOLBARCLASSNAMEW);
        if (!playBar)
            return ::testing::AssertionFailure() << "no play bar";
        std::vector<HWND> boxes =
            FindDescendants(animationView, [](HWND w) { return IsWindowVisible(w) && ClassOf(w) == L"Edit"; });
        if (boxes.size() != 3)
            return ::testing::AssertionFailure() << boxes.size() << " frame boxes in the play bar";
        std::sort(boxes.begin(), boxes.end(), [](HWND a, HWND b) { return ScreenRect(a).left < ScreenRect(b).left; });
        const auto frameIn = [](HWND box) { return std::wcstol(ControlText(box).c_str(), nullptr, 10); };
        if (!WaitUntil([&] { return frameIn(boxes[2]) == frames; }, 10000))
            return ::testing::AssertionFailure() << "the play bar's last frame is " << frameIn(boxes[2]);
        Settle();
        const auto still = CopyScreen(view);
        const RECT step = ToolbarButtonRect(program_->Process(), playBar, kStepForward);
        if (IsRectEmpty(&step))
            return ::testing::AssertionFailure() << "no Step Forward button";
        const long first = frameIn(boxes[0]);
        for (long i = 0; i < steps; ++i)
            ClickAt({(step.left + step.right) / 2 + (i % 2 ? 4 : -4), (step.top + step.bottom) / 2});
        if (!WaitUntil([&] { return frameIn(boxes[0]) == first + steps; }, 30000))
            return ::testing::AssertionFailure()
                   << "the play bar went from frame " << first << " to " << frameIn(boxes[0]);
        const bool moved = WaitUntil(
            [&] {
                Settle();
                return DifferingShare(*still, *CopyScreen(view), 24) > 0.001;
            },
            10000);
        Screenshot(shot);
        if (!moved)
            return ::testing::AssertionFailure() << "the character does not move in the view";
        return ::testing::AssertionSuccess();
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
    // Chooses the entry of a file dialog's type box that begins with `type`
    // ("Kinovane ARG Files"), as choosing it in the list does: the box
    // selects it and tells the dialog. False when no entry begins so.
    bool ChooseFileType(HWND dialog, const std::wstring& type) const
    {
        const HWND box = FindDescendantById(dialog, kFileTypeBox);
        if (!box)
            return false;
        const LRESULT chosen = SendMessageW(box, CB_SELECTSTRING, WPARAM(-1), LPARAM(type.c_str()));
        if (chosen == CB_ERR)
            return false;
        // A choice in the list ends with both notifications; the dialog takes the type on the second.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFileTypeBox, CBN_SELCHANGE), LPARAM(box));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFileTypeBox, CBN_SELENDOK), LPARAM(box));
        return ControlText(box).starts_with(type);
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
    void EditNameInProperties(HWND list, const std::wstring& name) const { TypeIntoPropertyRow(list, L"Name", name); }
    // Types `text` into the row of a property list in place of its value,
    // and Enter. The first row is the one clicked to give the list the keys:
    // the Name row in the Properties pane, the top row in a tool's settings.
    void TypeIntoPropertyRow(HWND list, const std::wstring& row, const std::wstring& text,
                             int firstRowMiddle = kNameRowMiddle) const
    {
        const HWND edit = SelectPropertyRow(list, row, firstRowMiddle);
        ASSERT_NE(edit, nullptr) << "no edit box for " << ::testing::PrintToString(row);
        const RECT box = ScreenRect(edit);
        // The click puts the caret at the end of the short value, and the
        // old value goes by Backspace.
        ClickAt({box.right - 2, (box.top + box.bottom) / 2});
        for (int i = 0; i < 32; ++i)
            Keys({VK_BACK});
        TypeText(text);
        Keys({VK_RETURN});
        Settle();
    }
    // Selects a row of a property list: a click on the value of the first
    // row (the Name row of the properties of the selected object unless
    // given) gives its edit box the keys, and Down moves on row by row, each
    // key once the list has taken the one before. Answers the row's edit
    // box; null when no row has that name.
    HWND SelectPropertyRow(HWND list, const std::wstring& row, int firstRowMiddle = kNameRowMiddle) const
    {
        const RECT rect = ScreenRect(list);
        ClickAt({rect.left + (rect.right - rect.left) * 2 / 3, rect.top + firstRowMiddle});
        // A row selected before the click would pass for the Name row.
        const auto firstTaken = [&] {
            const std::wstring now = SelectedPropertyRow(list);
            return firstRowMiddle == kNameRowMiddle ? now == L"Name" : !now.empty();
        };
        if (!WaitUntil(firstTaken, 10000))
            return nullptr;
        for (int i = 0; i < 16 && SelectedPropertyRow(list) != row; ++i) {
            const std::wstring before = SelectedPropertyRow(list);
            Keys({VK_DOWN});
            if (!WaitUntil([&] { return SelectedPropertyRow(list) != before; }, 10000))
                return nullptr;
        }
        Settle();
        return SelectedPropertyRow(list) == row ? FindDescendant(list, L"Edit") : nullptr;
    }
    // Presses the button of a row of a property list (a method of the shown
    // object, such as a tool's "Mirror") as a person does from the keys: the
    // row selected as SelectPropertyRow does, then Space, which the row's
    // button takes as its press. False when no row has that name.
    bool PressPropertyButton(HWND list, const std::wstring& row, int firstRowMiddle = kNameRowMiddle) const
    {
        SelectPropertyRow(list, row, firstRowMiddle);
        if (SelectedPropertyRow(list) != row)
            return false;
        Keys({VK_SPACE});
        Settle();
        return true;
    }
    // The name of the row the property list marks as selected ("*" before
    // it in the list's text); empty when none is.
    static std::wstring SelectedPropertyRow(HWND list)
    {
        std::wstringstream lines(ControlText(list));
        std::wstring line;
        while (std::getline(lines, line)) {
            const size_t at = line.find_first_not_of(L' ');
            if (at != std::wstring::npos && line[at] == L'*')
                return line.substr(at + 1);
        }
        return {};
    }

    bool WaitForTreeRow(HWND tree, const std::wstring& text) const
    {
        return WaitUntil([&] { return TreeItemNamed(program_->Process(), tree, text) != nullptr; }, 10000);
    }

    // The property list of the Properties pane (the Tools pane has one of its own).
    HWND PropertiesList() const
    {
        const std::vector<HWND> lists = FindDescendants(frame_, [](HWND w) {
            if (ClassOf(w) != L"KinovanePropertyList" || !IsWindowVisible(w))
                return false;
            for (HWND up = GetParent(w); up; up = GetParent(up))
                if (ClassOf(up) == L"ToolBoxPane")
                    return false;
            return true;
        });
        return lists.empty() ? nullptr : lists.front();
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

    // Clicks the row of the tree with the text (with the right button when
    // `right`).
    void ClickTreeRow(HWND tree, const std::wstring& text, bool right = false) const
    {
        const HTREEITEM item = TreeItemNamed(program_->Process(), tree, text);
        ASSERT_NE(item, nullptr) << "no row " << ::testing::PrintToString(text);
        const POINT at = TreeItemPoint(program_->Process(), tree, item);
        ASSERT_GE(at.x, 0) << "the row does not show";
        ClickIn(tree, at, right);
        Settle();
    }
    // Clicks a tab of the strip under the trees, in the middle of the
    // rectangle the splitter gives for it; `shownTree` is the tree that
    // shows now.
    void ShowTab(HWND shownTree, int tab) const
    {
        const RECT place = TabRectOf(program_->Process(), shownTree, tab);
        ASSERT_FALSE(IsRectEmpty(&place)) << "no tab " << tab << " shows";
        ClickAt({(place.left + place.right) / 2, (place.top + place.bottom) / 2});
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
    // Waits until the program's thread answers and has painted what is due
    // in the main window, and in `window` (a dialog of the program) when
    // given. Input still queued is not waited for: a sent message goes before
    // it, so a test waits for what its clicks and keys change.
    void Settle(HWND window = nullptr) const
    {
        for (int round = 0; round < 3; ++round) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(frame_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
            RedrawWindow(frame_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            if (window)
                RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
    }

    // Settle, after the program has also taken in what the display did
    // with its windows until now. Wine hears of that (a window mapped, the
    // pointer crossing into another window) only when the program's thread
    // next waits, and acts on it then: a screen copy is a round trip to the
    // display, so those events are queued when it returns, and handled once
    // the program has settled.
    void SettleWithDisplay(HWND window = nullptr) const
    {
        Settle(window);
        CopyScreen(RECT{0, 0, 1, 1});
        Settle(window);
    }

    // Moves the pointer to the point and waits until the program has taken
    // in every crossing the move makes. Wine answers the pointer entering
    // another X window of the program (a pane's own surface, or the frame
    // after a dialog's window went) with the keyboard's state as the display
    // holds it, which puts held modifiers up, and replays stale crossings as
    // pointer moves, which deselect a menu's chosen item.
    void PointAt(POINT point) const
    {
        MoveTo(point);
        SettleWithDisplay();
    }

private:
    std::unique_ptr<CProgramCopy> copy_;
    std::unique_ptr<CRunningProgram> program_;
    HWND frame_ = nullptr;
};

// A renderer the program starts with: its "screen.txt" and the tag of the
// screenshots' names.
struct RendererCase {
    const char* screenTxt;
    const wchar_t* tag;
};

inline void PrintTo(const RendererCase& renderer, std::ostream* out)
{
    *out << renderer.screenTxt;
}

// One program start per renderer.
inline constexpr RendererCase kRendererCases[] = {{"ViewD3D9.dll", L"d3d9"}, {"ViewGL.dll", L"gl"}};

inline std::string RendererCaseName(const ::testing::TestParamInfo<RendererCase>& info)
{
    return info.param.tag[0] == L'd' ? "Direct3D9" : "OpenGL";
}

} // namespace kinovane::testing
