/*
 * Draws a gizmo with a row of tool icons over a pane and decides for each press whether it changes
 * the current tool, sets that tool's locks, moves the gizmo or goes on to the tool. Startup
 * restores the positions and builds the icon list, and the current tool is then looked up through
 * the host by its wrapper path whenever it is needed. SetStartPoint settles who owns the drag and
 * records it in dragTool_, consumed_ and movingWidget_, which SetCurPoint follows and SetLastPoint
 * clears. Hit tests and drawing share positions_, which Render2d also keeps within the pane and
 * shutdown writes back to the registry.
 */
#include "WidgetTool.h"

#include "RegistryKey.h"
#include "TextConversion.h"
#include "ScreenDevice.h"
#include "ViewDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kinovane::xformtools {

namespace {

constexpr wchar_t kWrapperFolder[] = L"./Schema/ToolWrappers/";
// The 2D states the gizmo sets and puts back.
constexpr ULONG kAlphaBlend = 3;
constexpr ULONG kBlendFactor = 6;
constexpr ULONG kColourBlend = 7;
// Two triangles that share the diagonal from point 0 to point 2.
constexpr USHORT kQuadIndex[] = {0, 1, 2, 0, 2, 3};
// Four triangles over six points: 0-1-3 and 0-3-4 fill the middle, 1-2-3 and 0-4-5 add the two
// remaining corners.
constexpr USHORT kHexagonIndex[] = {0, 1, 3, 0, 3, 4, 1, 2, 3, 0, 4, 5};
// The index is the handle number, so the order must match the handles. The last text belongs to no
// handle; it is shown for the rest of the circle.
constexpr const wchar_t* kHandleTips[] = {L"Restrict to X Axis",
                                          L"Restrict to Y Axis",
                                          L"Restrict to Z Axis",
                                          L"Restrict to X-Y Plane",
                                          L"Restrict to X-Z Plane",
                                          L"Restrict to Y-Z Plane",
                                          L"Free",
                                          L"Click + drag to move widget"};
constexpr int kMoveWidgetTip = 7;

// A lock that cannot be read counts as off.
bool ReadLock(IUserObject* wrapper, const wchar_t* name) noexcept
{
    BOOL on = FALSE;
    return SUCCEEDED(wrapper->GetValueBoolByName(name, &on)) && on;
}

// The fallback serves only a missing object; a value that cannot be read or converted gives 0.
ULONG ReadColour(IUserObject* grid, const wchar_t* name, ULONG fallback) noexcept
{
    if (!grid)
        return fallback;
    VARIANT value;
    VariantInit(&value);
    if (FAILED(grid->GetValueByName(name, &value)))
        return 0;
    // A colour may come as a signed or an unsigned 32-bit value.
    VARIANT number;
    VariantInit(&number);
    ULONG colour = 0;
    // A negative signed value does not fit VT_UI4, so that conversion fails and the signed one
    // takes over: -65536 becomes 0xFFFF0000. Only the source value is cleared afterwards, since
    // the converted one is a plain integer that owns nothing.
    if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_UI4)))
        colour = V_UI4(&number);
    else if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)))
        colour = ULONG(V_I4(&number));
    VariantClear(&value);
    return colour;
}

void FillShape(IVornRender2D* drawing, int handle) noexcept
{
    WidgetShape shape = WidgetHandleShape(handle);
    const bool hexagon = handle == kWidgetFreeHandle;
    drawing->DrawTrisIndex(shape.points, shape.count, const_cast<USHORT*>(hexagon ? kHexagonIndex : kQuadIndex),
                           hexagon ? 12 : 6);
}

void OutlineShape(IVornRender2D* drawing, int handle) noexcept
{
    WidgetShape shape = WidgetHandleShape(handle);
    drawing->DrawPoly(shape.points, shape.count, TRUE);
}

} // namespace

std::string WidgetKeyName(const wchar_t* widgetName)
{
    // One product key for the program's settings: the widgets' places live beside them.
    // The name as ANSI text, at most 63 characters.
    const std::wstring name(widgetName ? widgetName : L"");
    return "Software\\Ostravel\\Kinovane 1.3.3\\" + WideToAnsi(std::wstring_view(name).substr(0, 63));
}

