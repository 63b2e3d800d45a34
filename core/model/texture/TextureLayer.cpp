/*
 * Keeps the texture and type of a material's layer and derives from them the name and icon the
 * layer shows. The property setter, Init and the generic value writer all end in
 * SetTextureReference, which swaps the reference, reports the change of referrer and moves the
 * watcher's subscription to the new texture. Events are left to the setters, so Init and quiet
 * writes raise none of their own. The watcher reports the texture's property changes back, and a
 * rename refreshes the layer's name. Both type_ and texture_ are read and written under
 * PropertyLock, and methods that go on to call the texture first copy the reference and let the
 * lock go.
 */
#include "texture/TextureLayer.h"

#include "classes/UserClassRoot.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"
#include "com/ComObject.h"
#include "model/ObjectArguments.h"
#include "tree/Locks.h"
#include "tree/Naming.h"
#include "tree/ProgramServices.h"

namespace kinovane {

// Told of the property changes of the layer's texture. It holds the layer
// without a reference: the layer unadvises it and clears the link before it
// goes.
class CTextureWatcher final : public CComObject<IPropertyNotifySink> {
public:
    explicit CTextureWatcher(CTextureLayer* layer) noexcept : layer_(layer) {}

    STDMETHODIMP OnChanged(DISPID dispID) noexcept override
    {
        // Null once the layer has gone. Someone may still hold the watcher then, and its late
        // notifications are dropped here.
        if (layer_)
            layer_->OnTextureChanged(dispID);
        return S_OK;
    }
    STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }

    void Forget() noexcept { layer_ = nullptr; }

private:
    // A counted pointer would form a cycle, because the layer already owns the watcher, and
    // neither would ever be freed.
    CTextureLayer* layer_;
};

namespace {

// Names shown by a layer without a texture, by type.
const wchar_t* const kTypeNames[] = {L"Color Map", L"Detail Map",      L"Alpha Map",
                                     L"Bump Map",  L"Environment Map", L"Light Map"};

constexpr LONG kIconNoTexture = 32;
// The dispatch ID of every model interface's Name.
constexpr DISPID kNameDispid = -800;

// The caller owns the result and must pass it to VariantClear, which releases the pointer inside.
VARIANT TextureVariant(ITexture* texture) noexcept
{
    VARIANT v;
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = texture;
    NewReference(texture);
    return v;
}

} // namespace

CTextureLayer::CTextureLayer() noexcept : CTextureLayer(0) {}

CTextureLayer::CTextureLayer(LONG type) noexcept : type_(type)
{
    // May come out null when memory is short. The layer then works without following renames,
    // which is why watcher_ is tested before each use.
    watcher_.Attach(new (std::nothrow) CTextureWatcher(this));
}

CTextureLayer::~CTextureLayer()
{
    // Ends the subscription first, then cuts the back pointer for a watcher that outlives the
    // layer.
    Unadvise();
    if (watcher_)
        watcher_->Forget();
}

void CTextureLayer::Unadvise() noexcept
{
    advise_.reset();
}

