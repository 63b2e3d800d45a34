// The tool box pane: what it lists, how a tool gets picked and given back,
// where the view's calls go during a gesture, its history, its events and
// its layout.
#include "DesktopInput.h"
#include "HideTools.h"
#include "RegistryKey.h"
#include "ToolBoxFixture.h"
#include "ToolHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kinovane;
using namespace kinovane::testing;
using namespace kinovane::tools;

namespace {

const std::vector<std::wstring> kDefaultCategories = {
    L"Select",           L"Hide",    L"Create 3D", L"Create 2D", L"Transform", L"Mesh", L"Bone", L"Skeletal Animation",
    L"Vertex Animation", L"Texture", L"Camera"};

// A keyboard of the test's own for the restore timer: the keys it holds.
class CFakeKeys {
public:
    CFakeKeys()
    {
        tools::ReplaceKeyStateReader([this](int key) { return down_.count(key) != 0; });
    }
    ~CFakeKeys() { tools::ReplaceKeyStateReader({}); }
    void Press(int key) { down_[key] = true; }
    void Release(int key) { down_.erase(key); }

private:
    std::map<int, bool> down_;
};

void SetKey(IUserObject* tool, ULONG key, ULONG modifiers)
{
    VARIANT value;
    V_VT(&value) = VT_I4;
    V_I4(&value) = LONG(key);
    ASSERT_EQ(tool->SetValueByName(L"Key", &value), S_OK);
    V_I4(&value) = LONG(modifiers);
    ASSERT_EQ(tool->SetValueByName(L"Modifiers", &value), S_OK);
}

// The description of the step back; "(none)" when there is none.
std::wstring UndoDescription(IOleUndoManager* history)
{
    ComPtr<IEnumOleUndoUnits> units;
    ComPtr<IOleUndoUnit> unit;
    ULONG fetched = 0;
    if (FAILED(history->EnumUndoable(units.put())) || !units || units->Next(1, unit.put(), &fetched) != S_OK)
        return L"(none)";
    BSTR text = nullptr;
    if (FAILED(history->GetLastUndoDescription(&text)))
        return L"(none)";
    std::wstring description = text ? text : L"";
    SysFreeString(text);
    return description;
}

// The real Hide Vertex tool behind its wrapper, picked in the list: the
// pane's browser shows its settings.
class HideVertexPicked : public ToolBoxFixture {
protected:
    void SetUp() override
    {
        ToolBoxFixture::SetUp();
        ASSERT_EQ(CreateHideVertexTool(hideVertex_.put()), S_OK);
        ASSERT_EQ(hideVertex_->Startup(host_.Get(), nullptr), S_OK);
        VARIANT target;
        V_VT(&target) = VT_UNKNOWN;
        V_UNKNOWN(&target) = hideVertex_.Get();
        ASSERT_EQ(Wrapper(L"Hide Vertex")->SetValueByName(L"Target", &target), S_OK);
        ChooseCategory(L"Hide");
        ClickListed(L"Hide Vertex");
        ASSERT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Vertex").Get()));
        settings_ = FindWindowExW(pane_->BrowserWindow(), nullptr, L"KinovanePropertyList", nullptr);
        ASSERT_NE(settings_, nullptr);
    }
    void TearDown() override
    {
        if (hideVertex_)
            hideVertex_->Shutdown();
        ToolBoxFixture::TearDown();
    }
    ComPtr<IVisualPlugin> hideVertex_;
    // The list of the browser's rows.
    HWND settings_ = nullptr;
};

LONG HeightOf(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect.bottom - rect.top;
}

} // namespace

// The combo box holds the display list's categories in order; the first is
// shown, its shortcuts' tools in the list; a category without shortcuts
// shows an empty list.
TEST_F(ToolBoxFixture, ListsTheDisplayListsCategoriesAndTheShownOnesTools)
{
    EXPECT_EQ(ComboCategories(), kDefaultCategories);
    EXPECT_EQ(Name(pane_->CurrentCategory()), L"Select");
    EXPECT_EQ(Listed(), std::vector<std::wstring>{L"Select Bone"});
    ChooseCategory(L"Hide");
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Hide Vertex", L"Hide Face"}));
    ChooseCategory(L"Texture");
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(pane_->PickedTool(), nullptr);
}

