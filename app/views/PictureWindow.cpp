/*
 * Shows one texture in a modeless dialog. LoadTexture converts the locked pixels into a 32-bit DIB
 * kept selected in a memory DC, and Paint composes that DIB and a white surround in a back buffer
 * before copying it to the window. SetPicture comes before CreateModeless, because WM_INITDIALOG
 * loads the stored texture and subscribes to the stored host. After that, host events replace the
 * texture and mouse drags change the pan. WM_DESTROY drops the picture and the subscription, and
 * WM_NCDESTROY gives back the reference the window held on its object.
 */
#include "PictureWindow.h"
#include "WindowRouting.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"

#include <algorithm>
#include <new>

namespace kinovane::views {

namespace {

// eventRefresh | eventSelChange.
constexpr ULONG kPictureEvents = 32800;
constexpr LONG kPaletteEntries = 256;
// The size kept while no pixels have been read; a window opened on an empty texture asks for a 256
// x 256 client area because of it.
constexpr int kEmptySize = 256;
constexpr COLORREF kWhite = 0xFFFFFF;

void FillWhite(HDC dc, const RECT& rect) noexcept
{
    const CGdiObject<HBRUSH> white(CreateSolidBrush(kWhite));
    FillRect(dc, &rect, white.Get());
}

} // namespace

HRESULT CPictureWindow::Create(CPictureWindow** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CPictureWindow();
    return *out ? S_OK : E_OUTOFMEMORY;
}

CPictureWindow::~CPictureWindow()
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
}

void CPictureWindow::SetPicture(IEditCharacter* host, ITexture* texture) noexcept
{
    host_ = ComPtr<IEditCharacter>(host);
    texture_ = ComPtr<ITexture>(texture);
    if (window_)
        LoadTexture(texture);
}

HWND CPictureWindow::CreateModeless(HWND parent, HINSTANCE resources) noexcept
{
    // A second call returns the existing window and ignores its arguments.
    if (window_)
        return window_;
    // The object travels as lParam of WM_INITDIALOG, so window_ is already set when this call
    // returns.
    return CreateDialogParamW(resources ? resources : GetModuleHandleW(nullptr),
                              MAKEINTRESOURCEW(kPictureWindowTemplate), parent, &CPictureWindow::Procedure,
                              reinterpret_cast<LPARAM>(this));
}

// The selection ends before the bitmap goes, since GDI does not delete a bitmap that is selected
// into a DC; the DC goes last.
void CPictureWindow::DropPicture() noexcept
{
    pictureSelected_.reset();
    picture_.Reset();
    pictureDc_.reset();
}

void CPictureWindow::LoadTexture(ITexture* texture) noexcept
{
    // These defaults stay when the texture is null, empty or cannot be locked.
    width_ = height_ = sourceWidth_ = sourceHeight_ = kEmptySize;
    DropPicture();
    texture_ = ComPtr<ITexture>(texture);
    if (texture_) {
        LONG w = 0, h = 0;
        BestEffort(texture_->get_Width(&w));
        BestEffort(texture_->get_Height(&h));
        // An empty texture shows the white background; nothing to redraw.
        if (w == 0 || h == 0)
            return;
        eTextureFormat format = BGRA_8888;
        BestEffort(texture_->get_PixelFormat(&format));
        tagPaletteColor palette[kPaletteEntries] = {};
        texture_->GetPalette(0, kPaletteEntries, palette);
        LONG pitch = 0;
        BYTE* pixels = nullptr;
        // The lock writes w and h again, so the sizes kept are those of the locked pixels, not
        // those read above.
        if (SUCCEEDED(texture_->LockTexture(&w, &h, &pitch, &pixels))) {
            width_ = int(w);
            height_ = int(h);
            std::unique_ptr<CMemoryDc> dc(new (std::nothrow) CMemoryDc(nullptr));
            void* bits = nullptr;
            if (dc && *dc && pixels && w > 0 && h > 0)
                picture_ = CreateDib32(dc->Dc(), width_, height_, true, &bits);
            if (picture_) {
                pictureDc_ = std::move(dc);
                pictureSelected_.emplace(pictureDc_->Dc(), picture_.Get());
                ComPtr<ITextureBlitter> blitter;
                if (SUCCEEDED(texture_->CreateTextureBlitter(blitter.put())) && blitter) {
                    // Rows of 32-bit pixels need no padding, so the pitch is w * 4: 24 pixels take
                    // 96 bytes. Both rectangles are w x h, so the blit changes the pixel format
                    // but not the scale.
                    tagImageInfo destination{w, h, BGRA_8888, w * 4, static_cast<BYTE*>(bits), 0, nullptr};
                    tagImageInfo source{w, h, format, pitch, pixels, kPaletteEntries, palette};
                    blitter->Stretch(&destination, 0, 0, w, h, &source, 0, 0, w, h);
                }
            }
            // Reached whether or not a picture could be made, so a successful lock is paired with
            // an unlock.
            texture_->UnlockTexture();
            sourceWidth_ = width_;
            sourceHeight_ = height_;
        }
    }
    if (window_)
        InvalidateRect(window_, nullptr, FALSE);
}

