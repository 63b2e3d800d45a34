/*
 * Lays out a model's textures as a grid of thumbnails and keeps it in step with the host.
 * SetEditCharacter subscribes to the host, whose events arrive in onEvent: a root refresh rebuilds
 * the grid, construction and destruction change one thumbnail, and changed pixels wait in
 * refreshQueue_ for the timer. Input, commands and events move selected_, an index into
 * thumbnails_; what it stands for is read through SelectedObject. Cell positions are computed from
 * the preview size, the client width and the scroll position, so a change to the grid is followed
 * by UpdateScrollRange and a repaint.
 */
#include "TextureView.h"

#include "GdiObjects.h"
#include "LustranoUI_h.h"
#include "ObjectClipboardInterface.h"
#include "clipboard/UserObjectDataObject.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <new>

namespace kinovane::views {

namespace {

constexpr DWORD kTextureClassId = 48;
// Constructor, destructor, refresh, property, selection and custom events.
constexpr ULONG kTextureEvents = 164003;
constexpr LONG kNamePropertyId = -800;
constexpr LONG kSelectedObjects = 2;
constexpr long kSelectionFlags = 2;
constexpr int kDragDistance = 6;
constexpr int kThumbnailMargin = 3;

} // namespace

CTextureView::CTextureView()
{
    points_.Add(this, IID_IPropertyNotifySink);
    selectionPoint_ = points_.Add(this, __uuidof(IQdCollectionEvents));
    menuPoint_ = points_.Add(this, __uuidof(ITextureViewEventSink));
}

// Listening stops first, and the window goes while the members still exist, because WM_DESTROY
// runs Clear and deletes the font.
CTextureView::~CTextureView()
{
    SetEditCharacter(nullptr);
    if (Exists())
        DestroyWindow(Handle());
}

HRESULT CTextureView::Create(CTextureView** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CTextureView();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HWND CTextureView::CreateViewWindow(HWND parent, const RECT& rect) noexcept
{
    const HWND window =
        CreateWindowOfClass(L"TextureView", 0, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN, rect, parent);
    // The grid may have been filled before there was a window, when UpdateScrollRange returns
    // without doing anything.
    if (window)
        UpdateScrollRange();
    return window;
}

// ---- ITextureView -------------------------------------------------------------------------------------

STDMETHODIMP CTextureView::get_PreviewWidth(LONG* width) noexcept
{
    if (!width)
        return E_POINTER;
    *width = previewWidth_;
    return S_OK;
}

// The cell layout follows the new width at once. Append reads the preview size when it makes a
// bitmap, so for the pictures the value counts from the next thumbnail made.
STDMETHODIMP CTextureView::put_PreviewWidth(LONG width) noexcept
{
    if (width != previewWidth_) {
        previewWidth_ = width;
        UpdateScrollRange();
        if (Exists())
            InvalidateRect(Handle(), nullptr, FALSE);
    }
    return S_OK;
}

STDMETHODIMP CTextureView::get_PreviewHeight(LONG* height) noexcept
{
    if (!height)
        return E_POINTER;
    *height = previewHeight_;
    return S_OK;
}

STDMETHODIMP CTextureView::put_PreviewHeight(LONG height) noexcept
{
    if (height != previewHeight_) {
        previewHeight_ = height;
        UpdateScrollRange();
        if (Exists())
            InvalidateRect(Handle(), nullptr, FALSE);
    }
    return S_OK;
}

// With no clipboard set the call succeeds and hands back null, so callers must test the pointer as
// well as the result.
STDMETHODIMP CTextureView::GetClipboard(IUnknown** clipboard) noexcept
{
    if (!clipboard)
        return E_POINTER;
    *clipboard = nullptr;
    if (clipboard_)
        return clipboard_->QueryInterface(IID_PPV_ARGS(clipboard));
    return S_OK;
}

STDMETHODIMP CTextureView::SetClipboard(IUnknown* clipboard) noexcept
{
    clipboard_ = ComPtr<IUnknown>(clipboard);
    return S_OK;
}

STDMETHODIMP CTextureView::GetEditCharacter(IEditCharacter** host) noexcept
{
    if (!host)
        return E_POINTER;
    *host = nullptr;
    if (host_)
        return host_->QueryInterface(IID_PPV_ARGS(host));
    return S_OK;
}

// Moves the view to another host, or to none when host is null. The thumbnails, folder and blitter
// that came from the old host are dropped first, and cookie_ goes back to zero so that one
// subscription is not stopped twice.
STDMETHODIMP CTextureView::SetEditCharacter(IEditCharacter* host) noexcept
{
    Clear();
    blitter_ = nullptr;
    if (host_ && cookie_)
        host_->StopListening(cookie_);
    cookie_ = 0;
    host_ = ComPtr<IEditCharacter>(host);
    if (host_) {
        // The blitter has to be in place before Listen, because the refresh that Listen sets off
        // already renders thumbnails with it; host_ is needed by then too, for GetModel.
        host_->CreateTextureBlitter(blitter_.put());
        // A new listener hears a refresh of the root at once, which fills the grid.
        host_->Listen(esActiveChar, this, kTextureEvents, ULONG(-1), ltClass, L"class:Texture", nullptr, &cookie_);
    }
    UpdateScrollRange();
    if (Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
    return S_OK;
}

STDMETHODIMP CTextureView::GetWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = Exists() ? Handle() : nullptr;
    return *window ? S_OK : E_FAIL;
}

// ---- selection ---------------------------------------------------------------------------------------

ComPtr<IUnknown> CTextureView::SelectedObject() const noexcept
{
    // An index outside the grid, such as -1 for no selection, falls through to the folder. The
    // result is null when there is no folder either, or when the query fails.
    ComPtr<IUnknown> object;
    if (selected_ >= 0 && selected_ < ThumbnailCount()) {
        if (ITexture* texture = thumbnails_[std::size_t(selected_)]->Texture())
            BestEffort(texture->QueryInterface(IID_PPV_ARGS(object.put())));
    } else if (folder_) {
        BestEffort(folder_->QueryInterface(IID_PPV_ARGS(object.put())));
    }
    return object;
}

STDMETHODIMP CTextureView::CountObjects(DWORD kind, ULONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    if (kind != kSelectedObjects)
        return E_FAIL;
    *count = SelectedObject() ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CTextureView::GetObjects(DWORD kind, ULONG count, IUnknown** objects) noexcept
{
    if (kind != kSelectedObjects || count == 0 || !objects)
        return E_FAIL;
    ComPtr<IUnknown> selected = SelectedObject();
    if (!selected)
        return E_FAIL;
    // Detach hands the reference to the caller, who must release it. One object is written however
    // large count is.
    objects[0] = selected.Detach();
    return S_OK;
}

void CTextureView::FireSelected() noexcept
{
    ComPtr<IDispatch> item;
    // item stays null when there is no object or it has no IDispatch, and the sinks are called all
    // the same.
    if (ComPtr<IUnknown> selected = SelectedObject())
        BestEffort(selected->QueryInterface(IID_PPV_ARGS(item.put())));
    // Several bases derive from IUnknown, so the cast through ITextureView picks one of them; a
    // direct conversion would be ambiguous.
    IUnknown* self = static_cast<ITextureView*>(this);
    FireEach<IQdCollectionEvents>(
        selectionPoint_, [&](IQdCollectionEvents* sink) { sink->ItemSelected(self, item.Get(), kSelectionFlags); });
}

// Callers that pass check as false can use -1 to clear the selection. Picking the index already
// selected does nothing, not even notify, which is why Delete changes selected_ before it selects
// the same index again.
void CTextureView::Select(int index, bool check, bool notify) noexcept
{
    if (check && (index < 0 || index >= ThumbnailCount()))
        return;
    if (index == selected_)
        return;
    const int old = selected_;
    selected_ = index;
    // True means that the whole window is already due for repainting, so the two cells are marked
    // only otherwise.
    if (!ScrollIntoView(index)) {
        RepaintCell(old);
        RepaintCell(index);
    }
    if (notify)
        FireSelected();
}

int CTextureView::IndexOf(IUnknown* object) const noexcept
{
    if (!object)
        return -1;
    // One object may be known by different interface pointers, here ITexture and IUserObject, so
    // comparing plain pointers could miss a match.
    for (std::size_t i = 0; i < thumbnails_.size(); ++i)
        if (SameComObject(thumbnails_[i]->Texture(), object))
            return int(i);
    return -1;
}

// ---- the grid ----------------------------------------------------------------------------------------

int CTextureView::Columns() const noexcept
{
    RECT client{0, 0, 0, 0};
    if (Exists())
        GetClientRect(Handle(), &client);
    // A client 500 pixels wide with cells of 134 gives 499 / 134 = 3 columns; a fourth needs 537.
    // The result is at least 1, even without a window, so callers can divide by it.
    return std::max(1, int((client.right - client.left - 1) / std::max(1, CellWidth())));
}

// With 3 columns, cells of 134 x 155 and row 1 scrolled to the top, index 7 lies in column 1 of
// row 2, so its corner is (134, 155). Rows above the first visible one get a negative top.
RECT CTextureView::CellRect(int index) const noexcept
{
    const int columns = Columns();
    const int left = (index % columns) * CellWidth();
    const int top = CellHeight() * (index / columns - FirstVisibleRow());
    return RECT{left, top, left + CellWidth(), top + CellHeight()};
}

int CTextureView::HitTest(int x, int y) const noexcept
{
    // Integer division rounds towards zero, so without this test a point just left of or above the
    // client area would count as column or row 0.
    if (x < 0 || y < 0)
        return -1;
    const int columns = Columns();
    const int row = y / std::max(1, CellHeight());
    const int column = x / std::max(1, CellWidth());
    const int rows = (ThumbnailCount() + columns - 1) / columns;
    if (row >= rows || column >= columns)
        return -1;
    const int index = column + (row + FirstVisibleRow()) * columns;
    // The last row may be partly filled: with 7 thumbnails in 3 columns, the cell of index 8 is
    // empty and gives -1.
    return index < ThumbnailCount() ? index : -1;
}

void CTextureView::UpdateScrollRange() noexcept
{
    if (!Exists())
        return;
    RECT client{};
    GetClientRect(Handle(), &client);
    const int columns = Columns();
    // Rounds up, so that a partly filled last row counts: 7 thumbnails in 3 columns make 9 / 3 = 3
    // rows.
    const int rows = (ThumbnailCount() + columns - 1) / columns;
    scroll_.SetScrollRange(SB_HORZ, 0, 0, 0);
    scroll_.SetScrollRange(SB_VERT, 0, rows, (client.bottom - client.top) / std::max(1, CellHeight()) + 1);
}

bool CTextureView::ScrollIntoView(int index) noexcept
{
    if (!Exists() || index < 0 || index >= ThumbnailCount())
        return false;
    RECT client{};
    GetClientRect(Handle(), &client);
    const RECT cell = CellRect(index);
    // A cell that is wholly visible needs no scrolling, and false tells Select to repaint the
    // single cells itself.
    if (cell.top >= client.top && cell.bottom <= client.bottom)
        return false;
    const int height = std::max(1, CellHeight());
    const int first = FirstVisibleRow();
    if (cell.top < client.top) {
        const int rows = std::max(1, int(client.top - cell.top) / height);
        scroll_.SetScrollPosition(SB_VERT, first - rows, false);
    } else {
        // With a client 400 high, cells of 155 and no scrolling, row 3 ends at 620: 220 / 155
        // gives 1 row, the cell would still end at 465, so a second row is added. A cell cut off
        // by less than one row height leaves rows at 0; the position then stays and the window is
        // only repainted.
        int rows = int(cell.bottom - client.bottom) / height;
        if (rows > 0 && cell.bottom - rows * height > client.bottom)
            ++rows;
        if (rows > 0)
            scroll_.SetScrollPosition(SB_VERT, first + rows, false);
    }
    InvalidateRect(Handle(), nullptr, FALSE);
    return true;
}

void CTextureView::RepaintCell(int index) noexcept
{
    // Select passes its old and new index here unchecked, so -1 and other indices outside the grid
    // must be ignored.
    if (!Exists() || index < 0 || index >= ThumbnailCount())
        return;
    const RECT cell = CellRect(index);
    InvalidateRect(Handle(), &cell, FALSE);
}

void CTextureView::OnScrolled(int, int, int, int)
{
    InvalidateRect(Handle(), nullptr, FALSE);
}

void CTextureView::OnScrollRedraw()
{
    if (Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

// ---- thumbnails --------------------------------------------------------------------------------------

void CTextureView::Clear() noexcept
{
    // Queue, timer, folder and selection go together with the thumbnails they refer to. The scroll
    // range and the repaint are left to the caller.
    thumbnails_.clear();
    refreshQueue_.clear();
    folder_ = nullptr;
    selected_ = -1;
    if (Exists())
        KillTimer(Handle(), kTextureRefreshTimer);
}

// On failure thumbnails_ is unchanged. The scroll range and the repaint are left to the caller, so
// that Rebuild does them once for the whole folder.
bool CTextureView::Append(ITexture* texture) noexcept
{
    try {
        // Allocation failures are caught below because an exception leaving a noexcept method
        // would end the program.
        auto thumbnail = std::make_unique<CTextureThumbnail>();
        if (!thumbnail->Create(previewWidth_, previewHeight_))
            return false;
        thumbnail->SetTexture(texture, blitter_.Get());
        thumbnails_.push_back(std::move(thumbnail));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CTextureView::Rebuild() noexcept
{
    thumbnails_.clear();
    if (folder_) {
        ComPtr<IUserObject> child;
        folder_->GetFirstChild(child.put());
        while (child) {
            ComPtr<ITexture> texture;
            // Children of the folder that are not textures are passed over.
            if (SUCCEEDED(child->QueryInterface(IID_PPV_ARGS(texture.put()))) && texture)
                Append(texture.Get());
            // The sibling goes into a pointer of its own, so child keeps its object alive until
            // GetNextSibling has returned.
            ComPtr<IUserObject> next;
            child->GetNextSibling(next.put());
            child = next;
        }
    }
    UpdateScrollRange();
    if (Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

// The index must be valid; OnDestroyed checks it first. Removing a thumbnail before the selected
// one shifts the selection: with 5 selected, removing 2 leaves 4, which is the same texture. No
// sink is notified.
void CTextureView::RemoveAt(int index) noexcept
{
    thumbnails_.erase(thumbnails_.begin() + index);
    if (index == selected_)
        selected_ = -1;
    else if (index < selected_)
        --selected_;
    UpdateScrollRange();
    if (Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

// ---- host events -------------------------------------------------------------------------------------

STDMETHODIMP CTextureView::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !event->obj)
        return S_OK;
    IUserObject* object = event->obj;
    switch (event->type) {
    case eventConstructor:
        OnConstructed(object);
        break;
    case eventDestructor:
        OnDestroyed(object);
        break;
    case eventRefresh:
        // Only a refresh of the root reloads the grid. If the model can't be reached, folder_
        // stays null after Clear and Rebuild leaves the grid empty.
        if (object->IsRoot() == S_OK) {
            Clear();
            ComPtr<IModel> model;
            if (host_ && SUCCEEDED(host_->GetModel(model.put())) && model)
                model->GetTextures(folder_.put());
            Rebuild();
        }
        break;
    case eventProperty:
        // The cast lets the property id match the negative constant as a signed number.
        if (LONG(event->prop.propID) == kNamePropertyId) {
            const int index = IndexOf(object);
            if (index >= 0) {
                thumbnails_[std::size_t(index)]->RefreshCaption();
                RepaintCell(index);
            }
        }
        break;
    case eventSelChange: {
        const int index = IndexOf(object);
        // An object that is not in the grid gives -1 and clears the selection. The sinks are not
        // notified, so a selection coming from the host is not echoed back.
        Select(index, false, false);
        break;
    }
    case eventCustom:
        if (event->custom.Name && _wcsicmp(event->custom.Name, L"RefreshTextureData") == 0) {
            const int index = IndexOf(object);
            if (index < 0)
                break;
            ComPtr<ITexture> texture(thumbnails_[std::size_t(index)]->Texture());
            // A texture is queued once however many edits it gets. Comparing pointers is enough
            // here, since both sides come from the thumbnail's own Texture().
            const bool queued = std::any_of(refreshQueue_.begin(), refreshQueue_.end(),
                                            [&](const ComPtr<ITexture>& t) { return t.Get() == texture.Get(); });
            try {
                if (!queued)
                    refreshQueue_.push_back(texture);
            } catch (const std::bad_alloc&) {
                break;
            }
            // Setting a timer that is already running starts its delay again, so edits at 0, 200
            // and 400 ms lead to one refresh at about 900 ms.
            if (Exists())
                SetTimer(Handle(), kTextureRefreshTimer, kTextureRefreshDelayMs, nullptr);
        }
        break;
    default:
        break;
    }
    return S_OK;
}

void CTextureView::OnConstructed(IUserObject* object) noexcept
{
    ComPtr<ITexture> texture;
    if (object->DerivesFromID(kTextureClassId) != S_OK || FAILED(object->QueryInterface(IID_PPV_ARGS(texture.put()))))
        return;
    // The texture may already be in the grid, for instance from a rebuild, and must not appear
    // twice.
    if (IndexOf(texture.Get()) >= 0 || !Append(texture.Get()))
        return;
    // The range has to include the new row before Select tries to scroll to it.
    UpdateScrollRange();
    // A texture made while the pane has the focus becomes its selection.
    if (Exists() && GetFocus() == Handle())
        Select(ThumbnailCount() - 1, true, true);
    if (Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void CTextureView::OnDestroyed(IUserObject* object) noexcept
{
    if (object->DerivesFromID(kTextureClassId) != S_OK)
        return;
    const int index = IndexOf(object);
    if (index < 0)
        return;
    // The queue holds references of its own, so the texture is taken out here as well, or the
    // queue would keep it until the timer ran.
    std::erase_if(refreshQueue_, [&](const ComPtr<ITexture>& t) { return SameComObject(t.Get(), object); });
    RemoveAt(index);
}

void CTextureView::OnRefreshTimer() noexcept
{
    // A window timer repeats until it is killed, and this one should run once for each batch.
    KillTimer(Handle(), kTextureRefreshTimer);
    // The batch is moved out first, so that an event arriving during the redraw can add to
    // refreshQueue_ without disturbing the loop.
    const std::vector<ComPtr<ITexture>> queued = std::move(refreshQueue_);
    refreshQueue_.clear();
    for (const ComPtr<ITexture>& texture : queued) {
        // The index is looked up now, because thumbnails may have moved or gone since the texture
        // was queued.
        const int index = IndexOf(texture.Get());
        if (index >= 0)
            thumbnails_[std::size_t(index)]->SetTexture(texture.Get(), blitter_.Get());
    }
    InvalidateRect(Handle(), nullptr, FALSE);
}

// ---- commands ----------------------------------------------------------------------------------------

STDMETHODIMP CTextureView::Exec(const GUID*, DWORD command, DWORD, VARIANT*, VARIANT*) noexcept
{
    ComPtr<IObjectClipboard> clipboard;
    // Without an object clipboard no command is tried, and S_FALSE is returned whatever the
    // command is.
    if (!clipboard_ || FAILED(clipboard_->QueryInterface(IID_PPV_ARGS(clipboard.put()))))
        return S_FALSE;
    ComPtr<IUnknown> selected = SelectedObject();
    switch (command) {
    case OLECMDID_CUT:
        return clipboard->Cut(selected.Get());
    case OLECMDID_COPY:
        return clipboard->Copy(selected.Get());
    case OLECMDID_PASTE:
        return clipboard->Paste(selected.Get(), nullptr, 0);
    case OLECMDID_DELETE:
        return Delete();
    default:
        return OLECMDERR_E_NOTSUPPORTED;
    }
}

HRESULT CTextureView::Delete() noexcept
{
    ComPtr<IObjectClipboard> clipboard;
    if (!clipboard_ || FAILED(clipboard_->QueryInterface(IID_PPV_ARGS(clipboard.put()))))
        return E_FAIL;
    // The index is saved before the call, because RemoveAt resets selected_ while the clipboard
    // deletes the texture.
    const int index = selected_;
    const HRESULT hr = clipboard->Delete(SelectedObject().Get());
    if (SUCCEEDED(hr)) {
        // The destructor event has taken the thumbnail out: the next texture
        // now holds the index.
        selected_ = -2;
        // The value -2 equals no index, so Select can't return early as if nothing had changed.
        // Deleting index 2 of 5 selects the former index 3; deleting index 4 leaves no such index,
        // Select ignores it, and -2 becomes -1.
        Select(index, true, true);
        if (selected_ == -2)
            selected_ = -1;
    }
    return hr;
}

STDMETHODIMP CTextureView::QueryContinueDrag(BOOL escape, DWORD keys) noexcept
{
    if (escape)
        return DRAGDROP_S_CANCEL;
    // A drag can begin with either button, so the drop comes when neither is held.
    if (!(keys & (MK_LBUTTON | MK_RBUTTON)))
        return DRAGDROP_S_DROP;
    return S_OK;
}

STDMETHODIMP CTextureView::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    return points_.Enum(points);
}

STDMETHODIMP CTextureView::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    return points_.Find(iid, point);
}

void CTextureView::FireContextMenu(POINT client) noexcept
{
    POINT screen = client;
    ClientToScreen(Handle(), &screen);
    ComPtr<IUnknown> selected = SelectedObject();
    FireEach<ITextureViewEventSink>(
        menuPoint_, [&](ITextureViewEventSink* sink) { sink->OnContextMenu(screen.x, screen.y, selected.Get()); });
}

void CTextureView::StartDrag() noexcept
{
    ComPtr<IUnknown> selected = SelectedObject();
    ComPtr<IUserObject> object;
    // Tracking and capture end before DoDragDrop, which runs its own mouse loop until the drop; a
    // later mouse move must not start a second drag.
    dragState_ = 0;
    ReleaseCapture();
    ComPtr<IDataObject> data;
    if (!selected || FAILED(selected->QueryInterface(IID_PPV_ARGS(object.put()))) ||
        FAILED(CreateUserObjectDataObject(object.Get(), data.put())))
        return;
    DWORD effect = DROPEFFECT_NONE;
    DoDragDrop(data.Get(), static_cast<IDropSource*>(this), DROPEFFECT_LINK, &effect);
}

// ---- painting ----------------------------------------------------------------------------------------

void CTextureView::PaintInto(HDC dc) noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    // RestoreDC at the end undoes the text colours, the background mode and, above all, the
    // clipping that the loop builds up.
    const int saved = SaveDC(dc);
    const CSelectObject font(dc, font_ ? HGDIOBJ(font_) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    const int columns = Columns();
    // Painting starts with the first cell of the top visible row and stops at the first cell below
    // the client area.
    for (int i = FirstVisibleRow() * columns; i >= 0 && i < ThumbnailCount(); ++i) {
        const RECT cell = CellRect(i);
        if (cell.top >= client.bottom)
            break;
        const bool selected = i == selected_;
        uikit::FillSysColor(dc, cell, selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const CTextureThumbnail& thumbnail = *thumbnails_[std::size_t(i)];
        BitBlt(dc, cell.left + kThumbnailMargin, cell.top + kThumbnailMargin, thumbnail.Width(), thumbnail.Height(),
               thumbnail.Dc(), 0, 0, SRCCOPY);
        RECT caption{cell.left + kThumbnailMargin, cell.top + previewHeight_ + kThumbnailMargin,
                     cell.left + previewWidth_, cell.bottom};
        DrawTextA(dc, thumbnail.Caption().c_str(), int(thumbnail.Caption().size()), &caption,
                  DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        // Each finished cell is taken out of the clip region, so the last fill colours only the
        // gaps around the cells and nothing is painted over, which avoids flicker.
        ExcludeClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
    }
    uikit::FillSysColor(dc, client, COLOR_WINDOW);
    RestoreDC(dc, saved);
}

// ---- the window --------------------------------------------------------------------------------------

LRESULT CTextureView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The scroll handler sees each message first, and one that it handles goes no further.
    bool handled = false;
    const LRESULT scrolled = scroll_.HandleMessage(message, wParam, lParam, handled);
    if (handled)
        return scrolled;
    const POINT point = uikit::PointOf(lParam);
    switch (message) {
    case WM_CREATE: {
        CWindowDc screen(nullptr);
        LOGFONTW font{};
        // Converts 8 points to pixels: at 96 dpi, 8 * 96 / 72 rounds to 11. The minus sign asks
        // for character height rather than cell height.
        font.lfHeight = -MulDiv(8, GetDeviceCaps(screen.Dc(), LOGPIXELSY), 72);
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfQuality = ANTIALIASED_QUALITY;
        font.lfPitchAndFamily = VARIABLE_PITCH;
        wcscpy(font.lfFaceName, L"MS Sans Serif");
        font_ = CreateFontIndirectW(&font);
        return 0;
    }
    case WM_DESTROY:
        // Clear also kills the timer, which needs the window handle while it still exists.
        Clear();
        if (font_)
            DeleteObject(font_);
        font_ = nullptr;
        return 0;
    case WM_SIZE:
        UpdateScrollRange();
        InvalidateRect(Handle(), nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because PaintInto covers the whole client area itself.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        const CPaintContext paint(Handle(), wParam);
        PaintInto(paint.Dc());
        return 0;
    }
    case WM_TIMER:
        if (wParam == kTextureRefreshTimer)
            OnRefreshTimer();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Both buttons select before a drag or menu can follow, so those act on the thumbnail
        // clicked. A click on empty space selects -1, which makes the folder the current object.
        if (point.x >= 0 && point.y >= 0)
            Select(HitTest(point.x, point.y), false, true);
        // Capture keeps the moves and the button release coming when the pointer leaves the
        // window.
        SetCapture(Handle());
        SetFocus(Handle());
        dragState_ = message == WM_LBUTTONDOWN ? 1 : 2;
        downPoint_ = point;
        return 0;
    case WM_MOUSEMOVE:
        // The drag begins at 7 pixels from the button press in either direction; 6 is still a
        // click.
        if (dragState_ != 0 &&
            (std::abs(point.x - downPoint_.x) > kDragDistance || std::abs(point.y - downPoint_.y) > kDragDistance))
            StartDrag();
        return 0;
    case WM_CAPTURECHANGED:
        dragState_ = 0;
        return 0;
    case WM_LBUTTONUP:
        dragState_ = 0;
        ReleaseCapture();
        return 0;
    case WM_RBUTTONUP:
        dragState_ = 0;
        ReleaseCapture();
        // The message is not passed to Default, so Windows makes no WM_CONTEXTMENU from it and the
        // sinks hear of the click once.
        FireContextMenu(point);
        return 0;
    case WM_CONTEXTMENU: {
        // This message carries screen coordinates, or -1 when it comes from the keyboard; the menu
        // then opens at the client's top left corner.
        POINT client = uikit::PointOf(lParam);
        if (lParam == -1)
            client = POINT{0, 0};
        else
            ScreenToClient(Handle(), &client);
        FireContextMenu(client);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        ComPtr<IUnknown> selected = SelectedObject();
        FireEach<ITextureViewEventSink>(menuPoint_,
                                        [&](ITextureViewEventSink* sink) { sink->OnActivateObject(selected.Get()); });
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        // Steps past either end are ignored because check is true: with 3 columns, Up from index 1
        // asks for -2 and nothing changes. With no selection, Right picks index 0.
        case VK_LEFT:
            Select(selected_ - 1, true, true);
            break;
        case VK_RIGHT:
            Select(selected_ + 1, true, true);
            break;
        case VK_UP:
            Select(selected_ - Columns(), true, true);
            break;
        case VK_DOWN:
            Select(selected_ + Columns(), true, true);
            break;
        case VK_DELETE:
            Delete();
            break;
        default:
            return Default(message, wParam, lParam);
        }
        return 0;
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move the focus between its controls.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
        // Gaining the focus reports the current object again, even when selected_ has not changed
        // and Select would stay silent.
        if (SelectedObject())
            FireSelected();
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

} // namespace kinovane::views
