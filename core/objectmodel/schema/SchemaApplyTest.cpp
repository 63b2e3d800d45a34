// Applying schema XML to a tree: classes, members and objects are created or
// found again and updated, directives and positions are honoured, GUID mode
// follows the versions, and malformed or hostile documents change nothing.
#include "SchemaTestHelpers.h"

#include "LogCapture.h"
#include "RootEventHost.h"
#include "schema/SchemaApply.h"
#include "TestHost.h"

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using SchemaApply = TreeTest;

// Order matters here. ClassByName runs while the elements are walked, so a Gadget element placed
// before its Class would become a plain Instance. Code is flagged as an ID, which makes it the key
// of a Gadget in place of the name. Second leaves out Size and Weight so that the defaults can be
// read from it.
constexpr const wchar_t* kGadgets = LR"(<schema>
  <EnumListFolder name="EnumLists">
    <EnumList name="Sizes"><EnumVal name="Small" Value="1"/><EnumVal name="Large" Value="2"/></EnumList>
  </EnumListFolder>
  <ClassFolder name="Classes">
    <Class name="Gadget" createflags="Copy|Delete">
      <Property name="Size" DataType="datatype:Enum" EnumValues="./Schema/EnumLists/Sizes" DefaultValue="Small"/>
      <Property name="Weight" DataType="datatype:Long" DefaultValue="5" PropFlags="UseMin" MinValue="1"/>
      <Property name="Code" DataType="datatype:Text" PropFlags="ID"/>
      <Method name="Spin">
        <Parameter name="Turns" DataType="datatype:Long"/>
        <ReturnValue name="Done" DataType="datatype:Bool"/>
      </Method>
    </Class>
  </ClassFolder>
  <Folder name="Gadgets" Expand="false">
    <Gadget name="First" Code="A" Size="Large" Weight="7"/>
    <Gadget name="Second" Code="B"/>
  </Folder>
</schema>)";

// Three merges in a row: the first builds the tree, the second repeats the same document, and the
// third names an object differently but gives its key. The object count and the ID taken after the
// first merge show whether the later ones found or created.
TEST_F(SchemaApply, BuildsClassesMembersAndObjectsAndFindsThemAgain)
{
    ASSERT_EQ(root_->MergeSchemaXML(kGadgets), S_OK);

    ComPtr<IUserClass> gadget;
    ASSERT_EQ(top_->GetClassByName(L"Gadget", gadget.put()), S_OK);
    // The createflags attribute is set as soon as the class object exists, before its members are
    // walked, and the text "Copy|Delete" has to arrive as the two flags combined.
    DWORD createFlags = 0;
    gadget->get_CreateFlags(&createFlags);
    EXPECT_EQ(createFlags, DWORD(kFlagCopy | kFlagDelete));
    // Size, Weight and Code; the method Spin is a child of the class too but does not count as a
    // property.
    LONG properties = 0;
    gadget->GetPropertyCount(&properties);
    EXPECT_EQ(properties, 3);
    ComPtr<IUserProperty> weight;
    ASSERT_EQ(gadget->ClassGetPropertyByName(L"Weight", weight.put()), S_OK);
    DWORD propFlags = 0;
    weight->get_PropFlags(&propFlags);
    EXPECT_EQ(propFlags, DWORD(kPropUseMin));
    BSTR minimum = nullptr;
    weight->get_MinValue(&minimum);
    EXPECT_STREQ(minimum, L"1") << "MinValue reaches the property, not a stored value";
    SysFreeString(minimum);
    ComPtr<IUserMethod> spin;
    ASSERT_EQ(gadget->ClassGetMethodByName(L"Spin", spin.put()), S_OK);
    LONG parameters = 0, results = 0;
    spin->GetParameterCount(&parameters);
    spin->GetReturnValueCount(&results);
    EXPECT_EQ(parameters, 1);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(LongOf(At(top_.Get(), L"./Schema/EnumLists/Sizes/Large").Get(), L"Value"), 2);

    ComPtr<IUserObject> first = At(top_.Get(), L"./Schema/Gadgets/First");
    ComPtr<IUserObject> second = At(top_.Get(), L"./Schema/Gadgets/Second");
    // An enum value is written as the name of an entry and read as its number: "Large" gives 2
    // because that entry has Value="2".
    EXPECT_EQ(LongOf(first.Get(), L"Size"), 2);
    EXPECT_EQ(LongOf(first.Get(), L"Weight"), 7);
    EXPECT_EQ(LongOf(second.Get(), L"Size"), 1) << "the default names an entry of the list";
    EXPECT_EQ(LongOf(second.Get(), L"Weight"), 5);
    EXPECT_EQ(FlagsOf(first.Get()), DWORD(kFlagCopy | kFlagDelete)) << "the class's create flags";
    // Expand="false" goes through the branch of ApplyAttributes that clears kFlagExpanded; any
    // text but "true", in any case, does the same.
    EXPECT_EQ(FlagsOf(At(top_.Get(), L"./Schema/Gadgets").Get()) & kFlagExpanded, 0u);

    // The same document again finds everything and creates nothing.
    const int objects = rootRecord_->IdTable().ObjectCount();
    // Equal counts alone would also hold if First were removed and made anew, so its ID is kept
    // for comparison with the one after the second merge.
    const DWORD firstID = IdOf(first.Get());
    ASSERT_EQ(root_->MergeSchemaXML(kGadgets), S_OK);
    EXPECT_EQ(rootRecord_->IdTable().ObjectCount(), objects);
    EXPECT_EQ(IdOf(At(top_.Get(), L"./Schema/Gadgets/First").Get()), firstID);

    // An object is found by its class's ID property whatever name the element gives.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><Folder name="Gadgets">
        <Gadget name="Other" Code="A" Weight="9"/></Folder></schema>)"),
              S_OK);
    EXPECT_EQ(rootRecord_->IdTable().ObjectCount(), objects);
    // Without GUID mode an existing object takes the attributes of its element on each merge, so
    // Weight goes from 7 to 9.
    EXPECT_EQ(LongOf(first.Get(), L"Weight"), 9);
    // ApplyAttributes skips "name", so the element's "Other" neither renames the object nor makes
    // a second one.
    EXPECT_EQ(NameOf(first.Get()), L"First");
}