// Looks the tool up by path on every call, so no pointer to it is kept between calls except
// dragTool_ during a press. An index outside the list, such as the -1 of a missed icon, gives
// null, which lets callers pass a hit test result straight in.
ComPtr<IUserObject> CWidgetTool::Wrapper(int index) noexcept
{
    ComPtr<IUserObject> ui;
    ComPtr<IUserObject> wrapper;
    if (index < 0 || size_t(index) >= tools_.size() || !editChar_ || FAILED(editChar_->GetUserInterface(ui.put())) ||
        !ui || FAILED(ui->GetObjectByPath(tools_[size_t(index)].path.c_str(), wrapper.put())))
        return nullptr;
    return wrapper;
}

// Returns 0 only when no image could be created. If the lock or the bitmap fails, the image is
// still returned and its tool keeps its place in the row; a missing bitmap leaves the pixels at
// zero, which come out as opaque black in a format with alpha.
LONG CWidgetTool::MakeImage(IVornRender2D* drawing, int bitmap) noexcept
{
    LONG width = 0, height = 0, format = 0;
    const LONG image = drawing->CreateImage(16, 16, BGRA_8888, &width, &height, &format);
    if (!image) {
        BestEffort(editChar_->LogText(L"CWidgetTool::CreateImage failed"));
        return 0;
    }
    tagRECT rect{0, 0, 16, 16};
    LONG pitch = 0;
    BYTE* bits = nullptr;
    if (FAILED(drawing->LockImage(image, &rect, &pitch, &format, &bits)) || !bits) {
        BestEffort(editChar_->LogText(L"CWidgetTool::CreateImage: LockImage failed"));
        return image;
    }
    HBITMAP picture = static_cast<HBITMAP>(
        LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(bitmap), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    DWORD pixels[16 * 16] = {};
    if (!picture) {
        BestEffort(editChar_->LogText(L"CWidgetTool::CreateImage: LoadBitmap failed"));
    } else {
        // Asks for 32-bit pixels whatever the depth of the resource. The positive height requests
        // bottom-up rows, which the copy below turns over.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 16;
        info.bmiHeader.biHeight = 16;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        GetDIBits(screen, picture, 0, 16, pixels, &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        DeleteObject(picture);
    }
    // Cyan is the see-through colour; every other pixel is opaque.
    const bool withAlpha = format == BGRA_8888 || format == RGBA_8888;
    // Target rows are stepped by the pitch, which may be wider than 16 pixels. Row 0 reads from
    // pixel 240, the start of the last source row.
    for (int row = 0; row < 16 && pitch > 0; ++row) {
        // The bitmap's rows run bottom-up.
        auto* target = reinterpret_cast<DWORD*>(bits + size_t(row) * size_t(pitch));
        for (int column = 0; column < 16; ++column) {
            // The top byte is masked off so that the comparison with cyan sees colour alone. Red,
            // 0x00FF0000, becomes 0xFFFF0000 with alpha, and 0xFF0000FF once red and blue are
            // swapped for RGBA.
            DWORD p = pixels[(15 - row) * 16 + column] & 0xFFFFFF;
            if (withAlpha && p != 0x00FFFF)
                p |= 0xFF000000;
            if (format == RGBA_8888)
                p = (p & 0xFF00FF00) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
            target[column] = p;
        }
    }
    BestEffort(drawing->UnlockImage(image));
    return image;
}

void CWidgetTool::OnStartup() noexcept
{
    CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, WidgetKeyName(info_.name).c_str(), KEY_READ)) {
        // Each pane takes 8 bytes, two floats, so a stored value of 16 bytes sets panes 0 and 1
        // and leaves panes 2 and 3 as they were.
        BYTE stored[sizeof positions_] = {};
        // A shorter value restores only the panes it holds.
        if (const auto size = ReadBinary(key.Handle(), kWidgetPositionValue, stored, sizeof stored))
            std::memcpy(positions_, stored, *size);
    }
    ComPtr<IVornRender2D> drawing;
    if (!info_.widget || !viewer_ || !editChar_ ||
        FAILED(viewer_->QueryInterface(__uuidof(IVornRender2D), reinterpret_cast<void**>(drawing.put()))) || !drawing)
        return;
    for (const WrappedTool& tool : info_.widget->tools) {
        // The limit counts the tools kept, not those tried, so a tool without an icon does not use
        // up a place. Indexes into tools_ can therefore differ from those in the widget's own
        // list.
        if (tools_.size() >= 6)
            break;
        // A tool whose icon cannot be made is left out.
        if (const LONG image = MakeImage(drawing.Get(), tool.bitmap))
            tools_.push_back({image, std::wstring(kWrapperFolder) + tool.name});
    }
}

