// A started generic root: its schema folders, the built-in classes with their
// fixed IDs, flags and native implementations, and the built-in members of
// the meta classes.
#include "TestTree.h"

#include "UserReference.h"
#include "KeyNames.h"

namespace kinovane::testing {
namespace {

using ClassRoot = TreeTest;

// The folder names are compared as one string, so a missing, extra or reordered folder fails the
// test.
TEST_F(ClassRoot, SchemaFoldersAfterStartup)
{
    ComPtr<IUserObject> schema;
    ASSERT_EQ(root_->GetSchema(schema.put()), S_OK);
    EXPECT_EQ(ChildNames(schema.Get()), L"Classes DataTypes EnumLists Extensions");
    ComPtr<IUserClass> rootClass;
    ASSERT_EQ(top_->GetClass(rootClass.put()), S_OK);
    EXPECT_EQ(IdOf(rootClass.Get()), kClassInstance);
    EXPECT_EQ(NameOf(top_.Get()), L"Root");
    // IDs below 256 are left to the built-in classes; the top object has the first ID past that
    // range.
    EXPECT_EQ(IdOf(top_.Get()), 256u);
    // The fixture's root is already running here, so this is a second start and has to be refused.
    EXPECT_EQ(root_->Startup(), E_FAIL) << "a root starts once";

    ComPtr<IUserObject> enumLists;
    ASSERT_EQ(top_->GetObjectByPath(L"./Schema/EnumLists", enumLists.put()), S_OK);
    // A search that may only match at position 0 is a starts-with test, so further lists may
    // follow these four. The space after VirtualKeys keeps a longer name with the same beginning
    // from passing.
    EXPECT_EQ(ChildNames(enumLists.Get()).rfind(L"ObjectFlags PropertyFlags FilterTypes VirtualKeys ", 0), 0u)
        << "the bootstrap's lists come first, then those of the meta-schema";
}

TEST_F(ClassRoot, ClassListIsSortedAndComplete)
{
    LONG count = 0;
    ASSERT_EQ(root_->GetClassCount(&count), S_OK);
    EXPECT_EQ(count, 58) << "the classes every root creates";
    ComPtr<IEnumUserObjects> classes;
    LONG listed = 0;
    ASSERT_EQ(root_->GetClasses(classes.put(), &listed), S_OK);
    EXPECT_EQ(listed, count);
    std::wstring previous;
    IUserObject* item = nullptr;
    // Next hands out one object per call with a reference that the loop gives back at its end. Any
    // result other than S_OK ends the walk.
    while (classes->Next(1, &item, nullptr) == S_OK) {
        const std::wstring name = NameOf(item);
        // Each name is compared with the one before it; the first is compared with an empty
        // string. Neighbours that compare as equal are accepted.
        EXPECT_LE(CompareNames(previous, name), 0) << previous << L" before " << name;
        previous = name;
        item->Release();
    }
    LONG dataTypes = 0;
    ASSERT_EQ(root_->GetDataTypeCount(&dataTypes), S_OK);
    EXPECT_EQ(dataTypes, 49) << "25 of the bootstrap, 24 of the meta-schema";
}

TEST_F(ClassRoot, BuiltinClassesKeepTheirIDsFlagsAndImplementations)
{
    // The interface ID is held by reference. That is sound because __uuidof and IID_NULL name
    // objects that live as long as the program.
    struct Case {
        DWORD id;
        const wchar_t* name;
        DWORD createFlags;
        REFIID instanceInterface; // what a new instance answers (IID_NULL: plain)
    };
    // The flags are compared as whole numbers, so one extra bit fails a row. The two folder
    // classes differ from the usual 46 by a single bit: 558 = 512 + 46. Extension has 16 alone, a
    // bit that 46 = 32 + 8 + 4 + 2 does not contain.
    const Case cases[] = {
        {kClassClass, L"Class", 46, __uuidof(IUserClass)},
        {kClassProperty, L"Property", 46, __uuidof(IUserProperty)},
        {kClassParameter, L"Parameter", 46, __uuidof(IUserProperty)},
        {kClassMethod, L"Method", 46, __uuidof(IUserMethod)},
        {kClassInherit, L"Inherit", 46, __uuidof(IUserReference)},
        {kClassShortcut, L"Shortcut", 46, __uuidof(IUserReference)},
        {kClassFolder, L"Folder", 558, IID_NULL},
        {kClassClassFolder, L"ClassFolder", 558, IID_NULL},
        {kClassExtension, L"Extension", 16, IID_NULL},
        {kClassPercent, L"Percent", 46, __uuidof(IUserDataType)},
        {kClassFile, L"File", 46, __uuidof(IUserDataType)},
        {kClassDataType, L"DataType", 46, IID_NULL},
        {kClassEnumVal, L"EnumVal", 46, IID_NULL},
    };
    // Each row is checked twice: first the class object's own name, flags and icon, then an
    // instance made from it, which shows whether the native implementation is attached.
    for (const Case& c : cases) {
        ComPtr<IUserClass> cls;
        ASSERT_EQ(top_->GetClassByID(c.id, cls.put()), S_OK) << c.name;
        BSTR name = nullptr;
        cls->get_Name(&name);
        EXPECT_STREQ(name, c.name);
        SysFreeString(name);
        DWORD flags = 0;
        cls->get_CreateFlags(&flags);
        EXPECT_EQ(flags, c.createFlags) << c.name;
        // Built-in classes keep their compiled-in icons.
        BSTR icon = SysAllocString(L"mine.ico");
        EXPECT_EQ(cls->put_IconFile(icon), E_FAIL) << c.name;
        SysFreeString(icon);

        // The instance's name is read back through automation below, so the text here and the
        // expected result there must stay the same.
        ComPtr<IUserObject> instance = Create(top_.Get(), L"probe", cls.Get());
        ComPtr<IUnknown> face;
        // IID_NULL marks a class whose instances have no native interface of their own. Such an
        // instance must still serve its name through IDispatch and must refuse the more specific
        // interfaces. DataType belongs here although Percent and File, further up in the table, do
        // answer IUserDataType.
        if (c.instanceInterface == IID_NULL) {
            EXPECT_EQ(instance->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(face.put())), S_OK)
                << c.name << " makes plain objects";
            ComPtr<IDispatch> automation;
            ASSERT_EQ(face.As(&automation), S_OK);
            LPOLESTR member = const_cast<LPOLESTR>(L"Name");
            DISPID id = DISPID_UNKNOWN;
            // The dispatch ID is looked up by name and then passed to Invoke, as a script would do
            // it, so the test does not depend on its number.
            EXPECT_EQ(automation->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id), S_OK)
                << c.name << ": the name is served by name";
            // A property read takes no arguments, so the parameter block stays all zero.
            DISPPARAMS none{};
            VARIANT result;
            VariantInit(&result);
            ASSERT_EQ(automation->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                         nullptr, nullptr),
                      S_OK)
                << c.name;
            EXPECT_EQ(V_VT(&result), VT_BSTR);
            EXPECT_STREQ(V_BSTR(&result), L"probe") << c.name;
            VariantClear(&result);
            EXPECT_EQ(instance->QueryInterface(__uuidof(IUserObjectName), reinterpret_cast<void**>(face.put())),
                      E_NOINTERFACE)
                << c.name << ": only through IDispatch";
            EXPECT_EQ(instance->QueryInterface(__uuidof(IUserDataType), reinterpret_cast<void**>(face.put())),
                      E_NOINTERFACE);
        } else {
            EXPECT_EQ(instance->QueryInterface(c.instanceInterface, reinterpret_cast<void**>(face.put())), S_OK)
                << c.name;
        }
        face.Reset();
        // A class of the schema never uses a built-in ID, and vice versa.
        EXPECT_GE(IdOf(instance.Get()), 256u);
        // The system flag is the mask and 0 the new value, which clears the flag before the
        // removal. Removal must then succeed for every class in the table.
        instance->SetFlags(kFlagSystem, 0);
        ASSERT_EQ(instance->RemoveSelf(), S_OK) << c.name;
    }
}

