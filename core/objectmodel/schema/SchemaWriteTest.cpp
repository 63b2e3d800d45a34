// Writing trees as schema XML: the element of one object, the document of a
// root, and a written schema read back into a fresh root.
#include "SchemaTestHelpers.h"

#include "schema/SchemaApply.h"
#include "schema/SchemaExtension.h"
#include "CreateFromDll.h"

#include <string>

namespace kinovane::testing {
namespace {

// EXPECT is used here because ASSERT needs a function returning void.
ComPtr<IStream> NewStream()
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    return stream;
}

// Everything written to a memory stream so far.
std::string StreamText(IStream* stream)
{
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed.
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream, &memory);
    const char* bytes = static_cast<const char*>(GlobalLock(memory));
    // The length comes from the stream, since the memory block can be larger than its content and
    // has no terminating zero.
    std::string text(bytes, size_t(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
    return text;
}

// Starts each test with a class Item, whose properties differ in whether and how they are saved,
// and a folder Holder. The order of Holder's children matters: the expected InsertAfter texts name
// the sibling before the object.
class SchemaWrite : public TreeTest {
protected:
    void SetUp() override
    {
        // The base class must run first, because the merge below needs its root_.
        TreeTest::SetUp();
        ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema>
          <ClassFolder name="Classes">
            <Class name="Item">
              <Property name="Note" DataType="datatype:Text"/>
              <Property name="_version" DataType="datatype:Text"/>
              <Property name="Secret" DataType="datatype:Text" PropFlags="NoPersist"/>
              <Property name="Shown" DataType="datatype:Static"/>
            </Class>
          </ClassFolder>
          <Folder name="Holder">
            <Folder name="first"/>
            <Folder name="a&lt;b"/>
            <Item name="quoted" Note="say &quot;hi&quot;" Secret="s" Shown="x"/>
            <Folder name="parent" Expand="False"><Folder name="child"/></Folder>
          </Folder>
        </schema>)"),
                  S_OK);
    }

    // Writes a single object and its subtree and returns the text. The depth is the number of
    // leading tabs; it is passed by reference and raised for children, so the helper also checks
    // that it returns to its starting value.
    std::string Element(const wchar_t* path, int depth, DWORD mask, DWORD value, bool position,
                        const SchemaExtensionRecord* record = nullptr)
    {
        ComPtr<IStream> stream = NewStream();
        CUserObject* object = rootRecord_->FindObject(At(top_.Get(), path).Get());
        const int before = depth;
        EXPECT_EQ(object->WriteXmlElement(stream.Get(), depth, mask, value, position, record), S_OK);
        EXPECT_EQ(depth, before) << "the depth comes back as it was";
        return StreamText(stream.Get());
    }
};