void CWidgetTool::OnShutdown() noexcept
{
    CRegistryKey key;
    if (key.Create(HKEY_CURRENT_USER, WidgetKeyName(info_.name).c_str(), KEY_WRITE))
        WriteBinary(key.Handle(), kWidgetPositionValue, positions_, sizeof positions_);
    ComPtr<IVornRender2D> drawing;
    if (viewer_)
        BestEffort(viewer_->QueryInterface(__uuidof(IVornRender2D), reinterpret_cast<void**>(drawing.put())));
    // The images were made by the view's drawing interface and have to be destroyed through it,
    // before the list that holds their handles is emptied.
    for (const Entry& entry : tools_)
        if (drawing && entry.image)
            BestEffort(drawing->DestroyImage(entry.image));
    // Startup appends to this list, so a widget started a second time would otherwise keep entries
    // with destroyed images. Letting go of dragTool_ ends the hold on a tool whose drag was cut
    // short.
    tools_.clear();
    dragTool_ = nullptr;
}

// ---- the current tool's properties ----

STDMETHODIMP CWidgetTool::GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept
{
    // The widget's own type information answers only when no current tool with IDispatch is found.
    if (const auto tool = Current<IDispatch>())
        return tool->GetTypeInfo(index, locale, info);
    return CXformTool::GetTypeInfo(index, locale, info);
}

STDMETHODIMP CWidgetTool::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept
{
    if (const auto tool = Current<IDispatch>())
        return tool->GetIDsOfNames(iid, names, count, locale, ids);
    return CXformTool::GetIDsOfNames(iid, names, count, locale, ids);
}

// The id has to come from the same tool that answered GetIDsOfNames. Once another icon is clicked,
// the same number may stand for a different property, so callers need to look the name up again.
STDMETHODIMP CWidgetTool::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO* exception, UINT* argument) noexcept
{
    if (const auto tool = Current<IDispatch>())
        return tool->Invoke(id, iid, locale, flags, params, result, exception, argument);
    return CXformTool::Invoke(id, iid, locale, flags, params, result, exception, argument);
}

STDMETHODIMP CWidgetTool::MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept
{
    // Unlike the dispatch methods, the property interfaces have no answer of the widget's own:
    // without a current tool that supports them they return E_FAIL.
    const auto tool = Current<ICategorizeProperties>();
    return tool ? tool->MapPropertyToCategory(id, category) : E_FAIL;
}

STDMETHODIMP CWidgetTool::GetCategoryName(PROPCAT category, LCID locale, BSTR* name) noexcept
{
    const auto tool = Current<ICategorizeProperties>();
    return tool ? tool->GetCategoryName(category, locale, name) : E_FAIL;
}

STDMETHODIMP CWidgetTool::GetDisplayString(DISPID id, BSTR* text) noexcept
{
    const auto tool = Current<IPerPropertyBrowsing>();
    return tool ? tool->GetDisplayString(id, text) : E_FAIL;
}

STDMETHODIMP CWidgetTool::MapPropertyToPage(DISPID id, CLSID* page) noexcept
{
    const auto tool = Current<IPerPropertyBrowsing>();
    return tool ? tool->MapPropertyToPage(id, page) : E_FAIL;
}

STDMETHODIMP CWidgetTool::GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept
{
    const auto tool = Current<IPerPropertyBrowsing>();
    return tool ? tool->GetPredefinedStrings(id, strings, cookies) : E_FAIL;
}

STDMETHODIMP CWidgetTool::GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept
{
    const auto tool = Current<IPerPropertyBrowsing>();
    return tool ? tool->GetPredefinedValue(id, cookie, value) : E_FAIL;
}

// ---- the tool protocol ----