// A selection change loads the object only if it is a texture, so selecting something else keeps
// the picture. A refresh of the root asks the host for its selection instead and loads null when
// that is no texture, which clears the window.
STDMETHODIMP CPictureWindow::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !event->obj)
        return S_OK;
    if (event->type == eventSelChange) {
        ComPtr<ITexture> texture;
        if (SUCCEEDED(event->obj->QueryInterface(IID_PPV_ARGS(texture.put()))) && texture)
            LoadTexture(texture.Get());
    } else if (event->type == eventRefresh && event->obj->IsRoot() == S_OK) {
        ComPtr<IUserObject> selection;
        ComPtr<ITexture> texture;
        if (host_ && SUCCEEDED(host_->GetSelection(selection.put())) && selection)
            BestEffort(selection->QueryInterface(IID_PPV_ARGS(texture.put())));
        LoadTexture(texture.Get());
    }
    return S_OK;
}

INT_PTR CALLBACK CPictureWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CPictureWindow*>(lParam);
        // The window holds the object until it is gone.
        NewReference(self);
        // OnInitDialog, reached through HandleMessage below, already works on window_.
        self->window_ = window;
    }
    auto* self = DialogObject<CPictureWindow>(window, message, lParam);
    if (!self)
        return FALSE;
    const INT_PTR result = self->HandleMessage(message, wParam, lParam);
    // WM_NCDESTROY is the last message of a window. The release may delete self, so it follows the
    // handling of the message, and only the saved result is used after it.
    if (message == WM_NCDESTROY) {
        ForgetDialogObject(window);
        self->window_ = nullptr;
        ReleaseReference(self);
    }
    return result;
}

void CPictureWindow::OnInitDialog() noexcept
{
    LoadTexture(texture_.Get());
    if (host_)
        host_->Listen(esActiveChar, this, kPictureEvents, ULONG(-1), ltInstance, nullptr, nullptr, &cookie_);
    if (!texture_)
        return;
    // The window's own styles, so that the client area is the picture's size.
    RECT frame{0, 0, sourceWidth_, sourceHeight_};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND owner = nullptr;
    if (host_)
        host_->GetWindow(&owner);
    RECT over{};
    if (!owner || !GetWindowRect(owner, &over))
        return;
    MONITORINFO monitor{sizeof monitor};
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // Centres the window on the owner: an owner from 100 to 700 and a width of 256 give x = (100 +
    // 700 - 256) / 2 = 272.
    int x = (over.left + over.right - width) / 2;
    int y = (over.top + over.bottom - height) / 2;
    // The outer max wins when the window is larger than the work area, so its left and top edges
    // stay in view.
    x = std::max(int(work.left), std::min(x, int(work.right) - width));
    y = std::max(int(work.top), std::min(y, int(work.bottom) - height));
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPictureWindow::OnDestroy() noexcept
{
    LoadTexture(nullptr);
    backSelected_.reset();
    back_.Reset();
    backDc_.reset();
    if (host_) {
        if (cookie_)
            host_->StopListening(cookie_);
        cookie_ = 0;
        HWND owner = nullptr;
        // Posted rather than sent, so the owner handles it later, when the handle in wParam serves
        // only to tell which window closed.
        if (SUCCEEDED(host_->GetWindow(&owner)) && owner)
            PostMessageW(owner, kPictureWindowClosed, reinterpret_cast<WPARAM>(window_), 0);
    }
    host_ = nullptr;
}

// The pan is in picture pixels and is scaled by the zoom: at zoom 1 a pan of 10 puts a 96 pixel
// wide picture at x = 10 to 105.
void CPictureWindow::DrawPicture(HDC dc, const RECT& rect) noexcept
{
    const int x = int(zoom_ * panX_), y = int(zoom_ * panY_);
    const int w = int(zoom_ * float(width_)), h = int(zoom_ * float(height_));
    StretchBlt(dc, x, y, w, h, pictureDc_->Dc(), 0, 0, sourceWidth_, sourceHeight_, SRCCOPY);
    // White goes only around the picture, whose rectangle is clipped out. The back buffer's DC
    // outlives this paint, so without the restore the exclusion would also clip later pictures.
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, x, y, x + w, y + h);
    FillWhite(dc, rect);
    RestoreDC(dc, saved);
}