TEST_F(SchemaWrite, ElementOfOneObject)
{
    // The leading 1 is the record's flag. With it set, an empty _version is written as the
    // record's version, 1.3.3 here.
    SchemaExtensionRecord withVersion{1, "Pack", "{11111111-2222-3333-4444-555555555555}", "1.3.3"};
    // Differs in the flag alone, so a different output can come from nothing else.
    SchemaExtensionRecord withoutFlag = withVersion;
    withoutFlag.flag = 0;
    struct Case {
        const char* what;
        const wchar_t* path;
        DWORD mask;
        DWORD value;
        bool position;
        const SchemaExtensionRecord* record;
        std::string expected;
    };
    // The three cases on "quoted" show which attributes are written: Secret is marked NoPersist
    // and Shown is of type Static, so both are missing although they have values, while the empty
    // _version still appears. The last two cases on "parent" differ in the mask: with 0 and 0 each
    // object passes, and the child is written one tab deeper.
    const Case cases[] = {
        {"escaped name, position", L"./Schema/Holder/a<b", 0, 0, true, nullptr,
         "\t\t<Folder Name=\"a&lt;b\" InsertAfter=\"first\" />\n"},
        {"first child, no position", L"./Schema/Holder/first", 0, 0, false, nullptr, "\t\t<Folder Name=\"first\" />\n"},
        {"quotes, empty and persisted attributes only", L"./Schema/Holder/quoted", 0, 0, false, nullptr,
         "\t\t<Item Name=\"quoted\" Note=\"say &quot;hi&quot;\" _version=\"\" />\n"},
        {"empty _version under a record", L"./Schema/Holder/quoted", 0, 0, false, &withVersion,
         "\t\t<Item Name=\"quoted\" Note=\"say &quot;hi&quot;\" _version=\"1.3.3\" />\n"},
        {"record without its flag", L"./Schema/Holder/quoted", 0, 0, false, &withoutFlag,
         "\t\t<Item Name=\"quoted\" Note=\"say &quot;hi&quot;\" _version=\"\" />\n"},
        {"children without Expanded", L"./Schema/Holder/parent", 0, 0, false, nullptr,
         "\t\t<Folder Name=\"parent\" Expand=\"False\" >\n\t\t\t<Folder Name=\"child\" />\n\t\t</Folder>\n"},
        {"the mask leaves out the subtree", L"./Schema/Holder/parent", kFlagExpanded, kFlagExpanded, false, nullptr,
         ""},
    };
    // Only the child gets the flag. The last case asks for flagged objects, so the parent fails
    // the test and its child is not written either, although it would match by itself.
    ASSERT_EQ(At(top_.Get(), L"./Schema/Holder/parent/child")->SetFlags(kFlagExpanded, kFlagExpanded), S_OK);
    // Depth 2 is where children of Holder stand in a full document, as the children of the schema
    // object begin at 1.
    for (const Case& c : cases)
        EXPECT_EQ(Element(c.path, 2, c.mask, c.value, c.position, c.record), c.expected) << c.what;
}

TEST_F(SchemaWrite, SavedSchemaLeavesOutNoPersistObjectsAndCountsItsBytes)
{
    // Only the parent is flagged, yet the child must be missing too, since a skipped object takes
    // its subtree with it.
    ASSERT_EQ(At(top_.Get(), L"./Schema/Holder/parent")->SetFlags(kFlagNoPersist, kFlagNoPersist), S_OK);
    ComPtr<IStream> stream = NewStream();
    // Three bytes ahead of the document show that the size counts from the position at entry, not
    // from the start of the stream.
    ASSERT_EQ(stream->Write("abc", 3, nullptr), S_OK);
    ULONG size = 0;
    ASSERT_EQ(root_->SaveSchemaXMLToStream(stream.Get(), &size), S_OK);
    const std::string text = StreamText(stream.Get()).substr(3);
    EXPECT_EQ(size, text.size()) << "the bytes written by this call";
    // Searching backwards from position 0 can match only at the very beginning, so this tests the
    // start of the text.
    EXPECT_EQ(text.rfind("<schema>\n", 0), 0u);
    EXPECT_NE(text.find("Name=\"quoted\""), std::string::npos);
    EXPECT_EQ(text.find("Name=\"parent\""), std::string::npos);
    EXPECT_EQ(text.find("Name=\"child\""), std::string::npos);
    // "</schema>" and its line break are 10 characters.
    EXPECT_EQ(text.substr(text.size() - 10), "</schema>\n");
    // The size still holds the count of the successful save, so the check after this call shows
    // that a refused call resets it to 0.
    EXPECT_EQ(root_->SaveSchemaXMLToStream(nullptr, &size), E_FAIL);
    EXPECT_EQ(size, 0u);
}

TEST_F(SchemaWrite, TreesTooDeepToReadBackAreNotWritten)
{
    ComPtr<IUserObject> parent = At(top_.Get(), L"./Schema/Holder");
    // Each new object becomes the parent of the next one, which gives a single chain five levels
    // longer than the limit.
    for (int i = 0; i < kMaxSchemaLevels + 5; ++i) {
        ComPtr<IUserObject> child;
        ASSERT_EQ(parent->CreateChildByID(L"deeper", kClassInstance, nullptr, child.put()), S_OK);
        parent = child;
    }
    ComPtr<IStream> stream = NewStream();
    ULONG size = 0;
    EXPECT_EQ(root_->SaveSchemaXMLToStream(stream.Get(), &size), kErrSchemaTooDeep);
    // The size is stored after the end tag has been written, so an error in between leaves it at
    // 0.
    EXPECT_EQ(size, 0u);
}