// A click on a row picks its tool: the old tool is told it stops, the new
// one that it starts, and the history can go back to the tool before. The
// same tool picked again changes nothing.
TEST_F(ToolBoxFixture, PickingTheSameToolTwiceAddsNoHistoryAndNoActivation)
{
    ChooseCategory(L"Hide");
    ClickListed(L"Hide Vertex");
    ASSERT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Vertex").Get()));
    ClickListed(L"Hide Face");
    ASSERT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Face").Get()));
    EXPECT_EQ(journal_, (std::vector<std::wstring>{L"Hide Vertex:SetActive(1)", L"Hide Vertex:SetActive(0)",
                                                   L"Hide Face:SetActive(1)"}));
    EXPECT_EQ(UndoDescription(pane_->History()), L"Hide Vertex");

    journal_.clear();
    pane_->SelectTool(Wrapper(L"Hide Face").Get(), nullptr, false, true);
    EXPECT_TRUE(journal_.empty());
    ASSERT_EQ(pane_->History()->UndoTo(nullptr), S_OK);
    EXPECT_EQ(UndoDescription(pane_->History()), L"(none)") << "the second pick added a step";
}

// Select Previous Tool and Select Next Tool walk the history without adding
// to it; the bar offers each only when there is a step that way.
TEST_F(ToolBoxFixture, PreviousAndNextToolWalkTheHistory)
{
    const auto enabled = [&](UINT command) {
        return SendMessageW(pane_->ToolBar(), TB_ISBUTTONENABLED, command, 0) != 0;
    };
    ChooseCategory(L"Hide");
    EXPECT_FALSE(enabled(kCommandPreviousTool));
    ClickListed(L"Hide Vertex");
    ClickListed(L"Hide Face");
    EXPECT_TRUE(enabled(kCommandPreviousTool));
    EXPECT_FALSE(enabled(kCommandNextTool));

    ASSERT_TRUE(pane_->RunCommand(kCommandPreviousTool));
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Vertex").Get()));
    EXPECT_FALSE(enabled(kCommandPreviousTool));
    EXPECT_TRUE(enabled(kCommandNextTool));
    ASSERT_TRUE(pane_->RunCommand(kCommandNextTool));
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Face").Get()));
    ASSERT_TRUE(pane_->RunCommand(kCommandPreviousTool));
    ASSERT_TRUE(pane_->RunCommand(kCommandNextTool));
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Face").Get()));
    EXPECT_EQ(UndoDescription(pane_->History()), L"Hide Vertex") << "replaying added steps";
}

// A step of the history whose tool was deleted picks nothing and fails;
// its description is copied out, and a null output is refused.
TEST_F(ToolBoxFixture, AHistoryStepOfADeletedToolFails)
{
    const ComPtr<IUserObject> tool = Wrapper(L"Mirror");
    DWORD id = 0;
    ASSERT_EQ(tool->GetID(&id), S_OK);
    ComPtr<IOleUndoUnit> unit;
    ASSERT_EQ(
        CToolHistoryUnit::Create(std::wstring(80, L'x').c_str(), id, DWORD(-1), host_->userInterface.Get(), unit.put()),
        S_OK);
    BSTR description = nullptr;
    ASSERT_EQ(unit->GetDescription(&description), S_OK);
    EXPECT_EQ(SysStringLen(description), kHistoryNameLimit);
    SysFreeString(description);
    EXPECT_EQ(unit->GetDescription(nullptr), E_POINTER);

    ASSERT_EQ(unit->Do(nullptr), S_OK);
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), tool.Get()));
    ASSERT_EQ(tool->RemoveSelf(), S_OK);
    EXPECT_EQ(unit->Do(nullptr), E_FAIL) << "the other way names no tool";
    ASSERT_EQ(unit->Do(nullptr), E_FAIL) << "the deleted tool";
}

// Held accelerator: the tool is picked for as long as its key (and its
// modifiers) are down, then the tool before comes back; neither step is
// written into the history.
TEST_F(ToolBoxFixture, AHeldAcceleratorPicksAndItsReleaseRestores)
{
    CFakeKeys keys;
    ChooseCategory(L"Hide");
    ClickListed(L"Hide Vertex");
    const ComPtr<IUserObject> mirror = Wrapper(L"Mirror");
    SetKey(mirror.Get(), 'N', 1);
    keys.Press('N');
    keys.Press(VK_CONTROL);
    ASSERT_EQ(mirror->FireCustomEventByName(L"activate", nullptr, 0), S_OK);
    ASSERT_TRUE(SameComObject(pane_->PickedTool(), mirror.Get()));
    EXPECT_TRUE(pane_->PickIsTemporary());
    EXPECT_EQ(Name(pane_->CurrentCategory()), L"Hide") << "a temporary pick keeps the category";

    pane_->OnRestoreTimer();
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), mirror.Get())) << "both keys are held";
    keys.Release(VK_CONTROL);
    pane_->OnRestoreTimer();
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Vertex").Get())) << "the modifier went up";
    EXPECT_FALSE(pane_->PickIsTemporary());
    EXPECT_EQ(UndoDescription(pane_->History()), L"Hide Vertex") << "the key's pick is one step back";
    ASSERT_EQ(pane_->History()->UndoTo(nullptr), S_OK);
    EXPECT_EQ(UndoDescription(pane_->History()), L"(none)") << "the release added a step";
}