void CPictureWindow::Paint(WPARAM given) noexcept
{
    const CPaintContext paint(window_, given);
    RECT client{};
    GetClientRect(window_, &client);
    if (!back_ && client.right > 0 && client.bottom > 0) {
        std::unique_ptr<CMemoryDc> dc(new (std::nothrow) CMemoryDc(paint.Dc()));
        void* bits = nullptr;
        if (dc && *dc)
            back_ = CreateDib32(dc->Dc(), client.right, client.bottom, true, &bits);
        if (back_) {
            backDc_ = std::move(dc);
            backSelected_.emplace(backDc_->Dc(), back_.Get());
            backSize_ = SIZE{client.right, client.bottom};
        }
    }
    // With no back buffer the drawing goes straight to the window's DC.
    const HDC target = back_ ? backDc_->Dc() : paint.Dc();
    if (picture_ && width_ > 0 && height_ > 0)
        DrawPicture(target, client);
    else
        FillWhite(target, client);
    if (back_)
        BitBlt(paint.Dc(), 0, 0, backSize_.cx, backSize_.cy, backDc_->Dc(), 0, 0, SRCCOPY);
}

INT_PTR CPictureWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // The casts keep the sign: while the mouse is captured it can be left of or above the client
    // area, and 0xFFFB must read as -5.
    const POINT point{short(LOWORD(lParam)), short(HIWORD(lParam))};
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        Paint(wParam);
        return TRUE;
    case WM_SIZE:
        // Paint makes a buffer only when there is none, so dropping it here is what gives the next
        // one the new size.
        backSelected_.reset();
        back_.Reset();
        backDc_.reset();
        InvalidateRect(window_, nullptr, FALSE);
        return TRUE;
    case WM_ERASEBKGND:
        // A dialog procedure hands its real result over in DWLP_MSGRESULT. 1 says the background
        // is erased, which avoids a flash before Paint covers the whole client area.
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, 1);
        return TRUE;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            HCURSOR cursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kPanCursor));
            SetCursor(cursor ? cursor : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEALL)));
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    case WM_LBUTTONDOWN:
        SetFocus(window_);
        downPoint_ = lastPoint_ = point;
        dragging_ = true;
        SetCapture(window_);
        return TRUE;
    case WM_MOUSEMOVE:
        if (dragging_) {
            // Dividing by the zoom undoes the factor in DrawPicture, so the picture moves as far
            // as the mouse does.
            panX_ += float(point.x - lastPoint_.x) / zoom_;
            panY_ += float(point.y - lastPoint_.y) / zoom_;
            InvalidateRect(window_, nullptr, FALSE);
        }
        lastPoint_ = point;
        return TRUE;
    case WM_LBUTTONUP:
        // Releasing the capture sends WM_CAPTURECHANGED, which ends the drag; losing the capture
        // to another window ends it the same way.
        ReleaseCapture();
        return TRUE;
    case WM_CAPTURECHANGED:
        dragging_ = false;
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window_);
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace kinovane::views
