/*
 * Keeps an ordered list of property types, builds them from class keywords and tells listeners
 * when one comes or goes. AddType, the default set and a load make their types through MakeType,
 * which also gives them their back-pointers to manager and browser; removal clears these again.
 * The list is changed before listeners are called, so they see the new state and may call back
 * into the manager. owner_ is copied into a type when it is made, so SetOwner has to come first
 * for a type to know its browser.
 */
#include "EditManager.h"

#include "KindTypes.h"
#include "Records.h"
#include "StreamRead.h"
#include "StreamWrite.h"
#include "TypeClasses.h"
#include "com/BestEffort.h"

#include <algorithm>

namespace kinovane::properties {
namespace {

// These make the first eighteen default types, and their order here is the order in the list.
constexpr const wchar_t* kDefaultKeywords[] = {L"text",    L"bool",     L"real",      L"number",  L"color", L"font",
                                               L"picture", L"enum",     L"date",      L"percent", L"file",  L"variant",
                                               L"flags",   L"currency", L"objectref", L"static",  L"clsid", L"invoke"};

// Pairs of label and pattern, each part closed by a bar; a label without its pattern would shift
// the pairs after it.
constexpr wchar_t kPictureFilter[] =
    L"Bitmap Files (*.bmp)|*.bmp|JPG Files (*.jpg)|*.jpg|Icon Files (*.ico)|*.ico|Cursor Files (*.cur)|*.cur|"
    L"Metafiles (*.wmf)|*.wmf|Enhanced Metafiles (*.emf)|*.emf|"
    L"All Graphic Files|*.bmp;*.jpg;*.ico;*.cur;*.wmf;*.emf|All Files (*.*)|*.*|";

CBstr Text(const wchar_t* text)
{
    return CBstr(SysAllocString(text));
}

// Every type the manager holds is one of the library's classes.
void SetTypeOwners(IQdPropertyType* type, IQdEditManager* manager, IQdPropertyBrowser* browser) noexcept
{
    if (CPropertyTypeCore* core = TypeCoreOf(type))
        core->SetOwners(manager, browser);
}

} // namespace

CEditManager::CEditManager() noexcept
{
    events_ = AddPoint(__uuidof(IQdEditManagerEvents));
}

// A caller may hold a type longer than the manager lives, so its back-pointers are cleared here.
// No removal is announced.
CEditManager::~CEditManager()
{
    for (const ComPtr<IQdPropertyType>& type : types_)
        SetTypeOwners(type.Get(), nullptr, nullptr);
}

void CEditManager::RaiseAdded(IQdPropertyType* type) noexcept
{
    // The list has already changed when this runs, so running out of memory while calling the
    // listeners is swallowed and does not turn the finished change into an error.
    try {
        FireEach<IQdEditManagerEvents>(events_, [&](IQdEditManagerEvents* sink) { sink->TypeAdded(this, type); });
    } catch (const std::bad_alloc&) {
    }
}

void CEditManager::RaiseRemoved(IQdPropertyType* type) noexcept
{
    try {
        FireEach<IQdEditManagerEvents>(events_, [&](IQdEditManagerEvents* sink) { sink->TypeRemoved(this, type); });
    } catch (const std::bad_alloc&) {
    }
}

HRESULT CEditManager::MakeType(BSTR name, const wchar_t* keyword, ComPtr<IQdPropertyType>& made) noexcept
{
    if (FAILED(CreatePropertyType(keyword, made.put())))
        return E_FAIL;
    // A null or empty name keeps the one the class gives itself: keyword "text" without a name
    // makes a type called "Text". A name that is refused drops the new type, since nothing else
    // holds it yet.
    if (SysStringLen(name) > 0 && FAILED(made->put_Name(name)))
        return E_FAIL;
    SetTypeOwners(made.Get(), this, owner_);
    return S_OK;
}

void CEditManager::Append(const ComPtr<IQdPropertyType>& type)
{
    types_.push_back(type);
}

STDMETHODIMP CEditManager::AddType(BSTR name, BSTR sourceType, IQdPropertyType** added) noexcept
{
    if (added)
        *added = nullptr;
    if (!sourceType)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        ComPtr<IQdPropertyType> made;
        if (HRESULT hr = MakeType(name, sourceType, made); FAILED(hr))
            return hr;
        // Listed first, announced second, so a listener can already find the type. The local
        // reference keeps it alive even if a listener removes it at once, and is then handed to
        // the caller or released.
        Append(made);
        RaiseAdded(made.Get());
        if (added)
            *added = made.Detach();
        return S_OK;
    });
}