// With RestoreTools off the accelerator picks for good.
TEST_F(ToolBoxFixture, WithoutRestoreToolsTheAcceleratorPicksForGood)
{
    CFakeKeys keys;
    ASSERT_TRUE(pane_->RunCommand(kCommandRestoreTools));
    ASSERT_FALSE(pane_->RestoreTools());
    const ComPtr<IUserObject> mirror = Wrapper(L"Mirror");
    ASSERT_EQ(mirror->FireCustomEventByName(L"activate", nullptr, 0), S_OK);
    EXPECT_FALSE(pane_->PickIsTemporary());
    pane_->OnRestoreTimer();
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), mirror.Get()));
    EXPECT_EQ(Name(pane_->CurrentCategory()), L"Mesh") << "the list shows the tool's category";
}

// The view's calls go to the picked tool; during a gesture the mouse
// configuration names, to that tool, while the picked one stays picked and
// a script's "Select" is ignored. The "(selected tool)" wrapper as the
// gesture's tool leaves the picked tool in charge.
TEST_F(ToolBoxFixture, AGestureGoesToItsToolWhileThePickedOneStays)
{
    ChooseCategory(L"Hide");
    ClickListed(L"Hide Vertex");
    journal_.clear();
    const ComPtr<IUserObject> camera = Wrapper(L"Move Camera");
    ASSERT_EQ(pane_->SetGestureTool(camera.Get(), 1), S_OK);
    EXPECT_EQ(pane_->SetStartPoint(0, 0, 1, 5, 5), S_OK);
    EXPECT_EQ(pane_->SetCurPoint(0, 0, 1, 9, 9), S_OK);
    EXPECT_EQ(Wrapper(L"Split")->InvokeMethod(L"Select", nullptr, 0, nullptr, 0), S_OK);
    EXPECT_EQ(pane_->SetLastPoint(0, 0, 1), S_OK);
    ASSERT_EQ(pane_->SetGestureTool(nullptr, 0), S_OK);
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Vertex").Get()));

    ASSERT_EQ(pane_->SetGestureTool(Wrapper(L"(selected tool)").Get(), 1), S_OK);
    EXPECT_EQ(pane_->SetStartPoint(0, 0, 1, 5, 5), S_OK);
    ASSERT_EQ(pane_->SetGestureTool(nullptr, 0), S_OK);
    EXPECT_EQ(pane_->SetStartPoint(0, 0, 1, 5, 5), S_OK);
    EXPECT_EQ(journal_, (std::vector<std::wstring>{L"Move Camera:SetStartPoint", L"Move Camera:SetCurPoint",
                                                   L"Move Camera:SetLastPoint", L"Hide Vertex:SetStartPoint",
                                                   L"Hide Vertex:SetStartPoint"}));
}

