/*
 * Creates the character view, runs its window procedure and decides when a frame is drawn and
 * shown. A change reaches ScheduleRedraw, which notes the area and starts a one-shot timer; the
 * tick invalidates the window, and WM_PAINT hands the finished frame to the presenter. The same
 * window messages start and stop the renderer, whose images are made and dropped through the
 * renderer-site callbacks. Resizing, redrawing and texture uploads are each held by a counter that
 * PreventUpdates moves. The resize and redraw counters start at 1, so the view neither follows its
 * window's size nor schedules a frame until a caller has released both.
 */
#include "CharacterView.h"

#include "LustranoUI_h.h"
#include "ViewPropertyChange.h"
#include "SinkAdvise.h"
#include "UiMessages.h"

namespace kinovane {

namespace {

constexpr wchar_t kViewClassName[] = L"KinovaneCharacterView";
// Timer IDs are shared by everything that sets a timer on this window, so the toolkit must not use
// 1 for its own.
constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT kRedrawDelayMs = 10;

// Picks the messages that go straight to the element tree, by number range. WM_SETCURSOR,
// WM_CAPTURECHANGED and WM_MOUSELEAVE lie outside these ranges, which is why HandleMessage routes
// them in cases of its own.
bool IsToolkitMessage(UINT message) noexcept
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSEWHEEL) || (message >= WM_KEYFIRST && message <= 264) ||
           (message >= 5120 && message <= 5312);
}

} // namespace

// Fills all 256 slots, so a lookup by any BYTE bone ID finds a usable matrix even when the
// skeleton lacks that bone. The `present` entries stay 0 until bones are built.
BoneSet::BoneSet() noexcept
{
    const tagMatrix identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    for (int i = 0; i < 256; ++i)
        posed[i] = bind[i] = skinning[i] = normal[i] = identity;
}

// ---- creation ----------------------------------------------------------------

