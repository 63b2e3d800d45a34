#include <gtest/gtest.h>

#include "KeyEditorFixture.h"
#include "KeyframeEditor.h"
#include "RegistryKey.h"
#include "KeyframeEditorResources.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"

#include <commctrl.h>

namespace kinovane::testing {
namespace {

// The fixture deletes this whole registry tree before and after each test, so it must stay a key
// that nothing else uses.
constexpr char kSettings[] = "Software\\Kinovane Tests\\KeyframeEditorTest";
constexpr UINT kClosed = WM_USER + 5;

// Gives each test an open editor over the same lists. In the key strings a number is a frame that
// holds a key, and a star marks that key as selected. The window and the object have separate
// lives: the window can be destroyed while editor_ still holds the object, so TearDown checks for
// both.
class KeyframeEditorWindow : public KeyEditorFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below use what it prepares. The registry
        // is emptied before Open, so the window finds no stored placement, and the host gets its
        // window before Open because the closed message is posted there.
        KeyEditorFixture::SetUp();
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        host_->window = main_.Handle();
        // Hips 1: rotations 5 10* 15; Spine 2: translations 5* 20.
        Keys(1, kRotationKeys, "5 10* 15");
        Keys(2, kTranslationKeys, "5* 20");
        Open();
    }
    void TearDown() override
    {
        // A modeless window holds the editor object, so dropping editor_ alone would leave the
        // window standing. It is destroyed first, then the reference goes, then the messages
        // posted on the way out are delivered. The settings are deleted last because closing the
        // window writes them.
        if (editor_ && editor_->Window())
            DestroyWindow(editor_->Window());
        editor_ = nullptr;
        PumpMessages();
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        KeyEditorFixture::TearDown();
    }
    void Open()
    {
        // A failed assertion returns from Open only. During SetUp, GoogleTest then skips the test
        // body, but a test that calls Open itself carries on with a null editor_.
        editor_ = OpenEditor(main_.Handle(), kSettings, kClosed);
        ASSERT_TRUE(editor_);
        PumpMessages();
    }
    CKeyTrackView& View() { return *editor_->View(); }
    CKeyGrid& Grid() { return View().Grid(); }
    HWND GridWindow() { return Grid().Handle(); }
    // The grid's position of a row of the table; -1 when it is not shown.
    int Position(int row)
    {
        const std::vector<int>& shown = View().Shown();
        const auto it = std::find(shown.begin(), shown.end(), row);
        return it == shown.end() ? -1 : int(it - shown.begin());
    }
    // The row must be shown: for a filtered row Position gives -1 and the point lies outside the
    // rows. The x value holds only for the present column width, so take the point again after
    // SetFrameWidth.
    POINT Cell(int row, LONG frame) { return {Grid().ColumnCentre(frame), Grid().RowTop(Position(row)) + 7}; }
    // Each coordinate is packed into 16 bits. A negative one, as in the long leftward zoom drag,
    // survives only as a signed word.
    static LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }
    void Drag(UINT down, UINT up, POINT from, POINT to)
    {
        // The key flags in wParam stay 0, so Ctrl and Shift reach the grid only through the
        // keyboard state that Modifiers sets.
        SendMessageW(GridWindow(), down, 0, At(from));
        SendMessageW(GridWindow(), WM_MOUSEMOVE, 0, At(to));
        SendMessageW(GridWindow(), up, 0, At(to));
    }
    void Modifiers(bool ctrl, bool shift)
    {
        // Changes the key table of this thread, where the high bit 0x80 means that a key is down.
        // The table is read first so that other keys keep their state. Sent messages never reset
        // it, so each use must be followed by Modifiers(false, false), or later clicks would count
        // as Ctrl or Shift clicks.
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[VK_CONTROL] = ctrl ? 0x80 : 0;
        state[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(state);
    }
    COLORREF PixelAt(POINT p)
    {
        // Paints the whole client area into memory for every call, so the colour is that of the
        // present state and not of an earlier paint. The point must lie inside the client area.
        RECT client{};
        GetClientRect(GridWindow(), &client);
        CMemoryBitmap bitmap(client.right, client.bottom);
        PaintInto(GridWindow(), bitmap);
        return bitmap.Pixel(p.x, p.y);
    }

    CRecordingWindow main_{800, 600, false};
    ComPtr<CKeyframeEditor> editor_;
};