// The first merge sets up a class with one default and the siblings a, b and c. The second adds to
// both, using positions, an unknown tag, nocreate and objectflags, so that one list of child names
// shows the combined effect.
TEST_F(SchemaApply, ElementsFindTheirPlaceAndDirectivesApply)
{
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema>
      <ClassFolder name="Classes">
        <Class name="Widget">
          <Property name="P" DataType="datatype:Long"/>
          <DefaultValue Target="class:Widget/P" Value="3"/>
        </Class>
      </ClassFolder>
      <Folder name="T"><Instance name="a"/><Instance name="b"/><Instance name="c"/></Folder>
    </schema>)"),
              S_OK);
    // While the elements are walked, T grows from "a b c" to "x a z b c unknown y hidden". The
    // deferred pass then repeats the moves of new objects: x and z already stand in their places,
    // while y goes to the end again, behind hidden. The existing c ignores its InsertBefore,
    // because without the move flag an object that was found is not moved.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema>
      <ClassFolder name="Classes">
        <Class name="Widget">
          <DefaultValue Target="class:Widget/P" Value="4"/>
          <Property name="Q" DataType="datatype:Long"/>
          <DefaultValue Target="class:Widget/Q" Value="8"/>
        </Class>
      </ClassFolder>
      <Folder name="T">
        <Gizmo name="unknown"/>
        <Instance name="x" InsertAfter="nope"/>
        <Instance name="y" InsertBefore="nope"/>
        <Instance name="z" InsertAfter="a"/>
        <Instance name="c" InsertBefore="a"/>
        <nocreate>
          <Instance name="ghost"/>
          <Instance name="b" Expand="True"/>
        </nocreate>
        <objectflags mask="0x11" flags="0x11">
          <Instance name="hidden"><Instance name="inner"/></Instance>
        </objectflags>
      </Folder>
    </schema>)"),
              S_OK);

    ComPtr<IUserObject> widget = At(top_.Get(), L"class:Widget");
    LONG defaults = 0;
    widget->GetChildCountByClassID(kClassDefaultValue, &defaults, 0);
    EXPECT_EQ(defaults, 2) << "a DefaultValue is found by its Target, a new Target adds one";
    // The path yields the default for P, whose Value the second merge changed from 3 to 4 instead
    // of adding another object for the same Target.
    EXPECT_EQ(TextOf(At(widget.Get(), L"DefaultValue").Get(), L"Value"), L"4");

    ComPtr<IUserObject> folder = At(top_.Get(), L"./Schema/T");
    // InsertAfter a missing sibling puts an object first, InsertBefore a
    // missing one last (again once every object exists, so "y" ends up after
    // "hidden"); existing objects stay where they are.
    EXPECT_EQ(ChildNames(folder.Get()), L"x a z b c unknown hidden y");
    // ClassByName finds nothing for Gizmo, so ApplyObjectElement falls back to the root's instance
    // class and still creates the object under the given name.
    ComPtr<IUserClass> unknownClass;
    At(folder.Get(), L"unknown")->GetClass(unknownClass.put());
    EXPECT_EQ(IdOf(unknownClass.Get()), kClassInstance) << "an unknown tag stands for Instance";
    EXPECT_FALSE(Exists(folder.Get(), L"ghost")) << "nocreate content only updates";
    // The nocreate scope stops creation but still queues the attributes of objects it finds.
    // "True" counts as "true", since the comparison ignores case.
    EXPECT_EQ(FlagsOf(At(folder.Get(), L"b").Get()) & kFlagExpanded, DWORD(kFlagExpanded))
        << "nocreate content is updated";
    // The mask and flags of objectflags are merged into the scope, and the scope is handed down
    // with the content, so inner gets the flags although it is nested one level deeper than
    // hidden.
    for (const wchar_t* path : {L"hidden", L"hidden/inner"})
        EXPECT_EQ(FlagsOf(At(folder.Get(), path).Get()) & 0x11, 0x11u) << path;

    // With moving allowed an existing object goes where its element says.
    const std::string moving = "<schema><Folder name=\"T\"><Instance name=\"c\" InsertBefore=\"x\"/></Folder></schema>";
    // The fifth argument is the move flag. It lets an object that already exists follow its
    // InsertBefore, which the merge above refused to c.
    ASSERT_EQ(rootRecord_->ParseAndApplySchema(moving.data(), moving.size(), 0, 0, true, nullptr), S_OK);
    EXPECT_EQ(ChildNames(folder.Get()).substr(0, 3), L"c x");
}

