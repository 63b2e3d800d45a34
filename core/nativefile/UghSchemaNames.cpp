#include "UghSchemaNames.h"

#include "TextConversion.h"
#include "classes/BuiltinClassIDs.h"

#include <cwchar>
#include <vector>

namespace kinovane {

namespace {

std::wstring NameOf(IUserObject* object)
{
    wchar_t name[260] = {};
    object->GetName(name, 260);
    return name;
}

// The names of the properties the class declares itself (not inherited).
std::vector<std::wstring> OwnPropertyNames(IUserObject* cls)
{
    std::vector<std::wstring> names;
    ComPtr<IEnumUserObjects> properties;
    LONG count = 0;
    if (FAILED(cls->GetChildrenByDerivedClassID(kClassProperty, properties.put(), &count, 0)) || !properties)
        return names;
    for (;;) {
        ComPtr<IUserObject> property;
        ULONG fetched = 0;
        if (properties->Next(1, property.put(), &fetched) != S_OK || fetched == 0)
            break;
        names.push_back(NameOf(property.Get()));
    }
    return names;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name)
{
    for (const std::wstring& each : names)
        if (_wcsicmp(each.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

} // namespace

bool BuiltInSchemaNamesHold(CUghDocument& document, IUserObject* target, std::string& why)
{
    std::vector<UghNode>& nodes = document.Nodes();
    for (const UghNode& node : nodes) {
        if (node.classID != kClassClass)
            continue;
        ComPtr<IUserClass> known;
        ComPtr<IUserObject> cls;
        // A class the target does not have is the file's own: nothing to hold it to.
        if (target->GetClassByID(node.fileID, known.put()) != S_OK || !known ||
            FAILED(known->QueryInterface(IID_PPV_ARGS(cls.put()))))
            continue;
        const std::wstring name = NameOf(cls.Get());
        if (_wcsicmp(name.c_str(), AnsiToWide(node.name).c_str()) != 0) {
            why = "class " + std::to_string(node.fileID) + " is named \"" + node.name + "\"";
            return false;
        }
        // Properties added to a built-in class, or missing from it, pass; one
        // of its own properties gone while an unknown one stands is a rename.
        const std::vector<std::wstring> own = OwnPropertyNames(cls.Get());
        std::vector<std::wstring> saved;
        const UghNode* unknown = nullptr;
        for (int child = node.firstChild; child >= 0; child = nodes[size_t(child)].nextSibling) {
            const UghNode& property = nodes[size_t(child)];
            if (property.classID != kClassProperty)
                continue;
            saved.push_back(AnsiToWide(property.name));
            if (!unknown && !Contains(own, saved.back()))
                unknown = &property;
        }
        if (!unknown)
            continue;
        for (const std::wstring& each : own)
            if (!Contains(saved, each)) {
                why = "class " + node.name + " has no property " + WideToAnsi(each) + " but one named \"" +
                      unknown->name + "\"";
                return false;
            }
    }
    return true;
}

} // namespace kinovane