// The enumeration list in the tree is checked against the table it mirrors: the number of entries,
// then name, value and flag of the first entry.
TEST_F(ClassRoot, VirtualKeysListEveryKeyName)
{
    ComPtr<IUserObject> keys;
    ASSERT_EQ(top_->GetObjectByPath(L"./Schema/EnumLists/VirtualKeys", keys.put()), S_OK);
    int count = 0;
    const KeyNameEntry* table = GetKeyNameTable(&count);
    LONG children = 0;
    keys->GetChildCount(&children, 0);
    EXPECT_EQ(children, count);
    ComPtr<IUserObject> first;
    ASSERT_EQ(keys->GetFirstChild(first.put()), S_OK);
    EXPECT_EQ(NameOf(first.Get()), table[0].name);
    // Virtual key codes fit in one byte, so 1234 cannot be a correct result. A call that left the
    // variable untouched would fail the comparison below.
    LONG value = 1234;
    EXPECT_EQ(first->GetValueLongByName(const_cast<LPWSTR>(L"Value"), &value), S_OK);
    EXPECT_EQ(value, table[0].virtualKey);
    DWORD flags = 0;
    // The first argument limits the answer to the system bit, so the result equals the flag
    // exactly when it is set, whatever other flags the entry has.
    first->GetFlags(kFlagSystem, &flags);
    EXPECT_EQ(flags, DWORD(kFlagSystem));
}

