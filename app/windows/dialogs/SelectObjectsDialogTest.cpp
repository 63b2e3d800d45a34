// The Select Objects dialog run modally over a test window: which objects it
// lists (every one below the root deriving from the class, at any depth, in
// tree order), how a selection decides OK, and what OK, a double click,
// "New", "Rename" and Cancel hand back.
#include "dialogs/SelectObjectsDialog.h"

#include "SchemaTestHelpers.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"

#include <commctrl.h>

#include <functional>

namespace kinovane::testing {
namespace {

std::vector<std::wstring> Rows(HWND list)
{
    std::vector<std::wstring> rows;
    const int count = ListView_GetItemCount(list);
    for (int row = 0; row < count; ++row) {
        wchar_t text[80] = {};
        ListView_GetItemText(list, row, 0, text, 80);
        rows.emplace_back(text);
    }
    return rows;
}

std::wstring CaptionOf(HWND window)
{
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

// A click on a row, as the user makes it.
void ClickRow(HWND list, int row, bool doubleClick = false)
{
    RECT area{};
    ListView_GetItemRect(list, row, &area, LVIR_LABEL);
    const int x = (area.left + area.right) / 2;
    const int y = (area.top + area.bottom) / 2;
    SendMouse(list, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    SendMouse(list, WM_LBUTTONUP, x, y);
    if (doubleClick) {
        SendMouse(list, WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
        SendMouse(list, WM_LBUTTONUP, x, y);
    }
}

void Press(HWND dialog, int button)
{
    SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
}

bool OkEnabled(HWND dialog)
{
    return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
}

// A character-like tree: groups at several depths, a smaller kind of group
// and objects of another class among them.
//   Model: Arms (Group), Legs (Group): Feet (Group), Skin (Material)
//   Hidden (Folder): Tail (FineGroup)
class SelectObjectsTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        group_ = DefineClass(L"Group");
        fineGroup_ = DefineClass(L"FineGroup", {group_.Get()});
        material_ = DefineClass(L"Material");
        folder_ = DefineClass(L"Folder");
        groupId_ = IdOf(group_.Get());
        model_ = Create(top_.Get(), L"Model", folder_.Get());
        arms_ = Create(model_.Get(), L"Arms", group_.Get());
        legs_ = Create(model_.Get(), L"Legs", group_.Get());
        feet_ = Create(legs_.Get(), L"Feet", group_.Get());
        Create(model_.Get(), L"Skin", material_.Get());
        const ComPtr<IUserObject> hidden = Create(top_.Get(), L"Hidden", folder_.Get());
        tail_ = Create(hidden.Get(), L"Tail", fineGroup_.Get());
    }

    // Runs the dialog with the steps acting on it from inside its modal loop.
    INT_PTR Run(IUserObject* root, DWORD classId, std::vector<std::function<void(HWND)>> steps)
    {
        CSelectObjectsDialog dialog(root, classId);
        INT_PTR ended = 0;
        stepsRun_ = RunDialogSteps(
            owner_, [&] { ended = dialog.Run(owner_.Handle()); }, steps);
        chosen_ = ComPtr<IUserObject>(dialog.Chosen());
        newName_ = dialog.NewName();
        return ended;
    }

    CRecordingWindow owner_;
    ComPtr<IUserClass> group_, fineGroup_, material_, folder_;
    DWORD groupId_ = 0;
    ComPtr<IUserObject> model_, arms_, legs_, feet_, tail_;
    ComPtr<IUserObject> chosen_;
    std::wstring newName_;
    std::size_t stepsRun_ = 0;
};

TEST_F(SelectObjectsTest, ListsTheObjectsOfTheClassBelowTheRootAtAnyDepth)
{
    struct Case {
        const char* name;
        IUserObject* root;
        DWORD classId;
        std::wstring caption;
        std::vector<std::wstring> rows;
    };
    const Case cases[] = {
        {"the whole tree, derived classes too",
         top_.Get(),
         groupId_,
         L"Select Group",
         {L"Arms", L"Legs", L"Feet", L"Tail"}},
        {"below one object", model_.Get(), groupId_, L"Select Group", {L"Arms", L"Legs", L"Feet"}},
        {"the derived class only", top_.Get(), IdOf(fineGroup_.Get()), L"Select FineGroup", {L"Tail"}},
        // No class of that ID: an empty list under the template's caption.
        {"an unknown class", top_.Get(), 0xFFFFF0u, L"Select Objects", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Run(test.root, test.classId, {[&](HWND dialog) {
                          EXPECT_EQ(Rows(GetDlgItem(dialog, IDC_SELECT_OBJECTS_ROWS)), test.rows);
                          EXPECT_EQ(CaptionOf(dialog), test.caption);
                          EXPECT_FALSE(OkEnabled(dialog));
                          Press(dialog, IDCANCEL);
                      }}),
                  IDCANCEL);
        EXPECT_FALSE(chosen_);
    }
}

TEST_F(SelectObjectsTest, OkWaitsForASelectedRow)
{
    EXPECT_EQ(Run(top_.Get(), groupId_,
                  {[&](HWND dialog) {
                       const HWND list = GetDlgItem(dialog, IDC_SELECT_OBJECTS_ROWS);
                       ClickRow(list, 2);
                       EXPECT_TRUE(OkEnabled(dialog));
                       // Taking the selection away disables OK again.
                       ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
                       EXPECT_FALSE(OkEnabled(dialog));
                       Press(dialog, IDOK); // disabled: the dialog stays
                   },
                   [](HWND dialog) { Press(dialog, IDCANCEL); }}),
              IDCANCEL);
    EXPECT_EQ(stepsRun_, 2u);
    EXPECT_FALSE(chosen_);
}

TEST_F(SelectObjectsTest, OkDoubleClickNewAndCancelHandBackTheChoice)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        INT_PTR ended;
        IUserObject* chosen;
        std::wstring newName;
    };
    const Case cases[] = {
        {"a row and OK",
         [](HWND dialog) {
             ClickRow(GetDlgItem(dialog, IDC_SELECT_OBJECTS_ROWS), 2);
             Press(dialog, IDOK);
         },
         IDOK, feet_.Get(), L""},
        {"a double click on a row", [](HWND dialog) { ClickRow(GetDlgItem(dialog, IDC_SELECT_OBJECTS_ROWS), 3, true); },
         IDOK, tail_.Get(), L""},
        // "New" chooses no object, even with a row selected, and hands back the typed name.
        {"a typed name and New",
         [](HWND dialog) {
             ClickRow(GetDlgItem(dialog, IDC_SELECT_OBJECTS_ROWS), 0);
             SetDlgItemTextW(dialog, IDC_SELECT_OBJECTS_NAME, L"Wings");
             Press(dialog, IDC_SELECT_OBJECTS_NEW);
         },
         IDOK, nullptr, L"Wings"},
        {"Cancel after a choice",
         [](HWND dialog) {
             ClickRow(GetDlgItem(dialog, IDC_SELECT_OBJECTS_ROWS), 1);
             Press(dialog, IDCANCEL);
         },
         IDCANCEL, nullptr, L""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Run(top_.Get(), groupId_, {test.act}), test.ended);
        EXPECT_EQ(chosen_.Get(), test.chosen);
        EXPECT_EQ(newName_, test.newName);
    }
}

TEST_F(SelectObjectsTest, RenameGivesTheSelectedObjectTheTypedName)
{
    struct Case {
        const char* name;
        const wchar_t* typed;
        std::wstring armsName; // after the rename
    };
    const Case cases[] = {
        {"a new name", L"Wings", L"Wings"},
        // An empty name would leave a row nobody can tell apart: refused.
        {"an empty name", L"", L"Arms"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(arms_->SetName(L"Arms"), S_OK);
        Run(top_.Get(), groupId_, {[&](HWND dialog) {
                const HWND list = GetDlgItem(dialog, IDC_SELECT_OBJECTS_ROWS);
                ClickRow(list, 0);
                SetDlgItemTextW(dialog, IDC_SELECT_OBJECTS_NAME, test.typed);
                Press(dialog, IDC_SELECT_OBJECTS_RENAME);
                EXPECT_EQ(NameOf(arms_.Get()), test.armsName);
                EXPECT_EQ(Rows(list), (std::vector<std::wstring>{test.armsName, L"Legs", L"Feet", L"Tail"}));
                Press(dialog, IDCANCEL);
            }});
    }
    // Without a selected row "Rename" renames nothing.
    Run(top_.Get(), groupId_, {[&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_SELECT_OBJECTS_NAME, L"Fins");
            Press(dialog, IDC_SELECT_OBJECTS_RENAME);
            Press(dialog, IDCANCEL);
        }});
    for (IUserObject* object : {arms_.Get(), legs_.Get(), feet_.Get(), tail_.Get()})
        EXPECT_NE(NameOf(object), L"Fins");
}

} // namespace
} // namespace kinovane::testing
