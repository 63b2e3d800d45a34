// The view's binding to its host: listeners on the active character and on
// the preferences, the root notifications, the events it receives, the
// selected editor and clipboard, and the OLE parts of the object.
#include "CharacterView.h"

#include "ObjectClipboardInterface.h"
#include "SinkAdvise.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <cwchar>

namespace kinovane {

namespace {

constexpr DWORD kClassAnimation = 41;
constexpr DWORD kClassMesh = 46;
constexpr DWORD kClassTexture = 48;
constexpr DWORD kClassMaterial = 49;

bool Derives(IUserObject* object, DWORD classId) noexcept
{
    return object && object->DerivesFromID(classId) == S_OK;
}

bool NameIs(LPCWSTR name, const wchar_t* wanted) noexcept
{
    return name && std::wcscmp(name, wanted) == 0;
}

} // namespace

// ---- host binding ------------------------------------------------------------------

void CCharacterView::ReleaseRenderStates() noexcept
{
    texture_ = nullptr;
    material_ = nullptr;
    for (auto& layer : layers_)
        layer = nullptr;
}

void CCharacterView::Unbind() noexcept
{
    selection_ = nullptr;
    secondHeld_ = nullptr;
    ReleaseRenderStates();
    ReleasePreferences();
    DropBackFaceTexture();
    blitter_ = nullptr;
    if (host_) {
        if (preferenceCookie_)
            host_->StopListening(preferenceCookie_);
        if (characterCookie_)
            host_->StopListening(characterCookie_);
    }
    preferenceCookie_ = characterCookie_ = 0;
    rootNotify_.reset();
    host_ = nullptr;
}

STDMETHODIMP CCharacterView::SetEditCharacter(IUnknown* newVal) noexcept
{
    return ComBoundary([&] {
        ComPtr<IEditCharacter> host;
        if (newVal)
            BestEffort(newVal->QueryInterface(IID_PPV_ARGS(host.put())));
        // Held first: unbinding may release the caller's last other reference.
        Unbind();
        host_ = host;
        if (host_) {
            host_->CreateTextureBlitter(blitter_.put());
            LoadBackFaceTexture();
            // Pictures named before there was a host to load them.
            for (BackImage& image : backImages_)
                LoadBackImage(image);
            IUnknown* sink = static_cast<IRootNotifySink*>(this);
            rootNotify_ = std::make_unique<CSinkAdvise>(host_.Get(), sink, __uuidof(IRootNotifySink));
            IKinovaneEvents* listener = this;
            if (FAILED(host_->Listen(esActiveChar, listener, ULONG(eventAll), 0xFFFFFFFF, ltInstance, nullptr, nullptr,
                                     &characterCookie_)))
                characterCookie_ = 0;
            if (FAILED(host_->Listen(esUserInterface, listener, ULONG(eventAll), BUBBLE_PHASE, ltInstance,
                                     L"./Schema/Preferences", nullptr, &preferenceCookie_)))
                preferenceCookie_ = 0;
        }
        return ScheduleRedraw(&root_);
    });
}

STDMETHODIMP CCharacterView::GetEditCharacter(IEditCharacter** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (!host_)
        return S_OK;
    return host_->QueryInterface(IID_PPV_ARGS(pVal));
}

STDMETHODIMP CCharacterView::GetEditorCol(IUnknown** pVal) noexcept
{
    if (pVal)
        *pVal = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CCharacterView::SetEditorCol(IUnknown*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CCharacterView::GetSelEditor(IUnknown** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = editor_ ? static_cast<IUnknown*>(editor_.CopyOut()) : nullptr;
    return editor_ ? S_OK : E_FAIL;
}

STDMETHODIMP CCharacterView::SetSelEditor(IUnknown* newVal) noexcept
{
    ComPtr<IVisualPlugin> editor;
    ComPtr<IVisualPlugin2> editor2;
    if (newVal) {
        BestEffort(newVal->QueryInterface(IID_PPV_ARGS(editor.put())));
        BestEffort(newVal->QueryInterface(IID_PPV_ARGS(editor2.put())));
    }
    editor_ = editor;
    editor2_ = editor2;
    return S_OK;
}

STDMETHODIMP CCharacterView::GetClipboard(IUnknown** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (!clipboard_)
        return S_OK;
    return clipboard_->QueryInterface(IID_PPV_ARGS(pVal));
}

STDMETHODIMP CCharacterView::SetClipboard(IUnknown* newVal) noexcept
{
    ComPtr<IUnknown> held;
    if (newVal)
        BestEffort(newVal->QueryInterface(IID_PPV_ARGS(held.put())));
    clipboard_ = held;
    return S_OK;
}

// ---- events ---------------------------------------------------------------------------

STDMETHODIMP CCharacterView::onEvent(tagVornEvent* event) noexcept
{
    if (!event)
        return E_POINTER;
    return ComBoundary([&]() -> HRESULT {
        IUserObject* source = event->obj;
        switch (event->type) {
        case eventConstructor:
            if (Derives(source, kClassTexture)) {
                ComPtr<ITexture> texture;
                if (SUCCEEDED(source->QueryInterface(IID_PPV_ARGS(texture.put()))))
                    CreateTextureCache(texture.Get());
            } else if (Derives(source, kClassMaterial)) {
                CreateMaterialShader(source);
            }
            return Redraw(0);
        case eventDestructor:
            if (Derives(source, kClassTexture)) {
                ComPtr<ITexture> texture;
                if (SUCCEEDED(source->QueryInterface(IID_PPV_ARGS(texture.put())))) {
                    if (SameComObject(texture.Get(), texture_.Get()))
                        texture_ = nullptr;
                    RemoveTextureCache(texture.Get());
                }
            } else if (Derives(source, kClassMaterial)) {
                if (SameComObject(source, material_.Get()))
                    material_ = nullptr;
                RemoveMaterialShader(source);
            } else {
                for (auto& layer : layers_)
                    if (layer && SameComObject(source, layer.Get()))
                        layer = nullptr;
            }
            return Redraw(0);
        case eventMove:
            return Redraw(0);
        case eventProperty: {
            const LPCWSTR name = event->prop.Name;
            if (Derives(source, kClassAnimation) && (NameIs(name, L"CurrentFrame") || NameIs(name, L"CurrentTime"))) {
                ComPtr<IAnimation> selected;
                if (host_ && SUCCEEDED(host_->GetSelAnimation(selected.put())) && selected &&
                    SameComObject(selected.Get(), source)) {
                    ULONG time = 0;
                    if (SUCCEEDED(selected->get_CurrentTime(&time)))
                        time_ = time;
                }
            } else if (Derives(source, kClassMaterial) && NameIs(name, L"Shader")) {
                CreateMaterialShader(source);
            } else if (preferences_[0] && source &&
                       (source->IsChildOf(preferences_[0].Get()) == S_OK ||
                        SameComObject(source, preferences_[0].Get()))) {
                OnPreferenceChanged(name, event->prop.newValue);
            }
            return Redraw(0);
        }
        case eventRefresh: {
            if (source && source->IsRoot() != S_OK) {
                if (Derives(source, kClassMaterial))
                    CreateMaterialShader(source);
            } else if (source) {
                ComPtr<IUserObject> ui;
                if (host_ && SUCCEEDED(host_->GetUserInterface(ui.put())) && SameComObject(ui.Get(), source)) {
                    BindPreferences();
                } else {
                    ReleaseRenderStates();
                    RefreshTextureCache();
                    RefreshMaterialCache();
                }
            }
            return ScheduleRedraw(&root_);
        }
        case eventSelChange: {
            ComPtr<IUnknown> selected;
            if (source)
                BestEffort(source->QueryInterface(IID_PPV_ARGS(selected.put())));
            selection_ = selected;
            secondHeld_ = nullptr;
            return Redraw(0);
        }
        case eventCustom: {
            // A texture's pixels changed: "RefreshTextureData" (left, top, right, bottom, size changed).
            const tagVornCustomEvent& custom = event->custom;
            ComPtr<ITexture> texture;
            if (!custom.Name || _wcsicmp(custom.Name, L"RefreshTextureData") != 0 || custom.numParams < 5 ||
                !custom.paramValues || !source || FAILED(source->QueryInterface(IID_PPV_ARGS(texture.put()))))
                return S_OK;
            LONG values[5] = {};
            for (int i = 0; i < 5; ++i) {
                VARIANT value;
                VariantInit(&value);
                if (SUCCEEDED(VariantChangeType(&value, &custom.paramValues[i], 0, VT_I4)))
                    values[i] = V_I4(&value);
                VariantClear(&value);
            }
            RefreshTextureRect(texture.Get(), RECT{values[0], values[1], values[2], values[3]}, values[4] != 0);
            return Redraw(0);
        }
        default:
            return E_NOTIMPL;
        }
    });
}

STDMETHODIMP CCharacterView::OnRootNotify(const RootNotification* notification) noexcept
{
    if (!notification || notification->code != rnRootDestroyed || !notification->root)
        return S_OK;
    return ComBoundary([&] {
        ComPtr<IUserObject> root;
        if (FAILED(notification->root->QueryInterface(IID_PPV_ARGS(root.put()))) || root->DerivesFromID(40) != S_OK)
            return S_OK;
        ComPtr<IEnumUserObjects> textures;
        LONG count = 0;
        if (SUCCEEDED(root->GetChildrenByDerivedClassID(kClassTexture, textures.put(), &count, 1)) && textures) {
            ComPtr<IUserObject> item;
            while (textures->Next(1, item.put(), nullptr) == S_OK && item) {
                ComPtr<ITexture> texture;
                if (SUCCEEDED(item.As(&texture)))
                    RemoveTextureCache(texture.Get());
            }
        }
        ComPtr<IEnumUserObjects> materials;
        if (SUCCEEDED(root->GetChildrenByDerivedClassID(kClassMaterial, materials.put(), &count, 1)) && materials) {
            ComPtr<IUserObject> item;
            while (materials->Next(1, item.put(), nullptr) == S_OK && item)
                RemoveMaterialShader(item.Get());
        }
        return S_OK;
    });
}

// ---- selection container and OLE parts ----------------------------------------------

STDMETHODIMP CCharacterView::CountObjects(DWORD flags, ULONG* count) noexcept
{
    if (flags != 2 || !count)
        return E_FAIL;
    *count = selection_ ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CCharacterView::GetObjects(DWORD flags, ULONG count, IUnknown** objects) noexcept
{
    if (flags != 2 || count == 0 || !objects)
        return E_FAIL;
    objects[0] = selection_.CopyOut();
    return S_OK;
}

STDMETHODIMP CCharacterView::GetWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = Handle();
    return S_OK;
}

STDMETHODIMP CCharacterView::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) noexcept
{
    dragData_ = ComPtr<IDataObject>(data);
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

STDMETHODIMP CCharacterView::DragOver(DWORD, POINTL, DWORD* effect) noexcept
{
    SelectObjects(0, nullptr, 16);
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

STDMETHODIMP CCharacterView::DragLeave() noexcept
{
    SelectObjects(0, nullptr, 16);
    dragData_ = nullptr;
    return S_OK;
}

STDMETHODIMP CCharacterView::Drop(IDataObject*, DWORD, POINTL, DWORD* effect) noexcept
{
    dragData_ = nullptr;
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

STDMETHODIMP CCharacterView::QueryContinueDrag(BOOL escape, DWORD keys) noexcept
{
    if (escape)
        return DRAGDROP_S_CANCEL;
    if (!(keys & MK_LBUTTON))
        return DRAGDROP_S_DROP;
    return S_OK;
}

STDMETHODIMP CCharacterView::GiveFeedback(DWORD effect) noexcept
{
    lastDropEffect_ = effect;
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

STDMETHODIMP CCharacterView::Exec(const GUID*, DWORD command, DWORD, VARIANT*, VARIANT*) noexcept
{
    if (command != OLECMDID_CLEARSELECTION)
        return S_FALSE;
    if (clipboard_) {
        ComPtr<IObjectClipboard> objects;
        if (SUCCEEDED(clipboard_.As(&objects)))
            objects->Delete(nullptr);
    }
    return S_OK;
}

} // namespace kinovane
