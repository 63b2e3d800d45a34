/*
 * Holds the constant tables that describe the built-in classes and data types, and turns one class
 * row into a class object. A class row carries an ID, a name, creation flags, an icon index and,
 * where needed, a function that makes native instances and one that adds the class's own
 * properties. NewBuiltinClass copies a row onto a new class but does not run the property
 * function. That has to wait until the class is in a tree where the "Property" class is
 * registered, because BuildMembers makes its properties from that class and finds data types and
 * enumeration lists by name.
 */
#include "classes/BuiltinClasses.h"

#include "com/HeldReference.h"
#include "com/ComPtr.h"
#include "classes/BuiltinClassIDs.h"
#include "classes/DataTypeObject.h"
#include "classes/UserClassRoot.h"
#include "classes/UserMethod.h"
#include "classes/UserProperty.h"
#include "classes/UserReferenceObject.h"
#include "native/ScriptAndWindowObjects.h"
#include "native/TimerObject.h"

namespace kinovane {

namespace {

constexpr DWORD kFlags46 = kDefaultCreateFlags;
// The same value that the root's Bootstrap sets on "Folder" and "ClassFolder". Keep the two equal,
// or a folder class would depend on which code set its flags last.
constexpr DWORD kFolderFlags = 558;

// This and the creators below are plain functions because a row stores a function pointer. They
// answer null when memory runs out.
CUserObject* NewClass()
{
    return new (std::nothrow) CUserClass();
}
CUserObject* NewProperty()
{
    return new (std::nothrow) CUserProperty();
}
CUserObject* NewMethod()
{
    return new (std::nothrow) CUserMethod();
}
CUserObject* NewReference()
{
    return new (std::nothrow) CUserReference();
}
// A native creator takes no arguments, so the kind is fixed at compile time and each data type
// gets its own function: NewDataType<kClassLong> always passes 69.
template <DWORD Kind>
CUserObject* NewDataType()
{
    return new (std::nothrow) CDataTypeObject(Kind);
}

struct MemberSpec {
    const wchar_t* name;
    const wchar_t* dataType; // a data type of "./Schema/DataTypes"
    DWORD propFlags;
    const wchar_t* enumList; // an enumeration list of "./Schema/EnumLists", or null
    const wchar_t* defaultValue;
};

// Creates the built-in properties of a meta class, quietly: nothing is
// announced while a root starts up.
HRESULT BuildMembers(CUserClass& cls, std::span<const MemberSpec> specs) noexcept
{
    CUserClassRoot* root = cls.Root();
    // Each member is an instance of "Property", so without that class, or without a root, nothing
    // can be built.
    CUserObject* propertyClass = root ? root->LookupID(kClassProperty) : nullptr;
    if (!propertyClass)
        return E_FAIL;
    // May stay null when the folder is not found; properties then get no enumeration list, and
    // building goes on.
    ComPtr<IUserObject> enumLists;
    root->GetObjectByPath(L"./Schema/EnumLists", enumLists.put());
    for (const MemberSpec& spec : specs) {
        ComPtr<IUserObject> made;
        // The first failure ends the work, and properties made before it stay on the class.
        if (HRESULT hr = cls.CreateChildInternal(spec.name, propertyClass, nullptr, 0, made.put()); FAILED(hr))
            return hr;
        ComPtr<IUserDataType> dataType;
        // Looked up by name, so the data types have to be in the tree before members are built.
        root->AsUserObject()->GetDataTypeByName(spec.dataType, dataType.put());
        ComPtr<IUserObject> list;
        if (spec.enumList && enumLists)
            enumLists->GetChildByName(spec.enumList, list.put());
        // The cast relies on the "Property" row below, whose native creator makes CUserProperty
        // objects. FindObject leads from the interface pointer back to that object.
        static_cast<CUserProperty*>(root->FindObject(made.Get()))
            ->InitQuietly(dataType.Get(), spec.propFlags, list.Get(), spec.defaultValue);
    }
    return S_OK;
}

// Flags are combined bit by bit: kPropEmulated | kPropID is 2 + 64 = 66.
constexpr MemberSpec kClassMembers[] = {
    {L"Name", L"Text", kPropEmulated | kPropID, nullptr, nullptr},
    {L"CreateFlags", L"Flags", kPropEmulated, L"ObjectFlags", nullptr},
    {L"IconFile", L"Text", kPropEmulated, nullptr, nullptr},
};
constexpr MemberSpec kPropertyMembers[] = {
    {L"Name", L"Text", kPropEmulated | kPropID, nullptr, nullptr},
    {L"Desc", L"Text", kPropEmulated, nullptr, nullptr},
    {L"DataType", L"DataTypeRef", kPropEmulated, nullptr, nullptr},
    {L"EnumValues", L"EnumListRef", kPropEmulated, nullptr, nullptr},
    {L"DefaultValue", L"Text", kPropEmulated, nullptr, nullptr},
    {L"PropFlags", L"Flags", kPropEmulated, L"PropertyFlags", nullptr},
};
constexpr MemberSpec kNameMember[] = {
    {L"Name", L"Text", kPropEmulated | kPropID, nullptr, nullptr},
};
// "Value" carries no flags, and its default is given as text although the data type is Long.
constexpr MemberSpec kEnumValMembers[] = {
    {L"Name", L"Text", kPropEmulated | kPropID, nullptr, nullptr},
    {L"Value", L"Long", 0, nullptr, L"0"},
};
// Here and in the two tables below, "Target" carries kPropID in place of a name.
constexpr MemberSpec kDefaultValueMembers[] = {
    {L"Target", L"LocalPropertyRef", kPropID, nullptr, nullptr},
    {L"Value", L"Text", 0, nullptr, nullptr},
};
constexpr MemberSpec kInheritMembers[] = {
    {L"Target", L"ClassRef", kPropID, nullptr, nullptr},
};
constexpr MemberSpec kCreateMembers[] = {
    {L"Target", L"ClassRef", kPropID, nullptr, nullptr},
    {L"FilterType", L"Enum", 0, L"FilterTypes", nullptr},
};

// Binds one table to a function of the form a row can store. The table is taken by reference and
// keeps its length, so BuildMembers gets a span of exactly its entries, six for kPropertyMembers.
template <const auto& Specs>
HRESULT Members(CUserClass& cls)
{
    return BuildMembers(cls, Specs);
}

// "Class", "Folder" and "ClassFolder" are also made by the root's Bootstrap under the same IDs.
// CreateClass refuses a taken ID, so it cannot make these three a second time in a started root.
constexpr BuiltinClassRow kMetaClasses[] = {
    {kClassClass, L"Class", kFlags46, -1, &NewClass, &Members<kClassMembers>},
    {kClassProperty, L"Property", kFlags46, 11, &NewProperty, &Members<kPropertyMembers>},
    {kClassDataType, L"DataType", kFlags46, 41, nullptr, nullptr},
    {kClassCreate, L"Create", kFlags46, 44, &NewReference, &Members<kCreateMembers>},
    {kClassInherit, L"Inherit", kFlags46, 45, &NewReference, &Members<kInheritMembers>},
    {kClassEnumList, L"EnumList", kFlags46, 46, nullptr, &Members<kNameMember>},
    {kClassEnumVal, L"EnumVal", kFlags46, 47, nullptr, &Members<kEnumValMembers>},
    {kClassDefaultValue, L"DefaultValue", kFlags46, 63, &NewReference, &Members<kDefaultValueMembers>},
    {kClassFolder, L"Folder", kFolderFlags, 10, nullptr, nullptr},
    {kClassClassFolder, L"ClassFolder", kFolderFlags, 54, nullptr, nullptr},
};

constexpr int kDataTypeIcon = 41;
// The ID is used twice, as class ID and as template argument, so the two cannot drift apart.
// KINOVANE_DATA_TYPE(kClassLong, L"Long") gives ID 69, icon 41 and the creator NewDataType<69>.
#define KINOVANE_DATA_TYPE(ID, Name)                                                                                   \
    {                                                                                                                  \
        ID, Name, kFlags46, kDataTypeIcon, &NewDataType<ID>, nullptr                                                   \
    }
// No row here has a member function. "Parameter" and "ReturnValue" reuse the property creator, so
// their instances are CUserProperty objects under class IDs of their own; "Shortcut" shares the
// reference creator with "Create", "Inherit" and "DefaultValue".
constexpr BuiltinClassRow kCommonClasses[] = {
    {kClassInstance, L"Instance", kFlags46, -1, nullptr, nullptr},
    {kClassMethod, L"Method", kFlags46, 64, &NewMethod, nullptr},
    {kClassCustomEvent, L"CustomEvent", kFlags46, 7, nullptr, nullptr},
    {kClassChild, L"Child", kFlags46, 51, nullptr, nullptr},
    KINOVANE_DATA_TYPE(kClassText, L"Text"),
    KINOVANE_DATA_TYPE(kClassBool, L"Bool"),
    KINOVANE_DATA_TYPE(kClassFloat, L"Float"),
    KINOVANE_DATA_TYPE(kClassDouble, L"Double"),
    KINOVANE_DATA_TYPE(kClassChar, L"Char"),
    KINOVANE_DATA_TYPE(kClassByte, L"Byte"),
    KINOVANE_DATA_TYPE(kClassShort, L"Short"),
    KINOVANE_DATA_TYPE(kClassWord, L"Word"),
    KINOVANE_DATA_TYPE(kClassLong, L"Long"),
    KINOVANE_DATA_TYPE(kClassDword, L"Dword"),
    KINOVANE_DATA_TYPE(kClassInt, L"Int"),
    KINOVANE_DATA_TYPE(kClassUint, L"Uint"),
    KINOVANE_DATA_TYPE(kClassColor, L"Color"),
    KINOVANE_DATA_TYPE(kClassEnum, L"Enum"),
    KINOVANE_DATA_TYPE(kClassPercent, L"Percent"),
    KINOVANE_DATA_TYPE(kClassFile, L"File"),
    KINOVANE_DATA_TYPE(kClassFlags, L"Flags"),
    KINOVANE_DATA_TYPE(kClassStatic, L"Static"),
    KINOVANE_DATA_TYPE(kClassCLSID, L"CLSID"),
    KINOVANE_DATA_TYPE(kClassInvoke, L"Invoke"),
    KINOVANE_DATA_TYPE(kClassObjectRef, L"ObjectRef"),
    KINOVANE_DATA_TYPE(kClassObjectPath, L"ObjectPath"),
    KINOVANE_DATA_TYPE(kClassUnknown, L"Unknown"),
    KINOVANE_DATA_TYPE(kClassCollection, L"Collection"),
    {kClassDataTypeFolder, L"DataTypeFolder", kFolderFlags, 55, nullptr, nullptr},
    {kClassEnumListFolder, L"EnumListFolder", kFolderFlags, 53, nullptr, nullptr},
    {kClassShortcutFolder, L"ShortcutFolder", kFolderFlags, 57, nullptr, nullptr},
    {kClassGlobalFolder, L"GlobalFolder", kFolderFlags, 73, nullptr, nullptr},
    {kClassExtensionFolder, L"ExtensionFolder", kFolderFlags, 74, nullptr, nullptr},
    {kClassExtension, L"Extension", kFlagSystem, 75, nullptr, nullptr},
    {kClassParameter, L"Parameter", kFlags46, 65, &NewProperty, nullptr},
    {kClassReturnValue, L"ReturnValue", kFlags46, 66, &NewProperty, nullptr},
    {kClassBinding, L"Binding", kFlags46, -1, nullptr, nullptr},
    {kClassScript, L"Script", kFlags46, 67, nullptr, nullptr},
    {kClassUIScript, L"UIScript", kFlags46, -1, &NewUIScriptObject, nullptr},
    {kClassToggleBoolScript, L"ToggleBoolScript", kFlags46, 67, nullptr, nullptr},
    {kClassListener, L"Listener", kFlags46, -1, nullptr, nullptr},
    {kClassLocalListener, L"LocalListener", kFlags46, -1, nullptr, nullptr},
    {kClassGlobalListener, L"GlobalListener", kFlags46, -1, nullptr, nullptr},
    {kClassDropDown, L"DropDown", kFlags46, 42, nullptr, nullptr},
    {kClassPopup, L"Popup", kFlags46, 43, nullptr, nullptr},
    {kClassCtrlValue, L"CtrlValue", kFlags46, 52, nullptr, nullptr},
    {kClassShortcut, L"Shortcut", kFlags46, 56, &NewReference, nullptr},
    {kClassTimer, L"Timer", kFlags46, -1, &NewTimerObject, nullptr},
};
#undef KINOVANE_DATA_TYPE

// The data type names in the member tables above must appear here to be found. The five names
// ending in "Ref" share one class ID, so only the name tells them apart.
constexpr BuiltinDataTypeRow kDataTypes[] = {
    {L"Text", kClassText},
    {L"Bool", kClassBool},
    {L"Float", kClassFloat},
    {L"Double", kClassDouble},
    {L"Char", kClassChar},
    {L"Byte", kClassByte},
    {L"Short", kClassShort},
    {L"Word", kClassWord},
    {L"Long", kClassLong},
    {L"Dword", kClassDword},
    {L"Int", kClassInt},
    {L"Uint", kClassUint},
    {L"Color", kClassColor},
    {L"Enum", kClassEnum},
    {L"Percent", kClassPercent},
    {L"File", kClassFile},
    {L"Flags", kClassFlags},
    {L"Static", kClassStatic},
    {L"CLSID", kClassCLSID},
    {L"Invoke", kClassInvoke},
    {L"EnumListRef", kClassObjectRef},
    {L"ClassRef", kClassObjectRef},
    {L"DataTypeRef", kClassObjectRef},
    {L"FolderRef", kClassObjectRef},
    {L"LocalPropertyRef", kClassObjectRef},
};

} // namespace

// The spans view constant tables that live as long as the program, so callers may keep them and
// have nothing to free.
std::span<const BuiltinClassRow> MetaClassRows() noexcept
{
    return kMetaClasses;
}
std::span<const BuiltinClassRow> CommonClassRows() noexcept
{
    return kCommonClasses;
}
std::span<const BuiltinDataTypeRow> BuiltinDataTypeRows() noexcept
{
    return kDataTypes;
}

// Returns a class that belongs to no tree yet, with its first reference owned by the caller, or
// null when memory runs out.
CUserClass* NewBuiltinClass(const BuiltinClassRow& row) noexcept
{
    auto* cls = new (std::nothrow) CUserClass();
    if (!cls)
        return nullptr;
    // Copying the name can throw, which must not leave this noexcept function. The half-made class
    // is released and the caller sees the same null as for a failed allocation.
    try {
        cls->SetNameRaw(row.name);
    } catch (const std::bad_alloc&) {
        ReleaseReference(cls);
        return nullptr;
    }
    // Set before the class enters a tree, so that registration files it under its fixed ID.
    cls->SetID(row.id);
    cls->SetCreateFlags(row.createFlags);
    cls->SetIconIndex(row.icon);
    cls->SetNativeCreator(row.native);
    // Only stored here: run now, BuildMembers would answer E_FAIL, as the class has no root.
    cls->SetMemberBuilder(row.members);
    return cls;
}

} // namespace kinovane