// Every forwarded call answers E_FAIL without a tool; with one, the tool's
// answer comes back (S_FALSE keeps a drag going).
TEST_F(ToolBoxFixture, ForwardedCallsFailWithoutAToolAndPassTheToolsAnswer)
{
    LONG handled = 0;
    HICON icon = nullptr;
    BSTR text = nullptr;
    const HRESULT none[] = {pane_->SetStartPoint(0, 0, 1, 1, 1),
                            pane_->SetCurPoint(0, 0, 1, 1, 1),
                            pane_->SetLastPoint(0, 0, 1),
                            pane_->OnMouseMove(0, 1, 1, 1),
                            pane_->OnSetCursor(0, 1, 1, 1, &handled),
                            pane_->Render(0, 1),
                            pane_->Render2d(0, 1),
                            pane_->GetIcon(&icon),
                            pane_->get_Desc(&text),
                            pane_->Apply(7)};
    for (size_t i = 0; i < std::size(none); ++i)
        EXPECT_EQ(none[i], E_FAIL) << "call " << i;

    ChooseCategory(L"Hide");
    ClickListed(L"Hide Face");
    Tool(L"Hide Face")->lastPoints = {S_FALSE};
    EXPECT_EQ(pane_->SetLastPoint(0, 0, 1), S_FALSE);
    EXPECT_EQ(pane_->SetLastPoint(0, 0, 1), S_OK);
    EXPECT_EQ(pane_->OnSetCursor(0, 1, 1, 1, &handled), S_OK);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(pane_->Render2d(0, 1), E_FAIL) << "the tool has no 2D overlay";
    BSTR wrapperText = nullptr;
    ComPtr<IVisualPlugin> wrapper;
    ASSERT_EQ(Wrapper(L"Hide Face")->QueryInterface(IID_PPV_ARGS(wrapper.put())), S_OK);
    ASSERT_EQ(wrapper->get_Desc(&wrapperText), S_OK);
    ASSERT_EQ(pane_->get_Desc(&text), S_OK);
    EXPECT_STREQ(text, wrapperText);
    SysFreeString(text);
    SysFreeString(wrapperText);
    ASSERT_EQ(pane_->get_Name(&text), S_OK);
    EXPECT_STREQ(text, L"(selected tool)");
    SysFreeString(text);
}

// The "(selected tool)" wrapper stands for the pane: a call on it reaches
// the picked tool, and picking the wrapper itself does nothing.
TEST_F(ToolBoxFixture, TheSelectedToolWrapperAnswersThroughThePane)
{
    ChooseCategory(L"Hide");
    ClickListed(L"Hide Face");
    journal_.clear();
    ComPtr<IVisualPlugin> wrapper;
    ASSERT_EQ(Wrapper(L"(selected tool)")->QueryInterface(IID_PPV_ARGS(wrapper.put())), S_OK);
    EXPECT_EQ(wrapper->Render(0, 1), S_OK);
    EXPECT_EQ(journal_, std::vector<std::wstring>{L"Hide Face:Render"});
    pane_->SelectTool(Wrapper(L"(selected tool)").Get(), nullptr, false, true);
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Face").Get()));
}

// Categories and shortcuts made, changed and removed anywhere show at once.
TEST_F(ToolBoxFixture, TheListFollowsTheDisplayListsChanges)
{
    ChooseCategory(L"Hide");
    ClickListed(L"Hide Face");
    const ComPtr<IUserObject> hide = Category(L"Hide");
    ComPtr<IUserObject> shortcut;
    ASSERT_EQ(hide->CreateChildByName(nullptr, L"ToolShortcut", nullptr, shortcut.put()), S_OK);
    VARIANT target;
    V_VT(&target) = VT_UNKNOWN;
    V_UNKNOWN(&target) = Wrapper(L"Mirror").Get();
    ASSERT_EQ(shortcut->SetValueByName(L"Target", &target), S_OK);
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Hide Vertex", L"Hide Face", L"Mirror"}));
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Face").Get())) << "the pick survives";

    // A shortcut whose target is cleared leaves the list.
    V_UNKNOWN(&target) = nullptr;
    ASSERT_EQ(shortcut->SetValueByName(L"Target", &target), S_OK);
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Hide Vertex", L"Hide Face"}));

    ComPtr<IUserObject> mine;
    ASSERT_EQ(pane_->DisplayList()->CreateChildByName(L"Mine", L"ToolCategory", nullptr, mine.put()), S_OK);
    EXPECT_EQ(ComboCategories().back(), L"Mine");
}

// Deleting the category the list shows empties the list and forgets it; the
// tool picked from it stays picked until its shortcut goes.
TEST_F(ToolBoxFixture, DeletingTheShownCategoryEmptiesTheList)
{
    ChooseCategory(L"Hide");
    ASSERT_EQ(Category(L"Hide")->RemoveSelf(), S_OK);
    EXPECT_EQ(pane_->CurrentCategory(), nullptr);
    EXPECT_TRUE(Listed().empty());
    std::vector<std::wstring> left = kDefaultCategories;
    std::erase(left, L"Hide");
    EXPECT_EQ(ComboCategories(), left);
}