CCharacterView::CCharacterView() : bones_(std::make_unique<BoneSet>()), root_(*this)
{
    const MaterialRecord white{{1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, 40};
    defaultMaterial_ = currentMaterial_ = white;
    // The device keeps the address of gdiScreen_. That member is declared before gdiDevice_, so it
    // is destroyed after it; keep that order.
    gdiDevice_.Attach(new CGdiDevice(&gdiScreen_));
    for (SHORT i = 0; i < kPaneCount; ++i)
        panes_[std::size_t(i)] = std::make_unique<CViewportPane>(*this, i);
    // Indexed by pane number: pane 0 is the 3D view, then left, top and front. Each pane has a
    // camera state for every direction, and all are reset here so that a later change of direction
    // finds a valid one before any preferences are bound.
    static constexpr SHORT kDirections[kPaneCount] = {view3D, viewLeft, viewTop, viewFront};
    for (std::size_t i = 0; i < kPaneCount; ++i) {
        panes_[i]->direction = kDirections[i];
        for (int d = 0; d < kViewDirectionCount; ++d)
            panes_[i]->Camera().ResetView(d, settings_.axisLength, settings_.coordSystem);
    }
    programFolder_ = ProgramFolderOfMainModule();
    propertyPoint_ = nullptr;
    points_.Add(this, IID_IPropertyNotifySink);
    // FirePropertyChanged fires through the point kept here, so it reaches the sinks connected for
    // IQdCollectionEvents.
    propertyPoint_ = points_.Add(this, __uuidof(IQdCollectionEvents));
    mousePoint_ = points_.Add(this, __uuidof(IViewMouseSink));
    renderPoint_ = points_.Add(this, __uuidof(IViewRenderSink));
    postRenderPoint_ = points_.Add(this, __uuidof(IViewPostRenderSink));
}

// DestroyWindow sends WM_DESTROY before it returns, so OnDestroy runs while the members are still
// alive. It works only on the thread that created the window, so the last reference must be
// released there. Unbind and ReleaseRenderStates are called again for a view that never had a
// window, and so must bear a second call.
CCharacterView::~CCharacterView()
{
    if (Exists())
        DestroyWindow(Handle());
    Unbind();
    ReleaseRenderStates();
    shaders_.Clear(static_cast<IScreenDevice*>(this));
}

HRESULT CCharacterView::Create(CCharacterView** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The constructor allocates and can throw, while this function is noexcept. `*out` is assigned
    // only after construction has succeeded, so it stays null on failure.
    return ComBoundary([&] {
        *out = new CCharacterView();
        return S_OK;
    });
}

HRESULT CreateCharacterView(REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<CCharacterView> view;
    if (HRESULT hr = CCharacterView::Create(view.put()); FAILED(hr))
        return hr;
    // The local pointer gives up the first reference on return. The caller is left with the one
    // QueryInterface added, or, if the interface is refused, the view is destroyed here.
    return view->QueryInterface(iid, out);
}

// The result is a bare void*, so each cast has to select the exact interface before the type is
// lost: with this many bases, a pointer to the object itself would lead to the wrong method table.
// The parts are members of the view, so their pointers are valid only as long as the view is.
void* CCharacterView::FindInterface(REFIID iid) noexcept
{
    if (iid == __uuidof(ICharacterView) || iid == IID_IDispatch)
        return static_cast<ICharacterViewPrivate*>(this);
    if (iid == __uuidof(IViewCapture))
        return static_cast<IViewCapture*>(&capture_);
    if (iid == __uuidof(IVornHitTest) || iid == __uuidof(IVornHitTest2))
        return static_cast<IVornHitTest2*>(&hitTest_);
    if (iid == __uuidof(IVornHitVisit))
        return static_cast<IVornHitVisit*>(&hitVisit_);
    return CComObject::FindInterface(iid);
}

// WM_CREATE is handled before this returns, so OnCreate has already run when the caller gets the
// handle. Anything that steers it, such as HoldRendererStart or SetProgramFolder, has to be called
// earlier.
HWND CCharacterView::CreateViewWindow(HWND parent, const RECT& rect) noexcept
{
    return CreateWindowOfClass(kViewClassName, 0, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect,
                               parent);
}

// ---- the window --------------------------------------------------------------

LRESULT CCharacterView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Everything here runs inside the window procedure: nothing may escape.
    try {
        if (IsToolkitMessage(message)) {
            bool handled = false;
            const LRESULT result = root_.RouteMessage(message, wParam, lParam, handled);
            if (handled)
                return result;
            return Default(message, wParam, lParam);
        }
        switch (message) {
        case WM_CREATE:
            OnCreate();
            return 0;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_SIZE:
            OnSize();
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        // Returning 0 for WM_ERASEBKGND leaves the old picture in place until OnPaint covers it,
        // which avoids flicker. Swallowing WM_CONTEXTMENU keeps DefWindowProc from passing it on
        // to the parent window.
        case WM_ERASEBKGND:
        case WM_CONTEXTMENU:
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CAPTURECHANGED:
        case WM_MOUSELEAVE: {
            bool handled = false;
            const LRESULT result = root_.RouteMessage(message, wParam, lParam, handled);
            return handled ? result : Default(message, wParam, lParam);
        }
        case WM_SETCURSOR: {
            bool handled = false;
            const LRESULT result = root_.RouteMessage(message, wParam, lParam, handled);
            return handled ? result : Default(message, wParam, lParam);
        }
        // The toolkit sees every timer first. If it reported ID 1 as handled, OnTimer would not
        // run, timerPending_ would stay true and no further redraw timer would be set.
        case WM_TIMER: {
            bool handled = false;
            const LRESULT result = root_.RouteMessage(message, wParam, lParam, handled);
            if (handled)
                return result;
            if (wParam == kRedrawTimer)
                OnTimer();
            return 0;
        }
        default:
            return Default(message, wParam, lParam);
        }
    } catch (...) {
        // A handler that throws leaves its message to the default processing, as if the view had
        // not known it.
        return Default(message, wParam, lParam);
    }
}