STDMETHODIMP CEditManager::GetTypeCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = LONG(types_.size());
    return S_OK;
}

STDMETHODIMP CEditManager::GetType(LONG index, IQdPropertyType** type) noexcept
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    if (index < 0 || std::size_t(index) >= types_.size())
        return E_FAIL;
    *type = types_[index].CopyOut();
    return S_OK;
}

STDMETHODIMP CEditManager::GetTypeByName(BSTR name, IQdPropertyType** type) noexcept
{
    if (type)
        *type = nullptr;
    if (!name)
        return E_INVALIDARG;
    if (!type)
        return E_POINTER;
    // Names need not be unique: the first match in list order wins, case ignored.
    for (const ComPtr<IQdPropertyType>& held : types_) {
        CBstr heldName;
        BestEffort(held->get_Name(heldName.put()));
        if (heldName.Get() && _wcsicmp(heldName.Get(), name) == 0) {
            *type = held.CopyOut();
            return S_OK;
        }
    }
    return E_FAIL;
}

STDMETHODIMP CEditManager::Find(IQdPropertyType* type, LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    *index = -1;
    // Compares interface pointers, not names or content, so it finds this very object.
    for (std::size_t i = 0; i < types_.size(); ++i) {
        if (types_[i].Get() == type) {
            *index = LONG(i);
            return S_OK;
        }
    }
    return E_FAIL;
}

STDMETHODIMP CEditManager::RemoveType(IQdPropertyType* type) noexcept
{
    LONG index = -1;
    if (FAILED(Find(type, &index)))
        return E_FAIL;
    // The reference is moved out before the erase, so the type outlives its place in the list.
    // Listeners then see a list without it, while the type still has its owners; these are cleared
    // only after the notice.
    ComPtr<IQdPropertyType> removed = std::move(types_[index]);
    types_.erase(types_.begin() + index);
    RaiseRemoved(removed.Get());
    SetTypeOwners(removed.Get(), nullptr, nullptr);
    return S_OK;
}

STDMETHODIMP CEditManager::RemoveTypeByName(BSTR name) noexcept
{
    ComPtr<IQdPropertyType> found;
    if (HRESULT hr = GetTypeByName(name, found.put()); FAILED(hr))
        return hr;
    return RemoveType(found.Get());
}

STDMETHODIMP CEditManager::RemoveAllTypes() noexcept
{
    // A listener may release the last outside reference to the manager during a notice; this one
    // keeps the object alive until the loop is done.
    ComPtr<IQdEditManager> keepAlive(this);
    std::vector<ComPtr<IQdPropertyType>> removed;
    // The list is emptied in one step before the first notice, so whatever listeners do to types_
    // cannot disturb the loop.
    removed.swap(types_);
    for (ComPtr<IQdPropertyType>& type : removed) {
        RaiseRemoved(type.Get());
        SetTypeOwners(type.Get(), nullptr, nullptr);
        type = nullptr;
    }
    return S_OK;
}

void CEditManager::AppendDefaultTypes()
{
    // Raises no notices; the caller does that when the list is complete. A type that cannot be
    // made is skipped and the rest still follow, so a full run gives these eighteen plus the four
    // variants below.
    for (const wchar_t* keyword : kDefaultKeywords) {
        ComPtr<IQdPropertyType> type;
        if (SUCCEEDED(MakeType(nullptr, keyword, type)))
            Append(type);
    }
    ComPtr<IQdPropertyType> angle;
    CBstr angleName = Text(L"Angle");
    if (SUCCEEDED(MakeType(angleName.Get(), L"real", angle))) {
        // An ordinary real type with another GUI type and an angle picker as an extra editor.
        BestEffort(angle->put_GUIType(13));
        AddEditor(angle.Get(), L"Angle", kAnglePickerClsid, L"Angle", nullptr);
        Append(angle);
    }
    ComPtr<IQdPropertyType> pictureFile;
    CBstr pictureFileName = Text(L"PictureFile");
    if (SUCCEEDED(MakeType(pictureFileName.Get(), L"file", pictureFile))) {
        ComPtr<IQdPropertyTypeFile> file;
        if (SUCCEEDED(pictureFile.As(&file))) {
            CBstr filter = Text(kPictureFilter);
            BestEffort(file->put_Filter(filter.Get()));
        }
        Append(pictureFile);
    }
    ComPtr<IQdPropertyType> htmlColor;
    CBstr htmlColorName = Text(L"HTMLColor");
    if (SUCCEEDED(MakeType(htmlColorName.Get(), L"color", htmlColor))) {
        ComPtr<IQdPropertyTypeColor> color;
        if (SUCCEEDED(htmlColor.As(&color))) {
            BestEffort(color->put_ColorNames(VARIANT_TRUE));
            BestEffort(color->put_RgbFormat(1));
        }
        CBstr format = Text(L"#%hFFFFFF");
        BestEffort(htmlColor->put_TextFormat(format.Get()));
        // The colour class starts with its own three editors. They are removed so that just the
        // two added below remain, both given the value 1, once as ColorList and once as RgbFormat.
        htmlColor->RemoveAllDropDowns();
        VARIANT list;
        V_VT(&list) = VT_I4;
        V_I4(&list) = 1;
        AddEditor(htmlColor.Get(), L"HTML", kSystemColorsClsid, L"Selection", L"Selection", L"ColorList", &list);
        AddEditor(htmlColor.Get(), L"Wheel", kColorWheelClsid, L"Selection", nullptr, L"RgbFormat", &list);
        Append(htmlColor);
    }
    ComPtr<IQdPropertyType> dropDownEnums;
    CBstr dropDownEnumsName = Text(L"DropDownEnums");
    if (SUCCEEDED(MakeType(dropDownEnumsName.Get(), L"enum", dropDownEnums))) {
        ComPtr<IQdPropertyTypeEnum> enumType;
        if (SUCCEEDED(dropDownEnums.As(&enumType)))
            BestEffort(enumType->put_Display(0));
        Append(dropDownEnums);
    }
}