STDMETHODIMP CWidgetTool::SetActive(LONG active) noexcept
{
    // 0 is a valid animation type and -1 means none, hence the comparison with zero. The offer is
    // made only on activation, before the tool itself is told.
    if (active && info_.widget && info_.widget->animationType >= 0)
        OfferAnimationType(editChar_.Get(), info_.widget->animationType, info_.name);
    if (const auto tool = Current<IVisualPlugin>())
        return tool->SetActive(active);
    return S_OK;
}

// Derives the outlined handle from the tool's own locks, which may have been set before it became
// current. When the wrapper is not found, the previous outline stays.
void CWidgetTool::ConstraintFromLocks(int index) noexcept
{
    const ComPtr<IUserObject> wrapper = Wrapper(index);
    if (!wrapper)
        return;
    const bool locks[3] = {ReadLock(wrapper.Get(), L"LockX"), ReadLock(wrapper.Get(), L"LockY"),
                           ReadLock(wrapper.Get(), L"LockZ")};
    constraintShape_ = WidgetHandleOfLocks(locks);
}

// The widget answers property requests with those of its current tool, so a change of tool or
// locks changes what its own wrapper presents. The refresh is a courtesy: a failure at any step is
// ignored.
void CWidgetTool::RefreshOwnWrapper() noexcept
{
    ComPtr<IUserObject> ui;
    ComPtr<IUserObject> own;
    if (editChar_ && SUCCEEDED(editChar_->GetUserInterface(ui.put())) && ui &&
        SUCCEEDED(ui->GetObjectByPath((std::wstring(kWrapperFolder) + info_.name).c_str(), own.put())) && own)
        BestEffort(own->InvokeMethod(L"refresh", nullptr, 0, nullptr, 0));
}

// Tests the targets in a fixed order: handle, icon, the rest of the circle, then the tool. The
// first match takes the press, and a pane outside 0 to 3 is refused before any state changes.
STDMETHODIMP CWidgetTool::SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (!ValidPane(pane))
        return E_INVALIDARG;
    movingWidget_ = false;
    if (editChar_)
        BestEffort(editChar_->DisplayHelpText(nullptr, 0));
    // The tool is held from the press on, so the whole drag goes to the one that received its
    // start.
    dragTool_ = Current<IVisualPlugin>();
    const float wx = x - positions_[pane][0];
    const float wy = y - positions_[pane][1];
    const int count = int(tools_.size());
    // Handles respond only when the current tool has IDispatch. Otherwise a press on one goes on
    // to the icon and circle tests below and can move the gizmo.
    if (dragTool_ && Current<IDispatch>()) {
        if (const int handle = WidgetHandleAt(wx, wy); handle >= 0) {
            bool locks[3];
            WidgetHandleLocks(handle, locks);
            if (const ComPtr<IUserObject> wrapper = Wrapper(current_)) {
                const wchar_t* names[] = {L"LockX", L"LockY", L"LockZ"};
                for (int axis = 0; axis < 3; ++axis) {
                    VARIANT value;
                    VariantInit(&value);
                    V_VT(&value) = VT_I2;
                    // Automation writes true as -1, with all bits set; the value is passed here as
                    // a 16-bit integer.
                    V_I2(&value) = locks[axis] ? -1 : 0;
                    BestEffort(wrapper->SetValueByName(names[axis], &value));
                }
            }
            constraintShape_ = handle;
            hoverShape_ = -1;
            // The tool never saw this press, so its moves and release must not reach it either.
            // dragTool_ stays set until the release, and this flag is what holds them back.
            consumed_ = true;
            RefreshOwnWrapper();
            return S_OK;
        }
    }
    if (const int icon = WidgetIconAt(wx, wy, count); icon >= 0) {
        // dragTool_ still refers to the tool that was current at the press. Current now finds the
        // new one, so the old tool is switched off before the new one is switched on.
        current_ = icon;
        consumed_ = true;
        if (dragTool_)
            BestEffort(dragTool_->SetActive(0));
        dragTool_ = nullptr;
        if (const auto tool = Current<IVisualPlugin>())
            BestEffort(tool->SetActive(1));
        ConstraintFromLocks(icon);
        RefreshOwnWrapper();
        return S_OK;
    }
    movingWidget_ = InWidgetArea(wx, wy);
    // Dropping dragTool_ keeps the press from the tool and sends the following moves to the gizmo,
    // measured from this point.
    if (movingWidget_) {
        dragTool_ = nullptr;
        last_[0] = x;
        last_[1] = y;
    }
    return dragTool_ ? dragTool_->SetStartPoint(button, pane, view, x, y) : S_OK;
}

