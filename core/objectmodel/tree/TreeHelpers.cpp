/*
 * Looks up bones by ID, turns key bindings into menu text, reads and writes preferences and tests
 * tree-view check boxes, keeping no state between calls. The bone functions share one lookup,
 * BoneOf, and scan the IDs upward, so an answer reflects the skeleton only at the moment of the
 * call. The preference functions form a chain: the typed getters convert what GetUIValue returns,
 * and GetUIValue and SetUIValue both reach their object through GetUIObject.
 */
#include "tree/TreeHelpers.h"

#include "com/ComIdentity.h"
#include "com/ComPtr.h"
#include "tree/Naming.h"
#include "schema/SchemaText.h"

namespace kinovane {

namespace {

constexpr ULONG kLastBoneID = 255;
constexpr size_t kMaxBindingText = 255;

// Folds a failed lookup into a null pointer, so callers test the pointer alone.
ComPtr<IUnknown> BoneOf(IBoneTable* skeleton, ULONG id) noexcept
{
    ComPtr<IUnknown> bone;
    if (FAILED(skeleton->GetBoneByID(id, bone.put())))
        bone.Reset();
    return bone;
}

std::string TextOf(BSTR text)
{
    // A null BSTR has length 0, so it gives an empty string.
    return WideToAnsi(std::wstring_view(text ? text : L"", SysStringLen(text)));
}

} // namespace

// ---- Bones ----

HRESULT MakeUniqueNameByIndex(IBoneTable* skeleton, IUnknown* object, const wchar_t* wanted, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!skeleton)
        return E_INVALIDARG;
    CNameTable names;
    try {
        names.Reserve(kLastBoneID + 1);
        // The counter is wider than a BYTE because the loop ends only when it reaches 256. The
        // object itself is skipped, so its present name counts as free.
        for (ULONG id = 1; id <= kLastBoneID; ++id) {
            ComPtr<IUnknown> bone = BoneOf(skeleton, id);
            ComPtr<IUserObject> named;
            if (!bone || SameComObject(bone.Get(), object) || FAILED(bone.As(&named)))
                continue;
            // Cleared for each bone: if GetName writes nothing, an empty name is recorded instead
            // of the previous bone's.
            wchar_t name[kMaxNameLength + 1] = {};
            named->GetName(name, LONG(kMaxNameLength + 1));
            names.InsertSortedCopy(name);
        }
    } catch (const std::bad_alloc&) {
        // The names that fit still count.
    }
    return MakeUniqueName(names, wanted, out);
}

BYTE FirstFreeID(IBoneTable* skeleton) noexcept
{
    if (!skeleton)
        return 0;
    for (ULONG id = 1; id <= kLastBoneID; ++id)
        if (!BoneOf(skeleton, id))
            return BYTE(id);
    return 0;
}

HRESULT ValidateOrAllocateID(IBoneTable* skeleton, IUnknown* object, BYTE wanted, BYTE* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = 0;
    if (!skeleton)
        return E_INVALIDARG;
    if (wanted != 0) {
        ComPtr<IUnknown> holder = BoneOf(skeleton, wanted);
        // An ID that the object already holds is no conflict, so asking again gives the same ID.
        if (!holder || SameComObject(holder.Get(), object)) {
            *out = wanted;
            return S_OK;
        }
    }
    *out = FirstFreeID(skeleton);
    // Success is reported even when no ID was free; callers must check `out` for 0.
    return S_OK;
}

// ---- Key bindings ----

std::string FormatBinding(IUserObject* binding)
{
    if (!binding)
        return {};
    ComPtr<IUserDataType> enumType, flagsType;
    if (FAILED(binding->GetDataTypeByName(L"Enum", enumType.put())) ||
        FAILED(binding->GetDataTypeByName(L"Flags", flagsType.put())))
        return {};
    ComPtr<IUserObject> keyObject, modifiersObject;
    ComPtr<IUserProperty> key, modifiers;
    if (FAILED(binding->GetObjectByPath(L"class:Binding/Key", keyObject.put())) || FAILED(keyObject.As(&key)) ||
        FAILED(binding->GetObjectByPath(L"class:Binding/Modifiers", modifiersObject.put())) ||
        FAILED(modifiersObject.As(&modifiers)))
        return {};
    VARIANT keyValue, modifiersValue;
    // Both variants are cleared at the end on either path, so they must be valid even if no value
    // is ever read into them.
    VariantInit(&keyValue);
    VariantInit(&modifiersValue);
    std::string text;
    if (SUCCEEDED(binding->GetValue(key.Get(), &keyValue))) {
        binding->GetValue(modifiers.Get(), &modifiersValue);
        VARIANT number;
        VariantInit(&number);
        // Converted into a second variant, because ValueToString below needs the key in its
        // original type. A negative number means no key is bound.
        const bool hasKey = SUCCEEDED(VariantChangeType(&number, &keyValue, 0, VT_I4)) && V_I4(&number) >= 0;
        if (hasKey) {
            BSTR modifierNames = nullptr, keyName = nullptr;
            flagsType->ValueToString(binding, modifiers.Get(), &modifiersValue, &modifierNames);
            enumType->ValueToString(binding, key.Get(), &keyValue, &keyName);
            // Without a key name the modifiers are dropped too, so the text never ends in a bare
            // '+'.
            if (SysStringLen(keyName)) {
                if (SysStringLen(modifierNames)) {
                    text = TextOf(modifierNames);
                    // Flag names arrive separated by '|': "Ctrl|Shift" becomes "Ctrl+Shift", then
                    // '+' and the key "A" give "Ctrl+Shift+A".
                    for (char& c : text)
                        if (c == '|')
                            c = '+';
                    text += '+';
                }
                text += TextOf(keyName);
            }
            SysFreeString(modifierNames);
            SysFreeString(keyName);
        }
    }
    VariantClear(&keyValue);
    VariantClear(&modifiersValue);
    // The limit counts chars of the converted text, not wide characters.
    if (text.size() > kMaxBindingText)
        text.resize(kMaxBindingText);
    return text;
}

