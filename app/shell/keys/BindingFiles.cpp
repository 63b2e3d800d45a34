/*
 * Turns the Key and Modifiers of every Binding object under a root into XML text and back, and
 * resets them to nothing or to the values of a second tree. Saving builds the whole text before
 * the file is written. Loading and restoring share one order: settle the input, open an undo
 * group, clear every binding, then write to the objects that can be matched. After an object's
 * pair is changed, an Accelerator event tells listeners to read it again.
 */
#include "BindingFiles.h"

#include "CommandObjects.h"
#include "FileHandle.h"
#include "FileSave.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "WholeFile.h"
#include "XmlDocument.h"
#include "classes/BuiltinClassIDs.h"
#include "schema/XmlElementWriter.h"

#include <map>

namespace kinovane::shell {

namespace {

// Key and modifier texts are cut to this many characters.
constexpr size_t kValueTextSize = 31;

// Code here writes Key and Modifiers, while the bindings dialog listens for Accelerator, so
// whoever changes the pair calls this afterwards. Both values passed are empty: a listener learns
// which object changed and has to read the binding from it.
void FireAcceleratorChanged(IUserObject* object) noexcept
{
    CVariant empty;
    CVariant emptyOld;
    object->FirePropertyChangeByName(L"Accelerator", &empty.Get(), &emptyOld.Get(), FALSE);
}

// The text of one property's value as its data type writes it.
std::string ValueText(IUserObject* object, IUserProperty* property, IUserDataType* type)
{
    CVariant value;
    CBstr text;
    // A value that cannot be read or converted becomes an empty text, so its binding still gets a
    // line in the file.
    if (FAILED(object->GetValue(property, value.put())) ||
        FAILED(type->ValueToString(object, property, &value.Get(), text.put())))
        return {};
    std::string ansi = BstrToAnsi(text.Get());
    if (ansi.size() > kValueTextSize)
        ansi.resize(kValueTextSize);
    return ansi;
}

// The attribute's value, its name compared without case; null when absent.
const std::string* AttributeOf(const CXmlElement& element, const char* name)
{
    // The first match wins. The pointer returned leads into the attribute itself, so it must not
    // be used after the document is gone.
    for (size_t i = 0; i < element.GetAttributeCount(); ++i) {
        const CXmlAttribute* attribute = element.GetAttributeAt(i);
        if (attribute && _stricmp(attribute->name.c_str(), name) == 0)
            return &attribute->value;
    }
    return nullptr;
}

HRESULT SetText(IUserObject* object, const wchar_t* property, const std::string& text) noexcept
{
    CVariant value;
    V_VT(value.put()) = VT_BSTR;
    // The text from the file is not interpreted here; it goes to SetValueByName as a string,
    // although ClearBindings writes the same properties as numbers.
    V_BSTR(&value.Get()) = AnsiToBstr(text);
    return object->SetValueByName(property, &value.Get());
}

HRESULT ReadDocument(const wchar_t* path, CXmlDocument& document, std::wstring& why) noexcept
{
    // Sharing for reading only makes the open fail while another program has the file open for
    // writing.
    CFileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) {
        why = L"The file cannot be opened.";
        return E_FAIL;
    }
    std::string bytes;
    if (HRESULT hr = ReadWholeFile(file.Get(), bytes, kMaxBindingFileSize); FAILED(hr)) {
        // E_OUTOFMEMORY is reported as passing the limit of 16 << 20 = 16777216 bytes, other
        // failures as a plain read error. The caller gets E_FAIL either way, so `why` alone tells
        // the cases apart.
        why = hr == E_OUTOFMEMORY ? L"The file is too large to be a key-binding file." : L"The file cannot be read.";
        return E_FAIL;
    }
    if (document.Parse(bytes.data(), bytes.size(), true) != xmlOk) {
        why = L"The file is not a key-binding file.";
        return E_FAIL;
    }
    return S_OK;
}

} // namespace