void CCharacterView::OnCreate()
{
    presenter_.Choose(Handle());
    // The hidden window is needed only when the presenter reads frames back. The renderer list
    // must know it before StartRenderer, which initialises the renderer.
    if (presenter_.ReadsBack() && renderWindow_.Create(Handle()))
        renderers_.SetDeviceWindow(renderWindow_.Handle());
    if (rendererHeld_) {
        // Until the renderer starts, the focus and capture that the panes
        // ask for go to the view's window, as the started screens give them.
        redirected_.Attach(nullptr, Handle());
        root_.SetScreen(&redirected_);
    } else {
        StartRenderer();
    }
    for (auto& pane : panes_)
        root_.AddChild(pane.get(), 0, pane->Number());
    root_.Create();
    RECT client{};
    GetClientRect(Handle(), &client);
    // The size is set directly here because OnSize ignores WM_SIZE while layoutCounter_ is still
    // 1.
    root_.SetRect(client);
    // OLE takes a reference on the view here and gives it back in RevokeDragDrop, so the view
    // outlives its other references for as long as it is registered.
    RegisterDragDrop(Handle(), static_cast<IDropTarget*>(this));
    // Redraw(0) works on the focused pane, so one is given the focus from the start.
    panes_[0]->SetFocus(true);
}

void CCharacterView::StartRenderer() noexcept
{
    if (rendererStarted_ || !Exists())
        return;
    // Set before the work begins, so a call arriving during the start returns at once instead of
    // starting a second renderer.
    rendererStarted_ = true;
    renderers_.Enumerate(programFolder_, &gdiScreen_);
    // The GDI screen stands in for the themes the renderers are handed.
    renderers_.InitFromChoice(programFolder_, Handle(), *this, &gdiScreen_);
    root_.SetScreen(CurrentScreen());
}

// The order matters: the panes leave the root and the timer stops first, so nothing asks for a
// frame during the teardown. The renderer is stopped while its screen still exists, then the root
// lets go of that screen before the list is cleared. The hidden window goes after the renderer
// that may be using it.
void CCharacterView::OnDestroy() noexcept
{
    for (auto& pane : panes_)
        root_.RemoveChild(pane.get());
    RevokeDragDrop(Handle());
    KillTimer(Handle(), kRedrawTimer);
    timerPending_ = false;
    SelectObjects(0, nullptr, 8);
    Unbind();
    renderers_.StopCurrent(*this);
    root_.SetScreen(nullptr);
    renderers_.Clear();
    if (renderWindow_.Exists())
        DestroyWindow(renderWindow_.Handle());
    ReleaseRenderStates();
}

void CCharacterView::OnSize()
{
    // A size change is skipped here, not queued; PreventUpdates does the same steps with the size
    // current at the release.
    if (layoutCounter_ != 0)
        return;
    renderWindow_.Follow(Handle());
    if (IScreenObject* screen = CurrentScreen())
        screen->Resize();
    LayOut();
    RedrawAll();
}

void CCharacterView::LayOut()
{
    RECT client{};
    if (Exists())
        GetClientRect(Handle(), &client);
    root_.SetRect(client);
}

void CCharacterView::OnPaint()
{
    // BeginPaint validates the update region. It must run even when nothing is drawn, or Windows
    // would send WM_PAINT again and again.
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(Handle(), &paint);
    if (!drawing_) {
        if (IScreenObject* screen = CurrentScreen()) {
            // Decides who draws the frame. If the device answers Reserved30(0) with success,
            // OnTimer has drawn it and this only shows it. With no device, as on the GDI screen,
            // or with a failing answer, the frame is drawn here. OnTimer tests the opposite
            // condition, so a tick gives one frame either way; change both together.
            if (!renderers_.Device() || FAILED(renderers_.Device()->Reserved30(0))) {
                root_.ClearDirtyRects();
                DrawFrame();
            }
            presenter_.Show(screen, renderers_.Device(), Handle());
        } else {
            // No screen exists before a held renderer is started. The background is not erased
            // either, so the window has to be filled here.
            RECT client{};
            GetClientRect(Handle(), &client);
            FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        }
    }
    EndPaint(Handle(), &paint);
}