// ---- Preferences in the user-interface tree ----

HRESULT GetUIObject(IEditCharacter* host, const wchar_t* path, IUserObject** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IUserObject> userInterface;
    // A null host, a failed call and a successful call without a root all end in E_FAIL.
    if (!host || FAILED(host->GetUserInterface(userInterface.put())) || !userInterface)
        return E_FAIL;
    return userInterface->GetObjectByPath(path, out);
}

HRESULT GetUIValue(IEditCharacter* host, const wchar_t* path, const wchar_t* name, VARIANT* out) noexcept
{
    ComPtr<IUserObject> object;
    if (FAILED(GetUIObject(host, path, object.put())))
        return E_FAIL;
    // Errors of the property lookup pass through unchanged, while a missing object was already
    // reduced to E_FAIL.
    return object->GetValueByName(name, out);
}

namespace {

// `take` reads the variant member that matches `type`; it runs only after the conversion
// succeeded, when that member is valid.
template <typename T>
HRESULT GetUIValueAs(IEditCharacter* host, const wchar_t* path, const wchar_t* name, VARTYPE type, T* out,
                     T (*take)(const VARIANT&)) noexcept
{
    if (!out)
        return E_POINTER;
    *out = 0;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = GetUIValue(host, path, name, &value);
    // Converts in place, which VariantChangeType allows; the old content is released on success.
    if (SUCCEEDED(hr))
        hr = VariantChangeType(&value, &value, 0, type);
    if (SUCCEEDED(hr))
        *out = take(value);
    VariantClear(&value);
    return hr;
}

} // namespace

HRESULT GetUIValueBool(IEditCharacter* host, const wchar_t* path, const wchar_t* name, LONG* out) noexcept
{
    // VARIANT_BOOL widened with its sign: true reads -1.
    return GetUIValueAs<LONG>(host, path, name, VT_BOOL, out, [](const VARIANT& v) { return LONG(V_BOOL(&v)); });
}

HRESULT GetUIValueInt(IEditCharacter* host, const wchar_t* path, const wchar_t* name, LONG* out) noexcept
{
    return GetUIValueAs<LONG>(host, path, name, VT_I4, out, [](const VARIANT& v) { return LONG(V_I4(&v)); });
}

HRESULT GetUIValueUInt(IEditCharacter* host, const wchar_t* path, const wchar_t* name, ULONG* out) noexcept
{
    return GetUIValueAs<ULONG>(host, path, name, VT_UI4, out, [](const VARIANT& v) { return ULONG(V_UI4(&v)); });
}

// The variant is handed on unconverted, and the object must already exist at `path`.
HRESULT SetUIValue(IEditCharacter* host, const wchar_t* path, const wchar_t* name, VARIANT* value) noexcept
{
    ComPtr<IUserObject> object;
    if (FAILED(GetUIObject(host, path, object.put())))
        return E_FAIL;
    return object->SetValueByName(name, value);
}

// ---- Tree views ----

bool IsTreeItemChecked(HWND tree, HTREEITEM item) noexcept
{
    constexpr UINT kCheckedImage = 2;
    TVITEMA state{};
    state.mask = TVIF_HANDLE | TVIF_STATE;
    state.hItem = item;
    state.stateMask = TVIS_STATEIMAGEMASK;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&state)))
        return false;
    // The state image index sits in bits 12 to 15: image 2 is stored as 0x2000, and shifting by 12
    // gives 2 again.
    return ((state.state & TVIS_STATEIMAGEMASK) >> 12) == kCheckedImage;
}

} // namespace kinovane