// Among enough siblings that the parent looks their names up by hash, an
// element still finds its namesake in any case and the sibling it is placed
// beside.
TEST_F(SchemaApply, AmongManySiblingsElementsFindTheirNamesakesAndPlaces)
{
    // The names run from n0 to n39, so n5, n25 and n35 share digits with others. The checks below
    // therefore compare whole names with the spaces around them.
    constexpr int kSiblings = 40;
    std::wstring many = L"<schema><Folder name=\"Many\">";
    std::wstring expected;
    for (int i = 0; i < kSiblings; ++i) {
        many += L"<Instance name=\"n" + std::to_wstring(i) + L"\"/>";
        expected += (i ? L" n" : L"n") + std::to_wstring(i);
    }
    many += L"</Folder></schema>";
    ASSERT_EQ(root_->MergeSchemaXML(many.c_str()), S_OK);
    ComPtr<IUserObject> folder = At(top_.Get(), L"./Schema/Many");
    ASSERT_EQ(ChildNames(folder.Get()), expected);
    const int objects = rootRecord_->IdTable().ObjectCount();
    const DWORD n25 = IdOf(At(folder.Get(), L"n25").Get());

    // N25 differs from n25 in case and must find it, while the other three names are new. after39
    // follows the last sibling: NextSibling gives null there, which as a target means the end of
    // the list.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><Folder name="Many">
        <Instance name="N25" Expand="true"/>
        <Instance name="before30" InsertBefore="N30"/>
        <Instance name="after39" InsertAfter="n39"/>
        <Instance name="after12" InsertAfter="n12"/>
      </Folder></schema>)"),
              S_OK);
    EXPECT_EQ(rootRecord_->IdTable().ObjectCount(), objects + 3) << "only the new names make objects";
    ComPtr<IUserObject> found = At(folder.Get(), L"n25");
    EXPECT_EQ(IdOf(found.Get()), n25);
    EXPECT_EQ(FlagsOf(found.Get()) & kFlagExpanded, DWORD(kFlagExpanded)) << "the namesake takes the attributes";
    const std::wstring names = ChildNames(folder.Get());
    // The spaces at both ends keep a pattern from matching part of a longer name. The last one has
    // no closing space because after39 ends the list.
    for (const wchar_t* pair : {L" n12 after12 n13 ", L" n29 before30 n30 ", L" n39 after39"})
        EXPECT_NE(names.find(pair), std::wstring::npos) << pair << " in " << names;

    // With moving allowed an existing sibling goes beside the one its element names.
    const std::string moving =
        "<schema><Folder name=\"Many\"><Instance name=\"n5\" InsertBefore=\"n35\"/></Folder></schema>";
    ASSERT_EQ(rootRecord_->ParseAndApplySchema(moving.data(), moving.size(), 0, 0, true, nullptr), S_OK);
    // n5 leaves its place after n4 and lands directly before n35, so n34 is now its left
    // neighbour.
    EXPECT_NE(ChildNames(folder.Get()).find(L" n34 n5 n35 "), std::wstring::npos) << ChildNames(folder.Get());
    // The move relinks the existing object; the count is still the 40 siblings' total plus the
    // three added above.
    EXPECT_EQ(rootRecord_->IdTable().ObjectCount(), objects + 3);
}