void CCharacterView::OnTimer()
{
    if (IScreenDevice* device = renderers_.Device(); device && SUCCEEDED(device->Reserved30(0)))
        DrawFrame();
    InvalidateRect(Handle(), nullptr, FALSE);
    // SetTimer repeats until it is killed; killing it on the first tick makes it a one-shot.
    // Clearing timerPending_ lets the next change set it again.
    KillTimer(Handle(), kRedrawTimer);
    timerPending_ = false;
}

void CCharacterView::DrawFrame()
{
    if (drawing_)
        return;
    IScreenObject* screen = CurrentScreen();
    if (!screen)
        return;
    const RECT rect = root_.GetRect();
    if (!screen->BeginFrame())
        return;
    if (DrawingDevice()) {
        // The whole root is marked dirty, so a frame always covers everything, whatever smaller
        // areas ScheduleRedraw collected.
        root_.AddDirtyRect(rect);
        root_.Paint(screen, rect);
    } else {
        screen->FillRect(&rect, UiSystemColor(COLOR_WINDOW));
    }
    screen->EndFrame();
    ++framesDrawn_;
}

// A device set for recording wins over the renderer's. The GDI device is given only while the GDI
// screen is current; a different screen without a device gets null, and DrawFrame then just fills
// it with the window colour.
IScreenDevice* CCharacterView::DrawingDevice() const noexcept
{
    if (deviceOverride_)
        return deviceOverride_.Get();
    if (IScreenDevice* device = renderers_.Device())
        return device;
    return renderers_.Screen() == &gdiScreen_ ? gdiDevice_.Get() : nullptr;
}

IScreenObject* CCharacterView::CurrentScreen() const noexcept
{
    IScreenObject* screen = renderers_.Screen();
    if (screen && renderers_.Device() && renderWindow_.Exists()) {
        // Attached anew on each call, because the renderer's screen can change between calls. The
        // result points to a member of the view and carries no reference for the caller.
        redirected_.Attach(screen, Handle());
        return &redirected_;
    }
    return screen;
}

// Compares renderers_.Screen() and not CurrentScreen(), which may return the redirecting wrapper.
// On the GDI screen 0xFF336699 becomes 0x00336699; elsewhere the alpha byte is kept.
UiColor CCharacterView::SurfaceColor(ULONG oleColor) const noexcept
{
    return renderers_.Screen() == &gdiScreen_ ? (oleColor & 0x00FFFFFFu) : oleColor;
}

// ---- renderer site -------------------------------------------------------------

void CCharacterView::OnRendererStarted()
{
    // Through the view's own device, which refuses shaders: the default
    // shader handle stays 0, as it always has.
    SetBatchSize(kViewBatchSize);
    CreateShader(SHADER_VERTEX, nullptr, 0, 0, &defaultShader_);
    // The images of the textures are made again on the new renderer.
    modelTextures_.RecreateImages(&images_, Blitter());
    viewTextures_.RecreateImages(&images_, Blitter());
}

void CCharacterView::OnRendererStopping() noexcept
{
    if (defaultShader_)
        DeleteShader(SHADER_VERTEX, defaultShader_);
    defaultShader_ = 0;
    shaders_.Clear(static_cast<IScreenDevice*>(this));
    // Images belong to the renderer that made them, so they are destroyed before it goes. The
    // textures stay in the caches, and OnRendererStarted makes their images again.
    modelTextures_.DestroyImages(&images_);
    viewTextures_.DestroyImages(&images_);
}

// ---- redraws -------------------------------------------------------------------

STDMETHODIMP CCharacterView::ScheduleRedraw(CUiElement* node) noexcept
{
    // A request made now is dropped, not remembered. When the last hold on redraws ends,
    // PreventUpdates makes up for it by redrawing everything.
    if (drawing_ || redrawCounter_ != 0)
        return S_OK;
    // The toolkit keeps the area; the window is invalidated on the tick, so
    // any number of changes before it make one frame.
    if (node)
        root_.AddDirtyRect(node->GetRectInTop());
    if (!timerPending_ && Exists()) {
        timerPending_ = true;
        SetTimer(Handle(), kRedrawTimer, kRedrawDelayMs, nullptr);
    }
    return S_OK;
}

