// Objects written as schema XML elements: the tag is the class name, the
// attributes the name, the persisted property values, the expanded state and
// optionally the position, and the content the children.
#include "schema/XmlElementWriter.h"

#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "classes/BuiltinClassIDs.h"
#include "tree/Locks.h"
#include "schema/SchemaApply.h"
#include "schema/SchemaExtension.h"
#include "schema/SchemaText.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"
#include "StreamWrite.h"

#include <vector>

namespace kinovane {

namespace {

// One pass over the input, so the '&' of an entity written here is not escaped again: a<b becomes
// a&lt;b. Input that is already escaped is escaped once more, &lt; becoming &amp;lt;.
template <class Char>
std::basic_string<Char> Escaped(std::basic_string_view<Char> text)
{
    std::basic_string<Char> escaped;
    escaped.reserve(text.size());
    for (Char c : text) {
        const char* entity = nullptr;
        switch (c) {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        default:
            escaped += c;
            // Continues the outer loop, so an ordinary character skips the entity copy below.
            continue;
        }
        // The entities are plain ASCII, so copying them character by character serves narrow and
        // wide text alike.
        for (; *entity; ++entity)
            escaped += Char(*entity);
    }
    return escaped;
}

} // namespace

std::string EscapeXmlText(std::string_view text)
{
    return Escaped(text);
}

std::wstring EscapeXmlText(std::wstring_view text)
{
    return Escaped(text);
}

bool IsXmlNameText(std::wstring_view name) noexcept
{
    // An empty name passes. '>' and '&' need no test, as the writer turns them into entities.
    for (wchar_t c : name)
        if (c == L'\t' || c == L'\n' || c == L'\r' || c == L' ' || c == L'/' || c == L'=')
            return false;
    return true;
}

std::string XmlName(std::wstring_view name)
{
    // The cut comes before the escaping, so the limit counts the characters of the name itself and
    // an entity is never split.
    return EscapeXmlText(WideToAnsi(CutName(name)));
}

void AppendXmlAttribute(std::string& out, std::string_view name, std::string_view escapedValue)
{
    // The closing blank separates this attribute from the next one, or from the end of the tag.
    out.append(name).append("=\"").append(escapedValue).append("\" ");
}

bool IsNoPersistDataType(IUserObject* dataType, IUserProperty* dataTypeFlags) noexcept
{
    constexpr DWORD kDataTypeNoPersist = 1;
    DWORD flags = 0;
    // A missing data type, a missing flags property or a failed read all give false, so in doubt
    // the value is saved.
    return dataType && dataTypeFlags && SUCCEEDED(dataType->GetValueDWORD(dataTypeFlags, &flags)) &&
           (flags & kDataTypeNoPersist);
}

bool AcceptsName(const CUserObject& object, std::wstring_view name) noexcept
{
    const CUserObject* cls = object.ClassObject();
    // Only classes and objects of the class Property are restricted; an object without a class,
    // unless it is a class itself, accepts any name.
    if (!object.IsClassObject() && !(cls && cls->ID() == kClassProperty))
        return true;
    return IsXmlNameText(name);
}

namespace {

std::string AnsiName(std::wstring_view name)
{
    return WideToAnsi(CutName(name));
}

// A property is written unless it, or its data type, is NoPersist; the name
// has an attribute of its own.
bool IsPersisted(IUserProperty* property, IUserDataType* dataType, IUserProperty* dataTypeFlags,
                 std::wstring_view name) noexcept
{
    DWORD propFlags = 0;
    BestEffort(property->get_PropFlags(&propFlags));
    // WriteXmlElement writes the name itself, so a property called "name" would put the attribute
    // into the tag twice.
    if ((propFlags & kPropNoPersist) || NamesEqual(name, L"name"))
        return false;
    ComPtr<IUserObject> dataTypeObject;
    return !(dataType && SUCCEEDED(ComPtr<IUserDataType>(dataType).As(&dataTypeObject)) &&
             IsNoPersistDataType(dataTypeObject.Get(), dataTypeFlags));
}

} // namespace

// Collects the attributes in one string and writes them at once. An object without a class or
// root, or whose properties cannot be listed, adds nothing and still succeeds; a property whose
// value cannot be read is left out alone.
HRESULT CUserObject::WriteXmlAttributes(IStream* stream, const SchemaExtensionRecord* record) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        CTreeLockGuard lock;
        CUserClass* cls = AsClass(class_);
        if (!cls || !root_)
            return S_OK;
        // Looked up once for all properties. If it stays null, no data type counts as NoPersist.
        ComPtr<IUserProperty> dataTypeFlags;
        if (CUserClass* dataTypeClass = AsClass(root_->LookupID(kClassDataType)))
            dataTypeClass->ClassGetPropertyByName(const_cast<LPWSTR>(L"DataTypeFlags"), dataTypeFlags.put());
        ComPtr<IEnumUserObjects> properties;
        if (FAILED(cls->GetPropertiesAll(properties.put(), nullptr)))
            return S_OK;
        std::string out;
        IUserObject* item = nullptr;
        while (properties->Next(1, &item, nullptr) == S_OK) {
            ComPtr<IUserObject> propertyObject;
            // Takes over the reference that Next handed out, so each continue below releases it.
            propertyObject.Attach(item);
            ComPtr<IUserProperty> property;
            if (FAILED(propertyObject.As(&property)))
                continue;
            wchar_t name[kMaxNameLength + 1] = {};
            propertyObject->GetName(name, LONG(kMaxNameLength + 1));
            ComPtr<IUserDataType> dataType;
            BestEffort(property->get_DataType(dataType.put()));
            if (!IsPersisted(property.Get(), dataType.Get(), dataTypeFlags.Get(), name))
                continue;
            VARIANT value;
            VariantInit(&value);
            if (FAILED(GetValue(property.Get(), &value)))
                continue;
            // Stays null when there is no data type to convert the value; the attribute is then
            // written with an empty value, as SysStringLen of null is 0.
            BSTR text = nullptr;
            if (dataType)
                dataType->ValueToString(AsUserObject(), property.Get(), &value, &text);
            VariantClear(&value);
            std::string ansi = WideToAnsi(std::wstring_view(text ? text : L"", SysStringLen(text)));
            SysFreeString(text);
            // The record's version only fills in for an empty "_version"; a value the object has
            // itself is kept.
            if (ansi.empty() && record && record->flag && NamesEqual(name, L"_version"))
                ansi = record->version;
            AppendXmlAttribute(out, XmlName(name), EscapeXmlText(ansi));
        }
        return WriteExact(stream, out);
    });
}