TEST_F(KeyframeEditorWindow, TheGridDrawsKeysInTheirRowsAndColumns)
{
    // Covers an unselected and a selected key in both lists. Frame 12 lies between Spine's keys at
    // 5 and 20, so that cell must show the plain background.
    const struct {
        int row;
        LONG frame;
        COLORREF colour;
    } cells[] = {
        {KeyListRow(1, kRotationKeys), 5, kKeyColor},
        {KeyListRow(1, kRotationKeys), 10, kSelectedKeyColor},
        {KeyListRow(2, kTranslationKeys), 5, kSelectedKeyColor},
        {KeyListRow(2, kTranslationKeys), 20, kKeyColor},
        {KeyListRow(2, kTranslationKeys), 12, GetSysColor(COLOR_BTNFACE)},
    };
    for (const auto& c : cells)
        EXPECT_EQ(PixelAt(Cell(c.row, c.frame)), c.colour) << c.row << "@" << c.frame;
    // The header row is the ruler.
    EXPECT_EQ(PixelAt(POINT{2, 2}), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(KeyframeEditorWindow, TheRulerLabelsFewerFramesWhenColumnsNarrow)
{
    // Frame 1 is labelled at each width, then the multiples of 5, 10 or 15. That leaves 55 pixels
    // between multiples at width 11, 70 at width 7 and 45 at width 3.
    const struct {
        int width;
        std::vector<int> labelled;
    } cases[] = {{11, {1, 5, 10, 15, 20}}, {7, {1, 10, 20}}, {3, {1, 15}}};
    for (const auto& c : cases) {
        std::vector<int> labelled;
        for (int f = 1; f <= 20; ++f)
            if (IsRulerLabel(f, c.width))
                labelled.push_back(f);
        EXPECT_EQ(labelled, c.labelled) << c.width;
    }
    // The zoom tool: one pixel per 15 of mouse travel, from 3 to 20 pixels.
    editor_->Execute(514);
    const POINT from = Cell(KeyListRow(1, kRotationKeys), 3);
    // From width 11, a travel of 30 adds 30 / 15 = 2 and gives 13. A travel of 600 would give 51
    // and is held at 20; -600 would give -29 and is held at 3.
    const struct {
        int travel;
        int width;
    } zooms[] = {{30, 13}, {600, 20}, {-600, 3}};
    for (const auto& z : zooms) {
        // Every drag changes the width it finds, so each case must start again from 11.
        Grid().SetFrameWidth(11);
        Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, from, POINT{from.x + z.travel, from.y});
        EXPECT_EQ(Grid().FrameWidth(), z.width) << z.travel;
    }
}

TEST_F(KeyframeEditorWindow, TheLengthHandleDraggedAlongTheRulerSetsTheFrameCount)
{
    // The handle sits in the ruler just after the last frame (column 31).
    const POINT handle{Grid().ColumnCentre(31), 7};
    // The handle stands one column past the last frame, so the new length is the drop column less
    // one: column 21 gives 20 frames. The handle moves with the length, which is why the next drag
    // picks it up at column 21.
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, handle, POINT{Grid().ColumnCentre(21), 7});
    EXPECT_EQ(NumFramesOf(walk_.Get()), 20);
    // Dragged onto column 1 it would leave no frame: refused.
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, POINT{Grid().ColumnCentre(21), 7}, POINT{Grid().ColumnCentre(1), 7});
    EXPECT_EQ(NumFramesOf(walk_.Get()), 20);
    // Elsewhere in the ruler a press sets the current frame.
    SendMessageW(GridWindow(), WM_LBUTTONDOWN, 0, At(POINT{Grid().ColumnCentre(7), 7}));
    SendMessageW(GridWindow(), WM_LBUTTONUP, 0, At(POINT{Grid().ColumnCentre(7), 7}));
    LONG current = 0;
    EXPECT_EQ(walk_->get_CurrentFrame(&current), S_OK);
    EXPECT_EQ(current, 7);
}