// Follows the steps of saving an extension: mark the objects, write those that carry the mark
// under a record, then clear the marks.
TEST_F(SchemaWrite, MarkedObjectsAreSavedWithTheExtensionRecord)
{
    const DWORD mark = kFlagSaving;
    // Holder has to be marked as well as "first": an unmarked parent would be left out together
    // with its marked child.
    for (const wchar_t* path : {L"./Schema/Holder", L"./Schema/Holder/first"})
        ASSERT_EQ(At(top_.Get(), path)->SetFlags(mark, mark), S_OK);
    SchemaExtensionRecord record{0, "User Interface", "{2471468B-5B7E-4edf-8100-CDB54AEFC5B5}", "1.3.3"};
    ComPtr<IStream> stream = NewStream();
    ULONG size = 0;
    // The mask covers both flags but the value holds the mark alone, so an object is written if it
    // is marked and not flagged NoPersist.
    ASSERT_EQ(rootRecord_->WriteSchemaXml(stream.Get(), &size, mark | kFlagNoPersist, mark, true, &record), S_OK);
    const std::string text = StreamText(stream.Get());
    // The + 1 takes in the line break, so the whole first line is compared.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "<schema name=\"User Interface\" guid=\"{2471468B-5B7E-4edf-8100-CDB54AEFC5B5}\" version=\"1.3.3\" >\n");
    EXPECT_NE(text.find("Name=\"first\""), std::string::npos);
    EXPECT_EQ(text.find("Name=\"quoted\""), std::string::npos) << "not marked";
    EXPECT_EQ(text.find("Name=\"Classes\""), std::string::npos);

    ASSERT_EQ(rootRecord_->ClearSchemaFlags(mark), S_OK);
    // Other flags may be set on the objects, so just the marked bit is looked at.
    EXPECT_EQ(FlagsOf(At(top_.Get(), L"./Schema/Holder").Get()) & mark, 0u);
    EXPECT_EQ(FlagsOf(At(top_.Get(), L"./Schema/Holder/first").Get()) & mark, 0u);
}

TEST_F(SchemaWrite, WrittenSchemaReadIntoAFreshRootGivesTheSameTree)
{
    // The content covers what could get lost on the way: inheritance, an enum with a default, a
    // method with a parameter and a reference. One refers to Two, which stands later in the
    // document, so the reference has to work before its target has been read. Two sets no Size and
    // relies on the default.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema>
      <EnumListFolder name="EnumLists">
        <EnumList name="Sizes"><EnumVal name="Small" Value="1"/><EnumVal name="Large" Value="2"/></EnumList>
      </EnumListFolder>
      <ClassFolder name="Classes">
        <Class name="Gadget" createflags="Copy|Delete">
          <Inherit Target="class:Item"/>
          <Property name="Size" DataType="datatype:Enum" EnumValues="./Schema/EnumLists/Sizes" DefaultValue="Small"/>
          <Property name="Part" DataType="datatype:InstanceRef"/>
          <Method name="Spin"><Parameter name="Turns" DataType="datatype:Long"/></Method>
        </Class>
      </ClassFolder>
      <Folder name="Gadgets">
        <Gadget name="One" Size="Large" Note="a &amp; b" Part="./Schema/Gadgets/Two"/>
        <Gadget name="Two"/>
      </Folder>
    </schema>)"),
              S_OK);
    ComPtr<IStream> stream = NewStream();
    ULONG size = 0;
    ASSERT_EQ(root_->SaveSchemaXMLToStream(stream.Get(), &size), S_OK);
    const LARGE_INTEGER start{};
    // Writing leaves the stream at its end, and reading must begin at the first byte of the
    // document.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);

    CUserClassRoot* freshRecord = nullptr;
    ComPtr<IUserClassRoot> fresh = StartRootOf(freshRecord);
    ASSERT_EQ(fresh->MergeSchemaXMLFromStream(stream.Get(), size), S_OK);
    ComPtr<IUserObject> freshTop;
    ASSERT_EQ(fresh.As(&freshTop), S_OK);
    ComPtr<IUserObject> one = At(freshTop.Get(), L"./Schema/Gadgets/One");
    // Large has the value 2 in the enum list, so the name was resolved through the list that was
    // read back too.
    EXPECT_EQ(LongOf(one.Get(), L"Size"), 2);
    EXPECT_EQ(TextOf(one.Get(), L"Note"), L"a & b");
    ComPtr<IUserObject> part;
    ASSERT_EQ(one->GetValueObjectRefByName(L"Part", part.put()), S_OK);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(NameOf(part.Get()), L"Two");
    // No Size was given for Two, so this 1 comes from the default, Small.
    EXPECT_EQ(LongOf(At(freshTop.Get(), L"./Schema/Gadgets/Two").Get(), L"Size"), 1);
    // Compares the two roots as a whole, which catches differences outside the few values checked
    // above.
    EXPECT_EQ(SchemaText(fresh.Get()), SchemaText(root_.Get())) << "the same classes, members and values";
    fresh->Shutdown();
}