STDMETHODIMP CCharacterView::RedrawPane(SHORT pane) noexcept
{
    if (!IsValidPane(pane))
        return E_INVALIDARG;
    return ScheduleRedraw(panes_[std::size_t(pane)].get());
}

STDMETHODIMP CCharacterView::Redraw(LONG bUpdateAll) noexcept
{
    if (bUpdateAll || settings_.redrawAllViewports)
        return ScheduleRedraw(&root_);
    // With the focus outside the panes this passes null: no area is added, but the timer is still
    // set and the frame is drawn.
    return ScheduleRedraw(FocusedPane());
}

STDMETHODIMP CCharacterView::PreventUpdates(ULONG updateFlags, LONG bPrevent) noexcept
{
    // Returns true only for the release that brings the counter to 0, so holds can be nested: two
    // holds give 2, the first release gives 1 and does nothing, the second gives 0 and runs the
    // held work. Calls must balance, as a release too many gives -1, which still counts as held.
    auto count = [&](ULONG flag, int& counter) {
        if (!(updateFlags & flag))
            return false;
        counter += bPrevent ? 1 : -1;
        return !bPrevent && counter == 0;
    };
    if (count(PF_RESIZE, layoutCounter_)) {
        renderWindow_.Follow(Handle());
        if (IScreenObject* screen = CurrentScreen())
            screen->Resize();
        LayOut();
    }
    // Redraw only sets the timer, so the texture uploads below are done before the frame that uses
    // them.
    if (count(PF_REDRAW, redrawCounter_))
        Redraw(TRUE);
    if (count(PF_TEXTURE_CACHE, textureCounter_))
        for (const CTextureRefreshQueue::Refresh& held : heldRefreshes_.Take())
            if (CTextureCache::Entry* entry = modelTextures_.Find(held.texture.Get()))
                modelTextures_.Upload(*entry, held.rect, held.recreate, &images_, Blitter());
    return S_OK;
}

// ---- notifications ---------------------------------------------------------------

STDMETHODIMP CCharacterView::FireOnRender(SHORT pane, SHORT viewDir) noexcept
{
    return ComBoundary([&] {
        // What the sinks return is ignored, so one that fails does not change the result.
        FireEach<IViewRenderSink>(renderPoint_, [&](IViewRenderSink* sink) { sink->OnRender(pane, viewDir); });
        return S_OK;
    });
}

STDMETHODIMP CCharacterView::FireOnViewChanged(SHORT pane, SHORT viewDir) noexcept
{
    return ComBoundary([&] {
        FireEach<IViewRenderSink>(renderPoint_, [&](IViewRenderSink* sink) { sink->OnViewChanged(pane, viewDir); });
        return S_OK;
    });
}

STDMETHODIMP CCharacterView::FireOnPostRender(SHORT pane, SHORT viewDir) noexcept
{
    return ComBoundary([&] {
        FireEach<IViewPostRenderSink>(postRenderPoint_,
                                      [&](IViewPostRenderSink* sink) { sink->OnPostRender(pane, viewDir); });
        return S_OK;
    });
}

STDMETHODIMP CCharacterView::FirePropertyChanged(DISPID dispid, LPCWSTR name) noexcept
{
    return FireViewPropertyChanged(propertyPoint_, static_cast<ICharacterView*>(this), dispid, name);
}

STDMETHODIMP CCharacterView::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    return points_.Enum(points);
}

STDMETHODIMP CCharacterView::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    return points_.Find(iid, point);
}

// ---- time, layout and panes ------------------------------------------------------

STDMETHODIMP CCharacterView::get_Time(ULONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = time_;
    return S_OK;
}

STDMETHODIMP CCharacterView::put_Time(ULONG newVal) noexcept
{
    time_ = newVal;
    // Redraws just the focused pane, unless the redrawAllViewports setting is on.
    return Redraw(0);
}

STDMETHODIMP CCharacterView::get_Layout(SHORT* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = layout_;
    return S_OK;
}