STDMETHODIMP CTextureLayer::get_Name(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    // The copy keeps the texture alive for the call below, which is made without the lock.
    ComPtr<ITexture> texture;
    LONG type;
    {
        CLockGuard lock(PropertyLock());
        texture = texture_;
        type = type_;
    }
    if (texture)
        return texture->get_Name(pVal);
    // A type outside 0 to 5 has no name here: the call succeeds and leaves the null set above.
    if (type < 0 || type >= LONG(std::size(kTypeNames)))
        return S_OK;
    *pVal = SysAllocString(kTypeNames[type]);
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CTextureLayer::get_type(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = type_;
    return S_OK;
}

STDMETHODIMP CTextureLayer::put_type(LONG newVal) noexcept
{
    LONG old;
    {
        CLockGuard lock(PropertyLock());
        // Read in the same locked step as the write, so the event reports exactly the value that
        // was replaced.
        old = type_;
        type_ = newVal;
    }
    if (root_) {
        VARIANT newValue, oldValue;
        V_VT(&newValue) = V_VT(&oldValue) = VT_I4;
        V_I4(&newValue) = newVal;
        V_I4(&oldValue) = old;
        FirePropertyChangeByName(L"Type", &newValue, &oldValue, TRUE);
        // Both are refreshed because the type shows in either one: in the name while there is no
        // texture, in the icon while there is one.
        FireCustomEventByName(L"RefreshName", nullptr, 0);
        FireCustomEventByName(L"RefreshIcon", nullptr, 0);
    }
    return S_OK;
}

STDMETHODIMP CTextureLayer::get_Texture(ITexture** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    // The temporary takes a reference of its own and Detach hands it to the caller, who must
    // release it. Without a texture the caller gets null and S_OK.
    CLockGuard lock(PropertyLock());
    *pVal = ComPtr<ITexture>(texture_).Detach();
    return S_OK;
}

STDMETHODIMP CTextureLayer::putref_Texture(ITexture* given) noexcept
{
    ComPtr<ITexture> checked;
    if (HRESULT hr = CheckOptionalObjectArgument(AsUserObject(), given, checked); FAILED(hr))
        return hr;
    ITexture* const newVal = checked.Get();
    // Keeps the previous texture alive until the event has carried it, as SetTextureReference
    // gives up the layer's own reference.
    ComPtr<ITexture> old;
    {
        CLockGuard lock(PropertyLock());
        // Setting the texture the layer already has ends here, without an event or a new
        // subscription.
        if (SameComObject(texture_.Get(), newVal))
            return S_OK;
        old = texture_;
    }
    SetTextureReference(newVal);
    if (root_) {
        VARIANT newValue = TextureVariant(newVal);
        VARIANT oldValue = TextureVariant(old.Get());
        FirePropertyChangeByName(L"Texture", &newValue, &oldValue, TRUE);
        VariantClear(&newValue);
        VariantClear(&oldValue);
        FireCustomEventByName(L"RefreshName", nullptr, 0);
        FireCustomEventByName(L"RefreshIcon", nullptr, 0);
    }
    return S_OK;
}

void CTextureLayer::Init(LONG type, ITexture* texture) noexcept
{
    {
        CLockGuard lock(PropertyLock());
        type_ = type;
    }
    SetTextureReference(texture);
}

void CTextureLayer::SetTextureReference(ITexture* texture) noexcept
{
    // Holds the replaced texture past the lock, so that it still exists when OnReferenceChanged is
    // given it.
    ComPtr<ITexture> old;
    {
        CLockGuard lock(PropertyLock());
        old = texture_;
        texture_ = ComPtr<ITexture>(texture);
    }
    OnReferenceChanged(texture, old.Get());
    // The old subscription ends before the new one is made. With a null texture advise_ simply
    // stays empty.
    advise_.reset();
    if (watcher_ && texture)
        advise_.reset(new (std::nothrow) CSinkAdvise(texture, static_cast<IPropertyNotifySink*>(watcher_.Get()),
                                                     IID_IPropertyNotifySink));
}

LONG CTextureLayer::IconIndex() noexcept
{
    CLockGuard lock(PropertyLock());
    if (!texture_)
        return kIconNoTexture;
    // Types 2 and 5 share an icon, as do 3 and 4. An unlisted type looks like a layer without a
    // texture.
    switch (type_) {
    case 0:
        return 29;
    case 1:
        return 33;
    case 2:
    case 5:
        return 30;
    case 3:
    case 4:
        return 31;
    default:
        return kIconNoTexture;
    }
}

STDMETHODIMP CTextureLayer::GetIcon(HICON* pIcon) noexcept
{
    if (!pIcon)
        return E_POINTER;
    *pIcon = kinovane::GetIcon(int(IconIndex()));
    return S_OK;
}

STDMETHODIMP CTextureLayer::get_Icon(OLE_HANDLE* pVal) noexcept
{
    return IconOf(pVal);
}

void CTextureLayer::OnTextureChanged(DISPID dispid) noexcept
{
    // Other property changes of the texture do not affect what the layer shows.
    if (dispid == kNameDispid)
        FireCustomEventByName(L"RefreshName", nullptr, 0);
}

HRESULT CTextureLayer::ClearReferencesTo(CUserObject* object) noexcept
{
    ComPtr<ITexture> texture;
    {
        CLockGuard lock(PropertyLock());
        texture = texture_;
    }
    // Goes through the public setter, so a layer with a root announces the loss like any other
    // change. That setter takes PropertyLock itself, which has been released by now.
    if (texture && object && Resolve(texture.Get()) == object)
        return putref_Texture(nullptr);
    return CModelObject::ClearReferencesTo(object);
}

void CTextureLayer::ReleaseObjectRefs() noexcept
{
    ComPtr<ITexture> texture;
    {
        CLockGuard lock(PropertyLock());
        texture = texture_;
    }
    if (texture)
        DropReferenceTo(texture.Get());
    CModelObject::ReleaseObjectRefs();
}

void CTextureLayer::DetachSelf() noexcept
{
    // Unsubscribing first keeps a rename of the texture from reaching a layer that is already
    // detached.
    Unadvise();
    CModelObject::DetachSelf();
}

bool CTextureLayer::IsTextureProperty(IUserProperty* property) noexcept
{
    // Held while the property is resolved and its name compared.
    CTreeLockGuard lock;
    const CUserObject* propertyObject = property ? ResolveProperty(property) : nullptr;
    return propertyObject && NamesEqual(propertyObject->Name(), L"Texture");
}

HRESULT CTextureLayer::GetValueInternal(IUserProperty* property, DWORD flags, VARIANT* out) noexcept
{
    if (!out || !IsTextureProperty(property))
        return CModelObject::GetValueInternal(property, flags, out);
    ComPtr<ITexture> texture;
    {
        CLockGuard lock(PropertyLock());
        texture = texture_;
    }
    // No texture reads as the property's default, as an unset value does.
    if (!texture)
        return CModelObject::GetValueInternal(property, flags, out);
    // Carries its own reference, which is cleared below whether or not the coercion succeeds.
    VARIANT value = TextureVariant(texture.Get());
    VariantInit(out);
    const HRESULT hr = property->CoerceValue(AsUserObject(), &value, out);
    VariantClear(&value);
    return hr;
}

HRESULT CTextureLayer::SetValueInternal(IUserProperty* property, DWORD flags, const VARIANT* value) noexcept
{
    if (!value || !IsTextureProperty(property))
        return CModelObject::SetValueInternal(property, flags, value);
    // A stored reference arrives as whatever interface the value kept; the
    // layer takes any object that answers ITexture, and empty for none.
    VARIANT plain;
    VariantInit(&plain);
    // Follows a by-reference variant to its value, so the tests below need not consider VT_BYREF.
    if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(value))))
        return E_FAIL;
    ComPtr<ITexture> texture;
    HRESULT hr = S_OK;
    // V_UNKNOWN serves both types, since an IDispatch pointer is also an IUnknown pointer. A null
    // pointer of either type passes both branches with S_OK and means no texture, as VT_EMPTY and
    // VT_NULL do.
    if ((V_VT(&plain) == VT_DISPATCH || V_VT(&plain) == VT_UNKNOWN) && V_UNKNOWN(&plain))
        hr = V_UNKNOWN(&plain)->QueryInterface(IID_PPV_ARGS(texture.put()));
    else if (V_VT(&plain) != VT_EMPTY && V_VT(&plain) != VT_NULL && V_VT(&plain) != VT_DISPATCH &&
             V_VT(&plain) != VT_UNKNOWN)
        hr = E_INVALIDARG;
    // Cleared before the result is looked at, so failures release it too; texture holds its own
    // reference from QueryInterface.
    VariantClear(&plain);
    if (FAILED(hr))
        return E_FAIL;
    // An announced write is the property's own setter, event and undo step
    // included; a quiet one (a load) only sets the reference.
    constexpr DWORD kAnnounce = 2;
    if (flags & kAnnounce)
        return putref_Texture(texture.Get());
    ComPtr<ITexture> checked;
    // putref_Texture makes this check itself; the quiet path has to repeat it.
    if (FAILED(CheckOptionalObjectArgument(AsUserObject(), texture.Get(), checked)))
        return E_FAIL;
    SetTextureReference(checked.Get());
    return S_OK;
}

} // namespace kinovane