TEST_F(ClassRoot, MetaClassesHaveTheirBuiltinMembers)
{
    struct Case {
        DWORD classID;
        const wchar_t* property;
        const wchar_t* dataType;
        DWORD propFlags;
    };
    // The property flags are compared exactly. Name of Class has 66 = 64 + 2, while CreateFlags
    // has only the 2 and Target of Inherit only the 64.
    const Case cases[] = {
        {kClassClass, L"Name", L"Text", 66},
        {kClassClass, L"CreateFlags", L"Flags", 2},
        {kClassProperty, L"DataType", L"DataTypeRef", 2},
        {kClassProperty, L"PropFlags", L"Flags", 2},
        {kClassEnumVal, L"Value", L"Long", 0},
        {kClassInherit, L"Target", L"ClassRef", 64},
        // The meta-schema makes it a drop-down of the same list.
        {kClassCreate, L"FilterType", L"DropDownEnums", 0},
        {kClassDefaultValue, L"Target", L"LocalPropertyRef", 64},
    };
    for (const Case& c : cases) {
        ComPtr<IUserClass> cls;
        ASSERT_EQ(top_->GetClassByID(c.classID, cls.put()), S_OK);
        ComPtr<IUserProperty> property;
        // A missing property stops the test at once, since the lines below call through the
        // pointer.
        ASSERT_EQ(cls->ClassGetPropertyByName(c.property, property.put()), S_OK) << c.property;
        DWORD flags = 0;
        property->get_PropFlags(&flags);
        EXPECT_EQ(flags, c.propFlags) << c.property;
        ComPtr<IUserDataType> type;
        ASSERT_EQ(property->get_DataType(type.put()), S_OK) << c.property;
        BSTR name = nullptr;
        type->get_Name(&name);
        EXPECT_STREQ(name, c.dataType);
        SysFreeString(name);
    }
}

TEST_F(ClassRoot, ClassAttributesAreServedByName)
{
    // A newly defined class starts with create flags 46, the value that most rows of the built-in
    // table above have too.
    auto cls = DefineClass(L"Gadget");
    ComPtr<IUserObject> classObject;
    ASSERT_EQ(cls.As(&classObject), S_OK);
    Var flags;
    ASSERT_EQ(classObject->GetValueByName(const_cast<LPWSTR>(L"CreateFlags"), &flags), S_OK);
    // Converting in place is allowed by VariantChangeType. It lets the test read a LONG whichever
    // integer type the attribute was delivered in.
    ASSERT_EQ(VariantChangeType(&flags.v, &flags.v, 0, VT_I4), S_OK);
    EXPECT_EQ(V_I4(&flags.v), 46);
    Var newFlags(LONG(kFlagHidden | kFlagCopy));
    ASSERT_EQ(classObject->SetValueByName(const_cast<LPWSTR>(L"CreateFlags"), &newFlags), S_OK);
    // The value was written by name and is read back through the typed getter, which proves that
    // both ways reach the same stored flags.
    DWORD stored = 0;
    cls->get_CreateFlags(&stored);
    EXPECT_EQ(stored, DWORD(kFlagHidden | kFlagCopy));

    Var newName(L"Widget");
    ASSERT_EQ(classObject->SetValueByName(const_cast<LPWSTR>(L"Name"), &newName), S_OK);
    ComPtr<IUserClass> found;
    // The lower-case spelling also shows that the lookup ignores case. The old name must stop
    // working at the same moment.
    EXPECT_EQ(top_->GetClassByName(L"widget", found.put()), S_OK) << "the class list follows the rename";
    EXPECT_EQ(top_->GetClassByName(L"Gadget", found.put()), E_FAIL);
}