STDMETHODIMP CWidgetTool::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (!ValidPane(pane))
        return E_INVALIDARG;
    if (consumed_)
        return S_OK;
    if (dragTool_)
        return dragTool_->SetCurPoint(button, pane, view, x, y);
    // Only a press inside the circle moves the gizmo: a press elsewhere
    // without a tool to take it moves nothing.
    if (!movingWidget_)
        return S_OK;
    // Moves by the difference from the last point: from (100, 40) to (103, 38) adds 3 and -2. No
    // limit applies here; Render2d pulls the position back when the pane is drawn.
    positions_[pane][0] += x - last_[0];
    positions_[pane][1] += y - last_[1];
    last_[0] = x;
    last_[1] = y;
    if (viewer_)
        BestEffort(viewer_->RedrawPane(pane));
    return S_OK;
}

// Clears the state of the press whatever the pane or the tool's result, so nothing carries over to
// the next one. The tool hears of the release only if it was given the press.
STDMETHODIMP CWidgetTool::SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept
{
    HRESULT hr = S_OK;
    if (!consumed_ && dragTool_)
        hr = dragTool_->SetLastPoint(button, pane, view);
    dragTool_ = nullptr;
    consumed_ = false;
    movingWidget_ = false;
    return hr;
}

STDMETHODIMP CWidgetTool::OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept
{
    if (!ValidPane(pane))
        return E_INVALIDARG;
    const float wx = x - positions_[pane][0];
    const float wy = y - positions_[pane][1];
    const int icon = WidgetIconAt(wx, wy, int(tools_.size()));
    // Moving onto, off or between icons forgets the hovered handle, so the next move inside the
    // circle sets the tip and outline anew.
    if (icon != hoveredIcon_) {
        hoveredIcon_ = icon;
        hoveredHandle_ = -1;
        hoverShape_ = -1;
        if (editChar_) {
            // The tip is the tool's name, as long as a tip was.
            WCHAR name[64] = {};
            if (const ComPtr<IUserObject> wrapper = Wrapper(icon))
                BestEffort(wrapper->GetName(name, 64));
            // Off the icons the null text removes the tip. If the wrapper is missing, the name
            // stays empty.
            BestEffort(editChar_->DisplayHelpText(icon >= 0 ? name : nullptr, 0));
        }
        if (viewer_)
            BestEffort(viewer_->RedrawPane(pane));
    } else if (icon < 0) {
        if (!InWidgetArea(wx, wy)) {
            hoverShape_ = -1;
            // A redraw is needed only if something was hovered; moves farther outside the circle
            // then cost nothing.
            if (hoveredHandle_ >= 0) {
                if (editChar_)
                    BestEffort(editChar_->DisplayHelpText(nullptr, 0));
                if (viewer_)
                    BestEffort(viewer_->RedrawPane(pane));
            }
            hoveredHandle_ = -1;
        } else {
            const int handle = WidgetHandleAt(wx, wy);
            // Over handle 2 both hoveredHandle_ and hoverShape_ become 2. Over the open part of
            // the circle they become 7 and -1: a tip, but no outline.
            const int hovered = handle >= 0 ? handle : kMoveWidgetTip;
            if (hovered != hoveredHandle_) {
                hoveredHandle_ = hovered;
                hoverShape_ = handle;
                if (editChar_)
                    BestEffort(editChar_->DisplayHelpText(kHandleTips[hovered], 0));
                if (viewer_)
                    BestEffort(viewer_->RedrawPane(pane));
            }
        }
    }
    // The tool sees every move in a valid pane, even those over the gizmo.
    if (const auto tool = Current<IVisualPlugin>())
        return tool->OnMouseMove(pane, view, x, y);
    return S_OK;
}