// A class that gains a base with an ID property partway through a document
// keys its later elements by that property too: an element that names an
// existing object but not its key is another object.
TEST_F(SchemaApply, AKeyTheDocumentGivesAClassCountsForItsLaterElements)
{
    // Plain starts without a key of its own, so One is first found by name. Keyed holds the ID
    // property that Plain is to inherit in the next merge.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><ClassFolder name="Classes">
        <Class name="Keyed"><Property name="Code" DataType="datatype:Text" PropFlags="ID"/></Class>
        <Class name="Plain"/>
      </ClassFolder><Folder name="Things"><Plain name="One"/></Folder></schema>)"),
              S_OK);
    // The first Plain element makes the applier store Plain's list of ID properties, which lacks
    // Code. Creating the Inherit child drops the stored lists, so the last element is matched by
    // Code="X". One does not have that value, and a new object is made. If the old list were kept,
    // the last element would find One and no second object would appear.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema>
        <Folder name="Things"><Plain name="One" Expand="true"/></Folder>
        <ClassFolder name="Classes"><Class name="Plain"><Inherit Target="class:Keyed"/></Class></ClassFolder>
        <Folder name="Things"><Plain name="One" Code="X"/></Folder>
      </schema>)"),
              S_OK);
    ComPtr<IUserObject> things = At(top_.Get(), L"./Schema/Things");
    // The name One is taken, so the second object gets a number appended.
    EXPECT_EQ(ChildNames(things.Get()), L"One One1") << "the first element found One by its name alone";
    EXPECT_EQ(FlagsOf(At(things.Get(), L"One").Get()) & kFlagExpanded, DWORD(kFlagExpanded));
}

TEST_F(SchemaApply, AttributesMayNameObjectsThatComeLater)
{
    // When the element for a is walked, b does not exist yet. Target still resolves because
    // ordinary attributes wait in the deferred list until the whole document has been walked.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema>
      <ClassFolder name="Classes"><Class name="Link">
        <Property name="Target" DataType="datatype:InstanceRef"/>
      </Class></ClassFolder>
      <Folder name="L"><Link name="a" Target="./Schema/L/b"/><Instance name="b"/></Folder>
    </schema>)"),
              S_OK);
    ComPtr<IUserObject> target;
    ASSERT_EQ(At(top_.Get(), L"./Schema/L/a")->GetValueObjectRefByName(L"Target", target.put()), S_OK);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(NameOf(target.Get()), L"b");
}