TEST_F(ClassRoot, ShutdownEmptiesTheRoot)
{
    auto cls = DefineClass(L"Thing");
    auto thing = Create(top_.Get(), L"thing", cls.Get());
    ASSERT_EQ(root_->Shutdown(), S_OK);
    // Starting at -1 tells a count of 0 that was really written from a variable that was never
    // touched.
    LONG count = -1;
    root_->GetClassCount(&count);
    EXPECT_EQ(count, 0);
    ComPtr<IUserObject> schema;
    EXPECT_EQ(root_->GetSchema(schema.put()), E_FAIL);
    // The one reference left is the test's own, so neither the tree nor the root may still hold
    // the object after the shutdown.
    EXPECT_EQ(RefCount(thing.Get()), 1u) << "the tree let go of its objects";
}

TEST_F(ClassRoot, UndoHandlerQueriesWithoutAHandler)
{
    ComPtr<IUndoEvents> handler;
    // Having no handler is reported as a failure, and the out pointer has to stay null as well.
    EXPECT_EQ(root_->GetUndoEventHandler(handler.put()), E_FAIL);
    EXPECT_EQ(handler, nullptr);
    ComPtr<IUndoUnitSink> sink;
    ASSERT_EQ(root_.As(&sink), S_OK);
    EXPECT_EQ(sink->AddUndoUnit(nullptr), E_INVALIDARG);
}

} // namespace
} // namespace kinovane::testing

#include "tree/ProgramServices.h"
#include "classes/RootKinds.h"
#include "TestHost.h"