// Writes the start tag in three steps (name, property values, then "Expand" and "InsertAfter"),
// then calls itself for each child. A failure part way leaves what was already written in the
// stream.
HRESULT CUserObject::WriteXmlElement(IStream* stream, int& depth, DWORD mask, DWORD value, bool position,
                                     const SchemaExtensionRecord* record) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    // Deeper than the reader reads back, and deep enough to exhaust the stack.
    if (depth > kMaxSchemaLevels)
        return kErrSchemaTooDeep;
    return ComBoundary([&]() -> HRESULT {
        CTreeLockGuard lock;
        // An object that does not match is left out with its whole subtree, and the success lets
        // its siblings go on. With flags 6, mask 2 and value 0, 6 & 2 is 2, so it is skipped; mask
        // 0 with value 0 takes every object.
        if ((flags_ & mask) != value)
            return S_OK;
        // A negative depth means no indentation; converted to size_t directly it would ask for a
        // huge string.
        const std::string indent(size_t(depth > 0 ? depth : 0), '\t');
        // Kept for the closing tag as well, since the reader accepts an element only if both names
        // are equal.
        const std::string tag = class_ ? XmlName(class_->Name()) : std::string("Instance");
        std::string start = indent + "<" + tag + " ";
        AppendXmlAttribute(start, "Name", EscapeXmlText(AnsiName(name_)));
        if (HRESULT hr = WriteExact(stream, start); FAILED(hr))
            return hr;
        if (HRESULT hr = WriteXmlAttributes(stream, record); FAILED(hr))
            return hr;
        std::string rest;
        if (firstChild_)
            AppendXmlAttribute(rest, "Expand", (flags_ & kFlagExpanded) ? "True" : "False");
        // Names the previous sibling; an empty value marks the first child.
        if (position)
            AppendXmlAttribute(rest, "InsertAfter", EscapeXmlText(prev_ ? AnsiName(prev_->name_) : std::string()));
        // An object with children gets an open tag even if the mask then leaves all of them out,
        // so the closing tag below is still needed.
        rest += firstChild_ ? ">\n" : "/>\n";
        if (HRESULT hr = WriteExact(stream, rest); FAILED(hr))
            return hr;
        if (!firstChild_)
            return S_OK;
        // Property reads may run listeners: the children are held while they are written.
        std::vector<ComPtr<IUserObject>> children;
        for (CUserObject* child = firstChild_; child; child = child->next_)
            children.emplace_back(child->AsUserObject());
        // The caller's counter is shared by the whole recursion. A failing child breaks out of the
        // loop instead of returning, so that the decrement below always runs.
        ++depth;
        HRESULT result = S_OK;
        for (const ComPtr<IUserObject>& child : children) {
            // Looked up again for each child, since writing an earlier one may have changed the
            // tree; a child the root no longer finds is skipped.
            CUserObject* childRecord = root_ ? root_->FindObject(child.Get()) : nullptr;
            if (childRecord &&
                FAILED(result = childRecord->WriteXmlElement(stream, depth, mask, value, position, record)))
                break;
        }
        --depth;
        if (FAILED(result))
            return result;
        return WriteExact(stream, indent + "</" + tag + ">\n");
    });
}

} // namespace kinovane