TEST_F(SchemaApply, DefaultChildrenComeWithEveryNewInstance)
{
    // The xml attribute carries a whole schema document, with its markup escaped so that it is
    // legal inside an attribute. Bare has an empty one to show that an instance then simply gets
    // no children.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><ClassFolder name="Classes">
      <Class name="Box"><Child name="lid" xml="&lt;schema&gt;&lt;Instance name=&quot;Lid&quot;/&gt;&lt;/schema&gt;"/></Class>
      <Class name="Bare"><Child name="none" xml=""/></Class>
    </ClassFolder></schema>)"),
              S_OK);
    ComPtr<IUserClass> box, bare;
    ASSERT_EQ(top_->GetClassByName(L"Box", box.put()), S_OK);
    ASSERT_EQ(top_->GetClassByName(L"Bare", bare.put()), S_OK);
    // The class was merged earlier and the object is created directly, so Lid can come from
    // nothing but the class's stored child document.
    EXPECT_EQ(ChildNames(Create(top_.Get(), L"box", box.Get()).Get()), L"Lid");
    EXPECT_EQ(ChildNames(Create(top_.Get(), L"bare", bare.Get()).Get()), L"");
}

// Creating a Loop applies a document that creates another Loop, and so on without end. What stops
// it is a bound on nested applications, not the depth of any one document, since each of these
// holds a single element below its root.
TEST_F(SchemaApply, DefaultChildrenThatNestWithoutEndStop)
{
    CLogCapture log;
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><ClassFolder name="Classes">
      <Class name="Loop"><Child name="again" xml="&lt;schema&gt;&lt;Loop name=&quot;inner&quot;/&gt;&lt;/schema&gt;"/></Class>
    </ClassFolder></schema>)"),
              S_OK);
    ComPtr<IUserClass> loop;
    ASSERT_EQ(top_->GetClassByName(L"Loop", loop.put()), S_OK);
    ComPtr<IUserObject> object = Create(top_.Get(), L"outer", loop.Get());
    int depth = 0;
    // Follows the first child from outer downwards and counts the levels until an object has none.
    // The variable object moves along, so it ends at the innermost Loop.
    for (ComPtr<IUserObject> child; SUCCEEDED(object->GetFirstChild(child.put())); object = child)
        ++depth;
    // More than one level proves that the nesting really happened, so the upper bound below is not
    // met merely because no default child was made.
    EXPECT_GT(depth, 1);
    EXPECT_LE(depth, kMaxSchemaApplications);
    // Reaching the bound must leave a trace in the log. The creation itself still succeeds, and
    // the object just lacks the deeper children.
    EXPECT_GE(log.Count(L"too deep"), 1u);
}

// Runs the method "EditObject" with a null object on `object`.
HRESULT EditNothing(IUserObject* object, VARIANT& result)
{
    // The variant needs no VariantInit, as its type and value are both set here, and no
    // VariantClear, as a null dispatch pointer holds no reference.
    VARIANT argument;
    V_VT(&argument) = VT_DISPATCH;
    V_DISPATCH(&argument) = nullptr;
    // Frees what an earlier call left in result before it is filled again, so the caller must have
    // initialised the variant once.
    VariantClear(&result);
    return object->InvokeMethod(L"EditObject", &argument, 1, &result, 1);
}

TEST_F(SchemaApply, AnObjectAnswersAMethodThatTheSameMergeAddsToItsClass)
{
    constexpr const wchar_t* kMethod = LR"(<Class name="GlobalFolder"><Method name="EditObject">
        <Parameter name="obj" DataType="datatype:InstanceRef"/>
        <ReturnValue name="retVal" DataType="datatype:Bool"/></Method></Class>)";
    // One variant serves all the calls below. It is initialised here because EditNothing clears it
    // before use, and clearing an uninitialised variant is undefined.
    VARIANT result;
    VariantInit(&result);

    // A class element is found among its parent's children: beside the
    // object, outside the folder of the built-in classes, it makes a class
    // of its own ("GlobalFolder1") and the object's class has no such method.
    ASSERT_EQ(root_->MergeSchemaXML(
                  (std::wstring(L"<schema>") + kMethod + L"<GlobalFolder name=\"Aside\"/></schema>").c_str()),
              S_OK);
    // The appended number shows that a second class was made; the method sits in that one and not
    // in the class Aside belongs to.
    EXPECT_EQ(ChildNames(At(top_.Get(), L"./Schema/GlobalFolder1").Get()), L"EditObject");
    EXPECT_EQ(EditNothing(At(top_.Get(), L"./Schema/Aside").Get(), result), E_FAIL);

    // Within the class folder it extends the built-in class, whose new
    // object answers the method at once, and so does the object made before.
    ASSERT_EQ(root_->MergeSchemaXML((std::wstring(L"<schema><ClassFolder name=\"Classes\">") + kMethod +
                                     L"</ClassFolder><GlobalFolder name=\"Globals\"/></schema>")
                                        .c_str()),
              S_OK);
    // Aside was created by the first merge, before its class had the method, so its success shows
    // that methods are looked up through the class at the time of the call and not copied at
    // creation.
    for (const wchar_t* path : {L"./Schema/Globals", L"./Schema/Aside"}) {
        EXPECT_EQ(EditNothing(At(top_.Get(), path).Get(), result), S_OK) << path;
        EXPECT_EQ(V_VT(&result), VT_BOOL) << path;
    }
    // EditNothing clears result before a call and not after it, so the value of the last call is
    // released here.
    VariantClear(&result);
}