// An instance is written with its class name as the element name and its property names as
// attribute names, places where XML allows no entities. Such names must nevertheless survive
// writing and reading.
TEST_F(SchemaWrite, ClassAndPropertyNamesWithReservedCharactersReadBack)
{
    // The class name holds the five characters that have predefined entities in XML: <, &, ", '
    // and >.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema>
      <ClassFolder name="Classes">
        <Class name="Odd&lt;&amp;&quot;&apos;&gt;Class">
          <Property name="x&lt;y&amp;z" DataType="datatype:Text"/>
        </Class>
      </ClassFolder>
    </schema>)"),
              S_OK);
    ComPtr<IUserObject> holder = At(top_.Get(), L"./Schema/Holder");
    ComPtr<IUserObject> cls = At(top_.Get(), L"./Schema/Classes/Odd<&\"'>Class");
    ASSERT_TRUE(cls);
    ComPtr<IUserClass> oddClass;
    ASSERT_EQ(cls.As(&oddClass), S_OK);
    ComPtr<IUserObject> made;
    // An instance is needed because only then do the class and property names appear as element
    // and attribute names.
    ASSERT_EQ(holder->CreateChild(L"odd", oddClass.Get(), nullptr, made.put()), S_OK);
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"kept");
    // A value is set so that the attribute with the odd name has a content that can be checked
    // after reading.
    ASSERT_EQ(made->SetValueByName(L"x<y&z", &text), S_OK);
    // Frees the string allocated above.
    VariantClear(&text);

    ComPtr<IStream> stream = NewStream();
    ULONG size = 0;
    ASSERT_EQ(root_->SaveSchemaXMLToStream(stream.Get(), &size), S_OK);
    const LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    CUserClassRoot* freshRecord = nullptr;
    ComPtr<IUserClassRoot> fresh = StartRootOf(freshRecord);
    // On failure the message shows the written document, where the cause can be seen.
    ASSERT_EQ(fresh->MergeSchemaXMLFromStream(stream.Get(), size), S_OK) << StreamText(stream.Get());
    ComPtr<IUserObject> freshTop;
    ASSERT_EQ(fresh.As(&freshTop), S_OK);
    ComPtr<IUserObject> odd = At(freshTop.Get(), L"./Schema/Holder/odd");
    ASSERT_TRUE(odd);
    EXPECT_EQ(TextOf(odd.Get(), L"x<y&z"), L"kept");
    EXPECT_EQ(SchemaText(fresh.Get()), SchemaText(root_.Get()));
    fresh->Shutdown();
}