// The tree instead of combo box and list: the categories with their tools;
// a tool picked elsewhere is selected under its category.
TEST_F(ToolBoxFixture, ShowTreeSwitchesToTheTree)
{
    ChooseCategory(L"Hide");
    ClickListed(L"Hide Face");
    ASSERT_TRUE(pane_->RunCommand(kCommandShowTree));
    ASSERT_TRUE(pane_->ShowTree());
    const auto selectedText = [&](HTREEITEM item) {
        wchar_t text[64] = {};
        TVITEMW data{TVIF_TEXT};
        data.hItem = item;
        data.pszText = text;
        data.cchTextMax = 64;
        TreeView_GetItem(pane_->Tree(), &data);
        return std::wstring(text);
    };
    EXPECT_EQ(selectedText(TreeView_GetSelection(pane_->Tree())), L"Hide Face") << "the tree marks the picked tool";
    EXPECT_TRUE(IsWindowVisible(pane_->Tree()));
    EXPECT_FALSE(IsWindowVisible(pane_->Combo()));
    EXPECT_FALSE(IsWindowVisible(pane_->List()));
    EXPECT_EQ(SendMessageW(pane_->ToolBar(), TB_ISBUTTONCHECKED, kCommandShowTree, 0) != 0, true);

    ASSERT_EQ(Wrapper(L"Extrude")->InvokeMethod(L"Select", nullptr, 0, nullptr, 0), S_OK);
    const HTREEITEM selected = TreeView_GetSelection(pane_->Tree());
    ASSERT_NE(selected, nullptr);
    wchar_t text[64] = {};
    TVITEMW item{TVIF_TEXT};
    item.hItem = TreeView_GetParent(pane_->Tree(), selected);
    item.pszText = text;
    item.cchTextMax = 64;
    ASSERT_TRUE(TreeView_GetItem(pane_->Tree(), &item));
    EXPECT_STREQ(text, L"Mesh");

    // Choosing a row of the tree picks its tool, its category becoming the current one.
    const HTREEITEM hide = TreeView_GetNextSibling(pane_->Tree(), TreeView_GetRoot(pane_->Tree()));
    ASSERT_TRUE(TreeView_SelectItem(pane_->Tree(), TreeView_GetChild(pane_->Tree(), hide)));
    EXPECT_TRUE(SameComObject(pane_->PickedTool(), Wrapper(L"Hide Vertex").Get()));
    EXPECT_EQ(Name(pane_->CurrentCategory()), L"Hide");
}

// The chooser's height: SizerPos within what the pane leaves, never under 30.
TEST_F(ToolBoxFixture, TheChooserKeepsItsHeightWithinTheLimits)
{
    struct Case {
        LONG sizerPos;
        LONG paneHeight;
        LONG chooser;
    };
    const LONG top = pane_->ChooserRect().top;
    const Case cases[] = {
        {100, 550, 100}, {5, 550, 30}, {480, 550, 550 - top - 45}, {100, top + 60, 30}, {100, top + 20, 30},
    };
    for (const Case& c : cases) {
        MoveWindow(pane_->Handle(), 0, 0, 250, c.paneHeight, TRUE);
        pane_->SetSizerPos(c.sizerPos);
        const RECT chooser = pane_->ChooserRect();
        EXPECT_EQ(chooser.bottom - chooser.top, c.chooser) << "SizerPos " << c.sizerPos << ", pane " << c.paneHeight;
    }
}

// Until the user sizes the chooser, the picked tool's settings get three
// whole rows first and the chooser the rest, at least a row of its tools
// and at most its usual 100: in a short pane (a first start's) Hide Vertex
// shows its category and both its settings while the list still shows its
// tools, and a tall pane holds every row it has (its key binding too). Too
// short for both, the chooser keeps its 30.
TEST_F(HideVertexPicked, AnUnsizedChooserGivesThePickedToolsSettingsTheirRowsFirst)
{
    const std::wstring shown = ControlText(settings_);
    ASSERT_EQ(shown.rfind(L"*Vertex Hiding Tool\n  BackFaces\n  Tolerance\n", 0), 0u)
        << ::testing::PrintToString(shown);
    const LONG rows = LONG(std::count(shown.begin(), shown.end(), L'\n'));
    LONG row = 0;
    ASSERT_EQ(pane_->Browser()->get_ItemHeight(&row), S_OK);
    const LONG top = pane_->ChooserRect().top;
    // The browser draws a 7-pixel bar under its rows.
    const LONG snug = top + 40 + kSizerBand + 3 * row + 7;

    struct Case {
        LONG paneHeight;
        LONG chooser;
        LONG wholeRows; // the settings' rows the browser's list holds at least
        bool toolsShown;
    };
    const Case cases[] = {
        {snug, 40, 3, true},      // the first start's pane: the list keeps a row
        {snug + 25, 65, 3, true}, // the list takes what the pane gains
        {550, 100, rows, true},   // a tall pane: the usual 100, every row
        {snug - 15, 40, 0, true}, // shorter: the list keeps its row
        {top + 60, 30, 0, false}, // too short for both: the least the chooser has
    };
    for (const Case& c : cases) {
        MoveWindow(pane_->Handle(), 0, 0, 250, c.paneHeight, TRUE);
        const RECT chooser = pane_->ChooserRect();
        EXPECT_EQ(chooser.bottom - chooser.top, c.chooser) << "pane " << c.paneHeight;
        EXPECT_EQ(HeightOf(pane_->List()), c.chooser) << "pane " << c.paneHeight;
        EXPECT_GE(HeightOf(settings_), c.wholeRows * row) << "pane " << c.paneHeight << ", a row " << row;
        if (!c.toolsShown)
            continue;
        // The list shows its tools: the first one lies inside it.
        RECT item{}, inside{};
        ASSERT_EQ(ListView_GetItemCount(pane_->List()), 2) << "pane " << c.paneHeight;
        ASSERT_TRUE(ListView_GetItemRect(pane_->List(), 0, &item, LVIR_BOUNDS));
        GetClientRect(pane_->List(), &inside);
        EXPECT_TRUE(item.top >= 0 && item.bottom <= inside.bottom) << "pane " << c.paneHeight;
    }
    EXPECT_EQ(pane_->SizerPos(), kDefaultSizerPos) << "the pane's size chose no height";
}

