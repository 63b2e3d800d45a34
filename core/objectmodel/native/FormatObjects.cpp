/*
 * Implements the script-callable methods of the importer and exporter objects. InvokeBuiltIn picks
 * by method name: GetSettings finds the settings object, and for characters has it edited, while
 * the transfer method resolves the stored handle to a plug-in object through the host and calls
 * it. The handle must therefore be set through SetSystemAttribute before a transfer can run.
 * Results go back in the caller's return variants, and the HRESULT of InvokeBuiltIn is S_OK on
 * every path.
 */
#include "native/FormatObjects.h"

#include "FormatObjectTable.h"
#include "FormatPlugins.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "classes/UserClassRoot.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "tree/Naming.h"

namespace kinovane {

namespace {

// CFormatObject keeps a reference to its traits, so these need static storage. The null folder
// path is also what marks the two character classes, since IsTexture() tests it.
constexpr FormatObjectTraits kImporter{fokImporter, L"Import", L"Import Options", nullptr};
constexpr FormatObjectTraits kExporter{fokExporter, L"Export", L"Export Options", nullptr};
constexpr FormatObjectTraits kTextureImporter{fokTextureImporter, L"Import", L"Import Texture Options",
                                              L"./Schema/TextureImporters"};
constexpr FormatObjectTraits kTextureExporter{fokTextureExporter, L"Export", L"Export Texture Options",
                                              L"./Schema/TextureExporters"};

void SetInt(VARIANT& out, int value) noexcept
{
    VariantClear(&out);
    V_VT(&out) = VT_INT;
    V_INT(&out) = value;
}

// The Boolean answers hold 1 for true, not -1: callers test for non-zero.
void SetFlag(VARIANT& out, bool value) noexcept
{
    VariantClear(&out);
    V_VT(&out) = VT_BOOL;
    V_BOOL(&out) = value ? 1 : 0;
}

// A null object, or one without IDispatch, still gives a VT_DISPATCH variant, holding a null
// pointer. Callers have to test the pointer as well as the type.
void SetDispatch(VARIANT& out, IUnknown* object) noexcept
{
    VariantClear(&out);
    V_VT(&out) = VT_DISPATCH;
    V_DISPATCH(&out) = nullptr;
    if (object)
        BestEffort(object->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&out))));
}

// Gives null for another variant type, a null pointer or an object that lacks the interface, so
// callers need a single test.
template <typename Interface>
ComPtr<Interface> ArgumentAs(const VARIANT& argument) noexcept
{
    ComPtr<Interface> result;
    if (V_VT(&argument) == VT_DISPATCH && V_DISPATCH(&argument))
        BestEffort(V_DISPATCH(&argument)->QueryInterface(IID_PPV_ARGS(result.put())));
    return result;
}

} // namespace

HRESULT CFormatObject::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (name && out && NamesEqual(name, L"Handle")) {
        V_VT(out) = VT_UINT;
        V_UINT(out) = handle_;
        return S_OK;
    }
    return CPlainObject::GetSystemAttribute(name, property, out);
}

// Only a VT_UINT value sets the handle; "Handle" with another type goes on to the base class like
// an unknown name. Storing 0 unsets it, as ResolvePlainObject refuses a zero handle.
HRESULT CFormatObject::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    if (name && value && V_VT(value) == VT_UINT && NamesEqual(name, L"Handle")) {
        handle_ = V_UINT(value);
        return S_OK;
    }
    return CPlainObject::SetSystemAttribute(name, property, value);
}

// The caller's ComPtr receives the host even when the result is null. The kind goes along with the
// handle because the untyped pointer is later cast by that same kind.
void* CFormatObject::ResolvePlainObject(ComPtr<IEditCharacter>& host) const noexcept
{
    if (Root())
        Root()->GetHost(host.put());
    if (!handle_ || !host)
        return nullptr;
    ComPtr<IFormatObjectTable> table;
    void* object = nullptr;
    if (FAILED(host->QueryInterface(IID_PPV_ARGS(table.put()))) ||
        FAILED(table->ResolveFormatObject(handle_, traits_.kind, &object)))
        return nullptr;
    return object;
}

HRESULT CFormatObject::InvokeBuiltIn(CUserObject*, const wchar_t* name, VARIANT* params, LONG numParams,
                                     VARIANT* returnValues, LONG numReturnValues) noexcept
{
    if (!name)
        return S_OK;
    if (NamesEqual(name, L"GetSettings")) {
        if (returnValues && numReturnValues >= 2)
            IsTexture() ? AnswerTextureSettings(returnValues) : AnswerSettings(returnValues);
        return S_OK;
    }
    if (!NamesEqual(name, traits_.transfer))
        return S_OK;
    // A transfer that cannot run (no handler took it, no plain object behind
    // it) reports "wrong kind of file", never success.
    if (returnValues && numReturnValues == 1)
        SetInt(returnValues[0], 1);
    // The answer is already preset to 1 here, so a call with the wrong argument shape keeps it.
    // The third argument must be an object for textures only; character transfers accept any type
    // there.
    if (!params || !returnValues || numParams != 3 || numReturnValues != 1 || V_VT(&params[0]) != VT_BSTR ||
        V_VT(&params[1]) != VT_DISPATCH || (IsTexture() && V_VT(&params[2]) != VT_DISPATCH))
        return S_OK;
    // The path conversion may throw, and an exception leaving this noexcept method would end the
    // process. After bad_alloc or kNotRun the preset 1 stands; an empty path, in contrast,
    // overwrites it with -1.
    try {
        const int result = IsTexture() ? RunTextureTransfer(params) : RunCharacterTransfer(params);
        if (result != kNotRun)
            SetInt(returnValues[0], result);
    } catch (const std::bad_alloc&) {
    }
    return S_OK;
}