TEST_F(SchemaApply, MalformedOrHostileDocumentsChangeNothing)
{
    // 600 nested folders are more than the reader accepts. The document is refused while it is
    // parsed, before the applier's own level bound could come into play.
    std::wstring tooDeep = L"<schema>";
    for (int i = 0; i < 600; ++i)
        tooDeep += L"<Folder name=\"f\">";
    for (int i = 0; i < 600; ++i)
        tooDeep += L"</Folder>";
    tooDeep += L"</schema>";
    // Apart from the XML, a case holds a label for failure messages and the reader's result code
    // that the log line must contain, so a document refused for a different reason fails the test.
    struct Case {
        const wchar_t* what;
        std::wstring xml;
        int readerResult;
    };
    // The truncated case holds a complete Gizmo inside the open folder. Nothing of it may appear,
    // because a document is read to its end before any element is applied.
    const Case cases[] = {
        {L"truncated", L"<schema><Folder name=\"new\"><Gizmo name=\"g\"/>", xmlUnexpectedEnd},
        {L"unquoted attribute", L"<schema><Folder name=new/></schema>", xmlSyntaxError},
        {L"too deep", tooDeep, xmlTooDeep},
        {L"bytes before the root", L"junk<schema><Folder name=\"new\"/></schema>", xmlSyntaxError},
        {L"unknown entity", L"<schema><Folder name=\"&bogus;\"/></schema>", xmlSyntaxError},
    };
    // The text is compared once after all cases and the object count after each, so a stray object
    // is blamed on its case while a change to an existing object is still noticed.
    const std::wstring before = SchemaText(root_.Get());
    const int objects = rootRecord_->IdTable().ObjectCount();
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the expected count at one, even where several cases
        // share the same reader result.
        CLogCapture log;
        EXPECT_EQ(root_->MergeSchemaXML(c.xml.c_str()), E_FAIL) << c.what;
        EXPECT_EQ(log.Count(L"reader result " + std::to_wstring(c.readerResult)), 1u) << c.what;
        EXPECT_EQ(rootRecord_->IdTable().ObjectCount(), objects) << c.what;
    }
    EXPECT_EQ(SchemaText(root_.Get()), before);
    // A null document is told apart from one that does not parse, which gives E_FAIL above.
    EXPECT_EQ(root_->MergeSchemaXML(nullptr), E_INVALIDARG);
}

// ---- GUID mode ----

class GuidMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = StartRootOf(record_, nullptr, true);
        ASSERT_EQ(root_.As(&top_), S_OK);
        // These elements carry no _version, so the rule that holds back elements that are not
        // newer does not apply to them and they are created whatever was merged before.
        ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><ClassFolder name="Classes">
          <Class name="Thing"><Property name="Note" DataType="datatype:Text"/></Class>
        </ClassFolder><Folder name="Things"/></schema>)"),
                  S_OK);
    }
    void TearDown() override { root_->Shutdown(); }

    // A document of the extension "Pack" at `version` with one element.
    HRESULT MergePack(const char* version, const char* elementVersion, const char* note, BSTR* applied)
    {
        // The folder has neither a GUID nor a version and is found by name, so the outcome depends
        // on the Thing element alone. The document's version and the element's are separate: the
        // first is recorded for the extension, the second is compared with what was recorded
        // before.
        const std::string xml = std::string("<schema name=\"Pack\" guid=\"{11111111-2222-3333-4444-555555555555}\" "
                                            "version=\"") +
                                version +
                                "\"><Folder name=\"Things\"><Thing name=\"Keep\" "
                                "_guid=\"{AAAAAAAA-0000-0000-0000-000000000001}\" _version=\"" +
                                elementVersion + "\" Note=\"" + note + "\"/></Folder></schema>";
        return record_->ParseAndApplySchema(xml.data(), xml.size(), 0, 0, false, applied);
    }

    // The extension's record lies under Schema/Extensions and bears the name given on the
    // document's root element.
    std::wstring RecordedVersion() { return TextOf(At(top_.Get(), L"./Schema/Extensions/Pack").Get(), L"Version"); }

    // The implementation object behind root_, filled in by StartRootOf; the tests need it for
    // ParseAndApplySchema, which takes the move flag and reports the compared version.
    CUserClassRoot* record_ = nullptr;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_;
};

TEST_F(GuidMode, VersionsDecideWhatIsUpdatedOrBroughtBack)
{
    // The steps share one tree and build on each other: the appliedVersion of a step is the
    // recorded version of the step before, starting from "0.0.0". Adding, removing or reordering a
    // step changes what the following ones expect.
    struct Step {
        const char* documentVersion;
        const char* elementVersion;
        const char* note;
        bool removeFirst;
        const wchar_t* appliedVersion; // the version the elements were compared with
        const wchar_t* recorded;       // the extension's version afterwards
        const wchar_t* noteAfter;      // null: the object does not exist afterwards
        size_t reloads;
    };
    // An element counts as newer when it compares strictly greater, so "2.1" against a recorded
    // "2.1" in the sixth step changes nothing, while "2.5" against "2.2" in the last one does.
    const Step steps[] = {
        // First merge: the element is newer than "0.0.0" and creates the object.
        {"1.2", "1.0", "first", false, L"0.0.0", L"1.2", L"first", 0},
        // An older extension version leaves the record; the element is not newer than 1.2.
        {"1.1", "1.0", "second", false, L"1.2", L"1.2", L"first", 0},
        // A deleted object is not brought back by an element that is not newer.
        {"1.3", "1.0", "third", true, L"1.2", L"1.3", nullptr, 0},
        // Compared as text, 1.10 is older than 1.3.
        {"1.9", "1.10", "fourth", false, L"1.3", L"1.9", nullptr, 0},
        // A newer element brings it back.
        {"2.1", "2.0", "fifth", false, L"1.9", L"2.1", L"fifth", 0},
        // Not newer: the object keeps what it has.
        {"2.2", "2.1", "sixth", false, L"2.1", L"2.2", L"fifth", 0},
        // A newer element updates the existing object and says so in the log.
        {"3.0", "2.5", "seventh", false, L"2.2", L"3.0", L"seventh", 1},
    };
    for (const Step& s : steps) {
        // The removal stands in for a user deleting the object. Later steps then start without it
        // until a newer element creates it again.
        if (s.removeFirst) {
            ASSERT_EQ(At(top_.Get(), L"./Schema/Things/Keep")->RemoveSelf(), S_OK);
        }
        CLogCapture log;
        BSTR applied = nullptr;
        // The returned result is not checked, because ApplyContent drops the results of nested
        // elements and a refused Thing would not show in it. The tree and the log are examined
        // instead.
        MergePack(s.documentVersion, s.elementVersion, s.note, &applied);
        EXPECT_STREQ(applied, s.appliedVersion) << s.documentVersion;
        SysFreeString(applied);
        EXPECT_EQ(RecordedVersion(), s.recorded) << s.documentVersion;
        ComPtr<IUserObject> keep;
        if (s.noteAfter) {
            ASSERT_EQ(top_->GetObjectByPath(L"./Schema/Things/Keep", keep.put()), S_OK) << s.documentVersion;
            EXPECT_EQ(TextOf(keep.Get(), L"Note"), s.noteAfter) << s.documentVersion;
        } else {
            EXPECT_FALSE(Exists(top_.Get(), L"./Schema/Things/Keep")) << s.documentVersion;
        }
        // The line is logged when a newer element meets an object that exists. Creating the
        // object, as in the first and fifth steps, is no reload and counts zero.
        EXPECT_EQ(log.Count(L"Reloading object: ./Schema/Things/Keep"), s.reloads) << s.documentVersion;
    }
    LONG records = 0;
    At(top_.Get(), L"./Schema/Extensions")->GetChildCount(&records, 0);
    EXPECT_EQ(records, 1) << "one record per extension guid";
}