STDMETHODIMP CWidgetTool::Render(SHORT pane, SHORT view) noexcept
{
    // During a drag the tool that took the press is drawn without another lookup through the host.
    if (dragTool_)
        return dragTool_->Render(pane, view);
    if (const auto tool = Current<IVisualPlugin>())
        return tool->Render(pane, view);
    return S_OK;
}

STDMETHODIMP CWidgetTool::Render2d(SHORT pane, SHORT view) noexcept
{
    if (!ValidPane(pane))
        return E_INVALIDARG;
    // The tool's overlay is drawn first, so the gizmo ends up on top of it.
    ComPtr<IVisualPlugin2> overlay;
    if (dragTool_)
        BestEffort(dragTool_->QueryInterface(IID_PPV_ARGS(overlay.put())));
    else
        overlay = Current<IVisualPlugin2>();
    if (overlay)
        BestEffort(overlay->Render2d(pane, view));
    if (!viewer_)
        return E_FAIL;
    RECT rect{};
    if (SUCCEEDED(viewer_->GetPaneRect(pane, &rect))) {
        // Pulled back so that at least 16 pixels of the gizmo stay in the pane.
        float* at = positions_[pane];
        // In a pane 400 pixels wide x stays between 0 and 384. In a pane narrower than 16 pixels
        // the upper limit is negative and the outer max brings it back to 0. The corrected
        // position is kept, so it is also what hit tests use and shutdown stores.
        at[0] = std::max(0.0f, std::min(at[0], float(rect.right - rect.left - 16)));
        at[1] = std::max(0.0f, std::min(at[1], float(rect.bottom - rect.top - 16)));
    }
    ComPtr<IVornRender2D> drawing;
    if (FAILED(viewer_->QueryInterface(__uuidof(IVornRender2D), reinterpret_cast<void**>(drawing.put()))) || !drawing)
        return E_FAIL;

    // Without the Grid preference the axes keep the grid's own defaults.
    ULONG x = 0xFFFF0000, y = 0xFF0000FF, z = 0xFF00FF00;
    if (const ComPtr<IUserObject> grid = tools::PreferenceObject(editChar_.Get(), L"./Schema/Preferences/Grid")) {
        x = ReadColour(grid.Get(), L"XAxisColor", x);
        y = ReadColour(grid.Get(), L"YAxisColor", y);
        z = ReadColour(grid.Get(), L"ZAxisColor", z);
    }
    // The tool's overlay and the view share these states, so they are read before the first
    // change. The returns with E_FAIL all come earlier, so every path that changes a state also
    // reaches the restoring calls at the end.
    ULONG savedAlpha = 0, savedColour = 0, savedFactor = 0;
    LONG originX = 0, originY = 0;
    BestEffort(drawing->GetState2D(kAlphaBlend, &savedAlpha));
    BestEffort(drawing->GetState2D(kColourBlend, &savedColour));
    BestEffort(drawing->GetState2D(kBlendFactor, &savedFactor));
    BestEffort(drawing->GetOrigin(&originX, &originY));
    const LONG savedImage = drawing->GetCurrentImage();
    // The gizmo's position is added to the existing origin, which lets the shapes and icons below
    // use coordinates relative to the gizmo, as the hit tests do.
    BestEffort(drawing->SetOrigin(originX + LONG(positions_[pane][0]), originY + LONG(positions_[pane][1])));
    const bool blending = SUCCEEDED(drawing->SetState2D(kAlphaBlend, 1));
    BestEffort(drawing->SetState2D(kColourBlend, 1));
    BestEffort(drawing->SetState2D(kBlendFactor, 0xFFFFFFFF));
    drawing->SelectImage(0);

    const ULONG axes[3] = {x, y, z};
    for (int handle = 0; handle < 3; ++handle) {
        BestEffort(drawing->SetColor(axes[handle]));
        FillShape(drawing.Get(), handle);
    }
    BestEffort(drawing->SetState2D(kBlendFactor, 0x80808080));
    // The order matches handles 3 to 5: X-Y, X-Z and Y-Z. Each plane takes the mix of its two axis
    // colours.
    const ULONG planes[3] = {MixColours(x, y), MixColours(x, z), MixColours(y, z)};
    for (int plane = 0; plane < 3; ++plane) {
        BestEffort(drawing->SetColor(planes[plane]));
        FillShape(drawing.Get(), 3 + plane);
    }
    BestEffort(drawing->SetColor(0xFF00FFFF));
    FillShape(drawing.Get(), kWidgetFreeHandle);
    BestEffort(drawing->SetColor(0xFF404040));
    // Outlines follow all the fills, so no fill covers the edge of a neighbouring shape.
    for (int handle = 0; handle < kWidgetHandles; ++handle)
        OutlineShape(drawing.Get(), handle);
    BestEffort(drawing->SetColor(0xFFFFFFFF));
    BestEffort(drawing->SetState2D(kBlendFactor, 0x20202020));
    BestEffort(drawing->DrawEllipse(-25, -25, 100, 100, 32));
    BestEffort(drawing->SetState2D(kBlendFactor, 0x80808080));
    // If the alpha state was refused, both blending states are set to 0 before the icons are
    // drawn.
    if (!blending) {
        BestEffort(drawing->SetState2D(kAlphaBlend, 0));
        BestEffort(drawing->SetState2D(kColourBlend, 0));
    }

    const float left = WidgetIconLeft(int(tools_.size()));
    for (size_t i = 0; i < tools_.size(); ++i) {
        // Icons are 16 pixels wide with gaps of 3, so the third starts 38 pixels after the first.
        // WidgetIconAt decides which icon is hit, so a change of spacing here has to be matched
        // there.
        const LONG at = LONG(left + 19.0f * float(i));
        if (int(i) == current_ || int(i) == hoveredIcon_) {
            drawing->SelectImage(0);
            BestEffort(drawing->SetState2D(kBlendFactor, 0xFFFFFFFF));
            BestEffort(drawing->SetColor(int(i) == current_ ? 0xFFFFFFFF : 0xC0FFFFFF));
            // The frame is an 18-pixel square that shows one pixel around the 16-pixel icon drawn
            // over it. The current tool's frame is opaque white, the hovered one's has alpha 0xC0.
            tagVertex2d frame[4] = {
                {float(at - 1), 53}, {float(at + 17), 53}, {float(at + 17), 71}, {float(at - 1), 71}};
            USHORT index[6] = {0, 1, 2, 0, 2, 3};
            BestEffort(drawing->DrawTrisIndex(frame, 4, index, 6));
        }
        BestEffort(drawing->SetColor(0xFFFFFFFF));
        drawing->SelectImage(tools_[i].image);
        BestEffort(drawing->BeginPrimitive2d(PRIM_TRIANGLELIST));
        const float corners[4][4] = {
            {float(at), 54, 0, 0}, {float(at + 16), 54, 1, 0}, {float(at + 16), 70, 1, 1}, {float(at), 70, 0, 1}};
        // The six corners form two triangles, and each texture coordinate is set before the vertex
        // it belongs to.
        for (const int corner : {0, 1, 2, 0, 2, 3}) {
            BestEffort(drawing->SetUV(corners[corner][2], corners[corner][3]));
            BestEffort(drawing->AddVertex2d(corners[corner][0], corners[corner][1]));
        }
        BestEffort(drawing->EndPrimitive2d());
        // A framed icon raised the blend factor to full for itself; this puts it back to half for
        // the next, so icons that are neither current nor hovered use the lower factor.
        BestEffort(drawing->SetState2D(kBlendFactor, 0x80808080));
    }

    drawing->SelectImage(0);
    BestEffort(drawing->SetState2D(kAlphaBlend, 0));
    if (constraintShape_ >= 0) {
        BestEffort(drawing->SetColor(0xFFFFFFFF));
        OutlineShape(drawing.Get(), constraintShape_);
    }
    // Drawn after the white outline, so black wins when the cursor is over the handle that already
    // shows the locks.
    if (hoverShape_ >= 0) {
        BestEffort(drawing->SetColor(0xFF000000));
        OutlineShape(drawing.Get(), hoverShape_);
    }
    drawing->SelectImage(savedImage);
    BestEffort(drawing->SetState2D(kAlphaBlend, savedAlpha));
    BestEffort(drawing->SetState2D(kColourBlend, savedColour));
    BestEffort(drawing->SetState2D(kBlendFactor, savedFactor));
    BestEffort(drawing->SetOrigin(originX, originY));
    return S_OK;
}

} // namespace kinovane::xformtools
