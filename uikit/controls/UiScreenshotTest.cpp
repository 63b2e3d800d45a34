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

namespace kinovane::testing {
namespace {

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
    UiFixture ui(640, 480);
    ui.Load(kGallery);
    ui.Start();
    auto button = [&](const char* name) { return dynamic_cast<CUiButtonBase*>(ui.Find(name)); };
    button("hot")->SetState(uiButtonHot, uiButtonHot);
    button("pressed")->SetState(uiButtonPressed | uiButtonHot, uiButtonPressed | uiButtonHot);
    button("default")->SetState(uiButtonDefaultLook, uiButtonDefaultLook);
    button("disabled")->SetState(uiButtonDisabledLook, uiButtonDisabledLook);
    button("c3")->SetState(uiButtonHot, uiButtonHot);
    button("c4")->SetState(uiButtonPressed, uiButtonPressed);
    button("r3")->SetState(uiButtonHot, uiButtonHot);

    auto* view = new CGalleryView;
    ui.Find("view")->AddChild(view, 0, 0);
    view->SetRect({0, 0, 148, 118});
    view->VertBar().SetRange(0, 40, 16, 100, false);
    view->HorzBar().SetRange(0, 30, 10, 140, false);
    view->VertBar().SetPos(12, false);

    ui.surface.Clear(GetSysColor(COLOR_APPWORKSPACE));
    ui.PaintAll();
    // The dialog's background shows through the group.
    EXPECT_EQ(ui.surface.Pixel(600, 440), GetSysColor(COLOR_WINDOW));
    // The corner of the scroll view.
    const RECT corner = view->Corner().GetRectInTop();
    EXPECT_TRUE(view->Corner().IsVisible());
    EXPECT_EQ(ui.surface.Pixel(corner.left + 2, corner.top + 2), GetSysColor(COLOR_BTNFACE));

    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file(path);
    file = file.substr(0, file.find_last_of(L"\\/") + 1) + L"uikit_controls.png";
    ASSERT_TRUE(ui.surface.SavePng(file));
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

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
        auto* item = new CUiListItem(list);
        item->SetText(text);
        list->AddItem(item);
    }
    list->SetCurSel(1);
    list->SetFocus(true);
    dynamic_cast<CUiTab*>(ui.Find("tabs"))->SetCurSel(0, false);
    auto* bar = dynamic_cast<CUiMenu*>(ui.Find("bar"));
    RECT file{};
    bar->GetItemRect(0, &file);
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point((file.left + file.right) / 2, 10));
    CUiMenu* popup = bar->GetOpenPopup();
    ASSERT_NE(popup, nullptr);
    RECT recent{};
    popup->GetItemRect(2, &recent);
    POINT at{(recent.left + recent.right) / 2, (recent.top + recent.bottom) / 2};
    popup->MapPoints(popup, nullptr, &at, 1);
    ui.Send(WM_MOUSEMOVE, 0, Point(at.x, at.y));
    auto* header = dynamic_cast<CUiHeader*>(ui.Find("header"));
    header->SetHot(1, 1);
    auto* edit = dynamic_cast<CUiEditBox*>(ui.Find("edit"));
    edit->SetSel(0, 4, false, false);

    ui.surface.Clear(GetSysColor(COLOR_APPWORKSPACE));
    ui.PaintAll();
    // The open menu holds the focus: the selected list row shows its
    // unfocused selection colour.
    const RECT rowArea = list->GetClientRectInTop();
    EXPECT_EQ(ui.surface.Pixel(rowArea.left + 150, rowArea.top + 19 + 9), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ui.surface.Pixel(rowArea.left + 150, rowArea.top + 9), GetSysColor(COLOR_WINDOW));
    // The status bar is painted in button face.
    EXPECT_EQ(ui.surface.Pixel(200, 462), GetSysColor(COLOR_BTNFACE));

    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file2(path);
    file2 = file2.substr(0, file2.find_last_of(L"\\/") + 1) + L"uikit_item_controls.png";
    ASSERT_TRUE(ui.surface.SavePng(file2));
    EXPECT_NE(GetFileAttributesW(file2.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
} // namespace kinovane::testing