namespace kinovane::testing {
namespace {

// Attach takes over the reference the new object starts with, so the returned pointer is the only
// owner. The raw record pointer stays usable only as long as that pointer, or a copy of it, is
// alive. InitRoot comes before Startup.
template <typename Root>
ComPtr<IUserClassRoot> StartRoot(Root* record)
{
    ComPtr<IUserClassRoot> root;
    root.Attach(static_cast<IUserClassRoot*>(record));
    EXPECT_EQ(record->InitRoot(nullptr, L"Kind"), S_OK);
    EXPECT_EQ(root->Startup(), S_OK);
    return root;
}

TEST(RootKinds, EachKindHoldsItsOwnClasses)
{
    struct Case {
        DWORD id;
        bool generic, userInterface, dialog;
    };
    const Case cases[] = {
        {kClassClass, true, true, true},
        {200, false, true, false}, // Importer
        {25, false, true, false},  // ToolBar
        {132, false, false, true}, // Dialog
    };
    // The raw pointers are kept next to the owning ones because LookupID is called on the root
    // classes themselves.
    auto* genericRecord = new CUserClassRoot();
    auto* uiRecord = new CUserInterfaceRoot();
    auto* dialogRecord = new CDialogRoot();
    auto generic = StartRoot(genericRecord);
    auto ui = StartRoot(uiRecord);
    auto dialog = StartRoot(dialogRecord);
    for (const Case& c : cases) {
        // A found class must match the table in both directions: ID 200 has to be present in the
        // user interface root and absent from the other two.
        EXPECT_EQ(genericRecord->LookupID(c.id) != nullptr, c.generic) << c.id;
        EXPECT_EQ(uiRecord->LookupID(c.id) != nullptr, c.userInterface) << c.id;
        EXPECT_EQ(dialogRecord->LookupID(c.id) != nullptr, c.dialog) << c.id;
    }
    ComPtr<IUserObject> importer;
    ComPtr<IUserObject> uiTop;
    ASSERT_EQ(ui.As(&uiTop), S_OK);
    ASSERT_EQ(uiTop->GetObjectByPath(L"./Schema/Classes/IoClasses/Importer", importer.put()), S_OK);
    ComPtr<IUserClass> toolBar;
    ASSERT_EQ(uiTop->GetClassByID(25, toolBar.put()), S_OK);
    DWORD flags = 0;
    toolBar->get_CreateFlags(&flags);
    EXPECT_EQ(flags, 558u);

    ComPtr<IHostWindow> window;
    ASSERT_EQ(dialog.As(&window), S_OK);
    // The variable starts with a junk handle, so only a call that really writes null can pass the
    // check.
    HWND stored = reinterpret_cast<HWND>(1);
    EXPECT_EQ(window->GetWindow(&stored), S_OK);
    EXPECT_EQ(stored, nullptr) << "no window at first";
    // Storing null does not use up the single store: the real window is still accepted after it.
    // The next call is refused even though it passes the same window again.
    EXPECT_EQ(window->SetWindow(nullptr), S_OK);
    EXPECT_EQ(window->SetWindow(GetDesktopWindow()), S_OK);
    EXPECT_EQ(window->SetWindow(GetDesktopWindow()), E_FAIL) << "a window is stored once";
    window->GetWindow(&stored);
    EXPECT_EQ(stored, GetDesktopWindow());
    for (auto* root : {&generic, &ui, &dialog})
        (*root)->Shutdown();
}

TEST_F(ClassRoot, CircularInheritanceIsReportedToTheUser)
{
    std::wstring shown, caption;
    // The replacement reporter records the message instead of showing a box. It captures local
    // variables by reference, so the previous reporter must be back in place before this test
    // returns.
    auto previous = SetMessageReporter([&](HWND, const wchar_t* text, const wchar_t* title, UINT) {
        shown = text;
        caption = title;
        return IDOK;
    });
    auto* host = new CTestHost();
    ComPtr<IEditCharacter> hostRef;
    hostRef.Attach(host);
    // The running root is initialized again just to give it a host; the last line of the test
    // takes the host away before the local reference to it ends.
    rootRecord_->InitRoot(host, L"Root");
    auto a = DefineClass(L"A");
    // B inherits A, so making B a base of A would close the loop A, B, A. Both attempts below must
    // fail; they differ only in whether a message appears.
    auto b = DefineClass(L"B", {a.Get()});
    CUserClass* classA = AsClass(rootRecord_->FindObject(a.Get()));

    // Only a root that the host marks as interactive speaks to the user.
    EXPECT_EQ(classA->AddBase(rootRecord_->FindObject(b.Get())), E_FAIL);
    EXPECT_TRUE(shown.empty());
    rootRecord_->SetUserValue(1);
    EXPECT_EQ(classA->AddBase(rootRecord_->FindObject(b.Get())), E_FAIL);
    // The message names B, the base that was to be added, and not A, the class being changed.
    EXPECT_EQ(shown, L"Circular inheritance detected in class:B");
    EXPECT_EQ(caption, L"Error");
    SetMessageReporter(previous);
    rootRecord_->InitRoot(nullptr, L"Root");
}

TEST_F(ClassRoot, IconsComeFromTheClassThenItsBasesThenTheDefault)
{
    // Only two slots are filled, with two different system icons, so the result shows which slot
    // was used.
    HICON table[kIconTableSize] = {};
    HICON fallback = LoadIcon(nullptr, IDI_APPLICATION);
    HICON folderIcon = LoadIcon(nullptr, IDI_WARNING);
    table[kDefaultClassIcon] = fallback;
    table[10] = folderIcon; // "Folder"
    SetIconTable(table, kIconTableSize);
    ComPtr<IUserClass> folderClass;
    ASSERT_EQ(top_->GetClassByID(kClassFolder, folderClass.put()), S_OK);
    auto plain = DefineClass(L"Plain");
    // Plain comes first and has no icon of its own, so the search must go on to Folder instead of
    // settling for the default at the first base.
    auto derived = DefineClass(L"FolderLike", {plain.Get(), folderClass.Get()});

    struct Case {
        IUserClass* cls;
        HICON expected;
    };
    const Case cases[] = {{folderClass.Get(), folderIcon}, {plain.Get(), fallback}, {derived.Get(), folderIcon}};
    for (const Case& c : cases) {
        HICON icon = nullptr;
        ASSERT_EQ(Create(top_.Get(), L"probe", c.cls)->GetIcon(&icon), S_OK);
        EXPECT_EQ(icon, c.expected);
    }
    // The table is a local array, so it is unregistered before it goes out of scope.
    SetIconTable(nullptr, 0);
}

} // namespace
} // namespace kinovane::testing
