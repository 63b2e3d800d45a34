/*
 * Turns a mouse release in a view pane into a "ContextMenu" event on the object at that position.
 * Startup stores the host and the view that the release needs, and Shutdown drops them, after
 * which a release does nothing. The release call brings no coordinates, so it picks at the
 * position that SetStartPoint or SetCurPoint recorded last. CreateViewBuiltinTool makes the tool
 * by name.
 */
#include "ContextMenuTool.h"

#include "tree/ProgramServices.h"
#include "VornHitTest.h"
#include "com/ComObject.h"

#include <cwchar>
#include <new>

namespace kinovane {

namespace {

constexpr DWORD kBoneClassId = 43;
constexpr int kDefaultToolIcon = 12;

HRESULT CopyText(const wchar_t* text, BSTR* out) noexcept
{
    // The caller owns the string and frees it with SysFreeString.
    if (!out)
        return E_POINTER;
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

STDMETHODIMP CContextMenuTool::get_Name(BSTR* pVal) noexcept
{
    return CopyText(L"ContextMenu", pVal);
}

STDMETHODIMP CContextMenuTool::get_Version(BSTR* pVal) noexcept
{
    return CopyText(L"1.0.0", pVal);
}

STDMETHODIMP CContextMenuTool::get_Desc(BSTR* pVal) noexcept
{
    return CopyText(L"Shows the context menu for the viewer.", pVal);
}

STDMETHODIMP CContextMenuTool::Startup(IEditCharacter* host, ICharacterView* view) noexcept
{
    host_ = ComPtr<IEditCharacter>(host);
    view_ = ComPtr<ICharacterView>(view);
    return S_OK;
}

STDMETHODIMP CContextMenuTool::Shutdown() noexcept
{
    host_ = nullptr;
    view_ = nullptr;
    return S_OK;
}

STDMETHODIMP CContextMenuTool::SetStartPoint(LONG, SHORT, SHORT, float x, float y) noexcept
{
    // Both points are set, so a click without a move still picks where the button went down. The
    // conversion cuts the fraction: 10.7 becomes 10.
    start_ = current_ = POINT{LONG(x), LONG(y)};
    return S_OK;
}

STDMETHODIMP CContextMenuTool::SetCurPoint(LONG, SHORT, SHORT, float x, float y) noexcept
{
    current_ = POINT{LONG(x), LONG(y)};
    return S_OK;
}

STDMETHODIMP CContextMenuTool::SetLastPoint(LONG, SHORT pane, SHORT) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        ComPtr<IUserObject> target;
        bool showDefault = true;
        ComPtr<IVornHitTest> hitTest;
        // Each step of the pick may fail, and a failure just leaves `target` empty for the
        // fallback below.
        if (view_ && host_ && SUCCEEDED(view_->QueryInterface(IID_PPV_ARGS(hitTest.put()))) && hitTest) {
            ComPtr<ICharacter> character;
            ComPtr<IUserObject> characterObject;
            ComPtr<IUserClass> boneClass;
            ComPtr<IUserObject> hit;
            if (SUCCEEDED(host_->GetCharacter(character.put())) && character &&
                SUCCEEDED(character->QueryInterface(IID_PPV_ARGS(characterObject.put()))) &&
                SUCCEEDED(characterObject->GetClassByID(kBoneClassId, boneClass.put())) && boneClass &&
                hitTest->HitTestSingleObject(pane, float(current_.x), float(current_.y), boneClass.Get(), 0,
                                             hit.put()) == S_OK &&
                hit) {
                // The bone is selected before the event is fired, so handlers run after the
                // selection call.
                host_->SetSelection(hit.Get(), 0);
                target = hit;
            }
        }
        if (!target) {
            ComPtr<IUserObject> ui;
            if (!host_ || FAILED(host_->GetUserInterface(ui.put())) || !ui ||
                FAILED(ui->GetObjectByPath(L"./Schema/Viewer", target.put())) || !target)
                return S_OK;
            showDefault = false;
        }
        // The event carries the cursor in screen coordinates, unlike current_, which holds the
        // pane position used for the pick.
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        VARIANT params[3];
        for (VARIANT& param : params)
            VariantInit(&param);
        V_VT(&params[0]) = VT_I4;
        V_I4(&params[0]) = cursor.x;
        V_VT(&params[1]) = VT_I4;
        V_I4(&params[1]) = cursor.y;
        // True when a bone was hit, false for the fallback object.
        V_VT(&params[2]) = VT_BOOL;
        V_BOOL(&params[2]) = showDefault ? VARIANT_TRUE : VARIANT_FALSE;
        target->FireCustomEventByName(L"ContextMenu", params, 3);
        return S_OK;
    });
}

STDMETHODIMP CContextMenuTool::GetIcon(HICON* icon) noexcept
{
    if (!icon)
        return E_POINTER;
    *icon = kinovane::GetIcon(kDefaultToolIcon);
    return S_OK;
}

HRESULT CreateViewBuiltinTool(const wchar_t* name, IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    // The comparison is case-sensitive: "contextmenu" gives E_INVALIDARG.
    if (!name || std::wcscmp(name, L"ContextMenu") != 0)
        return E_INVALIDARG;
    auto* made = new (std::nothrow) CContextMenuTool();
    if (!made)
        return E_OUTOFMEMORY;
    *tool = made; // born with the caller's reference
    return S_OK;
}

} // namespace kinovane
