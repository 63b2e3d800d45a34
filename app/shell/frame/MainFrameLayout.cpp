// The frame's panes: the splitter hosted in the workspace window, its pane
// arrays, the tab pane of the trees, and the frame's own windows (the Output
// window, the tool bar and the status bar).
#include "MainFrame.h"

#include "AnimationView.h"
#include "TextureView.h"
#include "ToolBoxPane.h"
#include "com/BestEffort.h"

#include "CharacterView.h"
#include "ControlHost.h"
#include "StartupRules.h"
#include "TabStrip.h"
#include "GdiObjects.h"
#include "tree/ProgramServices.h"

#include <commctrl.h>
#include <olectl.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <span>

namespace kinovane::shell {

namespace {

constexpr const wchar_t* kSplitterClass = L"local@lustranoui.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}";
constexpr const wchar_t* kPropertiesClass = L"local@properties.dll/{30EB490E-6FFE-11D5-A1ED-0020781851AC}";
constexpr LONG kAppend = -1; // a position: at the end; a size: fill what is left
constexpr LONG kButtonClose = -1;
constexpr LONG kButtonPin = -2;
// The trees' column on a first start, at least; and what its edges, sizer
// and borders take from the width of the tab strip inside it.
constexpr LONG kTreeColumnWidth = 250;
constexpr LONG kTreeColumnEdges = 16;

// A picture of an icon-table entry; it does not own the icon, so releasing it
// leaves the table intact.
ComPtr<IPictureDisp> IconPicture(int index)
{
    PICTDESC description{};
    description.cbSizeofstruct = sizeof(description);
    description.picType = PICTYPE_ICON;
    description.icon.hicon = GetIcon(index);
    ComPtr<IPictureDisp> picture;
    if (!description.icon.hicon ||
        FAILED(OleCreatePictureIndirect(&description, __uuidof(IPictureDisp), FALSE, picture.put_void())))
        return nullptr;
    return picture;
}

ComPtr<IQdPaneArray> AddArray(IQdPaneArray* parent, LONG size)
{
    ComPtr<IQdPaneArray> array;
    if (!parent || FAILED(parent->CreateArray(kAppend, size, array.put())) || !array)
        return nullptr;
    BestEffort(array->put_AutoArrayHosting(VARIANT_TRUE));
    return array;
}

void AddStandardButtons(IQdPane* pane)
{
    ComPtr<IQdPaneButton> button;
    pane->AddButton(kButtonClose, button.put());
    button = nullptr;
    pane->AddButton(kButtonPin, button.put());
}

void SetChildSizes(IUnknown* pane, LONG fixedSize, LONG minSize)
{
    ComPtr<IQdSplitterChild> child;
    if (!pane || FAILED(pane->QueryInterface(__uuidof(IQdSplitterChild), child.put_void())))
        return;
    if (fixedSize >= 0)
        BestEffort(child->put_FixedSize(fixedSize));
    if (minSize >= 0)
        BestEffort(child->put_MinSize(minSize));
}

} // namespace

bool CMainFrame::CreateWorkspace() noexcept
{
    // The control host's window: the splitter, the Output window and the
    // help-text pop-up live in it.
    workspace_ = CreateWindowExW(0, L"HeyDummy", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                                 640, 480, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!workspace_)
        return false;
    CControlHost* host = nullptr;
    if (FAILED(CControlHost::CreateInstance(&host)))
        return false;
    controlHost_.Attach(host);
    ComPtr<IDispatch> control;
    if (FAILED(CreateHostedControl(host, workspace_, static_cast<CControlSinkPart*>(this), kSplitterClass, 0, 0, 640,
                                   480, control.put(), TRUE)) ||
        !control || FAILED(control.As(&splitter_)))
        return false;
    return true;
}

HWND CMainFrame::PaneParent() const noexcept
{
    // The splitter places its panes' windows in its own window.
    HWND splitterWindow = controlHost_ ? controlHost_->ControlWindow() : nullptr;
    return splitterWindow ? splitterWindow : workspace_;
}

void CMainFrame::BuildPanes() noexcept
{
    BestEffort(splitter_->put_Appearance(2));
    BestEffort(splitter_->put_SizerWidth(7));
    BestEffort(splitter_->put_SizerAppearance(5));
    BestEffort(splitter_->put_CreatingLayout(VARIANT_TRUE));
    ComPtr<IQdPaneArray> root;
    if (FAILED(splitter_->get_Root(root.put())) || !root)
        return;
    ComPtr<IQdSplitterChild> rootChild;
    if (SUCCEEDED(root.As(&rootChild)))
        BestEffort(rootChild->put_Direction(0));
    BestEffort(root->put_AllowDocking(VARIANT_FALSE));

    ComPtr<IQdPaneArray> a1 = AddArray(root.Get(), kAppend);
    ComPtr<IQdPaneArray> a2 = AddArray(a1.Get(), kAppend);
    ComPtr<IQdPaneArray> a3 = AddArray(a2.Get(), kAppend);

    auto keep = [this](ComPtr<IQdPane> pane) {
        if (pane)
            panes_.push_back(pane);
        return pane;
    };
    // The play bar's pane.
    ComPtr<IQdPane> animationBar;
    if (SUCCEEDED(root->CreatePane(nullptr, kAppend, 84, animationBar.put())) && keep(animationBar)) {
        BestEffort(animationBar->put_HeaderStyle(0));
        if (animationBar_) {
            BestEffort(animationBar->put_WindowHandle(animationBarWindow_));
            BestEffort(animationBar->putref_Control(static_cast<IAnimationView*>(animationBar_.Get())));
        }
        SetChildSizes(animationBar.Get(), 25, -1);
    }
    WriteLog(L"Creating workspace...");

    ComPtr<IQdPaneArray> a4 = AddArray(a3.Get(), kAppend);
    ComPtr<IQdPane> view;
    if (a4 && SUCCEEDED(a4->CreatePane(nullptr, kAppend, -2, view.put())) && keep(view)) {
        BestEffort(view->put_HeaderStyle(0));
        if (view_) {
            BestEffort(view->put_WindowHandle(viewWindow_));
            BestEffort(view->putref_Control(static_cast<ICharacterView*>(view_.Get())));
        }
        SetChildSizes(view.Get(), -1, 25);
    }
    // Output's row: a few lines of output under the view on a first start.
    ComPtr<IQdPaneArray> a5 = AddArray(a4.Get(), 110);
    SetChildSizes(a5.Get(), -1, kPaneMinimum);
    ComPtr<IQdPane> output;
    if (a5 && SUCCEEDED(a5->CreatePane(nullptr, kAppend, kAppend, output.put())) && keep(output)) {
        BSTR caption = SysAllocString(L"Output");
        BestEffort(output->put_Caption(caption));
        SysFreeString(caption);
        BestEffort(output->put_WindowHandle(output_));
        // The pane sits in a side-by-side array, which would give it a header
        // on its left side, where no caption is drawn: its header runs along
        // the top like every other captioned pane's.
        BestEffort(output->put_HeaderPosition(0));
        AddStandardButtons(output.Get());
    }

    struct Tab {
        const wchar_t* caption;
        int icon;
    };
    constexpr Tab kTabs[] = {{L"Animations", 20}, {L"Skeleton", 2}, {L"Model", 6}, {L"Textures", 27}, {L"Schema", 5}};
    constexpr int kSchemaIcon = 5;
    // The column of the trees is wide enough for every tab's caption: the
    // strip cuts each tab to an even share of its width, and a hidden pane
    // keeps its tab.
    LONG column = kTreeColumnWidth;
    {
        ComPtr<IFontDisp> fontDisp;
        ComPtr<IFont> font;
        HFONT tabFont = nullptr;
        if (SUCCEEDED(splitter_->get_TabFont(fontDisp.put())) && fontDisp && SUCCEEDED(fontDisp.As(&font)))
            BestEffort(font->get_hFont(&tabFont));
        const CWindowDc screen(nullptr);
        std::array<int, std::size(kTabs)> naturals{};
        for (size_t i = 0; i < std::size(kTabs); ++i)
            naturals[i] = CTabStrip::NaturalWidth(screen.Dc(), tabFont, true, kTabs[i].caption,
                                                  static_cast<int>(wcslen(kTabs[i].caption)));
        column = std::max<LONG>(column, CTabStrip::WholeWidth(naturals) + kTreeColumnEdges);
    }
    ComPtr<IQdPaneArray> a6 = AddArray(a3.Get(), column);
    ComPtr<IQdTabPane> tabs;
    if (a6 && SUCCEEDED(a6->CreateTabPane(kAppend, 114, tabs.put())) && tabs) {
        SetChildSizes(tabs.Get(), -1, kPaneMinimum);
        for (const Tab& tab : kTabs) {
            ComPtr<IQdPane> pane;
            const bool first = &tab == &kTabs[0];
            if (FAILED(tabs->CreatePane(nullptr, kAppend, first ? VARIANT_TRUE : VARIANT_FALSE, pane.put())) ||
                !keep(pane))
                continue;
            BSTR caption = SysAllocString(tab.caption);
            BestEffort(pane->put_Caption(caption));
            SysFreeString(caption);
            if (ComPtr<IPictureDisp> icon = IconPicture(tab.icon))
                BestEffort(pane->putref_Icon(icon.Get()));
            AddStandardButtons(pane.Get());
            HostTree(size_t(&tab - kTabs), pane.Get());
            if (tab.icon == 27)
                HostTextureView(pane.Get());
            if (tab.icon == 2) {
                // The Skeleton tab's own button opens the "Show Joints" menu.
                ComPtr<IQdPaneButton> joints;
                if (SUCCEEDED(pane->AddButton(1, joints.put())) && joints)
                    if (ComPtr<IPictureDisp> image = IconPicture(89)) {
                        joints->SetImage(0, image.Get());
                        joints->SetImage(1, image.Get());
                    }
            }
            if (tab.icon == kSchemaIcon)
                pane->Show(VARIANT_FALSE, VARIANT_FALSE);
        }
    }
    struct SidePane {
        const wchar_t* caption;
        const wchar_t* classString;
        LONG size;
        int icon;
    };
    // Properties gets the room for several rows of an object on a first
    // start; Tools takes what is left, room for a row of a category's tools
    // and three whole rows of the picked tool's settings.
    const SidePane kSidePanes[] = {{L"Properties", kPropertiesClass, 197, 11}, {L"Tools", nullptr, 188, 12}};
    for (const SidePane& side : kSidePanes) {
        ComPtr<IQdPane> pane;
        BSTR classString = side.classString ? SysAllocString(side.classString) : nullptr;
        const HRESULT made = a6 ? a6->CreatePane(classString, kAppend, side.size, pane.put()) : E_FAIL;
        SysFreeString(classString);
        if (FAILED(made) || !keep(pane))
            continue;
        SetChildSizes(pane.Get(), -1, kPaneMinimum);
        if (side.classString == kPropertiesClass)
            propertiesPane_ = pane;
        else if (toolBox_ && toolBox_->Handle())
            BestEffort(pane->put_WindowHandle(toolBox_->Handle()));
        BSTR caption = SysAllocString(side.caption);
        BestEffort(pane->put_Caption(caption));
        SysFreeString(caption);
        if (ComPtr<IPictureDisp> icon = IconPicture(side.icon))
            BestEffort(pane->putref_Icon(icon.Get()));
        AddStandardButtons(pane.Get());
    }
    BestEffort(splitter_->put_CreatingLayout(VARIANT_FALSE));
    // The browser lists properties and categories in the order their objects give.
    if (const ComPtr<IQdPropertyBrowser> browser = PropertyBrowser()) {
        BestEffort(browser->put_SortProperties(0));
        BestEffort(browser->put_SortCategories(0));
    }
}

ComPtr<IQdPropertyBrowser> CMainFrame::PropertyBrowser() const noexcept
{
    ComPtr<IDispatch> control;
    ComPtr<IQdPropertyBrowser> browser;
    if (propertiesPane_ && SUCCEEDED(propertiesPane_->get_Control(control.put())) && control)
        control.As(&browser);
    return browser;
}

HWND CMainFrame::PropertiesWindow() const noexcept
{
    HWND window = nullptr;
    if (propertiesPane_)
        BestEffort(propertiesPane_->get_WindowHandle(&window));
    return window;
}

void CMainFrame::CreateBars() noexcept
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    layoutInProgress_ = true;
    toolBar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                               WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_WRAPABLE | TBSTYLE_FLAT |
                                   TBSTYLE_TRANSPARENT,
                               0, 0, 0, 0, window_, nullptr, instance, nullptr);
    if (toolBar_)
        SendMessageW(toolBar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    layoutInProgress_ = false;
    statusBar_ =
        CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBARS_SIZEGRIP | CCS_BOTTOM,
                        0, 0, 0, 0, window_, nullptr, instance, nullptr);
}