// A height the user chooses holds at the next start, and only a chosen one
// is stored: a pane nobody sized starts sharing its room again.
TEST_F(ToolBoxFixture, OnlyAChosenChooserHeightIsStored)
{
    const auto stored = [] {
        CRegistryKey key;
        return key.Open(HKEY_CURRENT_USER, SettingsKeyPath("ToolBox").c_str(), KEY_READ)
                   ? ReadDword(key.Handle(), "SizerPos")
                   : std::optional<DWORD>();
    };
    const auto remake = [&] {
        pane_->Shutdown();
        DestroyWindow(pane_->Handle());
        pane_ = nullptr;
        ASSERT_EQ(tools::CToolBoxPane::Create(pane_.put()), S_OK);
        ASSERT_NE(pane_->CreatePaneWindow(parent_, RECT{0, 0, 250, 160}), nullptr);
    };
    const auto chooserHeight = [&] { return pane_->ChooserRect().bottom - pane_->ChooserRect().top; };
    ASSERT_NO_FATAL_FAILURE(remake());
    const LONG shared = chooserHeight();
    EXPECT_LT(shared, kDefaultSizerPos) << "a short pane gave the chooser its whole height";
    ASSERT_NO_FATAL_FAILURE(remake());
    EXPECT_FALSE(stored()) << "an unsized chooser stored its height";
    EXPECT_EQ(chooserHeight(), shared);

    pane_->SetSizerPos(kDefaultSizerPos);
    const LONG chosen = chooserHeight();
    EXPECT_GT(chosen, shared);
    ASSERT_NO_FATAL_FAILURE(remake());
    EXPECT_EQ(stored(), std::optional<DWORD>(kDefaultSizerPos));
    EXPECT_EQ(chooserHeight(), chosen) << "the stored height did not hold";
}

// Dragging the band sets SizerPos at every step; the release lays the pane
// out, a lost capture keeps the height for the next layout.
TEST_F(ToolBoxFixture, DraggingTheSizerBandSetsSizerPos)
{
    pane_->SetSizerPos(100);
    const RECT chooser = pane_->ChooserRect();
    const LONG band = chooser.bottom + 2;
    EXPECT_TRUE(pane_->OnSizerBand(POINT{50, chooser.bottom}));
    EXPECT_TRUE(pane_->OnSizerBand(POINT{50, chooser.bottom + kSizerBand}));
    EXPECT_FALSE(pane_->OnSizerBand(POINT{50, chooser.bottom + kSizerBand + 1}));
    EXPECT_FALSE(pane_->OnSizerBand(POINT{0, band}));

    SendMessageW(pane_->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, band));
    SendMessageW(pane_->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, band + 40));
    EXPECT_EQ(pane_->SizerPos(), 140);
    SendMessageW(pane_->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(50, band + 40));
    EXPECT_EQ(pane_->ChooserRect().bottom - pane_->ChooserRect().top, 140);

    const LONG newBand = pane_->ChooserRect().bottom + 2;
    SendMessageW(pane_->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, newBand));
    SendMessageW(pane_->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, newBand - 300));
    EXPECT_EQ(pane_->SizerPos(), kLeastChooser);
    ReleaseCapture();
    EXPECT_EQ(pane_->ChooserRect().bottom - pane_->ChooserRect().top, 140) << "no layout on a lost capture";
    SendMessageW(pane_->Handle(), WM_SIZE, 0, 0);
    EXPECT_EQ(pane_->ChooserRect().bottom - pane_->ChooserRect().top, kLeastChooser);
}