TEST_F(GuidMode, GuidsIdentifyObjectsAcrossDocuments)
{
    // Both objects start with a GUID and a version, so the next merge can address them by GUID
    // while their names differ from those in its elements.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><Folder name="Things">
      <Thing name="One" _guid="{AAAAAAAA-0000-0000-0000-000000000002}" _version="1.0"/>
      <Thing name="Two" _guid="{AAAAAAAA-0000-0000-0000-000000000003}" _version="1.0"/>
    </Folder></schema>)"),
              S_OK);
    // Renamed by the user, still found by its GUID.
    ASSERT_EQ(At(top_.Get(), L"./Schema/Things/One")->SetName(L"Renamed"), S_OK);
    // The GUID of the first element is in lower case and still matches, as the parsed values are
    // compared and not the texts. The second finds Two despite its new name, and removeObject then
    // removes Two before the deferred pass, which looks each object up again and skips those that
    // are gone.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema><Folder name="Things">
      <Thing name="One" _guid="{aaaaaaaa-0000-0000-0000-000000000002}" _version="5.0" Note="found"/>
      <Thing name="Copy" _guid="{AAAAAAAA-0000-0000-0000-000000000003}" _version="0.1" Note="other"/>
      <removeObject _guid="{AAAAAAAA-0000-0000-0000-000000000003}"/>
    </Folder></schema>)"),
              S_OK);
    // The note arrives although the element says One, and the user's name stays, because
    // attributes are applied without "name".
    EXPECT_EQ(TextOf(At(top_.Get(), L"./Schema/Things/Renamed").Get(), L"Note"), L"found");
    EXPECT_FALSE(Exists(top_.Get(), L"./Schema/Things/One"));
    EXPECT_FALSE(Exists(top_.Get(), L"./Schema/Things/Two")) << "removeObject removes the object of its GUID";
    EXPECT_FALSE(Exists(top_.Get(), L"./Schema/Things/Copy")) << "found by GUID, so not created again";
}

// ---- The host hears of every application ----

class CRootEventHost final : public CComObject<IRootEventHost> {
public:
    STDMETHODIMP FireRootEvent(DWORD code, LPCWSTR name, IUserClassRoot*) noexcept override
    {
        events.push_back(std::to_wstring(code) + L" " + name);
        return S_OK;
    }
    std::vector<std::wstring> events;
};

TEST(SchemaApplyHost, BeforeLoadAndLoadedSurroundEachApplication)
{
    ComPtr<CRootEventHost> host;
    host.Attach(new CRootEventHost());
    CUserClassRoot* record = nullptr;
    ComPtr<IUserClassRoot> root = StartRootOf(record, static_cast<IRootEventHost*>(host.Get()));
    // Drops what starting the root has reported, leaving just the events of the two merges below.
    host->events.clear();
    EXPECT_EQ(root->MergeSchemaXML(L"<schema><Folder name=\"F\"/></schema>"), S_OK);
    // The document breaks off inside a tag and fails in the reader, so it adds no BeforeLoad and
    // no Loaded to the pair from the first merge.
    EXPECT_EQ(root->MergeSchemaXML(L"<schema><Folder"), E_FAIL);
    const std::vector<std::wstring> expected = {L"16 BeforeLoad", L"32 Loaded"};
    EXPECT_EQ(host->events, expected) << "a document that does not parse is not applied";
    // This test has no fixture whose TearDown would shut the root down, so it does so itself while
    // the host is still alive.
    root->Shutdown();
}

} // namespace
} // namespace kinovane::testing
