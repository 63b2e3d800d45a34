/*
 * Runs the tool box window: a chooser of tools (a combo box of categories over a list, or one
 * tree) above a property browser, with a movable bar between. Picks from the chooser, the camera
 * buttons and object events end in SelectTool, which switches the old tool off, updates browser,
 * chooser and status text, and switches the new one on. The pane is a plugin too: pointer and
 * drawing calls pass through GetCurrentTool to the gesture's tool or the picked one. Control items
 * store raw object pointers, which held_ and listHeld_ keep alive. The flags filling_, selecting_
 * and replaying_ mark changes the pane makes itself.
 */
#include "ToolBoxPane.h"

#include "classes/BuiltinClassIDs.h"
#include "CommandToolBar.h"
#include "ControlHost.h"
#include "GdiObjects.h"
#include "ObjectTreeControl.h"
#include "ProgramServicesSetup.h"
#include "PropertyProvider.h"
#include "SchemaMirror.h"
#include "SettingsKey.h"
#include "TextConversion.h"
#include "ToolHistory.h"
#include "ToolObjects.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "Replaceable.h"

#include <algorithm>
#include <string>

namespace kinovane::tools {

namespace {

constexpr const wchar_t* kBrowserClass = L"local@properties.dll/{30EB490E-6FFE-11D5-A1ED-0020781851AC}";
constexpr const wchar_t* kSelectedToolName = L"(selected tool)";
// RunCommand finds the wrapper at command minus kCommandRotateCamera, so this order must match the
// three camera commands and their ids must be consecutive: rotate is 0, move 1, zoom 2.
constexpr const wchar_t* kCameraWrappers[3] = {
    L"./schema/toolwrappers/Rotate Camera", L"./schema/toolwrappers/Move Camera", L"./schema/toolwrappers/Zoom Camera"};
constexpr LONG kToolBarHeight = 21;
// A drop-down combo takes its height with the list open. Layout therefore measures the closed box
// afterwards to learn how much of the pane it really covers.
constexpr LONG kComboDropHeight = 300;
constexpr LONG kListGap = 5;
// The browser keeps at least this much of the pane below the chooser.
constexpr LONG kBrowserReserve = 45;
// Until the user sizes the chooser, the settings get room for this many
// whole rows first (a tool's category and its first two settings, the hide
// tools' own ones; a short browser keeps as many before its description)
// and the bar the browser draws under its rows.
constexpr LONG kSettingsRows = 3;
constexpr LONG kBrowserBar = 7;
constexpr LONG kFallbackRowHeight = 17;
// An unsized chooser keeps a row of tools and the scroll bar a category of
// more tools than the row holds brings: shorter, the bar covered the row.
constexpr LONG kLeastUnsizedChooser = 40;
constexpr int kComboItemHeight = 15;
constexpr int kComboTextIndent = 3;

constexpr uikit::CommandButton kButtons[] = {{kCommandRotateCamera, 0},
                                             {kCommandMoveCamera, 0},
                                             {kCommandZoomCamera, 0},
                                             {0, 1},
                                             {kCommandRestoreTools, 0},
                                             {kCommandShowTree, 0},
                                             {kCommandCustomizeTools, 0},
                                             {kCommandSelectToolList, 0},
                                             {0, 1},
                                             {kCommandPreviousTool, 0},
                                             {kCommandNextTool, 0}};
// Besides the tips, this table tells RunCommand which commands it knows: an id without a record
// here is refused, so a new button needs a record too.
constexpr uikit::ToolTipRecord kToolTips[] = {{kCommandRotateCamera, kCommandRotateCamera},
                                              {kCommandMoveCamera, kCommandMoveCamera},
                                              {kCommandZoomCamera, kCommandZoomCamera},
                                              {kCommandRestoreTools, kCommandRestoreTools},
                                              {kCommandShowTree, kCommandShowTree},
                                              {kCommandCustomizeTools, kCommandCustomizeTools},
                                              {kCommandSelectToolList, kCommandSelectToolList},
                                              {kCommandPreviousTool, kCommandPreviousTool},
                                              {kCommandNextTool, kCommandNextTool},
                                              {0, 0}};

// The reader lives inside the function so that it is built at first use, whatever order the
// program's other statics are built in.
CReplaceable<KeyStateReader>& KeyReader()
{
    static CReplaceable<KeyStateReader> reader;
    return reader;
}

// A replacement reader is asked first, and the system when there is none. The high bit of
// GetAsyncKeyState says the key is down now; the low bit, a press since an earlier call, is left
// out.
bool KeyIsDown(int key)
{
    if (const KeyStateReader reader = KeyReader().Current())
        return reader(key);
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// Whether the history has a step back (or forward).
bool HasHistoryStep(IOleUndoManager* history, bool back) noexcept
{
    // Fetching a single unit is enough to tell. A null history, a failed enumeration and an empty
    // one all count as no step, so the button is greyed.
    ComPtr<IEnumOleUndoUnits> units;
    if (!history || FAILED(back ? history->EnumUndoable(units.put()) : history->EnumRedoable(units.put())) || !units)
        return false;
    ComPtr<IOleUndoUnit> unit;
    ULONG fetched = 0;
    return units->Next(1, unit.put(), &fetched) == S_OK && fetched == 1;
}

// Holds a counter up for as long as it lives.
class CCount {
public:
    // A counter, not a flag, because the scopes nest: SelectTool raises selecting_ to 1,
    // MarkPickedTool inside it to 2 and back to 1, and the outer scope still counts as selecting.
    explicit CCount(int& counter) noexcept : counter_(counter) { ++counter_; }
    ~CCount() { --counter_; }
    CCount(const CCount&) = delete;
    CCount& operator=(const CCount&) = delete;

private:
    int& counter_;
};

} // namespace

// Sets the reader KeyIsDown asks first; an empty one brings the system's key state back.
KeyStateReader ReplaceKeyStateReader(KeyStateReader reader)
{
    return KeyReader().Replace(std::move(reader));
}

HRESULT CToolBoxPane::Create(CToolBoxPane** out) noexcept
{
    // When memory runs out, *out is null and the result E_OUTOFMEMORY. The window is made
    // separately, by CreatePaneWindow.
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CToolBoxPane();
    return *out ? S_OK : E_OUTOFMEMORY;
}

CToolBoxPane::~CToolBoxPane()
{
    // Clear can run after OnDestroy, which has set the control handles to null by then: each step
    // that touches a control tests its handle. The font goes here and not in OnDestroy, because
    // the child controls still exist while WM_DESTROY is handled.
    Clear();
    if (font_)
        DeleteObject(font_);
}

HWND CToolBoxPane::CreatePaneWindow(HWND parent, const RECT& rect) noexcept
{
    if (!CreateWindowOfClass(kToolBoxWindowClass, 0, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect,
                             parent))
        return nullptr;
    // The controls are made here, after the window exists, and not from a creation message. A
    // WM_SIZE that comes earlier finds null controls, which Layout allows for.
    OnCreate();
    return Handle();
}

HWND CToolBoxPane::BrowserWindow() const noexcept
{
    // Null when the browser could not be made; the Tab order and the focus code both allow for
    // that.
    return browserHost_ ? browserHost_->ControlWindow() : nullptr;
}

// Builds the browser, the history and the controls, then reads the stored height just before the
// first Layout. A part that cannot be made stays null and the rest goes on without it.
void CToolBoxPane::OnCreate() noexcept
{
    const HWND window = Handle();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    CControlHost* host = nullptr;
    if (SUCCEEDED(CControlHost::CreateInstance(&host)) && host) {
        browserHost_.Attach(host);
        ComPtr<IDispatch> control;
        if (SUCCEEDED(CreateHostedControl(host, window, nullptr, kBrowserClass, 0, 0, 250, 250, control.put(), TRUE)) &&
            control) {
            // The two interfaces are asked for one by one and either may stay null, so later code
            // tests the one it uses.
            BestEffort(control.As(&browser_));
            BestEffort(control.As(&browserSelection_));
        } else {
            // A host without its control is dropped, so Layout has no browser to place and
            // BrowserWindow gives null.
            browserHost_ = nullptr;
        }
    }
    panes::PrepareBrowser(browser_.Get(), 0, 115, editManager_, provider_);
    {
        const HDC screen = GetDC(nullptr);
        const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        // Turns 9 points into pixels for the screen: at 96 pixels an inch, 9 * 96 / 72 = 12. The
        // minus sign asks for that character height instead of the height of the whole cell.
        font_ =
            CreateFontW(-MulDiv(9, pixelsPerInch, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"MS Sans Serif");
    }
    // Without a maker, or when it fails, history_ is null: tools can still be picked, but no steps
    // are kept and both history buttons stay grey.
    if (const auto& make = ComponentUndoManagers().newManager)
        if (FAILED(make(IID_IOleUndoManager, history_.put_void())))
            history_ = nullptr;

    // Owner-drawn without CBS_HASSTRINGS, so an item holds no text: the pointer given to
    // CB_INSERTSTRING becomes its data. CB_GETITEMDATA gives the category back, and
    // OnDrawComboItem draws its name.
    combo_ = CreateWindowExW(0, WC_COMBOBOXW, L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0,
                             0, 100, kComboDropHeight, window, HMENU(INT_PTR(kToolBoxCombo)), instance, nullptr);
    // LVS_SHAREIMAGELISTS keeps the list from destroying images_ when it goes: the tree uses the
    // same image list, and OnDestroy destroys it once.
    listView_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                    LVS_SHAREIMAGELISTS | LVS_NOLABELWRAP,
                                0, 0, 100, 100, window, HMENU(INT_PTR(kToolBoxList)), instance, nullptr);
    // Made without WS_VISIBLE: list and combo show first, and ApplyShowTree swaps them when the
    // preference asks for the tree.
    tree_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                            WS_CHILD | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                            0, 0, 100, 100, window, HMENU(INT_PTR(kToolBoxTree)), instance, nullptr);
    uikit::CreateCommandToolBar(toolBar_, window, instance, kButtons, std::size(kButtons), kToolBoxBitmap,
                                TBSTYLE_TRANSPARENT | CCS_NORESIZE | CCS_NODIVIDER);
    // The two commands with an on and off state become check buttons. TB_SETBUTTONINFO finds them
    // by command id here, since the mask has no by-index flag.
    if (toolBar_)
        for (const UINT check : {kCommandRestoreTools, kCommandShowTree}) {
            TBBUTTONINFOW info{sizeof(info), TBIF_STYLE};
            info.fsStyle = BTNS_CHECK;
            SendMessageW(toolBar_, TB_SETBUTTONINFOW, check, reinterpret_cast<LPARAM>(&info));
        }
    for (HWND control : {combo_, listView_, tree_})
        if (control)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (combo_) {
        // Item -1 is the closed box and item 0 stands for the rows of the open list, so both need
        // setting.
        SendMessageW(combo_, CB_SETITEMHEIGHT, WPARAM(-1), kComboItemHeight);
        SendMessageW(combo_, CB_SETITEMHEIGHT, 0, kComboItemHeight);
    }
    images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
    if (images_) {
        if (tree_)
            TreeView_SetImageList(tree_, images_, TVSIL_NORMAL);
        if (listView_)
            ListView_SetImageList(listView_, images_, LVSIL_SMALL);
    }
    CRegistryKey key;
    // A stored height counts as the user's choice. Without one sizerChosen_ is left alone, and
    // Layout shares the pane by UnsizedChooserHeight.
    if (key.Open(HKEY_CURRENT_USER, SettingsKeyPath("ToolBox").c_str(), KEY_READ))
        if (const std::optional<DWORD> pos = ReadDword(key.Handle(), "SizerPos")) {
            sizerPos_ = LONG(*pos);
            sizerChosen_ = true;
        }
    Layout();
    UpdateToolBar();
}

void CToolBoxPane::OnDestroy() noexcept
{
    // A height nobody chose is not stored: the next start shares a short
    // pane again instead of keeping what this window's size gave.
    if (sizerChosen_) {
        CSettingsKey key("ToolBox");
        if (key.IsOpen())
            WriteDword(key.Handle(), "SizerPos", DWORD(sizerPos_));
    }
    // Clear needs the browser and the controls, so it comes before they are let go: it empties the
    // items while the objects they point to are still held.
    Clear();
    browser_ = nullptr;
    browserSelection_ = nullptr;
    editManager_ = nullptr;
    // The controls outlive this handler for a moment, so they give up the image list before it is
    // destroyed.
    if (listView_)
        ListView_SetImageList(listView_, nullptr, LVSIL_SMALL);
    if (tree_)
        TreeView_SetImageList(tree_, nullptr, TVSIL_NORMAL);
    if (images_)
        ImageList_Destroy(images_);
    images_ = nullptr;
    // The stored numbers are places in the list just destroyed and would mean nothing in a new
    // one.
    imageOfIcon_.clear();
    if (provider_) {
        provider_->Disconnect();
        provider_ = nullptr;
    }
    if (browserHost_) {
        browserHost_->DetachControl();
        browserHost_ = nullptr;
    }
    history_ = nullptr;
    combo_ = listView_ = tree_ = toolBar_ = nullptr;
}

// ---- Layout and the sizer ----

LONG CToolBoxPane::ChooserLimit(LONG chooserTop) const noexcept
{
    // The greatest height that leaves the browser its reserve: with a client height of 400 and the
    // chooser at 47, 400 - 47 - 45 = 308. In a tiny pane it can be negative, so callers raise it
    // to kLeastChooser.
    RECT client{};
    GetClientRect(Handle(), &client);
    return client.bottom - chooserTop - kBrowserReserve;
}

// In a short pane (a first start's window) a chooser of its full height
// left the picked tool's settings one clipped row, so until the user sizes
// the chooser the settings take their rows first and the chooser the rest,
// at most its usual height.
LONG CToolBoxPane::UnsizedChooserHeight(LONG chooserTop) const noexcept
{
    LONG row = 0;
    // No browser, a failed call and a height of zero or less all lead to the fallback, so the sum
    // below has a usable row.
    if (!browser_ || FAILED(browser_->get_ItemHeight(&row)) || row <= 0)
        row = kFallbackRowHeight;
    RECT client{};
    GetClientRect(Handle(), &client);
    const LONG settings = kSettingsRows * row + kBrowserBar;
    // With the fallback row of 17 the settings take 3 * 17 + 7 = 58, and the chooser gets what is
    // left after that and the sizer band. std::clamp needs kLeastUnsizedChooser to be no greater
    // than kDefaultSizerPos.
    return std::clamp(client.bottom - chooserTop - kSizerBand - settings, kLeastUnsizedChooser, kDefaultSizerPos);
}

void CToolBoxPane::SetSizerPos(LONG pos) noexcept
{
    // Stored as given; Layout limits it at each use. A height too great for the present pane thus
    // comes back once the pane grows.
    sizerPos_ = pos;
    sizerChosen_ = true;
    Layout();
}

// Places everything from the top down: tool bar, combo box (list view only), chooser, sizer band,
// browser. It sets chooser_, which the sizer's hit test and drag rely on.
void CToolBoxPane::Layout() noexcept
{
    const HWND window = Handle();
    if (!window)
        return;
    RECT client{};
    GetClientRect(window, &client);
    LONG top = kToolBarHeight;
    if (toolBar_) {
        MoveWindow(toolBar_, 0, 0, client.right, kToolBarHeight, TRUE);
        RECT bar{};
        GetWindowRect(toolBar_, &bar);
        // The rectangle is handed over as two points and turned from screen to client coordinates,
        // so its bottom is where the next control starts.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bar), 2);
        top = bar.bottom;
    }
    LONG chooserTop = top;
    // The tree needs no combo box, so it starts right under the tool bar. For the list, a closed
    // box 21 high under a bar ending at 21 puts the chooser at 21 + 21 + 5 = 47.
    if (!showTree_ && combo_) {
        MoveWindow(combo_, 0, top, client.right, kComboDropHeight, TRUE);
        RECT closed{};
        GetWindowRect(combo_, &closed);
        chooserTop = top + (closed.bottom - closed.top) + kListGap;
    }
    const LONG wanted = sizerChosen_ ? sizerPos_ : UnsizedChooserHeight(chooserTop);
    // The least height is applied last and so wins over the limit: in a very short pane the
    // browser gives way, not the chooser.
    const LONG height = std::max(kLeastChooser, std::min(wanted, ChooserLimit(chooserTop)));
    chooser_ = RECT{0, chooserTop, client.right, chooserTop + height};
    const HWND chooser = showTree_ ? tree_ : listView_;
    if (chooser)
        MoveWindow(chooser, 0, chooserTop, client.right, height, TRUE);
    if (browserHost_) {
        // The bottom is never above the top, so a pane with no room left gives the browser an
        // empty rectangle instead of an inverted one.
        RECT rest{0, chooser_.bottom + kSizerBand, client.right, std::max(client.bottom, chooser_.bottom + kSizerBand)};
        browserHost_->OnPosRectChange(&rest);
    }
    InvalidateRect(window, nullptr, TRUE);
}

bool CToolBoxPane::OnSizerBand(POINT point) const noexcept
{
    // Tests client coordinates against the chooser the last Layout or creation left. Both ends of
    // the height count, so the band takes in one pixel row more than kSizerBand; the outermost
    // columns at either side do not.
    RECT client{};
    GetClientRect(Handle(), &client);
    return point.y >= chooser_.bottom && point.y <= chooser_.bottom + kSizerBand && point.x > client.left &&
           point.x < client.right - 1;
}

void CToolBoxPane::DrawSizerBar(LONG top) noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    // Asked for without DCX_CLIPCHILDREN, so the bar shows over the chooser and the browser. The
    // pane's own style would cut both out of an ordinary device context.
    const HDC dc = GetDCEx(Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (!dc)
        return;
    {
        // PATINVERT inverts what is there, so a second call with the same top wipes the bar out
        // again. The inner block ends first so that the old brush is back before the context is
        // released.
        const CSelectObject gray(dc, GetStockObject(GRAY_BRUSH));
        PatBlt(dc, 0, top, client.right, kSizerBand, PATINVERT);
    }
    ReleaseDC(Handle(), dc);
}

void CToolBoxPane::OnSizerDrag(UINT message, POINT point) noexcept
{
    // While dragging only the inverted bar moves; the controls keep their places until the button
    // is released. barTop_ is where the bar was last drawn, and so where it must be drawn again to
    // vanish.
    switch (message) {
    case WM_LBUTTONDOWN:
        if (!OnSizerBand(point))
            return;
        sizing_ = true;
        sizeStartY_ = point.y;
        sizeStartHeight_ = chooser_.bottom - chooser_.top;
        barTop_ = chooser_.bottom;
        // With the capture, moves and the button's release arrive even when the pointer is over a
        // child control or outside the pane.
        SetCapture(Handle());
        DrawSizerBar(barTop_);
        return;
    case WM_MOUSEMOVE: {
        if (!sizing_)
            return;
        const LONG limit = ChooserLimit(chooser_.top);
        // The height follows the distance from the press: begun at 200 with y at 250, a pointer at
        // 280 gives 200 + 280 - 250 = 230, then held between the least height and the limit.
        const LONG height = std::max(kLeastChooser, std::min(sizeStartHeight_ + point.y - sizeStartY_, limit));
        // Every step already counts: a lost capture keeps what was reached.
        sizerPos_ = height;
        sizerChosen_ = true;
        // The first call wipes the old bar and the one after the new barTop_ draws it again;
        // swapping the steps would leave stray bars.
        DrawSizerBar(barTop_);
        barTop_ = chooser_.top + height;
        DrawSizerBar(barTop_);
        return;
    }
    case WM_LBUTTONUP:
        if (!sizing_)
            return;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once: with sizing_ still
        // set, that case would invert the bar again and leave it on the screen.
        sizing_ = false;
        DrawSizerBar(barTop_);
        ReleaseCapture();
        Layout();
        return;
    case WM_CAPTURECHANGED:
        if (!sizing_)
            return;
        // No Layout here: the height reached is in sizerPos_ and takes effect at the next one.
        sizing_ = false;
        DrawSizerBar(barTop_);
        return;
    default:
        return;
    }
}

// ---- The window ----

LRESULT CToolBoxPane::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const ComPtr<CToolBoxPane> hold(this); // a handler may let the owner go
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is done without drawing, since WM_PAINT fills the same area;
        // erasing first would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (HDC dc = BeginPaint(Handle(), &paint)) {
            FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
            EndPaint(Handle(), &paint);
        }
        return 0;
    }
    case WM_SETCURSOR:
        // Only the pane's own area shows the sizing cursor; over a child control the message goes
        // on to Default.
        if (HWND(wParam) == Handle()) {
            POINT point{};
            GetCursorPos(&point);
            ScreenToClient(Handle(), &point);
            if (OnSizerBand(point) || sizing_) {
                SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
                return TRUE;
            }
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        OnSizerDrag(message, uikit::PointOf(lParam));
        return 0;
    case WM_CAPTURECHANGED:
        OnSizerDrag(message, POINT{});
        return 0;
    case WM_SETFOCUS:
        // The pane has nothing to type into, so the focus moves on to the chooser that shows.
        if (combo_ && !showTree_)
            SetFocus(combo_);
        else if (tree_ && showTree_)
            SetFocus(tree_);
        return 0;
    case WM_TIMER:
        if (wParam == kRestoreTimer)
            OnRestoreTimer();
        return 0;
    case WM_MEASUREITEM:
        // Told apart by control id and not by handle: the combo box sends this while it is being
        // created, before combo_ has been set.
        if (wParam == kToolBoxCombo) {
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kComboItemHeight;
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
        if (wParam == kToolBoxCombo) {
            OnDrawComboItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_COMMAND:
        // CBN_SELCHANGE comes from the user's choice and not from CB_SETCURSEL, so code that sets
        // the selection calls ShowCategory itself.
        if (HWND(lParam) == combo_ && combo_ && HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT item = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
            if (item != CB_ERR)
                ShowCategory(reinterpret_cast<IUserObject*>(SendMessageW(combo_, CB_GETITEMDATA, item, 0)));
            return 0;
        }
        if (HWND(lParam) == toolBar_ && toolBar_)
            RunCommand(LOWORD(wParam));
        return 0;
    case WM_NOTIFY:
        OnNotify(reinterpret_cast<NMHDR*>(lParam));
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

void CToolBoxPane::OnNotify(NMHDR* header) noexcept
{
    if (!header)
        return;
    // Tips are answered first, even while filling_. Other notices that come while the pane changes
    // its own items are dropped, or filling the list would pick tools.
    if (uikit::AnswerToolTip(kToolTips, header) || filling_)
        return;
    if (header->hwndFrom == listView_ && listView_ && header->code == LVN_ITEMCHANGED) {
        // A click changes the state of several items, the one left and the one entered. Only the
        // notice in which an item gains the focus counts, so one click makes one pick; index -1
        // stands for all items at once.
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if (change->iItem < 0 || !(change->uChanged & LVIF_STATE) || !(change->uNewState & LVIS_FOCUSED) ||
            (change->uOldState & LVIS_FOCUSED))
            return;
        // Own references are taken because the pick may refill the list and drop the ones that
        // listHeld_ has.
        const ComPtr<IUserObject> tool(reinterpret_cast<IUserObject*>(change->lParam));
        const ComPtr<IUserObject> category = category_;
        SelectTool(tool.Get(), category.Get(), false, true);
        return;
    }
    if (header->hwndFrom == tree_ && tree_ && header->code == TVN_SELCHANGEDW) {
        const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
        // Items at the top are categories and have no parent: selecting one picks nothing.
        const HTREEITEM parent = TreeView_GetParent(tree_, change->itemNew.hItem);
        if (!change->itemNew.hItem || !parent)
            return;
        // The notice carries the new item's pointer but not its parent's, so the category is read
        // from the tree.
        TVITEMW item{TVIF_PARAM};
        item.hItem = parent;
        TreeView_GetItem(tree_, &item);
        const ComPtr<IUserObject> tool(reinterpret_cast<IUserObject*>(change->itemNew.lParam));
        const ComPtr<IUserObject> category(reinterpret_cast<IUserObject*>(item.lParam));
        // Only the category is noted and the hidden list is not refilled. When the list shows
        // again, ApplyShowTree hands this category to MarkPickedTool, which fills it.
        category_ = category;
        // Keeps MarkPickedTool from selecting an item in the tree while the tree is still
        // reporting this very selection.
        treeSelecting_ = true;
        SelectTool(tool.Get(), category.Get(), false, true);
        treeSelecting_ = false;
    }
}

void CToolBoxPane::OnDrawComboItem(const DRAWITEMSTRUCT* draw) noexcept
{
    // An empty combo box asks for a drawing with item -1; there is no category to name then.
    if (!draw || draw->itemID == UINT(-1) || !draw->itemData)
        return;
    auto* category = reinterpret_cast<IUserObject*>(draw->itemData);
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    FillRect(draw->hDC, &draw->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const COLORREF oldText = SetTextColor(draw->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const COLORREF oldBack = SetBkColor(draw->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const std::string text = WideToAnsi(ShortName(category));
    RECT rect = draw->rcItem;
    rect.left += kComboTextIndent;
    DrawTextA(draw->hDC, text.c_str(), int(text.size()), &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The device context belongs to the combo box, so its colours are put back for whatever it
    // draws next.
    SetTextColor(draw->hDC, oldText);
    SetBkColor(draw->hDC, oldBack);
    if (draw->itemState & ODS_FOCUS)
        DrawFocusRect(draw->hDC, &rect);
}

// Shows the state held in the members and the history. It is called after each command too, since
// a check button flips itself on a click even when the preference did not change.
void CToolBoxPane::UpdateToolBar() noexcept
{
    if (!toolBar_)
        return;
    SendMessageW(toolBar_, TB_CHECKBUTTON, kCommandRestoreTools, MAKELPARAM(restoreTools_, 0));
    SendMessageW(toolBar_, TB_CHECKBUTTON, kCommandShowTree, MAKELPARAM(showTree_, 0));
    const bool back = HasHistoryStep(history_.Get(), true);
    const bool forward = HasHistoryStep(history_.Get(), false);
    SendMessageW(toolBar_, TB_ENABLEBUTTON, kCommandPreviousTool, MAKELPARAM(back, 0));
    SendMessageW(toolBar_, TB_ENABLEBUTTON, kCommandNextTool, MAKELPARAM(forward, 0));
}

void CToolBoxPane::ApplyShowTree() noexcept
{
    // The choosers are hidden and shown, not emptied, so switching needs no reload of the display
    // list.
    if (combo_)
        ShowWindow(combo_, showTree_ ? SW_HIDE : SW_SHOW);
    if (listView_)
        ShowWindow(listView_, showTree_ ? SW_HIDE : SW_SHOW);
    if (tree_)
        ShowWindow(tree_, showTree_ ? SW_SHOW : SW_HIDE);
    Layout();
    // The chooser that now shows marks the picked tool too.
    if (picked_)
        MarkPickedTool(category_.Get());
}

bool CToolBoxPane::RunCommand(UINT command) noexcept
{
    // False means the command is not one of this pane's. A known command gives true even when
    // there was nothing to act on, such as a camera tool that was not found.
    if (!uikit::FindToolTip(kToolTips, command))
        return false;
    // Writes the preference and leaves the member alone: onEvent changes that when the property
    // event arrives, so a change made elsewhere takes the same road.
    const auto writeBool = [&](const wchar_t* name, bool value) {
        if (!preferences_)
            return;
        VARIANT v;
        V_VT(&v) = VT_BOOL;
        V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
        BestEffort(preferences_->SetValueByName(name, &v));
    };
    switch (command) {
    case kCommandShowTree:
        writeBool(L"ShowTree", !showTree_);
        break;
    case kCommandRestoreTools:
        writeBool(L"RestoreTools", !restoreTools_);
        break;
    case kCommandRotateCamera:
    case kCommandMoveCamera:
    case kCommandZoomCamera:
        // Picked with no category and recorded in the history; an empty slot is passed over.
        if (const ComPtr<IUserObject> camera = cameraWrappers_[command - kCommandRotateCamera])
            SelectTool(camera.Get(), nullptr, false, true);
        break;
    case kCommandCustomizeTools:
        if (customize_ && list_) {
            // Copies are held through the call, since what it does to the display list can come
            // back as events that replace both members.
            const ComPtr<IUserObject> list = list_, category = category_;
            customize_(Handle(), list.Get(), category.Get());
        }
        break;
    case kCommandPreviousTool:
    case kCommandNextTool:
        StepHistory(command == kCommandPreviousTool);
        break;
    case kCommandSelectToolList:
        // The chosen list reaches the pane through the preference's event.
        if (pickList_ && preferences_) {
            const ComPtr<IUserObject> current = list_;
            if (const ComPtr<IUserObject> chosen = pickList_(Handle(), current.Get())) {
                VARIANT value;
                V_VT(&value) = VT_UNKNOWN;
                // The variant borrows the pointer and is not cleared afterwards; chosen holds the
                // reference until the call is done.
                V_UNKNOWN(&value) = chosen.Get();
                BestEffort(preferences_->SetValueByName(L"ToolList", &value));
            }
        }
        break;
    default:
        break;
    }
    UpdateToolBar();
    return true;
}

bool CToolBoxPane::PreTranslateMessage(MSG* message) noexcept
{
    if (!message || message->message != WM_KEYDOWN || !Handle())
        return false;
    const HWND focus = GetFocus();
    // True for the control itself and for windows inside it, such as an edit field the browser
    // opens in a row.
    const auto holds = [&](HWND control) { return control && focus && (focus == control || IsChild(control, focus)); };
    const HWND browser = BrowserWindow();
    if (message->wParam != VK_TAB) {
        // Keys other than Tab are offered to the browser while the focus is inside it; S_OK means
        // it used the key, and the message must go no further.
        if (browser_ && holds(browser)) {
            ComPtr<IOleInPlaceActiveObject> active;
            if (SUCCEEDED(browser_.As(&active)) && active && active->TranslateAccelerator(message) == S_OK)
                return true;
        }
        return false;
    }
    std::vector<HWND> order;
    if (showTree_)
        order = {tree_, browser};
    else
        order = {combo_, listView_, browser};
    // Drops controls that could not be made, so Tab does not stop at a null window.
    std::erase(order, nullptr);
    // With the focus outside the pane, Tab is left to the rest of the program.
    if (order.empty() || !(holds(Handle()) || focus == Handle()))
        return false;
    const bool back = KeyIsDown(VK_SHIFT);
    auto at = std::find_if(order.begin(), order.end(), holds);
    size_t next = 0;
    if (at == order.end())
        next = back ? order.size() - 1 : 0;
    else {
        const size_t here = size_t(at - order.begin());
        // Wraps at both ends: of three windows, back from the first is (0 + 3 - 1) % 3 = 2, the
        // last. A focus on none of them, as on the pane itself, starts at the first, or at the
        // last when going back.
        next = back ? (here + order.size() - 1) % order.size() : (here + 1) % order.size();
    }
    SetFocus(order[next]);
    return true;
}

// ---- Populating ----

void CToolBoxPane::Populate(IUserClassRoot* root) noexcept
{
    // Whatever an earlier root left is dropped first. A null root then leaves the pane empty, so
    // Populate(nullptr) also serves to let go of a document.
    Clear();
    root_ = ComPtr<IUserClassRoot>(root);
    const ComPtr<IUserObject> top = ObjectOf(root);
    if (!top)
        return;
    // Gives null unless the result is exactly S_OK, so a missing path leaves its feature out and
    // does not stop the rest.
    const auto at = [&](const wchar_t* path) {
        ComPtr<IUserObject> object;
        if (top->GetObjectByPath(path, object.put()) != S_OK)
            object = nullptr;
        return object;
    };
    try {
        // One connection at the tool class, with ltClass, serves the tool branch at the end of
        // onEvent; the connections to the list and the preferences name single objects with
        // ltInstance.
        if (const ComPtr<IUserObject> toolClass = at(L"./schema/classes/tool"))
            toolEvents_ = std::make_unique<CEventConnection>(toolClass.Get(), static_cast<IKinovaneEvents*>(this),
                                                             eventProperty | eventCustom | eventMethodCall,
                                                             SOURCE_PHASE, nullptr, ltClass);
        for (size_t i = 0; i < 3; ++i)
            cameraWrappers_[i] = at(kCameraWrappers[i]);
        selectedWrapper_ = at(L"./schema/toolwrappers/(selected tool)");
        // Points the "(selected tool)" wrapper at the pane itself, so that a call to the wrapper
        // comes here and goes on to whichever tool is picked. It makes a cycle of references that
        // Clear breaks.
        if (selectedWrapper_) {
            VARIANT target;
            V_VT(&target) = VT_UNKNOWN;
            V_UNKNOWN(&target) = static_cast<IVisualPlugin*>(this);
            BestEffort(selectedWrapper_->SetValueByName(L"Target", &target));
        }
        if (editManager_) {
            mirror_.Attach(new (std::nothrow) CSchemaMirror());
            if (mirror_)
                mirror_->Attach(root, editManager_.Get(), host_.Get());
        }
        ComPtr<IUserObject> list;
        preferences_ = at(L"./schema/preferences/tools");
        if (preferences_) {
            // A preference that cannot be read leaves the member as it was.
            BOOL value = FALSE;
            if (SUCCEEDED(preferences_->GetValueBoolByName(L"ShowTree", &value)))
                showTree_ = value != FALSE;
            if (SUCCEEDED(preferences_->GetValueBoolByName(L"RestoreTools", &value)))
                restoreTools_ = value != FALSE;
            if (FAILED(preferences_->GetValueObjectRefByName(L"ToolList", list.put())))
                list = nullptr;
            preferenceEvents_ =
                std::make_unique<CEventConnection>(preferences_.Get(), static_cast<IKinovaneEvents*>(this),
                                                   eventProperty, SOURCE_PHASE, nullptr, ltInstance);
        }
        // No list preference, or one that cannot be read or is empty, falls back to the default
        // display list.
        if (!list)
            list = at(L"./schema/tooldisplaylists/default");
        UpdateToolBar();
        // Which chooser shows is settled before the list is loaded into it.
        ApplyShowTree();
        LoadDisplayList(list.Get());
    } catch (...) {
        // Out of memory: the tool box stays as far as it got.
    }
}

void CToolBoxPane::Clear() noexcept
{
    SelectTool(nullptr, nullptr, false, false);
    // DiscardFrom with null empties the undo and redo sides alike; their units refer to tools of
    // the root that is going.
    if (history_)
        BestEffort(history_->DiscardFrom(nullptr));
    listEvents_.reset();
    list_ = nullptr;
    EmptyChooser();
    historyTool_ = nullptr;
    previousTool_ = previousCategory_ = nullptr;
    keptPrevious_ = false;
    gestureTool_ = nullptr;
    gesturePlugin_ = nullptr;
    gesture_ = false;
    toolEvents_.reset();
    preferenceEvents_.reset();
    // The "(selected tool)" wrapper held the pane: that cycle ends here.
    if (selectedWrapper_) {
        VARIANT none;
        V_VT(&none) = VT_UNKNOWN;
        V_UNKNOWN(&none) = nullptr;
        BestEffort(selectedWrapper_->SetValueByName(L"Target", &none));
    }
    selectedWrapper_ = nullptr;
    for (ComPtr<IUserObject>& camera : cameraWrappers_)
        camera = nullptr;
    preferences_ = nullptr;
    if (mirror_)
        mirror_->Detach();
    mirror_ = nullptr;
    root_ = nullptr;
    // Comes after EmptyChooser, because until then items in the combo box and the tree still point
    // at these objects.
    held_.clear();
    UpdateToolBar();
}

void CToolBoxPane::EmptyChooser() noexcept
{
    // Emptying a combo box sends no selection notice, so it needs no flag. The list and the tree
    // can report changes while their items go, hence filling_ around them.
    if (combo_)
        SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
    filling_ = true;
    if (listView_)
        ListView_DeleteAllItems(listView_);
    // Let go after the items that pointed at these tools. held_ is left as it is and keeps its
    // objects until Clear.
    listHeld_.clear();
    if (tree_)
        TreeView_DeleteAllItems(tree_);
    filling_ = false;
    category_ = nullptr;
}

void CToolBoxPane::LoadDisplayList(IUserObject* list) noexcept
{
    // What the controls show goes; what listens to the root stays.
    SelectTool(nullptr, nullptr, false, false);
    // The old list's events stop before its items go, so none can change a half-emptied chooser.
    listEvents_.reset();
    EmptyChooser();
    list_ = ComPtr<IUserObject>(list);
    if (!list)
        return;
    try {
        // The bubble phase brings in events from the categories and shortcuts below the list, not
        // just those of the list itself.
        listEvents_ = std::make_unique<CEventConnection>(list, static_cast<IKinovaneEvents*>(this), kListEvents,
                                                         SOURCE_PHASE | BUBBLE_PHASE, nullptr, ltInstance);
        for (const ComPtr<IUserObject>& category : ChildrenOfClass(list, kClassToolCategory))
            AddCategory(category.Get(), true);
    } catch (...) {
        // Out of memory: the list shows what it got.
    }
    // CB_SETCURSEL does not notify the pane, so the first category is shown by hand. An empty
    // combo box answers CB_ERR and the list stays empty.
    if (combo_ && SendMessageW(combo_, CB_SETCURSEL, 0, 0) != CB_ERR)
        ShowCategory(reinterpret_cast<IUserObject*>(SendMessageW(combo_, CB_GETITEMDATA, 0, 0)));
}

// Keeps a reference for a pointer stored in a control and returns the pointer, so it can stand
// inside the insertion. The same object may be held more than once. It can throw, so callers use
// it inside a try block.
IUserObject* CToolBoxPane::Hold(IUserObject* object)
{
    if (object)
        held_.push_back(ComPtr<IUserObject>(object));
    return object;
}

int CToolBoxPane::ImageOf(IUserObject* object) noexcept
{
    HICON icon = nullptr;
    // Without an image list, an object or an icon the answer is image 0, so callers can put the
    // result into an item untested.
    if (!images_ || !object || FAILED(object->GetIcon(&icon)) || !icon)
        return 0;
    // Looked up by icon handle, so tools that share an icon share one image and reloading a list
    // does not make the image list grow.
    if (const auto found = imageOfIcon_.find(icon); found != imageOfIcon_.end())
        return found->second;
    const int image = ImageList_AddIcon(images_, icon);
    if (image < 0)
        return 0;
    try {
        imageOfIcon_.emplace(icon, image);
    } catch (...) {
        // Out of memory: the icon is added again next time.
    }
    return image;
}

int CToolBoxPane::FindComboItem(IUserObject* category) const noexcept
{
    if (!combo_ || !category)
        return -1;
    const int count = int(SendMessageW(combo_, CB_GETCOUNT, 0, 0));
    // Compared as COM objects, since two pointers to one object need not be equal. The result -1
    // is also what AddCategory passes on to append an item.
    for (int item = 0; item < count; ++item)
        if (SameComObject(reinterpret_cast<IUserObject*>(SendMessageW(combo_, CB_GETITEMDATA, item, 0)), category))
            return item;
    return -1;
}

HTREEITEM CToolBoxPane::FindTreeItem(HTREEITEM parent, IUserObject* object) const noexcept
{
    if (!tree_ || !object)
        return nullptr;
    // Looks at one level only. A null parent means the categories at the top, so a nested lookup
    // whose category is not found searches the categories and normally ends with null.
    for (HTREEITEM item = parent ? TreeView_GetChild(tree_, parent) : TreeView_GetRoot(tree_); item;
         item = TreeView_GetNextSibling(tree_, item)) {
        TVITEMW data{TVIF_PARAM};
        data.hItem = item;
        if (TreeView_GetItem(tree_, &data) && SameComObject(reinterpret_cast<IUserObject*>(data.lParam), object))
            return item;
    }
    return nullptr;
}

int CToolBoxPane::FindListItem(IUserObject* object) const noexcept
{
    if (!listView_ || !object)
        return -1;
    // Finds tools of the category now in the list only; a tool of another category gives -1.
    const int count = ListView_GetItemCount(listView_);
    for (int index = 0; index < count; ++index) {
        LVITEMW item{LVIF_PARAM};
        item.iItem = index;
        if (ListView_GetItem(listView_, &item) && SameComObject(reinterpret_cast<IUserObject*>(item.lParam), object))
            return index;
    }
    return -1;
}

std::vector<ComPtr<IUserObject>> CToolBoxPane::ListedTools() const
{
    // The tools in the order of the rows, with a reference of their own, so they outlast a refill
    // of the list.
    std::vector<ComPtr<IUserObject>> tools;
    const int count = listView_ ? ListView_GetItemCount(listView_) : 0;
    for (int index = 0; index < count; ++index) {
        LVITEMW item{LVIF_PARAM};
        item.iItem = index;
        if (ListView_GetItem(listView_, &item))
            tools.push_back(ComPtr<IUserObject>(reinterpret_cast<IUserObject*>(item.lParam)));
    }
    return tools;
}

HTREEITEM CToolBoxPane::InsertToolItem(HTREEITEM parent, IUserObject* shortcut) noexcept
{
    // An item stands for the shortcut's target, the tool, and not for the shortcut; a shortcut
    // without a target gets no item.
    const ComPtr<IUserObject> target = TargetOf(shortcut);
    if (!tree_ || !parent || !target)
        return nullptr;
    // After the item of the shortcut before it, so the tree keeps the list's order.
    HTREEITEM after = TVI_FIRST;
    // Walks back past shortcuts that have no item. With A, B and C where B has no target, C finds
    // nothing for B, then A's item, and goes in after A; with no item before it, it goes first.
    for (ComPtr<IUserObject> previous = PreviousSiblingOfClass(shortcut, kClassToolShortcut); previous;
         previous = PreviousSiblingOfClass(previous.Get(), kClassToolShortcut))
        if (HTREEITEM item = FindTreeItem(parent, TargetOf(previous.Get()).Get())) {
            after = item;
            break;
        }
    try {
        const std::wstring name = ShortName(target.Get());
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = after;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = const_cast<wchar_t*>(name.c_str());
        insert.item.iImage = insert.item.iSelectedImage = ImageOf(target.Get());
        // The tree stores the bare pointer, so Hold keeps the tool alive for as long as the item
        // may be there.
        insert.item.lParam = reinterpret_cast<LPARAM>(Hold(target.Get()));
        return TreeView_InsertItem(tree_, &insert);
    } catch (...) {
        return nullptr;
    }
}

void CToolBoxPane::AddCategory(IUserObject* category, bool withShortcuts) noexcept
{
    if (!category)
        return;
    try {
        // Held before either control gets the pointer, so that running out of memory here leaves
        // no item pointing at an unheld category.
        Hold(category);
        const ComPtr<IUserObject> next = NextSiblingOfClass(category, kClassToolCategory);
        if (combo_) {
            // The new item goes before the next category's. If that one is missing or not yet
            // shown, the result is -1, which makes CB_INSERTSTRING append; a first load, in order,
            // thus appends each time.
            const int before = FindComboItem(next.Get());
            SendMessageW(combo_, CB_INSERTSTRING, WPARAM(before), reinterpret_cast<LPARAM>(category));
        }
        if (!tree_)
            return;
        // Last, unless the next category already has an item. Then the place is right after the
        // previous category, or first when that one has no item.
        HTREEITEM after = TVI_LAST;
        if (next && FindTreeItem(nullptr, next.Get())) {
            const ComPtr<IUserObject> previous = PreviousSiblingOfClass(category, kClassToolCategory);
            const HTREEITEM previousItem = FindTreeItem(nullptr, previous.Get());
            after = previousItem ? previousItem : TVI_FIRST;
        }
        const std::wstring name = ShortName(category);
        TVINSERTSTRUCTW insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = after;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = const_cast<wchar_t*>(name.c_str());
        insert.item.iImage = insert.item.iSelectedImage = ImageOf(category);
        insert.item.lParam = reinterpret_cast<LPARAM>(category);
        const HTREEITEM item = TreeView_InsertItem(tree_, &insert);
        // A newly made category comes without its shortcuts, because they are added on their own
        // constructor events; a load or a move asks for them here.
        if (item && withShortcuts)
            for (const ComPtr<IUserObject>& shortcut : ChildrenOfClass(category, kClassToolShortcut))
                InsertToolItem(item, shortcut.Get());
    } catch (...) {
        // Out of memory: the category is not shown.
    }
}

void CToolBoxPane::RemoveCategory(IUserObject* category) noexcept
{
    if (const int item = FindComboItem(category); item >= 0)
        SendMessageW(combo_, CB_DELETESTRING, item, 0);
    if (const HTREEITEM item = FindTreeItem(nullptr, category)) {
        // Deleting the selected item makes the tree select another, and its notice would otherwise
        // pick that tool.
        filling_ = true;
        TreeView_DeleteItem(tree_, item);
        filling_ = false;
    }
    if (SameComObject(category, category_.Get())) {
        // The removed category was the one shown, so the list is emptied and the combo box left
        // with nothing chosen. The picked tool itself is not dropped here.
        category_ = nullptr;
        filling_ = true;
        if (listView_)
            ListView_DeleteAllItems(listView_);
        listHeld_.clear();
        filling_ = false;
        if (combo_)
            SendMessageW(combo_, CB_SETCURSEL, WPARAM(-1), 0);
    }
    if (SameComObject(category, previousCategory_.Get()))
        previousCategory_ = nullptr;
}

void CToolBoxPane::ShowCategory(IUserObject* category) noexcept
{
    // The caller's pointer may come from category_ or a combo item, so a reference is taken before
    // anything changes.
    const ComPtr<IUserObject> shown(category);
    category_ = shown;
    filling_ = true;
    if (listView_)
        ListView_DeleteAllItems(listView_);
    listHeld_.clear();
    filling_ = false;
    // Showing another category drops the pick; a pick being made keeps going.
    if (!selecting_)
        SelectTool(nullptr, nullptr, false, false);
    // Tested after the emptying, so a null category leaves an empty list.
    if (!shown || !listView_)
        return;
    try {
        int index = 0;
        for (const ComPtr<IUserObject>& shortcut : ChildrenOfClass(shown.Get(), kClassToolShortcut)) {
            const ComPtr<IUserObject> target = TargetOf(shortcut.Get());
            if (!target)
                continue;
            const std::wstring name = ShortName(target.Get());
            LVITEMW item{LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM};
            // The index moves on only for shortcuts that have a target, so the rows stay without
            // gaps.
            item.iItem = index++;
            item.pszText = const_cast<wchar_t*>(name.c_str());
            item.iImage = ImageOf(target.Get());
            // Stored ahead of the insertion: if this throws, no row with an unheld pointer has
            // been added.
            listHeld_.push_back(target);
            item.lParam = reinterpret_cast<LPARAM>(target.Get());
            filling_ = true;
            ListView_InsertItem(listView_, &item);
            filling_ = false;
        }
    } catch (...) {
        filling_ = false;
    }
}

// ---- Picking ----

IUserObject* CToolBoxPane::CategoryOfTool(IUserObject* tool) const noexcept
{
    try {
        // The first category in list order wins when several offer the tool. The pointer returned
        // carries no reference, so MarkPickedTool takes one before it changes the list.
        for (const ComPtr<IUserObject>& category : ChildrenOfClass(list_.Get(), kClassToolCategory))
            for (const ComPtr<IUserObject>& shortcut : ChildrenOfClass(category.Get(), kClassToolShortcut))
                if (SameComObject(TargetOf(shortcut.Get()).Get(), tool))
                    return category.Get();
    } catch (...) {
        // Out of memory: no category found.
    }
    return nullptr;
}

void CToolBoxPane::ShowInBrowser(IUserObject* tool) noexcept
{
    if (!browserSelection_)
        return;
    // A null tool still goes as one entry, holding null; this is how the pane tells the browser
    // that nothing is selected.
    IUnknown* objects[1] = {tool};
    browserSelection_->SelectObjects(1, objects, kTreeSelected);
}

void CToolBoxPane::TellDescription(IUserObject* tool) noexcept
{
    BSTR text = nullptr;
    // An empty description counts as missing, and the tool's own text is asked for instead.
    // SysFreeString accepts null, so both outcomes share the cleanup.
    if (FAILED(tool->GetValueStringByName(L"Desc", &text)) || !text || !*text) {
        SysFreeString(text);
        text = nullptr;
        if (const ComPtr<IVisualPlugin> plugin = PluginOf(tool))
            BestEffort(plugin->get_Desc(&text));
    }
    const HWND main = Handle() ? GetAncestor(Handle(), GA_ROOT) : nullptr;
    // The text goes to the top window, unless the pane is that window itself. It is sent and not
    // posted, because the string lives just to the end of this block.
    if (main && main != Handle()) {
        try {
            const std::string ansi = WideToAnsi(text ? text : L"");
            SendMessageW(main, kMsgStatusText, 0, reinterpret_cast<LPARAM>(ansi.c_str()));
        } catch (...) {
            // Out of memory: the status bar keeps its text.
        }
    }
    SysFreeString(text);
}

void CToolBoxPane::RedrawView() noexcept
{
    if (view_)
        BestEffort(view_->put_RedrawAllViewports(1));
}

void CToolBoxPane::SelectTool(IUserObject* tool, IUserObject* category, bool temporary, bool record,
                              const wchar_t* property) noexcept
{
    // References are taken at once: marking the tool may refill the list, and the previous-tool
    // members the arguments can come from are cleared below.
    const ComPtr<IUserObject> next(tool), nextCategory(category);
    // Three cases change nothing: a gesture is under way, the tool is the wrapper that points back
    // at the pane (its calls would go round for ever), or the tool is picked already.
    if (gesture_ || (tool && selectedWrapper_ && SameComObject(tool, selectedWrapper_.Get())) ||
        SameComObject(tool, picked_.Get()))
        return;
    if (tool) {
        // historyTool_ outlasts a dropped pick: after A, a change of category and then B, the step
        // still leads from A to B. It moves on during a replay too, when no unit is added.
        if (record && historyTool_ && !replaying_)
            AddHistoryUnit(historyTool_.Get(), tool);
        historyTool_ = next;
    }
    // Goes to the tool still in picked_, so it must come before picked_ changes and before
    // selecting_ rises, which makes SetActive do nothing.
    SetActive(0);
    temporary_ = temporary;
    {
        // While this counts, showing another category keeps the pick and SetActive calls from
        // elsewhere have no effect. The block ends before the new tool is switched on below.
        const CCount nesting(selecting_);
        if (temporary) {
            // The first temporary pick notes where to return. With A picked, then B and C for a
            // moment, the return is still to A and not to B.
            if (!keptPrevious_) {
                previousTool_ = picked_;
                previousCategory_ = category_;
                keptPrevious_ = true;
            }
            // The timer looks whether the tool's key is still down; OnRestoreTimer goes back once
            // it is not.
            if (Handle())
                SetTimer(Handle(), kRestoreTimer, kRestoreInterval, nullptr);
        } else {
            previousTool_ = previousCategory_ = nullptr;
            keptPrevious_ = false;
            if (Handle())
                KillTimer(Handle(), kRestoreTimer);
        }
        ShowInBrowser(tool);
        picked_ = next;
        // Kept beside the object so that GetCurrentTool need not query for the interface at each
        // pointer move.
        pickedPlugin_ = PluginOf(next.Get());
        if (tool)
            MarkPickedTool(nextCategory.Get(), temporary);
        if (tool)
            TellDescription(tool);
    }
    // The new tool hears of this only after browser, chooser and status text are in step with it.
    SetActive(1);
    // A caller may name a setting: its row is selected in the browser, which then gets the focus
    // so that typing goes there.
    if (property && *property && browser_) {
        BSTR name = SysAllocString(property);
        BestEffort(browser_->SelectProperty(name));
        SysFreeString(name);
        if (const HWND browser = BrowserWindow())
            SetFocus(browser);
    }
    RedrawView();
}

// Marks the pick in the chooser that shows, without picking again. A null category means that the
// tool's place has to be looked up.
void CToolBoxPane::MarkPickedTool(IUserObject* category, bool temporary) noexcept
{
    IUserObject* tool = picked_.Get();
    if (!tool)
        return;
    const ComPtr<IUserObject> given(category);
    if (!showTree_ && listView_) {
        int index = FindListItem(tool);
        // A temporary pick does not switch the list to another category; it is marked only if it
        // happens to be listed.
        if (index < 0 && !temporary) {
            IUserObject* home = given ? given.Get() : CategoryOfTool(tool);
            if (home && FindComboItem(home) >= 0) {
                const ComPtr<IUserObject> held(home);
                // ApplyShowTree comes here outside a pick, and without this count ShowCategory
                // would drop the very tool being marked.
                const CCount nesting(selecting_);
                SendMessageW(combo_, CB_SETCURSEL, FindComboItem(home), 0);
                ShowCategory(held.Get());
                index = FindListItem(tool);
            }
        }
        if (index >= 0) {
            filling_ = true;
            // Index -1 means all rows: the old marks go first, then the one row gets them.
            // filling_ hides both from OnNotify.
            ListView_SetItemState(listView_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
            ListView_SetItemState(listView_, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ListView_EnsureVisible(listView_, index, FALSE);
            filling_ = false;
        }
    }
    if (showTree_ && tree_ && !treeSelecting_) {
        // A tool can stand in several categories, so the given one is tried first and then the
        // rest in order until an item turns up.
        HTREEITEM item = FindTreeItem(FindTreeItem(nullptr, given.Get()), tool);
        for (HTREEITEM group = TreeView_GetRoot(tree_); !item && group; group = TreeView_GetNextSibling(tree_, group))
            item = FindTreeItem(group, tool);
        if (item) {
            filling_ = true;
            TreeView_SelectItem(tree_, item);
            TreeView_EnsureVisible(tree_, item);
            filling_ = false;
        }
    }
}

void CToolBoxPane::OnRestoreTimer() noexcept
{
    // Ends a timer left running after the pick has stopped being temporary.
    if (!temporary_) {
        if (Handle())
            KillTimer(Handle(), kRestoreTimer);
        return;
    }
    // During a gesture the tool stays, even with the key up; a later tick looks again.
    if (gesture_ || !picked_)
        return;
    ULONG key = 0, modifiers = 0;
    // A value that cannot be read stays 0, and key 0 counts as released, so a temporary tool
    // without a key goes back at the first tick.
    BestEffort(picked_->GetValueDWORDByName(L"Key", &key));
    BestEffort(picked_->GetValueDWORDByName(L"Modifiers", &modifiers));
    bool held = key != 0 && KeyIsDown(int(key));
    constexpr struct {
        ULONG bit;
        int key;
    } kModifierKeys[] = {{1, VK_CONTROL}, {2, VK_MENU}, {4, VK_SHIFT}};
    // Each modifier the tool asks for must be down too: with modifiers 5, which is 1 + 4, letting
    // go of Ctrl or Shift ends the pick just as the key itself does.
    for (const auto& modifier : kModifierKeys)
        if (held && (modifiers & modifier.bit))
            held = KeyIsDown(modifier.key);
    if (held)
        return;
    // Copied first, because a pick that is not temporary clears both members. The return is not
    // recorded as a step.
    const ComPtr<IUserObject> previous = previousTool_, category = previousCategory_;
    SelectTool(previous.Get(), category.Get(), false, false);
    if (temporary_ && !previous) {
        // Nothing was picked before: the temporary pick ends with no tool.
        temporary_ = false;
        SelectTool(nullptr, nullptr, false, false);
    }
}

// ---- History ----

void CToolBoxPane::AddHistoryUnit(IUserObject* from, IUserObject* to) noexcept
{
    if (!history_ || replaying_ || !from || !to)
        return;
    // An id that cannot be read stays at -1. The unit is given ids and the root, not the tools
    // themselves.
    DWORD fromId = DWORD(-1), toId = DWORD(-1);
    BestEffort(from->GetID(&fromId));
    BestEffort(to->GetID(&toId));
    ComPtr<IUserClassRoot> root;
    BestEffort(to->GetRoot(root.put()));
    ComPtr<IOleUndoUnit> unit;
    if (FAILED(CToolHistoryUnit::Create(ShortName(from).c_str(), fromId, toId, root.Get(), unit.put())))
        return;
    BestEffort(history_->Add(unit.Get()));
    UpdateToolBar();
}

void CToolBoxPane::StepHistory(bool back) noexcept
{
    if (!history_)
        return;
    {
        // A tool picked while the step runs is not recorded, or going back would add a new unit of
        // its own. Null means the newest unit on that side.
        const CCount replay(replaying_);
        BestEffort(back ? history_->UndoTo(nullptr) : history_->RedoTo(nullptr));
    }
    UpdateToolBar();
}

// ---- Events ----

void CToolBoxPane::ForgetObject(IUserObject* object) noexcept
{
    if (!object)
        return;
    // Drops the object wherever it is the current, the previous or the last recorded tool, so that
    // neither the restore timer nor a new history unit goes back to it.
    if (SameComObject(object, picked_.Get()))
        SelectTool(nullptr, nullptr, false, false);
    if (SameComObject(object, previousTool_.Get()))
        previousTool_ = nullptr;
    if (SameComObject(object, historyTool_.Get()))
        historyTool_ = nullptr;
}

void CToolBoxPane::ReshowCategory() noexcept
{
    // The list is made again; the picked tool stays picked and selected.
    const ComPtr<IUserObject> category = category_, picked = picked_;
    // The count keeps ShowCategory from dropping the pick; only the row's marks are lost in the
    // refill and are set again below.
    const CCount nesting(selecting_);
    ShowCategory(category.Get());
    if (const int index = FindListItem(picked.Get()); index >= 0 && listView_) {
        filling_ = true;
        ListView_SetItemState(listView_, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        filling_ = false;
    }
}

void CToolBoxPane::OnShortcutEvent(tagVornEvent* event, IUserObject* shortcut) noexcept
{
    // May be null for a shortcut already taken out; the lookups then find nothing or the event's
    // own parent is used.
    const ComPtr<IUserObject> parent = ParentOf(shortcut);
    switch (event->type) {
    case eventConstructor:
        InsertToolItem(FindTreeItem(nullptr, parent.Get()), shortcut);
        ReshowCategory();
        break;
    case eventDestructor: {
        const ComPtr<IUserObject> target = TargetOf(shortcut);
        // The event's parent is preferred, since a shortcut being destroyed may have left its
        // category already.
        const ComPtr<IUserObject> from = event->destruct.parent ? ComPtr<IUserObject>(event->destruct.parent) : parent;
        if (HTREEITEM item = FindTreeItem(FindTreeItem(nullptr, from.Get()), target.Get())) {
            filling_ = true;
            TreeView_DeleteItem(tree_, item);
            filling_ = false;
        }
        // The row goes only if the shortcut was in the category shown; another category may offer
        // the same tool, and its row must stay.
        if (const int index = FindListItem(target.Get()); index >= 0 && SameComObject(from.Get(), category_.Get())) {
            filling_ = true;
            ListView_DeleteItem(listView_, index);
            filling_ = false;
        }
        ForgetObject(target.Get());
        break;
    }
    case eventMove: {
        const ComPtr<IUserObject> target = TargetOf(shortcut);
        // The item is taken from the old category and made anew in the new one. For a move inside
        // one category both are the same, and the reinsertion puts it at its new place.
        if (HTREEITEM item = FindTreeItem(FindTreeItem(nullptr, event->move.oldParent), target.Get())) {
            filling_ = true;
            TreeView_DeleteItem(tree_, item);
            filling_ = false;
        }
        InsertToolItem(FindTreeItem(nullptr, event->move.newParent), shortcut);
        if (SameComObject(event->move.oldParent, category_.Get()) ||
            SameComObject(event->move.newParent, category_.Get()))
            ReshowCategory();
        break;
    }
    case eventProperty:
        if (IsNamed(event->prop.Name, L"Target")) {
            const HTREEITEM group = FindTreeItem(nullptr, parent.Get());
            if (event->prop.oldValue) {
                // The items point at targets, so the old item can be found only through the old
                // value in the event. A variant of another type gives null and nothing is deleted.
                const ComPtr<IUserObject> old = [&] {
                    const VARIANT& value = *event->prop.oldValue;
                    return (V_VT(&value) == VT_UNKNOWN || V_VT(&value) == VT_DISPATCH) ? ObjectOf(V_UNKNOWN(&value))
                                                                                       : nullptr;
                }();
                if (HTREEITEM item = FindTreeItem(group, old.Get())) {
                    filling_ = true;
                    TreeView_DeleteItem(tree_, item);
                    filling_ = false;
                }
            }
            InsertToolItem(group, shortcut);
            ReshowCategory();
        }
        break;
    default:
        break;
    }
}

STDMETHODIMP CToolBoxPane::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !event->obj)
        return S_OK;
    // Handling an event can make the owner let go of the pane, so it holds itself to the end.
    const ComPtr<CToolBoxPane> hold(this);
    const ComPtr<IUserObject> object(event->obj);
    if (Derives(object.Get(), kClassToolShortcut)) {
        OnShortcutEvent(event, object.Get());
        return S_OK;
    }
    if (Derives(object.Get(), kClassToolCategory)) {
        switch (event->type) {
        case eventConstructor:
            AddCategory(object.Get(), false);
            break;
        case eventDestructor:
            RemoveCategory(object.Get());
            break;
        case eventMove:
            // Taken out and added again, this time with its shortcuts, because the old tree items
            // went with it.
            RemoveCategory(object.Get());
            AddCategory(object.Get(), true);
            break;
        case eventProperty:
            if (IsNamed(event->prop.Name, L"Name")) {
                // The tree keeps its own copy of the name and must be given the new one; the combo
                // box reads the name at each drawing and needs only a repaint.
                if (const HTREEITEM item = FindTreeItem(nullptr, object.Get())) {
                    const std::wstring name = ShortName(object.Get());
                    TVITEMW data{TVIF_TEXT};
                    data.hItem = item;
                    data.pszText = const_cast<wchar_t*>(name.c_str());
                    TreeView_SetItem(tree_, &data);
                }
                if (combo_)
                    InvalidateRect(combo_, nullptr, TRUE);
            }
            break;
        default:
            break;
        }
        return S_OK;
    }
    if (preferences_ && SameComObject(object.Get(), preferences_.Get())) {
        if (event->type != eventProperty)
            return S_OK;
        BOOL value = FALSE;
        // The new value is read from the object, not from the event. If that fails the member
        // keeps its state.
        if (IsNamed(event->prop.Name, L"RestoreTools") &&
            SUCCEEDED(object->GetValueBoolByName(L"RestoreTools", &value))) {
            restoreTools_ = value != FALSE;
        } else if (IsNamed(event->prop.Name, L"ShowTree") &&
                   SUCCEEDED(object->GetValueBoolByName(L"ShowTree", &value))) {
            showTree_ = value != FALSE;
            ApplyShowTree();
        } else if (IsNamed(event->prop.Name, L"ToolList")) {
            ComPtr<IUserObject> list;
            // A list that cannot be read becomes null, which empties the chooser; the default list
            // is used by Populate alone.
            if (FAILED(object->GetValueObjectRefByName(L"ToolList", list.put())))
                list = nullptr;
            LoadDisplayList(list.Get());
        }
        UpdateToolBar();
        return S_OK;
    }
    if (!Derives(object.Get(), kClassTool))
        return S_OK;
    switch (event->type) {
    case eventProperty:
        if (IsNamed(event->prop.Name, L"Name"))
            ReshowCategory();
        break;
    case eventMethodCall:
        if (IsNamed(event->method.Name, L"Select")) {
            const wchar_t* property = nullptr;
            // A single string parameter names the setting to show in the browser; other parameters
            // are ignored and the tool is just picked.
            if (event->method.numParams == 1 && event->method.paramValues &&
                V_VT(&event->method.paramValues[0]) == VT_BSTR)
                property = V_BSTR(&event->method.paramValues[0]);
            SelectTool(object.Get(), nullptr, false, false, property);
        } else if (IsNamed(event->method.Name, L"Refresh")) {
            // Null goes first so that the second call is a real change of selection and not the
            // same object again.
            ShowInBrowser(nullptr);
            ShowInBrowser(object.Get());
        }
        break;
    case eventCustom:
        if (IsNamed(event->custom.Name, L"activate")) {
            // With restoring on, the pick is temporary and keeps the present category; otherwise
            // it is lasting and MarkPickedTool looks the category up. Both are recorded.
            const ComPtr<IUserObject> category = restoreTools_ ? category_ : nullptr;
            SelectTool(object.Get(), category.Get(), restoreTools_, true);
        }
        break;
    default:
        break;
    }
    return S_OK;
}

STDMETHODIMP CToolBoxPane::OnRootNotify(const RootNotification* notification) noexcept
{
    if (notification && notification->code == rnRootActivated) {
        // Puts the browser back on the picked tool when the root becomes active; null is selected
        // in between here too.
        const ComPtr<IUserObject> picked = picked_;
        ShowInBrowser(nullptr);
        ShowInBrowser(picked.Get());
    }
    return S_OK;
}

// ---- The forwarding proxy ----

ComPtr<IVisualPlugin> CToolBoxPane::PluginOf(IUnknown* object) const noexcept
{
    // A null object, or one without the interface, gives null, so callers need to test only the
    // result.
    ComPtr<IVisualPlugin> plugin;
    if (object && FAILED(object->QueryInterface(IID_PPV_ARGS(plugin.put()))))
        plugin = nullptr;
    return plugin;
}

HRESULT CToolBoxPane::GetCurrentTool(IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    // Asked at every pointer move: the tools' interfaces are kept, not asked for each time.
    ComPtr<IVisualPlugin> plugin = gestureTool_ ? gesturePlugin_ : pickedPlugin_;
    *tool = plugin.Detach();
    // The caller gets a reference of its own. A gesture tool without the plugin interface gives
    // E_FAIL; the picked tool does not step in for it.
    return *tool ? S_OK : E_FAIL;
}

STDMETHODIMP CToolBoxPane::get_Name(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = SysAllocString(kSelectedToolName);
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CToolBoxPane::get_Version(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    // Asks the picked tool even during a gesture, unlike the pointer calls, which follow the
    // gesture's tool.
    const ComPtr<IVisualPlugin> plugin = PluginOf(picked_.Get());
    return plugin ? plugin->get_Version(pVal) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::get_Desc(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    const ComPtr<IVisualPlugin> plugin = PluginOf(picked_.Get());
    return plugin ? plugin->get_Desc(pVal) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::get_Key(ULONG* pVal) noexcept
{
    if (pVal)
        *pVal = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CToolBoxPane::get_Category(BSTR* pVal) noexcept
{
    if (pVal)
        *pVal = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CToolBoxPane::get_flags(ULONG* pVal) noexcept
{
    if (pVal)
        *pVal = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CToolBoxPane::Startup(IEditCharacter* host, ICharacterView* view) noexcept
{
    host_ = ComPtr<IEditCharacter>(host);
    view_ = ComPtr<ICharacterView>(view);
    // The old host's sink goes before the new one is made, so root notices come from one host at a
    // time. A null host leaves no sink.
    rootSink_.reset();
    if (host)
        rootSink_.reset(new (std::nothrow)
                            CSinkAdvise(host, static_cast<IRootNotifySink*>(this), __uuidof(IRootNotifySink)));
    return S_OK;
}

STDMETHODIMP CToolBoxPane::Shutdown() noexcept
{
    // Runs while view_ and host_ are still set, because dropping the pick asks the view to redraw.
    Clear();
    rootSink_.reset();
    host_ = nullptr;
    view_ = nullptr;
    return S_OK;
}

STDMETHODIMP CToolBoxPane::SetActive(LONG active) noexcept
{
    // SelectTool switches the old tool off before the count rises and the new one on after it
    // falls, so a call in between is answered with S_OK and passed to neither.
    if (selecting_)
        return S_OK;
    const ComPtr<IVisualPlugin> plugin = PluginOf(picked_.Get());
    return plugin ? plugin->SetActive(active) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    // The local reference keeps the tool alive through its own call, even if that call changes the
    // pick. The pointer and drawing methods below work the same way, and give E_FAIL when there is
    // no tool.
    ComPtr<IVisualPlugin> tool;
    return SUCCEEDED(GetCurrentTool(tool.put())) ? tool->SetStartPoint(button, pane, view, x, y) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    ComPtr<IVisualPlugin> tool;
    return SUCCEEDED(GetCurrentTool(tool.put())) ? tool->SetCurPoint(button, pane, view, x, y) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept
{
    ComPtr<IVisualPlugin> tool;
    return SUCCEEDED(GetCurrentTool(tool.put())) ? tool->SetLastPoint(button, pane, view) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept
{
    ComPtr<IVisualPlugin> tool;
    return SUCCEEDED(GetCurrentTool(tool.put())) ? tool->OnMouseMove(pane, view, x, y) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept
{
    ComPtr<IVisualPlugin> tool;
    return SUCCEEDED(GetCurrentTool(tool.put())) ? tool->OnSetCursor(pane, view, x, y, handled) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::Render(SHORT pane, SHORT view) noexcept
{
    ComPtr<IVisualPlugin> tool;
    return SUCCEEDED(GetCurrentTool(tool.put())) ? tool->Render(pane, view) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::Render2d(SHORT pane, SHORT view) noexcept
{
    ComPtr<IVisualPlugin> tool;
    ComPtr<IVisualPlugin2> tool2;
    // Drawing in 2D belongs to a second interface that a tool may lack; that counts as a failure
    // here, as having no tool does.
    if (FAILED(GetCurrentTool(tool.put())) || FAILED(tool.As(&tool2)) || !tool2)
        return E_FAIL;
    return tool2->Render2d(pane, view);
}

STDMETHODIMP CToolBoxPane::GetIcon(HICON* icon) noexcept
{
    if (!icon)
        return E_POINTER;
    *icon = nullptr;
    return picked_ ? picked_->GetIcon(icon) : E_FAIL;
}

STDMETHODIMP CToolBoxPane::SetGestureTool(IUnknown* tool, LONG set) noexcept
{
    if (set) {
        // From here until the call with set 0, SelectTool refuses picks and the restore timer
        // waits, so the tool cannot change in the middle of a drag.
        gesture_ = true;
        // The "(selected tool)" wrapper is not stored: it leads back to the pane, and
        // GetCurrentTool would return the pane itself. With gestureTool_ left null, the calls
        // reach the picked tool.
        if (!(tool && selectedWrapper_ && SameComObject(tool, selectedWrapper_.Get()))) {
            gestureTool_ = ObjectOf(tool);
            gesturePlugin_ = PluginOf(gestureTool_.Get());
        }
    } else {
        gestureTool_ = nullptr;
        gesturePlugin_ = nullptr;
        gesture_ = false;
    }
    return S_OK;
}

STDMETHODIMP CToolBoxPane::Apply(LONG flags) noexcept
{
    ComPtr<IToolApply> apply;
    // Applying is an extra that a tool may lack, so the interface is asked for at each call;
    // without it, or with no pick, the result is E_FAIL.
    if (!picked_ || FAILED(picked_->QueryInterface(IID_PPV_ARGS(apply.put()))) || !apply)
        return E_FAIL;
    return apply->Apply(flags);
}

} // namespace kinovane::tools