int CFormatObject::RunCharacterTransfer(VARIANT* params)
{
    ComPtr<IEditCharacter> host;
    void* plain = ResolvePlainObject(host);
    if (!plain)
        return kNotRun;
    // A character transfer needs a live window to hand to the plug-in, so a missing or destroyed
    // one counts as a missing argument and gives -1.
    HWND window = nullptr;
    host->GetWindow(&window);
    const std::string path = BstrToAnsi(V_BSTR(&params[0]));
    const ComPtr<ICharacter> character = ArgumentAs<ICharacter>(params[1]);
    if (path.empty() || !character || !window || !IsWindow(window))
        return -1;
    // The cast from void* is unchecked and relies on the handle having been resolved for this same
    // kind. An importer also gets the host's current character, which stays null if there is none.
    if (traits_.kind == fokImporter) {
        ComPtr<ICharacter> current;
        host->GetCharacter(current.put());
        return static_cast<IImportPlugin*>(plain)->Import(path.c_str(), character.Get(), current.Get(), window);
    }
    return static_cast<IExportPlugin*>(plain)->Export(path.c_str(), character.Get(), nullptr, window);
}

int CFormatObject::RunTextureTransfer(VARIANT* params)
{
    ComPtr<IEditCharacter> host;
    void* plain = ResolvePlainObject(host);
    if (!plain)
        return kNotRun;
    const std::string path = BstrToAnsi(V_BSTR(&params[0]));
    const ComPtr<ITexture> texture = ArgumentAs<ITexture>(params[1]);
    if (path.empty() || !texture)
        return -1;
    if (traits_.kind == fokTextureImporter)
        return static_cast<ITextureImporter*>(plain)->Import(path.c_str(), texture.Get(), 0);
    // Without usable options, or without a readable "Format" value, the export goes ahead with
    // format 0.
    LONG format = 0;
    if (const ComPtr<IUserObject> options = ArgumentAs<IUserObject>(params[2]);
        !options || FAILED(options->GetValueLongByName(L"Format", &format)))
        format = 0;
    return static_cast<ITextureExporter*>(plain)->Export(path.c_str(), texture.Get(), eTextureFormat(format));
}

// Starts from "go on, no settings", so each early return lets the transfer proceed without a
// settings object. Only an edit that was not accepted turns the flag to false.
void CFormatObject::AnswerSettings(VARIANT* returnValues) noexcept
{
    SetFlag(returnValues[0], true);
    SetDispatch(returnValues[1], nullptr);
    ComPtr<IUserClass> settingsClass;
    ComPtr<IUserObject> settings;
    ComPtr<IUserObject> globals;
    if (FAILED(GetClassByName(L"IoSettings", settingsClass.put())) || !settingsClass ||
        GetFirstChildByDerivedClass(settingsClass.Get(), settings.put()) != S_OK || !settings ||
        FAILED(GetObjectByPath(L"./Schema/Globals", globals.put())) || !globals)
        return;
    CVariant arguments[3];
    V_VT(&arguments[0].Get()) = VT_UNKNOWN;
    BestEffort(settings->QueryInterface(IID_PPV_ARGS(&V_UNKNOWN(&arguments[0].Get()))));
    V_VT(&arguments[1].Get()) = VT_BSTR;
    V_BSTR(&arguments[1].Get()) = SysAllocString(traits_.title);
    V_VT(&arguments[2].Get()) = VT_I4;
    V_I4(&arguments[2].Get()) = 0;
    // These are bitwise copies that own nothing: the references and the string still belong to
    // arguments, so raw must not be cleared.
    VARIANT raw[3] = {arguments[0].Get(), arguments[1].Get(), arguments[2].Get()};
    CVariant accepted;
    globals->InvokeMethod(L"EditObject", raw, 3, accepted.put(), 1);
    // The edit is judged by its returned value alone. Anything but a non-zero VT_BOOL, including
    // no value, counts as refused, and the settings slot then keeps its null object.
    const VARIANT& answer = accepted.Get();
    if (V_VT(&answer) == VT_BOOL && V_BOOL(&answer)) {
        SetDispatch(returnValues[1], settings.Get());
        return;
    }
    SetFlag(returnValues[0], false);
}

void CFormatObject::AnswerTextureSettings(VARIANT* returnValues) noexcept
{
    // No dialog for textures: the transfer always goes on.
    SetFlag(returnValues[0], true);
    SetDispatch(returnValues[1], nullptr);
    ComPtr<IUserClass> settingsClass;
    if (FAILED(GetClassByName(L"IoSettings", settingsClass.put())) || !settingsClass)
        return;
    ComPtr<IUserObject> settings;
    // The object's own settings child takes precedence over the one in the shared folder.
    // Comparing with S_OK makes other success codes such as S_FALSE count as not found.
    if (GetFirstChildByDerivedClass(settingsClass.Get(), settings.put()) != S_OK || !settings) {
        ComPtr<IUserObject> folder;
        if (FAILED(GetObjectByPath(traits_.folderPath, folder.put())) || !folder ||
            folder->GetFirstChildByDerivedClass(settingsClass.Get(), settings.put()) != S_OK)
            return;
    }
    SetDispatch(returnValues[1], settings.Get());
}

// Like the three creators below, returns null when memory runs out, so the caller has to check.
CUserObject* NewImporterObject()
{
    return new (std::nothrow) CFormatObject(kImporter);
}
CUserObject* NewExporterObject()
{
    return new (std::nothrow) CFormatObject(kExporter);
}
CUserObject* NewTextureImporterObject()
{
    return new (std::nothrow) CFormatObject(kTextureImporter);
}
CUserObject* NewTextureExporterObject()
{
    return new (std::nothrow) CFormatObject(kTextureExporter);
}

} // namespace kinovane