TEST_F(KeyframeEditorWindow, PlaybackButtonsGoToTheLoopsEnds)
{
    ComPtr<IUserObject> walk;
    ASSERT_EQ(walk_.As(&walk), S_OK);
    // Returns nothing because ASSERT_EQ needs a void function; a failure leaves only the lambda.
    // The frame lambda returns a value and so has to use EXPECT_EQ.
    auto set = [&](const wchar_t* name, LONG value) {
        VARIANT v{};
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        ASSERT_EQ(walk->SetValueByName(name, &v), S_OK) << name;
    };
    auto frame = [&] {
        LONG f = 0;
        EXPECT_EQ(walk_->get_CurrentFrame(&f), S_OK);
        return f;
    };
    // The loop's end is start plus range, so 3 + 5 gives 8. A range of -1 runs to the last frame,
    // 30, and 20 + 40 = 60 is held at 30 as well.
    const struct {
        LONG start, range;
        UINT command;
        LONG frame;
    } cases[] = {{3, 5, 139, 3}, {3, 5, 140, 8}, {3, -1, 140, 30}, {20, 40, 140, 30}};
    for (const auto& c : cases) {
        set(L"LoopStart", c.start);
        set(L"LoopRange", c.range);
        editor_->Execute(c.command);
        EXPECT_EQ(frame(), c.frame) << c.start << "+" << c.range << " " << c.command;
    }
    // Starts from frame 30, where the last case left the animation.
    editor_->Execute(293); // Step Backward
    EXPECT_EQ(frame(), 29);
}

TEST_F(KeyframeEditorWindow, TheCursorTellsWhatAPressWouldDo)
{
    // Spine's bar runs from 5 to 20; its translation keys are 5 (selected) and 20.
    const int spine = Position(2), lists = KeyListRow(2, kTranslationKeys);
    // A point on the bone's own row, not on one of its key list rows. The bar spans the bone's
    // keys, so frame 20 is its end and frame 12 lies inside it.
    auto bar = [&](LONG frame) { return POINT{Grid().ColumnCentre(frame), Grid().RowTop(spine) + 7}; };
    const struct {
        const char* name;
        POINT at;
        LPCWSTR cursor;
    } cases[] = {
        {"a selected key", Cell(lists, 5), IDC_SIZEALL},
        {"an unselected key", Cell(lists, 20), IDC_ARROW},
        {"an empty cell", Cell(lists, 12), IDC_ARROW},
        {"inside a bone's bar", bar(12), IDC_SIZEALL},
        {"the end of a bone's bar", bar(20), IDC_SIZEWE},
        {"the length handle", POINT{Grid().ColumnCentre(31), 7}, IDC_SIZEWE},
        {"a frame of the ruler", POINT{Grid().ColumnCentre(12), 7}, IDC_ARROW},
    };
    // The stock cursor names are integer resource numbers in pointer form, so this compares the
    // pointers and no text is read.
    for (const auto& c : cases)
        EXPECT_EQ(Grid().CursorAt(c.at), c.cursor) << c.name;
}

TEST_F(KeyframeEditorWindow, RubberBandsReplaceAddToAndToggleTheSelection)
{
    const int hips = KeyListRow(1, kRotationKeys), spine = KeyListRow(2, kTranslationKeys);
    // The band covers frames 5 and 10 of Hips and 5 of Spine. Plain and shift end alike because
    // both keys selected beforehand lie inside it. Ctrl flips each covered key: Hips 5 becomes
    // selected, while Hips 10 and Spine 5 lose their selection.
    const struct {
        const char* name;
        bool ctrl, shift;
        const char* hipsKeys;
        const char* spineKeys;
    } cases[] = {
        {"plain", false, false, "5* 10* 15", "5* 20"},
        {"shift", false, true, "5* 10* 15", "5* 20"},
        {"ctrl", true, false, "5* 10 15", "5 20"},
    };
    for (const auto& c : cases) {
        // The previous case changed the selection, so both lists are written anew. They are
        // changed behind the view's back, hence RebuildRows before the drag.
        Keys(1, kRotationKeys, "5 10* 15");
        Keys(2, kTranslationKeys, "5* 20");
        View().RebuildRows();
        Modifiers(c.ctrl, c.shift);
        // From an empty cell over both rows, frames 3 to 11.
        Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, Cell(hips, 3), Cell(spine, 11));
        Modifiers(false, false);
        EXPECT_EQ(Keys(1, kRotationKeys), c.hipsKeys) << c.name;
        EXPECT_EQ(Keys(2, kTranslationKeys), c.spineKeys) << c.name;
    }
    // A click on an unselected key selects just that key.
    SendMessageW(GridWindow(), WM_LBUTTONDOWN, 0, At(Cell(hips, 15)));
    SendMessageW(GridWindow(), WM_LBUTTONUP, 0, At(Cell(hips, 15)));
    // State gives the frame count, then each list as bone.kind, where kind 0 is rotations, 1
    // translations and 2 scaling. The selected keys of the other list must lose their star too.
    EXPECT_EQ(State(), "frames 30 | 1.0: 5 10 15* | 2.1: 5 20");
}

