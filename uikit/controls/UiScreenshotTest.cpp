// Paints a window with every control of the toolkit in its states and writes
// it as "uikit_controls.png" beside the test program, for people to look at.
#include "UiTestHost.h"

#include "UiBars.h"
#include "UiButton.h"
#include "UiDisplayControls.h"
#include "UiEditBox.h"
#include "UiGroup.h"
#include "UiHeader.h"
#include "UiListBox.h"
#include "UiMenu.h"
#include "UiPickers.h"
#include "UiScrollBar.h"
#include "UiSlider.h"
#include "UiTab.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kinovane::testing {
namespace {

// Positions are relative to the enclosing element, so the scroll bars at x 10 inside a frame stand
// 10 pixels from that frame. The test looks up "hot", "pressed", "default", "disabled", "c3",
// "c4", "r3" and "view" by name, so these must stay. `font='#title'` refers to the font declared
// at the top.
const char kGallery[] = R"(<ui name='gallery'>
  <font name='title' facename='Arial' size='10' style='bold'/>
  <dialog name='dlg' x='10' y='10' width='620' height='460' edge='raised' showcaption='true' caption='Toolkit controls'>
    <group name='g'>
      <label x='10' y='28' width='150' height='20' text='Buttons' font='#title' transparent='true'/>
      <button name='normal' x='10' y='50' width='90' height='26' text='Normal'/>
      <button name='hot' x='110' y='50' width='90' height='26' text='Hot'/>
      <button name='pressed' x='210' y='50' width='90' height='26' text='Pressed'/>
      <button name='default' x='310' y='50' width='90' height='26' text='Default'/>
      <button name='disabled' x='410' y='50' width='90' height='26' text='Disabled'/>
      <checkbox name='c1' x='10' y='90' width='120' height='18' text='Unchecked'/>
      <checkbox name='c2' x='140' y='90' width='120' height='18' text='Checked' checked='true'/>
      <checkbox name='c3' x='270' y='90' width='120' height='18' text='Hot'/>
      <checkbox name='c4' x='400' y='90' width='120' height='18' text='Pressed' checked='true'/>
      <radiobutton name='r1' x='10' y='118' width='120' height='18' text='Radio one' checked='true'/>
      <radiobutton name='r2' x='140' y='118' width='120' height='18' text='Radio two'/>
      <radiobutton name='r3' x='270' y='118' width='120' height='18' text='Hot radio'/>
      <frame x='10' y='150' width='290' height='120' text='Frame with caption'>
        <scrollbar name='h1' x='10' y='25' width='260' height='17' max='100' pagescroll='20' pos='0'/>
        <scrollbar name='h2' x='10' y='50' width='260' height='17' max='100' pagescroll='20' pos='60'/>
        <scrollbar name='h3' x='10' y='75' width='260' height='17' max='1000' pagescroll='1' pos='1000'/>
      </frame>
      <scrollbar name='v1' x='320' y='150' width='17' height='120' dir='vert' max='100' pagescroll='30' pos='30'/>
      <window name='view' x='350' y='150' width='150' height='120' border='true'/>
      <frame x='10' y='280' width='290' height='110' text='Bottom caption' textalign='bottom|hcenter'>
        <progressbar x='10' y='15' width='260' height='16' pos='35'/>
        <progressbar x='10' y='40' width='260' height='16' pos='70' smooth='true'/>
        <label x='10' y='62' width='260' height='18' text='Label with margins' leftmargin='6' edge='sunken'/>
      </frame>
      <progressbar x='320' y='280' width='20' height='110' pos='60' vertical='true'/>
      <picturebox x='350' y='280' width='150' height='110' color='#C08040' border='true'/>
      <window x='520' y='50' width='80' height='80' edge='sunken' textcolor='#0000FF'/>
      <window x='520' y='150' width='80' height='80' border='true' edge='raised'/>
    </group>
  </dialog>
</ui>)";

// A scroll view with content larger than itself.
class CGalleryView : public CUiListBase {};