// Clear (the user interface about to go) tells the picked tool it stops and
// empties everything; the pane no longer holds the "(selected tool)" wrapper's tool.
TEST_F(ToolBoxFixture, ClearTellsThePickedToolAndEmptiesThePane)
{
    ChooseCategory(L"Hide");
    ClickListed(L"Hide Face");
    journal_.clear();
    pane_->Clear();
    EXPECT_EQ(journal_, std::vector<std::wstring>{L"Hide Face:SetActive(0)"});
    EXPECT_EQ(pane_->PickedTool(), nullptr);
    EXPECT_EQ(SendMessageW(pane_->Combo(), CB_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(Listed().empty());
    ComPtr<IVisualPlugin> wrapper;
    ASSERT_EQ(Wrapper(L"(selected tool)")->QueryInterface(IID_PPV_ARGS(wrapper.put())), S_OK);
    EXPECT_EQ(wrapper->Render(0, 1), E_FAIL);
}

// "Select Tool List..." writes the chosen list into the tools preference;
// the pane then shows that list. A cancelled choice changes nothing.
TEST_F(ToolBoxFixture, SelectToolListShowsTheChosenList)
{
    ComPtr<IUserObject> mine, category;
    ASSERT_EQ(At(L"./Schema/ToolDisplayLists")->CreateChildByName(L"Mine", L"ToolDisplayList", nullptr, mine.put()),
              S_OK);
    ASSERT_EQ(mine->CreateChildByName(L"Only", L"ToolCategory", nullptr, category.put()), S_OK);
    ComPtr<IUserObject> offered;
    pane_->SetToolListPicker([&](HWND, IUserObject* current) {
        offered = ComPtr<IUserObject>(current);
        return ComPtr<IUserObject>();
    });
    ASSERT_TRUE(pane_->RunCommand(kCommandSelectToolList));
    EXPECT_EQ(Name(offered.Get()), L"Default");
    EXPECT_EQ(ComboCategories().size(), 11u);

    pane_->SetToolListPicker([&](HWND, IUserObject*) { return mine; });
    ASSERT_TRUE(pane_->RunCommand(kCommandSelectToolList));
    EXPECT_TRUE(SameComObject(pane_->DisplayList(), mine.Get()));
    EXPECT_EQ(ComboCategories(), std::vector<std::wstring>{L"Only"});
}

// Tab moves the focus among the visible controls, Shift+Tab back, wrapping
// around at the ends.
TEST_F(ToolBoxFixture, TabMovesAmongTheVisibleControls)
{
    CFakeKeys keys;
    const auto tab = [&](HWND from) {
        MSG message{from, WM_KEYDOWN, VK_TAB, 0};
        return pane_->PreTranslateMessage(&message);
    };
    const auto focusIn = [](HWND control) {
        const HWND focus = GetFocus();
        return control && focus && (focus == control || IsChild(control, focus));
    };
    SetFocus(pane_->Combo());
    ASSERT_TRUE(focusIn(pane_->Combo()));
    EXPECT_TRUE(tab(pane_->Combo()));
    EXPECT_TRUE(focusIn(pane_->List()));
    keys.Press(VK_SHIFT);
    EXPECT_TRUE(tab(pane_->List()));
    EXPECT_TRUE(focusIn(pane_->Combo()));
    EXPECT_TRUE(tab(pane_->Combo()));
    EXPECT_TRUE(focusIn(pane_->BrowserWindow() ? pane_->BrowserWindow() : pane_->List())) << "wraps to the last";
    keys.Release(VK_SHIFT);
    MSG other{pane_->Combo(), WM_KEYDOWN, 'A', 0};
    EXPECT_FALSE(pane_->PreTranslateMessage(&other)) << "other keys outside the browser stay the control's";
}

// With the tree in use, a shortcut moved, made or removed in the display
// list moves, appears or goes in the tree under its category at once.
TEST_F(ToolBoxFixture, TheTreeFollowsTheShortcutsOfItsCategories)
{
    ASSERT_TRUE(pane_->RunCommand(kCommandShowTree));
    const HWND tree = pane_->Tree();
    const auto rowsUnder = [&](const std::wstring& category) {
        std::vector<std::wstring> rows;
        for (HTREEITEM group = TreeView_GetRoot(tree); group; group = TreeView_GetNextSibling(tree, group)) {
            wchar_t text[64] = {};
            TVITEMW data{TVIF_TEXT};
            data.hItem = group;
            data.pszText = text;
            data.cchTextMax = 64;
            TreeView_GetItem(tree, &data);
            if (category != text)
                continue;
            for (HTREEITEM item = TreeView_GetChild(tree, group); item; item = TreeView_GetNextSibling(tree, item)) {
                data.hItem = item;
                TreeView_GetItem(tree, &data);
                rows.push_back(text);
            }
        }
        return rows;
    };
    EXPECT_EQ(rowsUnder(L"Hide"), (std::vector<std::wstring>{L"Hide Vertex", L"Hide Face"}));
    const ComPtr<IUserObject> hide = Category(L"Hide");
    ComPtr<IUserObject> first, second;
    ASSERT_EQ(hide->GetFirstChild(first.put()), S_OK);
    ASSERT_EQ(first->GetNextSibling(second.put()), S_OK);
    ASSERT_EQ(hide->MoveChild(second.Get(), first.Get()), S_OK);
    EXPECT_EQ(rowsUnder(L"Hide"), (std::vector<std::wstring>{L"Hide Face", L"Hide Vertex"}));

    // Into another category: it leaves the one and joins the other.
    ASSERT_EQ(Category(L"Bone")->MoveChild(second.Get(), nullptr), S_OK);
    EXPECT_EQ(rowsUnder(L"Hide"), std::vector<std::wstring>{L"Hide Vertex"});
    EXPECT_EQ(rowsUnder(L"Bone"), (std::vector<std::wstring>{L"Split Bone", L"Hide Face"}));

    ASSERT_EQ(first->RemoveSelf(), S_OK);
    EXPECT_TRUE(rowsUnder(L"Hide").empty());
}

namespace {

// The browser's visible edit box for typing a value (its description pane
// is a read-only edit too); null when it shows none.
HWND VisibleValueEdit(HWND browser)
{
    const std::vector<HWND> boxes = FindDescendants(browser, [](HWND child) {
        return ClassOf(child) == L"Edit" && IsWindowVisible(child) && !(GetWindowLongW(child, GWL_STYLE) & ES_READONLY);
    });
    return boxes.empty() ? nullptr : boxes.front();
}

// The row the settings' list marks as selected ("*" before its name).
std::wstring SelectedRow(HWND list)
{
    const std::wstring text = ControlText(list);
    const size_t star = text.find(L'*');
    if (star == std::wstring::npos)
        return {};
    const size_t end = text.find(L'\n', star);
    return text.substr(star + 1, end == std::wstring::npos ? std::wstring::npos : end - star - 1);
}

} // namespace

// The picked tool's settings are typed into as in Properties: each row gets
// the editor of its own type, read from the user interface's data types.
// A number setting (Hide Vertex's Tolerance) offers its edit box with the
// value; a true-or-false one (BackFaces) none.
TEST_F(HideVertexPicked, ThePickedToolsSettingsGetTheEditorsOfTheirTypes)
{
    const HWND list = settings_;
    const std::wstring rows = ControlText(list);
    ASSERT_NE(rows.find(L"Tolerance"), std::wstring::npos) << ::testing::PrintToString(rows);
    ASSERT_NE(rows.find(L"BackFaces"), std::wstring::npos) << ::testing::PrintToString(rows);
    const auto selectRow = [&](const std::wstring& name) {
        SetFocus(list);
        if (SelectedRow(list).empty())
            SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
        for (int i = 0; i < 16 && SelectedRow(list) != name; ++i)
            SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
        return SelectedRow(list) == name;
    };
    const auto editBox = [&] { return VisibleValueEdit(pane_->BrowserWindow()); };
    ASSERT_TRUE(selectRow(L"BackFaces")) << ::testing::PrintToString(ControlText(list));
    EXPECT_EQ(editBox(), nullptr) << "a true-or-false setting got an edit box"
                                  << ::testing::PrintToString(ControlText(editBox()));
    ASSERT_TRUE(selectRow(L"Tolerance")) << ::testing::PrintToString(ControlText(list));
    const HWND edit = editBox();
    ASSERT_NE(edit, nullptr) << "the number setting got no edit box";
    EXPECT_EQ(ControlText(edit), L"10");
}
