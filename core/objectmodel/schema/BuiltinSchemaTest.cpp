// The built-in schemas that roots merge at start-up: what a generic, a
// user-interface and a dialog root hold afterwards.
#include "SchemaTestHelpers.h"

#include "LogCapture.h"
#include "classes/RootKinds.h"
#include "schema/SchemaText.h"

#include <set>

namespace kinovane::testing {
namespace {

using BuiltinSchema = TreeTest;

TEST_F(BuiltinSchema, GenericRootHoldsTheEnumerationListsAndTheExtensionFolder)
{
    struct Case {
        const wchar_t* entry; // an EnumVal below ./Schema/EnumLists
        LONG value;
    };
    // One entry from each of twelve lists, so a list that is missing or misnumbered shows up under
    // its own path.
    const Case cases[] = {
        {L"ObjectFlags/Expanded", 0x200},   {L"PropertyFlags/ID", 64},          {L"DataTypeFlags/NoValue", 2},
        {L"GUITypeFlags/Horz.Spinner", 16}, {L"SelectionTypes/ParentClass", 4}, {L"FilterTypes/Specific", 2},
        {L"KeyStateFlags/Shift", 4},        {L"ListenFilterFlags/Children", 2}, {L"ScriptEvents/Deserialize", 0x100000},
        {L"BoolAppearanceValues/3D", 1},    {L"ColorDisplayValues/Decimal", 2}, {L"FileFunctions/Export", 1},
    };
    for (const Case& c : cases) {
        // The first case, for example, looks up ./Schema/EnumLists/ObjectFlags/Expanded and
        // expects 0x200.
        ComPtr<IUserObject> entry = At(top_.Get(), (std::wstring(L"./Schema/EnumLists/") + c.entry).c_str());
        ASSERT_NE(entry, nullptr) << c.entry;
        EXPECT_EQ(LongOf(entry.Get(), L"Value"), c.value) << c.entry;
        // Masked, so that other flags on the entry do not matter; both of these must be set.
        EXPECT_EQ(FlagsOf(entry.Get()) & (kFlagSystem | kFlagMerge), DWORD(kFlagSystem | kFlagMerge)) << c.entry;
    }
    ComPtr<IUserObject> extensions = At(top_.Get(), L"./Schema/Extensions");
    EXPECT_EQ(extensions->IsInstanceOfID(kClassExtensionFolder), S_OK);
}

TEST_F(BuiltinSchema, DataTypesDeriveFromDataTypeAndTakeTheirClassDefaults)
{
    ComPtr<IUserClass> dataType;
    ASSERT_EQ(top_->GetClassByID(kClassDataType, dataType.put()), S_OK);
    ComPtr<IEnumUserObjects> derived;
    LONG count = 0;
    ASSERT_EQ(root_->GetDerivedClasses(dataType.Get(), derived.put(), &count), S_OK);
    std::set<std::wstring> names;
    IUserObject* item = nullptr;
    // Each object handed out by Next carries a reference, which the loop gives back once the name
    // is noted.
    while (derived->Next(1, &item, nullptr) == S_OK) {
        names.insert(NameOf(item));
        item->Release();
    }
    for (const wchar_t* name : {L"DataType", L"Text", L"Bool", L"Percent", L"ObjectPath", L"Collection", L"Unknown"})
        EXPECT_EQ(names.count(name), 1u) << name;
    // Shows that the enumeration is confined to the branch below DataType and does not simply list
    // all classes.
    EXPECT_EQ(names.count(L"Folder"), 0u);
    // The base class counts as well: 1 + 24 = 25. A data type added to the schema has to be added
    // to this number.
    EXPECT_EQ(count, 25) << "DataType and its 24 data-type classes";

    struct Case {
        const wchar_t* dataType;
        DWORD classID;
        const wchar_t* property;
        const wchar_t* text; // read through the data type's own text form
    };
    // Nothing is set before reading, so each text is a default. Combined flags appear as names
    // joined by a bar, as in NoPersist|NoValue.
    const Case cases[] = {
        {L"Real", kClassFloat, L"BaseClass", L"Real"},
        {L"Number", kClassLong, L"Increment", L"1"},
        {L"MultiLineText", kClassText, L"TextFormat", L"(text)"},
        {L"InstanceRef", kClassObjectRef, L"Filter", L"class:Instance"},
        {L"ClassRef", kClassObjectRef, L"SelectionType", L"Class"},
        {L"VirtualKey", kClassEnum, L"Display", L"DropDown"},
        {L"Static", kClassStatic, L"DataTypeFlags", L"NoPersist"},
        {L"Invoke", kClassInvoke, L"DataTypeFlags", L"NoPersist|NoValue"},
        {L"Color", kClassColor, L"GUIType", L"DropDown|EditBox"},
    };
    for (const Case& c : cases) {
        ComPtr<IUserObject> type = At(top_.Get(), (std::wstring(L"datatype:") + c.dataType).c_str());
        ASSERT_NE(type, nullptr) << c.dataType;
        EXPECT_EQ(type->IsInstanceOfID(c.classID), S_OK) << c.dataType;
        ComPtr<IUserProperty> property;
        ASSERT_EQ(type->GetPropertyByName(c.property, property.put()), S_OK) << c.property;
        // The text form comes from the data type of the property, not from the type under test:
        // for Number it is the type of Increment that turns the value into "1".
        ComPtr<IUserDataType> propertyType;
        ASSERT_EQ(property->get_DataType(propertyType.put()), S_OK);
        Var value;
        ASSERT_EQ(type->GetValue(property.Get(), &value), S_OK) << c.dataType << L" " << c.property;
        // Starts as null, which SysFreeString accepts, and the checks on it are EXPECTs, so the
        // string is freed even when one of them fails.
        BSTR text = nullptr;
        EXPECT_EQ(propertyType->ValueToString(type.Get(), property.Get(), &value, &text), S_OK);
        EXPECT_STREQ(text, c.text) << c.dataType << L" " << c.property;
        SysFreeString(text);
    }
}

TEST_F(BuiltinSchema, PropertiesWithoutADataTypeHoldText)
{
    ComPtr<IUserObject> classObject = At(top_.Get(), L"class:Extension");
    ComPtr<IUserObject> made;
    // The property is made without naming a data type; get_DataType must still succeed and answer
    // with Text.
    ASSERT_EQ(classObject->CreateChildByID(L"Plain", kClassProperty, nullptr, made.put()), S_OK);
    ComPtr<IUserProperty> property;
    ASSERT_EQ(made.As(&property), S_OK);
    ComPtr<IUserDataType> type;
    ASSERT_EQ(property->get_DataType(type.put()), S_OK);
    BSTR name = nullptr;
    type->get_Name(&name);
    EXPECT_STREQ(name, L"Text");
    SysFreeString(name);
}

TEST_F(BuiltinSchema, MergingItAgainChangesNothing)
{
    // The state is taken after the fixture's root has merged its schemas, so the merge below meets
    // objects that are already there.
    const std::wstring before = SchemaText(root_.Get());
    const int objects = rootRecord_->IdTable().ObjectCount();
    // Created just before the merge, so that log lines from the root's start do not count against
    // it.
    CLogCapture log;
    ASSERT_EQ(rootRecord_->MergeSchemaResource(kCoreSchemaResource, kFlagSystem | kFlagMerge, kFlagSystem | kFlagMerge,
                                               false, nullptr),
              S_OK);
    EXPECT_EQ(rootRecord_->IdTable().ObjectCount(), objects);
    EXPECT_EQ(SchemaText(root_.Get()), before);
    EXPECT_TRUE(log.lines.empty());
}

// Starts one root of each kind, chosen by the type of the pointer passed in, with the log captured
// from before the first start.
TEST(BuiltinSchemaKinds, EveryKindStartsWithoutComplaint)
{
    CLogCapture log;
    CUserClassRoot* generic = nullptr;
    CUserInterfaceRoot* userInterface = nullptr;
    CDialogRoot* dialog = nullptr;
    ComPtr<IUserClassRoot> roots[] = {StartRootOf(generic), StartRootOf(userInterface), StartRootOf(dialog)};
    // Reports every logged line as its own failure and goes on, so one run shows all complaints
    // and the roots are still shut down.
    for (const std::wstring& line : log.lines)
        ADD_FAILURE() << line;
    for (ComPtr<IUserClassRoot>& root : roots)
        root->Shutdown();
}

TEST(BuiltinSchemaKinds, UserInterfaceRootGivesNewObjectsGuidsAndHoldsTheFormatClasses)
{
    CUserInterfaceRoot* record = nullptr;
    ComPtr<IUserClassRoot> root = StartRootOf(record, nullptr, true);
    ComPtr<IUserObject> top;
    ASSERT_EQ(root.As(&top), S_OK);

    ComPtr<IUserObject> importers = At(top.Get(), L"./Schema/Importers");
    ComPtr<IUserClass> importer;
    ASSERT_EQ(top->GetClassByID(200, importer.put()), S_OK);
    // Both objects get the same class, parent and name, so only a GUID made per object can tell
    // them apart.
    ComPtr<IUserObject> made[2];
    for (ComPtr<IUserObject>& object : made)
        ASSERT_EQ(importers->CreateChild(L"Import_x", importer.Get(), nullptr, object.put()), S_OK);
    GUID guids[2];
    // Both texts have to parse before the comparison, or it would run on GUIDs that were never
    // filled in.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(ParseGuidText(WideToAnsi(TextOf(made[i].Get(), L"_guid")), guids[i])) << i;
    EXPECT_NE(memcmp(&guids[0], &guids[1], sizeof(GUID)), 0);

    ComPtr<IUserMethod> import;
    ASSERT_EQ(importer->ClassGetMethodByName(L"Import", import.put()), S_OK);
    LONG parameters = 0;
    import->GetParameterCount(&parameters);
    EXPECT_EQ(parameters, 3);
    ComPtr<IUserMethod> getSettings;
    EXPECT_EQ(importer->ClassGetMethodByName(L"GetSettings", getSettings.put()), S_OK) << "inherited from SupportsIo";
    EXPECT_EQ(LongOf(At(top.Get(), L"./Schema/TextureExporters/TextureSettings").Get(), L"Format"), 0);
    ComPtr<IUserClass> toolCategory;
    ASSERT_EQ(top->GetClassByID(17, toolCategory.put()), S_OK);
    DWORD flags = 0;
    toolCategory->get_CreateFlags(&flags);
    // The whole value is compared, 512 + 32 + 8 + 4 + 2 = 558, so one flag gained or lost in the
    // schema fails here.
    EXPECT_EQ(flags, 558u);
    root->Shutdown();
}

} // namespace
} // namespace kinovane::testing