TEST(UiScreenshot, WritesEveryControlInItsStates)
{
    // Large enough for the dialog, which ends at 630 by 470.
    UiFixture ui(640, 480);
    ui.Load(kGallery);
    ui.Start();
    // Push buttons, check boxes and radio buttons share this base class, so one helper serves
    // them. The result is used without a check: a name missing from the markup would give null.
    auto button = [&](const char* name) { return dynamic_cast<CUiButtonBase*>(ui.Find(name)); };
    // The states are set directly instead of with the mouse, so that several controls can look hot
    // or pressed in one picture, which a single pointer could not do.
    button("hot")->SetState(uiButtonHot, uiButtonHot);
    button("pressed")->SetState(uiButtonPressed | uiButtonHot, uiButtonPressed | uiButtonHot);
    button("default")->SetState(uiButtonDefaultLook, uiButtonDefaultLook);
    button("disabled")->SetState(uiButtonDisabledLook, uiButtonDisabledLook);
    button("c3")->SetState(uiButtonHot, uiButtonHot);
    button("c4")->SetState(uiButtonPressed, uiButtonPressed);
    button("r3")->SetState(uiButtonHot, uiButtonHot);

    // The view is not part of the markup. It is handed to the "view" window as a child, and the
    // test does not delete it.
    auto* view = new CGalleryView;
    ui.Find("view")->AddChild(view, 0, 0);
    // The window is 150 by 120 with a border; 148 by 118 leaves one pixel for it on each side.
    view->SetRect({0, 0, 148, 118});
    // Both bars get a range, and the corner where they meet is expected to be visible below.
    view->VertBar().SetRange(0, 40, 16, 100, false);
    view->HorzBar().SetRange(0, 30, 10, 140, false);
    view->VertBar().SetPos(12, false);

    // Cleared first, so that spots no control paints show the workspace colour and stand out in
    // the picture.
    ui.surface.Clear(GetSysColor(COLOR_APPWORKSPACE));
    ui.PaintAll();
    // The dialog's background shows through the group.
    EXPECT_EQ(ui.surface.Pixel(600, 440), GetSysColor(COLOR_WINDOW));
    // The corner of the scroll view.
    const RECT corner = view->Corner().GetRectInTop();
    // The sample in the next line proves something about the corner only if the corner is shown.
    EXPECT_TRUE(view->Corner().IsVisible());
    EXPECT_EQ(ui.surface.Pixel(corner.left + 2, corner.top + 2), GetSysColor(COLOR_BTNFACE));

    wchar_t path[MAX_PATH] = {};
    // A null module handle asks for the path of the running program, and the picture goes into
    // that folder.
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file(path);
    file = file.substr(0, file.find_last_of(L"\\/") + 1) + L"uikit_controls.png";
    // The looks are left to the reader of the picture; the test checks that it was written and
    // that the file is there.
    ASSERT_TRUE(ui.surface.SavePng(file));
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The list box is empty here and gets its rows in the test. The separator counts as an item, so
// Recent is item 2 of the File menu, the index the test uses to open the nested menu.
const char kItemGallery[] = R"(<ui name='items'>
  <menu name='bar' dir='horz' x='0' y='0' width='640' height='22' visible='true'>
    <menuitem text='File'><menu><menuitem text='Open'/><menuitem flags='separator'/>
      <menuitem text='Recent'><menu><menuitem text='one.x'/></menu></menuitem>
      <menuitem text='Checked' flags='checked'/></menu></menuitem>
    <menuitem text='Edit'/><menuitem text='View'/>
  </menu>
  <toolbar name='tools' x='0' y='22' width='640' height='26'>
    <toolbutton text='New'/><toolbutton text='Open'/><toolbutton style='separator'/>
    <toolbutton text='Left' style='checkgroup' state='checked'/><toolbutton text='Right' style='checkgroup'/>
    <toolbutton style='separator'/><toolbutton text='Grid' style='checkbutton'/>
    <toolbutton text='More' style='dropdown'/><toolbutton text='Off' state='disabled'/>
  </toolbar>
  <editbox name='edit' x='10' y='60' width='200' height='22' edge='sunken' text='Edit box text'/>
  <combobox name='combo' x='220' y='60' width='120' height='22'/>
  <spinbutton name='spin' x='350' y='60' width='34' height='22'/>
  <spinbutton name='vspin' x='390' y='56' width='17' height='30' dir='vert'/>
  <slider name='slider' x='420' y='52' width='200' height='40' max='10' pos='3'/>
  <slider name='vslider' x='590' y='100' width='40' height='150' dir='vert' ticstyle='left' max='5' pos='2'/>
  <listbox name='list' x='10' y='95' width='200' height='100' edge='sunken'/>
  <tree name='tree' x='220' y='95' width='120' height='100' edge='sunken'/>
  <header name='header' x='350' y='100' width='230' height='24'>
    <headeritem text='Name' width='90'/><headeritem text='Size' width='70'/><headeritem text='Type' width='60'/>
  </header>
  <colorpicker name='picker' x='350' y='130' width='230' height='60' color='#ff8000'/>
  <tab name='tabs' x='10' y='205' width='330' height='150'>
    <tabitem text='General'><tabpage><label x='10' y='10' width='150' height='20' text='First page' transparent='true'/></tabpage></tabitem>
    <tabitem text='Advanced'><tabpage/></tabitem>
    <tabitem text='Colours'/><tabitem text='Keys'/><tabitem text='Plug-ins'/><tabitem text='About'/>
  </tab>
  <tab name='bottomtabs' x='350' y='205' width='230' height='150' tabpos='bottom' sel='0'>
    <tabitem text='One'/><tabitem text='Two'/>
  </tab>
  <statusbar name='status' x='0' y='458' width='640' height='22'>
    <statuspane text='Ready' width='300'/><statuspane text='Frame 12' width='120'/><statuspane text='NUM'/>
  </statusbar>
</ui>)";