STDMETHODIMP CEditManager::RestoreDefaultTypes() noexcept
{
    ComPtr<IQdEditManager> keepAlive(this);
    RemoveAllTypes();
    const HRESULT hr = ComBoundary([&]() -> HRESULT {
        AppendDefaultTypes();
        return S_OK;
    });
    // Runs over a copy because a listener may add or remove types while it is called. By the first
    // notice the new list is already filled as far as it will be.
    for (const ComPtr<IQdPropertyType>& type : std::vector<ComPtr<IQdPropertyType>>(types_))
        RaiseAdded(type.Get());
    // Running out of memory is the one failure reported; the types appended before it stay in the
    // list and have been announced.
    return hr == E_OUTOFMEMORY ? hr : S_OK;
}

HRESULT CEditManager::LoadState(IStream* stream)
{
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    DWORD count = 0;
    if (HRESULT hr = ReadExact(stream, &count, sizeof count); FAILED(hr))
        return hr;
    // The new list is built aside; the old one goes only when every type
    // was read, so a damaged stream changes nothing.
    std::vector<ComPtr<IQdPropertyType>> loaded;
    // No space is reserved for count, so a number that is too large ends in a failed read and not
    // in one huge allocation.
    for (DWORD i = 0; i < count; ++i) {
        CBstr keyword;
        if (HRESULT hr = ReadStringRecord(keyword.put(), stream); FAILED(hr))
            return hr;
        if (!keyword.Get())
            return E_INVALIDARG;
        ComPtr<IQdPropertyType> type;
        // Made without a name, because the name comes back with the type's own stream, read just
        // below.
        if (HRESULT hr = MakeType(nullptr, keyword.Get(), type); FAILED(hr))
            return hr;
        ComPtr<IPersistStreamInit> persist;
        if (HRESULT hr = type.As(&persist); FAILED(hr))
            return hr;
        if (HRESULT hr = persist->Load(stream); FAILED(hr))
            return hr;
        loaded.push_back(type);
    }
    ComPtr<IQdEditManager> keepAlive(this);
    RemoveAllTypes();
    types_ = loaded;
    // Walks the local list, not types_, which listeners may change meanwhile.
    for (const ComPtr<IQdPropertyType>& type : loaded)
        RaiseAdded(type.Get());
    return S_OK;
}

HRESULT CEditManager::SaveState(IStream* stream, BOOL clearDirty)
{
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, DWORD(types_.size())); FAILED(hr))
        return hr;
    for (const ComPtr<IQdPropertyType>& type : types_) {
        // The class keyword is written, not the type's name: a "Caption" made from "text" is
        // stored as "Text", which MakeType accepts again on loading. The sequence of keyword and
        // stream must stay as LoadState reads it. A failure part way leaves what was already
        // written in the stream.
        CBstr keyword;
        if (HRESULT hr = type->get_BaseClass(keyword.put()); FAILED(hr))
            return hr;
        if (HRESULT hr = WriteStringRecord(keyword.Get(), stream); FAILED(hr))
            return hr;
        ComPtr<IPersistStreamInit> persist;
        if (HRESULT hr = type.As(&persist); FAILED(hr))
            return hr;
        if (HRESULT hr = persist->Save(stream, clearDirty); FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace kinovane::properties