TEST_F(KeyframeEditorWindow, DraggedKeysMoveAndDeleteRemovesThemEachOneUndoStep)
{
    const int hips = KeyListRow(1, kRotationKeys);
    // Grabbing one selected key moves the whole selection by the same distance. Going from 10 to
    // 13 is +3, so Spine's selected key goes from 5 to 8 although the mouse never touched its row.
    ExpectOneUndoStep([&] { Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, Cell(hips, 10), Cell(hips, 13)); }, L"Move Keys",
                      "drag");
    EXPECT_EQ(State(), "frames 30 | 1.0: 5 13* 15 | 2.1: 8* 20");
    ExpectOneUndoStep([&] { SendMessageW(GridWindow(), WM_KEYDOWN, VK_DELETE, 0); }, L"Delete Keyframes", "delete");
    EXPECT_EQ(State(), "frames 30 | 1.0: 5 15 | 2.1: 20");
    // The grid follows: no key is drawn where the deleted key was.
    View().RebuildRows();
    EXPECT_EQ(PixelAt(Cell(hips, 13)), GetSysColor(COLOR_BTNFACE));
}

TEST_F(KeyframeEditorWindow, DraggedKeysLandWhereTheButtonComesUpEvenPastTheLastMoveRead)
{
    // Moves that came faster than the grid read them: the last one read lies
    // two frames short of the release.
    const int hips = KeyListRow(1, kRotationKeys);
    SendMessageW(GridWindow(), WM_LBUTTONDOWN, 0, At(Cell(hips, 10)));
    SendMessageW(GridWindow(), WM_MOUSEMOVE, 0, At(Cell(hips, 11)));
    // The release point decides, not the last move: 10 to 13 shifts the selection by 3. Had the
    // move to 11 counted, the keys would stand at 11 and 6.
    SendMessageW(GridWindow(), WM_LBUTTONUP, 0, At(Cell(hips, 13)));
    EXPECT_EQ(State(), "frames 30 | 1.0: 5 13* 15 | 2.1: 8* 20");
}