TEST(UiScreenshot, WritesEveryItemControl)
{
    UiFixture ui(640, 480);
    ui.Load(kItemGallery);
    ui.Start();
    auto* list = dynamic_cast<CUiListBox*>(ui.Find("list"));
    for (const char* text : {"Skeleton", "Model", "Textures", "Animations", "Events", "Poses", "Links"}) {
        // The item is made for the list, gets its text and is then added. The test keeps no
        // pointer to it and does not delete it.
        auto* item = new CUiListItem(list);
        item->SetText(text);
        list->AddItem(item);
    }
    list->SetCurSel(1);
    // The list has the focus for the moment; the menu press below takes it away, which is the
    // state the colour checks rely on.
    list->SetFocus(true);
    dynamic_cast<CUiTab*>(ui.Find("tabs"))->SetCurSel(0, false);
    auto* bar = dynamic_cast<CUiMenu*>(ui.Find("bar"));
    RECT file{};
    bar->GetItemRect(0, &file);
    // Presses the File item halfway across; y 10 is inside the bar, which is 22 pixels high and
    // starts at 0.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point((file.left + file.right) / 2, 10));
    CUiMenu* popup = bar->GetOpenPopup();
    // The popup is used right after this, so the test stops here if the press opened nothing.
    ASSERT_NE(popup, nullptr);
    RECT recent{};
    popup->GetItemRect(2, &recent);
    POINT at{(recent.left + recent.right) / 2, (recent.top + recent.bottom) / 2};
    // The item rectangle is relative to the popup, while the mouse message needs top coordinates.
    popup->MapPoints(popup, nullptr, &at, 1);
    // Hovering opens the nested menu, so the picture holds both popups at once.
    ui.Send(WM_MOUSEMOVE, 0, Point(at.x, at.y));
    auto* header = dynamic_cast<CUiHeader*>(ui.Find("header"));
    // The pointer is resting on the menu, so the header's hot item is set directly instead of by a
    // mouse move.
    header->SetHot(1, 1);
    auto* edit = dynamic_cast<CUiEditBox*>(ui.Find("edit"));
    edit->SetSel(0, 4, false, false);

    ui.surface.Clear(GetSysColor(COLOR_APPWORKSPACE));
    ui.PaintAll();
    // The open menu holds the focus: the selected list row shows its
    // unfocused selection colour.
    const RECT rowArea = list->GetClientRectInTop();
    // Rows are taken as 19 pixels high, so top + 19 + 9 is the middle of the second row, the
    // selected one. The x of 150 lies to the right of its short caption, on plain background.
    EXPECT_EQ(ui.surface.Pixel(rowArea.left + 150, rowArea.top + 19 + 9), GetSysColor(COLOR_BTNFACE));
    // The same spot one row higher, where nothing is selected.
    EXPECT_EQ(ui.surface.Pixel(rowArea.left + 150, rowArea.top + 9), GetSysColor(COLOR_WINDOW));
    // The status bar is painted in button face.
    EXPECT_EQ(ui.surface.Pixel(200, 462), GetSysColor(COLOR_BTNFACE));

    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file2(path);
    // The name differs from the first gallery's, so both pictures can stand side by side.
    file2 = file2.substr(0, file2.find_last_of(L"\\/") + 1) + L"uikit_item_controls.png";
    ASSERT_TRUE(ui.surface.SavePng(file2));
    EXPECT_NE(GetFileAttributesW(file2.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

// One row of the states sheet: the markup of one control with %N (name),
// %X, %Y, %W, %H and %T (caption) to fill in, its height, and the point
// (from its top left) where the mouse makes it hot or presses it.
struct StateRow {
    // Printed to the left of the row, and named in the failure message when a control of the row
    // is not found.
    const char* label;
    // Two more marks exist: %S and %F take the disabled attribute of a tool button and of a menu
    // item. They are filled in for the Disabled column and left empty in the others.
    const char* markup;
    // Also sets how far the next row moves down, so a larger value lengthens the sheet.
    int height;
    // Must fall on a part that reacts to the mouse. It is added to the control's top left corner
    // in top coordinates.
    POINT hot;
};

// The row's position in this table becomes part of its element names, so row 3 has r3s0 to r3s4.
// The spin button has a fixed width and leaves %W out, and the list box has no caption because its
// rows are added in the test. The menu bar's point lies on File, so pressing it opens a menu that
// the test has to close again.
const StateRow kStateRows[] = {
    {"button", "<button name='%N' x='%X' y='%Y' width='%W' height='%H' text='%T'/>", 26, {20, 13}},
    {"checkbox", "<checkbox name='%N' x='%X' y='%Y' width='%W' height='%H' text='%T' checked='true'/>", 20, {6, 10}},
    {"radio", "<radiobutton name='%N' x='%X' y='%Y' width='%W' height='%H' text='%T'/>", 20, {6, 10}},
    {"label", "<label name='%N' x='%X' y='%Y' width='%W' height='%H' text='%T' edge='sunken'/>", 20, {20, 10}},
    {"frame", "<frame name='%N' x='%X' y='%Y' width='%W' height='%H' text='%T'/>", 34, {20, 20}},
    {"editbox", "<editbox name='%N' x='%X' y='%Y' width='%W' height='%H' edge='sunken' text='%T'/>", 22, {20, 11}},
    {"slider",
     "<slider name='%N' x='%X' y='%Y' width='%W' height='%H' max='10' pos='5' ticstyle='right'/>",
     34,
     {70, 12}},
    {"spin", "<spinbutton name='%N' x='%X' y='%Y' width='34' height='%H'/>", 22, {8, 11}},
    {"scrollbar",
     "<scrollbar name='%N' x='%X' y='%Y' width='%W' height='%H' max='100' pagescroll='20' pos='30'/>",
     17,
     {8, 8}},
    {"tab",
     "<tab name='%N' x='%X' y='%Y' width='%W' height='%H' sel='0'><tabitem text='%T'/><tabitem text='Second'/>"
     "</tab>",
     50,
     {100, 12}},
    {"header",
     "<header name='%N' x='%X' y='%Y' width='%W' height='%H'><headeritem text='%T' width='90'/>"
     "<headeritem text='Size' width='60'/></header>",
     22,
     {30, 11}},
    {"toolbar",
     "<toolbar name='%N' x='%X' y='%Y' width='%W' height='%H'><toolbutton text='%T' %S/><toolbutton text='Two'/>"
     "</toolbar>",
     24,
     {20, 12}},
    {"menu",
     "<menu name='%N' dir='vert' x='%X' y='%Y' width='%W' height='%H' visible='true'><menuitem text='%T' %F/>"
     "<menuitem text='Checked' flags='checked'/><menuitem text='More'><menu><menuitem text='x'/></menu></menuitem>"
     "</menu>",
     66,
     {30, 10}},
    {"menu bar",
     "<menu name='%N' dir='horz' x='%X' y='%Y' width='%W' height='%H' visible='true'><menuitem text='File'>"
     "<menu><menuitem text='x'/></menu></menuitem><menuitem text='%T'/></menu>",
     22,
     {14, 11}},
    {"listbox", "<listbox name='%N' x='%X' y='%Y' width='%W' height='%H' edge='sunken'/>", 44, {20, 10}},
    {"statusbar",
     "<statusbar name='%N' x='%X' y='%Y' width='%W' height='%H'><statuspane text='%T' width='100'/>"
     "<statuspane text='Pane'/></statusbar>",
     20,
     {20, 10}},
};

// The column number is the state number throughout the test: 0 normal, 1 hot, 2 pressed, 3
// disabled, 4 focused. The captions below follow the same order, so the two arrays have to change
// together.
const char* const kStateNames[] = {"Normal", "Hot", "Pressed", "Disabled", "Focused"};
const char* const kStateTexts[] = {"Normal with a long caption", "Hot with a long caption",
                                   "Pressed with a long caption", "Disabled with a long caption",
                                   "Focused with a long caption"};

// Replaces each two-character mark such as %X by its value: with X = 80, x='%X' becomes x='80'. A
// mark without a value is removed, so one set of values can serve rows that use different marks.
std::string Fill(std::string markup, const std::map<char, std::string>& values)
{
    for (std::size_t at = markup.find('%'); at != std::string::npos; at = markup.find('%', at)) {
        const auto found = values.find(markup[at + 1]);
        const std::string value = found == values.end() ? std::string() : found->second;
        markup.replace(at, 2, value);
        // The search goes on behind the inserted value, so a '%' inside a value is not taken for a
        // mark.
        at += value.size();
    }
    return markup;
}

// Gives the full path of `file` in the folder of the running program. If the path held no
// separator, npos + 1 would wrap to 0 and the bare file name would remain.
std::wstring BesideTheTests(const wchar_t* file)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + file;
}

// Builds a grid of controls, one row per kind and one column per state, and photographs the cells
// one at a time, since a single mouse and a single focus cannot put several cells into their
// states together.
TEST(UiScreenshot, WritesEveryControlInEveryState)
{
    // Column s starts at 80 + s * 160, so the Disabled column is at x 560, and the sheet is 80 + 5
    // * 160 = 880 pixels wide.
    const int left = 80, cellWidth = 150, gap = 10, top = 24;
    // Summed in advance because the window needs its size before the markup is loaded. The sum has
    // to match the steps of `y` further down; with this table it comes to 647.
    int height = top;
    for (const StateRow& row : kStateRows)
        height += row.height + gap;
    const int width = left + 5 * (cellWidth + gap);
    std::string markup = "<ui name='states'>";
    // The column headings, in the free strip above the first row.
    for (int s = 0; s < 5; ++s)
        markup += Fill("<label x='%X' y='4' width='%W' height='16' text='%T' transparent='true'/>",
                       {{'X', std::to_string(left + s * (cellWidth + gap))},
                        {'W', std::to_string(cellWidth)},
                        {'T', kStateNames[s]}});
    int y = top;
    for (std::size_t r = 0; r < std::size(kStateRows); ++r) {
        const StateRow& row = kStateRows[r];
        // The row's heading fits into the 80 pixels left of the first column.
        markup += Fill("<label x='4' y='%Y' width='72' height='16' text='%T' transparent='true'/>",
                       {{'Y', std::to_string(y)}, {'T', row.label}});
        // The values for all marks are passed to every row, and Fill ignores those its markup does
        // not use. Column 3 also disables the first tool button and the first menu item in the
        // markup, as these are items inside a control and not the control itself.
        for (int s = 0; s < 5; ++s)
            markup += Fill(row.markup, {{'N', "r" + std::to_string(r) + "s" + std::to_string(s)},
                                        {'X', std::to_string(left + s * (cellWidth + gap))},
                                        {'Y', std::to_string(y)},
                                        {'W', std::to_string(cellWidth)},
                                        {'H', std::to_string(row.height)},
                                        {'T', kStateTexts[s]},
                                        {'S', s == 3 ? "state='disabled'" : ""},
                                        {'F', s == 3 ? "flags='disabled'" : ""}});
        y += row.height + gap;
    }
    markup += "</ui>";

    UiFixture ui(width, height);
    ui.Load(markup);
    ui.Start();
    // Must build the same names as the 'N' value above, or the lookups below find nothing.
    auto name = [](std::size_t r, int s) { return "r" + std::to_string(r) + "s" + std::to_string(s); };
    for (std::size_t r = 0; r < std::size(kStateRows); ++r) {
        // Looks up the Disabled cell, which also catches a row whose markup produced no element.
        CUiElement* element = ui.Find(name(r, 3).c_str());
        ASSERT_NE(element, nullptr) << kStateRows[r].label;
        // Takes no style away and adds the disabled one, for the control as a whole.
        element->ModifyStyle(0, uiStyleDisabled);
        // The first cell tells whether this is the list box row; if so, the lists in its five
        // cells are filled.
        if (auto* list = dynamic_cast<CUiListBox*>(ui.Find(name(r, 0).c_str())); list)
            for (int s = 0; s < 5; ++s) {
                auto* each = dynamic_cast<CUiListBox*>(ui.Find(name(r, s).c_str()));
                // The first row carries the state's caption, so it matches the other controls of
                // its column.
                for (const char* text : {kStateTexts[s], "Second row", "Third"}) {
                    auto* item = new CUiListItem(each);
                    item->SetText(text);
                    each->AddItem(item);
                }
                // With a row selected, the cells also show how the selection looks in each state.
                each->SetCurSel(0);
            }
    }

    // Each cell is painted with its own state alone and copied onto the sheet.
    CUiSurface sheet(width, height);
    // Paints the whole window but copies just one cell to the same place on the sheet, so side
    // effects elsewhere in the window do not reach the picture.
    auto paintCell = [&](CUiElement* element) {
        ui.surface.Clear(GetSysColor(COLOR_BTNFACE));
        ui.PaintAll();
        // Three extra pixels take in what is drawn just around the control. That is less than the
        // gap of 10, so a neighbouring cell is not overwritten. Null stands for the whole window.
        RECT r = element ? UiInflate(element->GetRectInTop(), 3) : RECT{0, 0, width, height};
        BitBlt(sheet.Dc(), r.left, r.top, r.right - r.left, r.bottom - r.top, ui.surface.Dc(), r.left, r.top, SRCCOPY);
    };
    // Lays down the headings and the cells that need no input, Normal and Disabled. The loop then
    // replaces the other three columns, which is why 0 and 3 are not in its list.
    paintCell(nullptr);
    // A point left of the first column and above the first row, where no control reacts to the
    // mouse.
    const LPARAM away = Point(2, 2);
    for (std::size_t r = 0; r < std::size(kStateRows); ++r) {
        for (int s : {1, 2, 4}) {
            CUiElement* element = ui.Find(name(r, s).c_str());
            const RECT at = element->GetRectInTop();
            // The control's corner plus the row's offset: a button in column 1 stands at 240,24,
            // so its point is 260,37.
            const LPARAM hot = Point(at.left + kStateRows[r].hot.x, at.top + kStateRows[r].hot.y);
            if (s == 4) {
                element->SetFocus(true);
            } else {
                // The move comes before the press, as it would with a real mouse, so a pressed
                // control is hot as well.
                ui.Send(WM_MOUSEMOVE, 0, hot);
                if (s == 2)
                    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, hot);
            }
            // Painted while the button is still held down or the focus is still set; the lines
            // after it undo the state.
            paintCell(element);
            if (s == 4)
                element->SetFocus(false);
            // Released away from the control, and before the move below, so that the next cell
            // starts with no button held.
            if (s == 2)
                ui.Send(WM_LBUTTONUP, 0, away);
            // Sent after a focused cell too, so the pointer is parked at the same spot before each
            // new state.
            ui.Send(WM_MOUSEMOVE, 0, away);
            // A pressed menu bar opened its menu: it closes before the next cell.
            if (auto* menu = dynamic_cast<CUiMenu*>(element))
                menu->CloseOpenPopup();
        }
    }
    // Saves the assembled sheet; the window's own surface holds nothing but the last painted
    // state.
    ASSERT_TRUE(sheet.SavePng(BesideTheTests(L"uikit_states.png")));
}

TEST(UiScreenshot, WritesTinyAndLargeControls)
{
    // The upper group gives controls less room than their content needs, such as a button of 30 by
    // 12 with a long caption or a scroll bar 20 pixels wide. The lower group stretches the same
    // kinds far beyond their usual size. Only the tiny list box has a name, because it alone is
    // filled by the test.
    const char kSizes[] = R"(<ui name='sizes'>
  <label x='4' y='4' width='200' height='16' text='Tiny' transparent='true'/>
  <button x='10' y='24' width='30' height='12' text='Tiny button text'/>
  <checkbox x='50' y='24' width='40' height='10' text='Tiny check box' checked='true'/>
  <editbox x='100' y='24' width='60' height='12' edge='sunken' text='Tiny height'/>
  <label x='170' y='24' width='40' height='12' text='Tiny label text' edge='sunken'/>
  <scrollbar x='220' y='24' width='20' height='8' max='100' pagescroll='20' pos='50'/>
  <scrollbar x='250' y='24' width='8' height='30' dir='vert' max='100' pagescroll='20' pos='50'/>
  <scrollbar x='270' y='24' width='30' height='17' max='100' pagescroll='20' pos='50'/>
  <slider x='310' y='24' width='40' height='14' max='10' pos='3'/>
  <spinbutton x='360' y='24' width='10' height='10'/>
  <progressbar x='380' y='24' width='20' height='5' pos='50'/>
  <tab x='410' y='24' width='50' height='30' sel='0'><tabitem text='One'/><tabitem text='Two'/><tabitem text='Three'/></tab>
  <header x='470' y='24' width='40' height='12'><headeritem text='Long header' width='30'/><headeritem text='B' width='30'/></header>
  <toolbar x='520' y='24' width='40' height='12'><toolbutton text='Tool'/><toolbutton text='Bar'/></toolbar>
  <frame x='570' y='24' width='40' height='20' text='Tiny frame caption'/>
  <statusbar x='620' y='24' width='40' height='12'><statuspane text='Status text' width='30'/></statusbar>
  <listbox name='tinylist' x='670' y='24' width='40' height='20' edge='sunken'/>
  <label x='4' y='70' width='200' height='16' text='Large' transparent='true'/>
  <button x='10' y='90' width='300' height='80' text='A large button'/>
  <editbox x='320' y='90' width='300' height='40' edge='sunken' text='A large edit box'/>
  <slider x='320' y='140' width='300' height='60' max='10' pos='7' ticstyle='both'/>
  <scrollbar x='10' y='180' width='300' height='40' max='100' pagescroll='20' pos='30'/>
  <scrollbar x='640' y='90' width='40' height='200' dir='vert' max='100' pagescroll='20' pos='30'/>
  <tab x='10' y='230' width='300' height='120' sel='1'><tabitem text='General'/><tabitem text='Advanced'/><tabitem text='Colours'/></tab>
  <frame x='320' y='210' width='300' height='140' text='A large frame'>
    <checkbox x='10' y='20' width='200' height='40' text='A large check box'/>
    <progressbar x='10' y='70' width='260' height='40' pos='45'/>
  </frame>
</ui>)";
    // Wide enough for the tiny list box, which ends at x 710, and high enough for the large tab,
    // which ends at y 350.
    UiFixture ui(720, 360);
    ui.Load(kSizes);
    ui.Start();
    auto* list = dynamic_cast<CUiListBox*>(ui.Find("tinylist"));
    // Two rows are more than a list 20 pixels high can show, so the picture includes a list that
    // overflows.
    for (const char* text : {"Tiny list row", "Second"}) {
        auto* item = new CUiListItem(list);
        item->SetText(text);
        list->AddItem(item);
    }
    ui.surface.Clear(GetSysColor(COLOR_BTNFACE));
    ui.PaintAll();
    // The test fails only if the picture cannot be saved; how the controls look at these sizes is
    // for people to judge.
    ASSERT_TRUE(ui.surface.SavePng(BesideTheTests(L"uikit_sizes.png")));
}

} // namespace
} // namespace kinovane::testing