void CMainFrame::OnSize(UINT type) noexcept
{
    if (type == SIZE_MINIMIZED)
        return;
    layoutInProgress_ = true;
    RECT client;
    GetClientRect(window_, &client);
    RECT work = client;
    if (toolBar_) {
        // The tool bar takes its own height from the width it is given.
        MoveWindow(toolBar_, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
        RECT bar;
        GetWindowRect(toolBar_, &bar);
        work.top += bar.bottom - bar.top;
    }
    if (statusBar_) {
        MoveWindow(statusBar_, client.left, client.bottom - 20, client.right - client.left, 20, TRUE);
        RECT bar;
        GetWindowRect(statusBar_, &bar);
        work.bottom -= bar.bottom - bar.top;
        work.top += 2;
    }
    if (workspace_) {
        MoveWindow(workspace_, work.left, work.top, work.right - work.left, std::max<LONG>(0, work.bottom - work.top),
                   TRUE);
        if (controlHost_) {
            RECT inside{0, 0, work.right - work.left, std::max<LONG>(0, work.bottom - work.top)};
            controlHost_->OnPosRectChange(&inside);
        }
    }
    if (statusBar_) {
        SendMessageW(statusBar_, SB_SIMPLE, FALSE, 0);
        const std::array<int, 4> edges = StatusPartEdges(client.right - client.left);
        SendMessageW(statusBar_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        SendMessageW(statusBar_, SB_SETTEXTW, 0 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(L""));
    }
    layoutInProgress_ = false;
}

} // namespace kinovane::shell