STDMETHODIMP CCharacterView::put_Layout(SHORT newVal) noexcept
{
    // Stored before the root lays out, so a read of LayoutValue() during the layout gets the new
    // value. The value is not range-checked, and the change is announced even when it equals the
    // old one.
    layout_ = newVal;
    root_.Layout();
    RedrawAll();
    return FirePropertyChanged(13, L"Layout");
}

STDMETHODIMP CCharacterView::GetPaneCount(SHORT* pcount) noexcept
{
    if (!pcount)
        return E_POINTER;
    *pcount = kPaneCount;
    return S_OK;
}

STDMETHODIMP CCharacterView::GetPaneRect(SHORT pane, RECT* prect) noexcept
{
    if (!IsValidPane(pane))
        return E_INVALIDARG;
    if (!prect)
        return E_POINTER;
    *prect = panes_[std::size_t(pane)]->GetRectInTop();
    return S_OK;
}

CViewportPane* CCharacterView::FocusedPane() noexcept
{
    CUiElement* focus = root_.GetFocusElement();
    for (auto& pane : panes_)
        if (pane.get() == focus)
            return pane.get();
    return nullptr;
}

// `out` must not be null. It is set to null for an invalid pane, so callers may test either the
// result or the pointer.
HRESULT CCharacterView::PaneArgument(SHORT pane, CViewportPane** out) noexcept
{
    *out = IsValidPane(pane) ? panes_[std::size_t(pane)].get() : nullptr;
    return *out ? S_OK : E_INVALIDARG;
}

// ---- back images ---------------------------------------------------------------------

STDMETHODIMP CCharacterView::GetBackImage(SHORT view, BSTR* pbstrFile) noexcept
{
    if (!pbstrFile)
        return E_POINTER;
    *pbstrFile = nullptr;
    // Indexes the six entries of backImages_. A direction without a picture gives an empty string,
    // so null is left to mean that memory ran out.
    if (view < 0 || view > 5)
        return E_FAIL;
    *pbstrFile = SysAllocString(backImages_[std::size_t(view)].file.c_str());
    return *pbstrFile ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CCharacterView::SetBackImage(SHORT view, BSTR bstrFile) noexcept
{
    // The setters accept a direction outside 0 to 5 and do nothing, while the getters answer it
    // with E_FAIL.
    if (view < 0 || view > 5)
        return S_OK;
    return ComBoundary([&] {
        BackImage& image = backImages_[std::size_t(view)];
        // Copied before the old picture is touched: if the allocation throws, the image keeps its
        // file and texture. A null string clears the picture.
        std::wstring file = bstrFile ? bstrFile : L"";
        if (image.texture)
            viewTextures_.Remove(image.texture.Get(), &images_);
        image.texture = nullptr;
        image.file = std::move(file);
        LoadBackImage(image);
        RedrawAll();
        return S_OK;
    });
}

STDMETHODIMP CCharacterView::GetBackImageParams(SHORT view, float* pscale, float* poffsetX, float* poffsetY) noexcept
{
    // Each output may be null. Those given are zeroed first, so they hold 0 even when the call
    // fails.
    for (float* out : {pscale, poffsetX, poffsetY})
        if (out)
            *out = 0;
    if (view < 0 || view > 5)
        return E_FAIL;
    const BackImage& image = backImages_[std::size_t(view)];
    if (pscale)
        *pscale = image.scale;
    if (poffsetX)
        *poffsetX = image.offsetX;
    if (poffsetY)
        *poffsetY = image.offsetY;
    return S_OK;
}

STDMETHODIMP CCharacterView::SetBackImageParams(SHORT view, float scale, float offsetX, float offsetY) noexcept
{
    if (view < 0 || view > 5)
        return S_OK;
    BackImage& image = backImages_[std::size_t(view)];
    // A scale that is zero, negative or NaN fails this test and leaves the old one, though the
    // offsets below are still taken. Others are clamped: 25 becomes 10 and 0.001 becomes 0.01.
    if (scale > 0)
        image.scale = std::min(std::max(scale, 0.01f), 10.0f);
    image.offsetX = offsetX;
    image.offsetY = offsetY;
    return ScheduleRedraw(&root_);
}

} // namespace kinovane