TEST_F(KeyframeEditorWindow, PastedKeysWaitAsGhostsUntilPlaced)
{
    const int hips = KeyListRow(1, kRotationKeys);
    // Only selected keys are copied, so Spine has none here. The copied block starts at frame 12,
    // with Hips at offsets 0 and 3 and bone 3 at offset 1.
    Keys(1, kRotationKeys, "12* 15*");
    Keys(2, kTranslationKeys, "5 20");
    Keys(3, kRotationKeys, "13*");
    View().RebuildRows();
    editor_->Execute(32920); // Copy
    editor_->Execute(32921); // Paste
    ASSERT_TRUE(Grid().Pasting());
    const std::string before = State();
    // Escape leaves the lists alone.
    SendMessageW(GridWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(Grid().Pasting());
    EXPECT_EQ(State(), before);

    // Escape drops the ghosts but not the copied keys, so the same copy can be pasted again.
    editor_->Execute(32921);
    ASSERT_TRUE(Grid().Pasting());
    // The ghost is drawn green at its first column, then dragged to column 40.
    const POINT ghost = Cell(hips, Grid().GhostColumn());
    EXPECT_EQ(PixelAt(ghost), kGhostColor);
    // A new width moves every column centre, so the grab point is worked out again. The drag then
    // covers 5 pixels for each column between the ghost and column 40.
    Grid().SetFrameWidth(5);
    const POINT grab = Cell(hips, Grid().GhostColumn());
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, grab, POINT{grab.x + 5 * (40 - Grid().GhostColumn()), grab.y});
    EXPECT_EQ(Grid().GhostColumn(), 40);
    EXPECT_EQ(State(), before) << "nothing is written before the placement ends";
    handler_->Clear();
    // Enter writes the ghosts. With the block at 40, the offsets 0, 3 and 1 give Hips 40 and 43
    // and bone 3 41. The animation had 30 frames and grows to 43 to hold the last key.
    SendMessageW(GridWindow(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(Grid().Pasting());
    EXPECT_EQ(Keys(1, kRotationKeys), "12 15 40* 43*");
    EXPECT_EQ(Keys(3, kRotationKeys), "13 41*");
    EXPECT_EQ(NumFramesOf(walk_.Get()), 43);
    EXPECT_EQ(LastUndo(), L"Paste Keys");
}

TEST_F(KeyframeEditorWindow, InsertFramesAsksAndLengthensTheAnimation)
{
    bool asked = false;
    // The callback stays in the editor until TearDown but refers to a local of this test, so
    // nothing may run the command after the body ends. Its result true stands for OK.
    editor_->SetFramesAsker([&](bool insert, LONG frames, bool, FramesChoice& choice) {
        asked = true;
        EXPECT_TRUE(insert);
        EXPECT_EQ(frames, 30);
        // Ten frames go in before frame 6, so keys from 6 on move by 10: Hips 10 and 15 become 20
        // and 25, and Spine 20 becomes 30. The keys at 5 stay, and the length goes from 30 to 40.
        choice.frame = 6;
        choice.count = 10;
        return true;
    });
    ExpectOneUndoStep([&] { editor_->Execute(33180); }, L"Insert Frames", "insert");
    EXPECT_TRUE(asked);
    EXPECT_EQ(State(), "frames 40 | 1.0: 5 20* 25 | 2.1: 5* 30");
}

TEST_F(KeyframeEditorWindow, ThePoseMenuFlipsAtTheHighlightedFrameAsOneUndoStep)
{
    std::wstring notices;
    // Captions are appended, so a second notice would lengthen the string and fail the comparison
    // below.
    editor_->SetPoseNotice([&](const wchar_t* caption, const std::wstring&) { notices += caption; });
    View().SetCurrentFrame(12);
    PumpMessages();
    ASSERT_EQ(View().HighlightedColumn(), 12);
    editor_->UpdateEditMenu();
    // For an item that does not exist GetMenuState returns all bits set, so a missing command
    // fails here just like a grayed one.
    EXPECT_FALSE(GetMenuState(GetMenu(editor_->Window()), 33151, MF_BYCOMMAND) & MF_GRAYED);
    ExpectOneUndoStep([&] { editor_->Execute(33151); }, L"Flip Pose", "flip");
    EXPECT_EQ(notices, L"No symmetry found") << "no bone has a partner; each is mirrored alone";
    // Searching for the text "12" is enough, because no other frame number up to 30 contains it.
    for (int bone = 1; bone <= 4; ++bone)
        EXPECT_NE(Keys(bone, kScalingKeys).find("12"), std::string::npos) << bone << ": the pose baked at 12";
}

TEST_F(KeyframeEditorWindow, TheShowKeysButtonsFilterRowsAndTheWindowKeepsItsPlace)
{
    EXPECT_GE(Position(KeyListRow(2, kTranslationKeys)), 0);
    // The button toggles one bit of the shown kinds. The translation row leaves the grid while the
    // rotation row stays, and the remaining mask is checked below.
    editor_->Execute(361);
    EXPECT_EQ(Position(KeyListRow(2, kTranslationKeys)), -1);
    EXPECT_GE(Position(KeyListRow(1, kRotationKeys)), 0);
    EXPECT_EQ(editor_->GetShowKeys(), kShowRotations | kShowScaling);

    // With no stored placement the window opens 750 x 250.
    RECT place{};
    GetWindowRect(editor_->Window(), &place);
    EXPECT_EQ(place.right - place.left, 750);
    EXPECT_EQ(place.bottom - place.top, 250);
    MoveWindow(editor_->Window(), 40, 30, 500, 300, TRUE);
    // Closing stores the placement and the shown kinds. The closed message is posted, not sent, so
    // it can be counted only after PumpMessages.
    SendMessageW(editor_->Window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(editor_->Window());
    PumpMessages();
    EXPECT_EQ(main_.Of(kClosed).size(), 1u) << "the frame is told that the window is gone";

    // The first object is released, so the second editor can take the place and the shown kinds
    // only from the registry.
    editor_ = nullptr;
    Open();
    GetWindowRect(editor_->Window(), &place);
    EXPECT_EQ(place.left, 40);
    EXPECT_EQ(place.top, 30);
    EXPECT_EQ(place.right - place.left, 500);
    EXPECT_EQ(editor_->GetShowKeys(), kShowRotations | kShowScaling);
}

TEST_F(KeyframeEditorWindow, ADoubleClickOnARowNameSelectsItsKeys)
{
    HWND tree = View().Tree().Handle();
    // Lands on the row's name: 19 pixels for each level of depth plus a fixed offset, which makes
    // 96 at depth 2. The height counts from the first row visible in the tree, so the row must not
    // be scrolled out above it.
    auto rowPoint = [&](int row) {
        return MAKELPARAM(View().Rows().Depth(row) * 19 + 15 + 18 + 25,
                          (Position(row) - View().Tree().FirstRow()) * kRowHeight + 7);
    };
    Keys(2, kRotationKeys, "3 9");
    View().RebuildRows();
    // A bone row: the keys of its own lists, not of the bones below it.
    Keys(3, kScalingKeys, "4");
    View().RebuildRows();
    // Spine's keys 3, 9, 5 and 20 all gain a star. Hips 10 keeps its own, so the double click adds
    // to the selection, and the key of bone 3 stays unselected.
    SendMessageW(tree, WM_LBUTTONDBLCLK, 0, rowPoint(2));
    EXPECT_EQ(State(), "frames 30 | 1.0: 5 10* 15 | 2.0: 3* 9* | 2.1: 5* 20* | 3.2: 4");
    // A list row: that list's keys.
    SendMessageW(tree, WM_LBUTTONDBLCLK, 0, rowPoint(KeyListRow(1, kRotationKeys)));
    EXPECT_EQ(Keys(1, kRotationKeys), "5* 10* 15*");
    EXPECT_EQ(Keys(3, kScalingKeys), "4");
}

TEST_F(KeyframeEditorWindow, TreeClicksSelectRowsAndTheSwitchTogglesOnlyItsList)
{
    HWND tree = View().Tree().Handle();
    auto rowPoint = [&](int row, int x) {
        return MAKELPARAM(x, (Position(row) - View().Tree().FirstRow()) * kRowHeight + 7);
    };
    const int hipsRot = KeyListRow(1, kRotationKeys), hipsMove = KeyListRow(1, kTranslationKeys);
    // The list rows used here are at depth 2, so x = 96 hits the name, while the presses at x = 58
    // further down hit the switch.
    const int nameX = 2 * 19 + 15 + 18 + 25;
    SendMessageW(tree, WM_LBUTTONDOWN, 0, rowPoint(hipsRot, nameX));
    Modifiers(true, false);
    SendMessageW(tree, WM_LBUTTONDOWN, 0, rowPoint(hipsMove, nameX));
    Modifiers(false, false);
    EXPECT_TRUE(View().Rows()[hipsRot].flags & kRowSelected);
    EXPECT_TRUE(View().Rows()[hipsMove].flags & kRowSelected);
    // Ctrl on a selected row deselects only that row.
    Modifiers(true, false);
    SendMessageW(tree, WM_LBUTTONDOWN, 0, rowPoint(hipsMove, nameX));
    Modifiers(false, false);
    EXPECT_TRUE(View().Rows()[hipsRot].flags & kRowSelected);
    EXPECT_FALSE(View().Rows()[hipsMove].flags & kRowSelected);

    // The switch of an unselected row toggles that list alone.
    ComPtr<IKeyFrameListEnable> moveSwitch, rotSwitch;
    ASSERT_EQ(View().Rows()[hipsMove].object.As(&moveSwitch), S_OK);
    ASSERT_EQ(View().Rows()[hipsRot].object.As(&rotSwitch), S_OK);
    // After the Ctrl press only the rotation row is still selected, so this press must leave the
    // rotation list enabled.
    SendMessageW(tree, WM_LBUTTONDOWN, 0, rowPoint(hipsMove, 2 * 19 + 15 + 5));
    // Starts as the opposite of the expected answer, so a getter that wrote nothing would be
    // noticed.
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(moveSwitch->get_Enabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    ASSERT_EQ(rotSwitch->get_Enabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);

    // The switch of a selected row toggles every selected list on its own:
    // a mixed selection stays mixed, the other way round.
    Modifiers(true, false);
    SendMessageW(tree, WM_LBUTTONDOWN, 0, rowPoint(hipsMove, nameX));
    Modifiers(false, false);
    // Translations are off and rotations on, and both rows are selected again. One press on the
    // rotation switch flips each, leaving translations on and rotations off.
    SendMessageW(tree, WM_LBUTTONDOWN, 0, rowPoint(hipsRot, 2 * 19 + 15 + 5));
    ASSERT_EQ(moveSwitch->get_Enabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    ASSERT_EQ(rotSwitch->get_Enabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
}

// Runs `answer` on the dialog once it shows, from a timer of this thread.
std::function<void(HWND)>& DialogAnswer()
{
    // A timer callback gets no pointer of the caller's, so the answer has to live in static
    // storage.
    static std::function<void(HWND)> answer;
    return answer;
}

// The dialog's own modal loop dispatches this timer while AskFrames is still blocked. It fires
// again until the dialog is visible, then stops the timer before answering, so that messages
// handled during the answer cannot start it twice. Each answer must close the dialog, or AskFrames
// would not return.
void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (HWND dialog = FindThreadDialog(); dialog && IsWindowVisible(dialog)) {
        KillTimer(nullptr, timer);
        DialogAnswer()(dialog);
    }
}

std::wstring TextOf(HWND window)
{
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

TEST(FramesDialog, AsksForAFrameAndACountWithinTheAnimation)
{
    const struct {
        bool insert;
        const wchar_t* caption;
        const wchar_t* frameLabel;
        const wchar_t* countLabel;
    } variants[] = {{true, L"Insert Frames", L"Insert Before Frame", L"Num Frames To Insert"},
                    {false, L"Remove Frames", L"First Frame To Remove", L"Num Frames To Remove"}};
    for (const auto& v : variants) {
        // A fresh choice for each variant, because the dialog shows its starting values: the
        // defaults 1 and 10 are expected in the fields.
        FramesChoice choice;
        DialogAnswer() = [&](HWND dialog) {
            EXPECT_EQ(TextOf(dialog), v.caption);
            EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_FRAMES_FRAME_LABEL)), v.frameLabel);
            EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_FRAMES_COUNT_LABEL)), v.countLabel);
            EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_FRAMES_FRAME)), L"1");
            EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_FRAMES_COUNT)), L"10");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_FRAMES_SELECTED_ROWS)));
            // A count beyond the animation's 30 frames is taken as 30.
            SetDlgItemTextW(dialog, IDC_FRAMES_FRAME, L"4");
            SetDlgItemTextW(dialog, IDC_FRAMES_COUNT, L"45");
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        };
        // Must be set before AskFrames, which does not return until the dialog closes. The
        // callback kills its timer, so every dialog needs a new one.
        SetTimer(nullptr, 0, 10, AnswerDialog);
        EXPECT_TRUE(AskFrames(nullptr, v.insert, 30, false, choice));
        EXPECT_EQ(choice.frame, 4);
        // The limit is the animation's whole length, not the 27 frames that remain from frame 4.
        EXPECT_EQ(choice.count, 30);
        EXPECT_FALSE(choice.selectedRowsOnly);
    }
    // The box, when the caller allows it; Cancel answers false.
    FramesChoice choice;
    DialogAnswer() = [&](HWND dialog) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_FRAMES_SELECTED_ROWS)));
        CheckDlgButton(dialog, IDC_FRAMES_SELECTED_ROWS, BST_CHECKED);
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    SetTimer(nullptr, 0, 10, AnswerDialog);
    EXPECT_TRUE(AskFrames(nullptr, true, 30, true, choice));
    EXPECT_TRUE(choice.selectedRowsOnly);
    DialogAnswer() = [&](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); };
    SetTimer(nullptr, 0, 10, AnswerDialog);
    EXPECT_FALSE(AskFrames(nullptr, true, 30, true, choice));
    // The static answer outlives this test, so it is emptied rather than left holding a lambda
    // from a finished function.
    DialogAnswer() = nullptr;
}

} // namespace
} // namespace kinovane::testing