HRESULT FormatBindings(IUserObject* root, std::string& text) noexcept
{
    text.clear();
    ComPtr<IUserClass> binding;
    ComPtr<IUserProperty> key, modifiers;
    ComPtr<IUserDataType> keyType, modifierType;
    // The properties and their data types are looked up once on the class and then serve every
    // object in the loop, so all of this must succeed before any text is written.
    if (!root || FAILED(root->GetClassByID(kClassBinding, binding.put())) || !binding ||
        FAILED(binding->ClassGetPropertyByName(L"Key", key.put())) || !key ||
        FAILED(binding->ClassGetPropertyByName(L"Modifiers", modifiers.put())) || !modifiers ||
        FAILED(key->get_DataType(keyType.put())) || !keyType || FAILED(modifiers->get_DataType(modifierType.put())) ||
        !modifierType)
        return E_FAIL;
    try {
        text = "<bindings>\r\n";
        for (const ComPtr<IUserObject>& object : DescendantsOf(root, kClassBinding)) {
            CBstr path;
            object->GetPath(path.put());
            // Paths and value texts are escaped because a quote or ampersand in them would
            // otherwise break the attribute.
            text += "\t<binding path=\"" + EscapeXmlText(BstrToAnsi(path.Get())) + "\" ";
            text += "key=\"" + EscapeXmlText(ValueText(object.Get(), key.Get(), keyType.Get())) + "\" ";
            text +=
                "modifiers=\"" + EscapeXmlText(ValueText(object.Get(), modifiers.Get(), modifierType.Get())) + "\" ";
            text += " />\r\n";
        }
        text += "</bindings>\r\n";
    } catch (const std::bad_alloc&) {
        // Drops the lines already built, so that a caller never sees a document without its end.
        text.clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT SaveBindings(const wchar_t* path, IUserObject* root) noexcept
{
    std::string text;
    // A failure to format returns before the file is touched, which leaves an existing one as it
    // was.
    if (HRESULT hr = FormatBindings(root, text); FAILED(hr))
        return hr;
    return SaveFileReplacing(path, [&](HANDLE file) { return WriteAllBytes(file, text.data(), text.size()); });
}

// Opens no undo group of its own; LoadBindingsFile and RestoreDefaultBindings call it inside
// theirs, so that clearing and refilling form one step.
void ClearBindings(IUserObject* root) noexcept
{
    try {
        for (const ComPtr<IUserObject>& object : DescendantsOf(root, kClassBinding)) {
            SetLong(object.Get(), L"Key", -1);
            SetLong(object.Get(), L"Modifiers", 0);
            FireAcceleratorChanged(object.Get());
        }
    } catch (const std::bad_alloc&) {
    }
}

HRESULT LoadBindingsFile(const wchar_t* path, IUserObject* root, std::wstring* why) noexcept
{
    if (!path || !root)
        return E_INVALIDARG;
    try {
        CXmlDocument document;
        std::wstring reason;
        // Reading and parsing come before the undo group and the clearing, so a bad file costs the
        // user no bindings.
        if (FAILED(ReadDocument(path, document, reason))) {
            if (why)
                *why = reason;
            return E_FAIL;
        }
        root->BeginUndoGroup(L"Load Bindings");
        ClearBindings(root);
        for (const CXmlElement* element = document.GetFirstChild(); element; element = element->GetNextSibling()) {
            const std::string* objectPath = AttributeOf(*element, "path");
            if (!objectPath)
                continue;
            // Entries whose path leads to no object under this root are passed over, and the rest
            // of the file still applies.
            const ComPtr<IUserObject> object = ObjectAt(root, AnsiToWide(*objectPath).c_str());
            if (!object)
                continue;
            // An attribute that is absent leaves the cleared value standing: an entry with key="N"
            // and no modifiers ends with Modifiers 0.
            if (const std::string* key = AttributeOf(*element, "key"))
                SetText(object.Get(), L"Key", *key);
            if (const std::string* modifiers = AttributeOf(*element, "modifiers"))
                SetText(object.Get(), L"Modifiers", *modifiers);
            // Fired after both properties are set, so a listener that reads the binding now sees
            // the new pair and not half of it.
            FireAcceleratorChanged(object.Get());
        }
        root->EndUndoGroup(TRUE);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RestoreDefaultBindings(IUserObject* root, IUserObject* defaults) noexcept
{
    if (!root || !defaults)
        return E_INVALIDARG;
    try {
        std::map<std::wstring, ComPtr<IUserObject>> byGuid;
        for (const ComPtr<IUserObject>& object : DescendantsOf(defaults, kClassBinding)) {
            const std::wstring guid = TextOf(object.Get(), L"_guid");
            // Objects without a guid stay out of the map, since an empty one would match every
            // other object that lacks it. Of several with the same guid, emplace keeps the first.
            if (!guid.empty())
                byGuid.emplace(guid, object);
        }
        root->BeginUndoGroup(L"Restore Default Bindings");
        ClearBindings(root);
        // Every binding is already cleared at this point, so skipping an object without a
        // counterpart leaves it with no key.
        for (const ComPtr<IUserObject>& object : DescendantsOf(root, kClassBinding)) {
            ComPtr<IUserObject> counterpart;
            const auto found = byGuid.find(TextOf(object.Get(), L"_guid"));
            if (found != byGuid.end()) {
                counterpart = found->second;
            } else {
                CBstr path;
                object->GetPath(path.put());
                // The object's path in its own tree is looked up in the defaults tree, which works
                // where both trees have the same layout.
                counterpart = ObjectAt(defaults, path.Get());
            }
            if (!counterpart)
                continue;
            CVariant key, modifiers;
            counterpart->GetValueByName(L"Key", key.put());
            counterpart->GetValueByName(L"Modifiers", modifiers.put());
            object->SetValueByName(L"Key", &key.Get());
            object->SetValueByName(L"Modifiers", &modifiers.Get());
            FireAcceleratorChanged(object.Get());
        }
        root->EndUndoGroup(TRUE);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace kinovane::shell