// White space, a slash and an equals sign separate the parts of a tag, so a class or property name
// holding one could not be told from the markup around it. Creating and renaming must both refuse
// such names.
TEST_F(SchemaWrite, NamesThatNoEntityCarriesAreRefusedForClassesAndProperties)
{
    ComPtr<IUserObject> classes = At(top_.Get(), L"./Schema/Classes");
    ASSERT_TRUE(classes);
    ComPtr<IUserObject> plain;
    ASSERT_EQ(classes->CreateChildByName(L"Plain", L"Class", nullptr, plain.put()), S_OK);
    ComPtr<IUserObject> size;
    ASSERT_EQ(plain->CreateChildByName(L"size", L"Property", nullptr, size.put()), S_OK);
    // Taken before the refused calls, so that the counts afterwards show whether a refused
    // creation left a child behind.
    LONG classCount = 0, propertyCount = 0;
    classes->GetChildCount(&classCount, 0);
    plain->GetChildCount(&propertyCount, 0);
    for (const wchar_t* name : {L"two words", L"tab\there", L"a/b", L"x=y", L"line\nbreak"}) {
        ComPtr<IUserObject> made;
        EXPECT_EQ(classes->CreateChildByName(name, L"Class", nullptr, made.put()), E_INVALIDARG) << name;
        EXPECT_EQ(plain->CreateChildByName(name, L"Property", nullptr, made.put()), E_INVALIDARG) << name;
        // Plain is a class and size a property, so renaming is tried on both kinds of object.
        EXPECT_EQ(plain->SetName(name), E_INVALIDARG) << name;
        EXPECT_EQ(size->SetName(name), E_INVALIDARG) << name;
    }
    LONG count = 0;
    classes->GetChildCount(&count, 0);
    EXPECT_EQ(count, classCount);
    plain->GetChildCount(&count, 0);
    EXPECT_EQ(count, propertyCount);
    // The refused renames must leave the former names in place.
    EXPECT_EQ(NameOf(plain.Get()), L"Plain");
    EXPECT_EQ(NameOf(size.Get()), L"size");
    // Other objects take any name: it is written as a value.
    ComPtr<IUserObject> holder = At(top_.Get(), L"./Schema/Holder");
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->SetName(L"two words/a=b"), S_OK);
}

TEST_F(SchemaWrite, SchemaFileIsWrittenWholeOrNotAtAll)
{
    // The process number keeps test runs that share the folder from using the same file.
    const std::wstring path = ProgramFolder() + L"saved-schema-" + std::to_wstring(GetCurrentProcessId()) + L".xml";
    // The same mask and value as SaveSchemaXMLToStream uses, so the file holds what an ordinary
    // save would give.
    ASSERT_EQ(rootRecord_->SaveSchemaXMLFile(path.c_str(), kFlagNoPersist, 0, true, nullptr), S_OK);
    CUserClassRoot* freshRecord = nullptr;
    ComPtr<IUserClassRoot> fresh = StartRootOf(freshRecord);
    EXPECT_EQ(fresh->MergeSchemaXMLFile(path.c_str()), S_OK);
    EXPECT_EQ(SchemaText(fresh.Get()), SchemaText(root_.Get()));
    fresh->Shutdown();
    // Removed once it has been read back, so the program folder is left as it was found.
    DeleteFileW(path.c_str());

    // The folder does not exist, so the document is built but no file can be created for it.
    // Afterwards neither the target nor a file of that name with ".saving" added may exist.
    const std::wstring missingFolder = ProgramFolder() + L"no-such-folder\\schema.xml";
    EXPECT_TRUE(FAILED(rootRecord_->SaveSchemaXMLFile(missingFolder.c_str(), kFlagNoPersist, 0, true, nullptr)));
    EXPECT_EQ(GetFileAttributesW(missingFolder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((missingFolder + L".saving").c_str()), INVALID_FILE_ATTRIBUTES);
    // A null path is refused before any XML is written.
    EXPECT_EQ(rootRecord_->SaveSchemaXMLFile(nullptr, 0, 0, true, nullptr), E_INVALIDARG);
}

} // namespace
} // namespace kinovane::testing
