// The schema mirror over a generic root with the built-in schemas and an edit
// manager of the property browser library: the types it builds, how it
// follows the data types, and the edit requests it turns into eventBeginEdit.
#include "PropertiesTestSupport.h"
#include "SchemaMirror.h"
#include "SchemaTestHelpers.h"
#include "TestHost.h"

#include "KeyNames.h"

namespace kinovane::testing {
namespace {

// A listener of one object that writes down the eventBeginEdit records it
// receives and may handle them.
class CBeginEditListener : public CComObject<IKinovaneEvents> {
public:
    // When set, the listener claims the edit by setting preventDefault, which must keep the mirror
    // from calling its editor.
    bool handle = false;
    std::vector<std::wstring> names;
    std::vector<LONG> buttons;
    LONG size = 0;

    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        if (event->type != eventBeginEdit)
            return S_OK;
        // The name is copied because the record's text is valid only during the call. A null is
        // written down as visible text, since a std::wstring cannot be built from a null pointer.
        names.emplace_back(event->beginEdit.propName ? event->beginEdit.propName : L"<null>");
        buttons.push_back(event->beginEdit.button);
        size = event->size;
        if (handle)
            event->preventDefault = 1;
        return S_OK;
    }
};

// A DataTypeEditor is a plain function pointer without a context argument, so the count has to be
// global. SetUp resets it for each test.
int g_editorCalls = 0;
// Counts the call but leaves preventDefault alone, so a request that ends here still counts as not
// handled.
void CountingEditor(IEditCharacter*, IUserObject*, tagVornEvent*) noexcept
{
    ++g_editorCalls;
}

class SchemaMirrorTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        manager_ = MakeProperties<IQdEditManager>(CLSID_QdEditManager);
        host_.Attach(new CTestHostOf<IEditCharacter>());
        mirror_.Attach(new CSchemaMirror(&CountingEditor));
        g_editorCalls = 0;
        ASSERT_EQ(top_->GetObjectByPath(L"./Schema/DataTypes", dataTypes_.put()), S_OK);
    }
    void TearDown() override
    {
        // The mirror stops listening and lets go of its sinks while the tree still exists; only
        // then does the base class take the tree down.
        mirror_->Detach();
        mirror_ = nullptr;
        TreeTest::TearDown();
    }

    // Gives null when the manager has no type of that name, so tests can check presence and
    // absence with the same call.
    ComPtr<IQdPropertyType> Type(const wchar_t* name)
    {
        CBstr text = Bstr(name);
        ComPtr<IQdPropertyType> type;
        manager_->GetTypeByName(text.Get(), type.put());
        return type;
    }
    LONG TypeCount()
    {
        LONG count = 0;
        manager_->GetTypeCount(&count);
        return count;
    }
    // The new object is made from the Text class, which the mirror accepts because KindOf goes by
    // derivation. Creating it already raises the event that adds the browser type.
    ComPtr<IUserObject> NewDataType(const wchar_t* name)
    {
        ComPtr<IUserObject> made;
        EXPECT_EQ(dataTypes_->CreateChildByID(name, kClassText, nullptr, made.put()), S_OK);
        return made;
    }

    ComPtr<IQdEditManager> manager_;
    ComPtr<CTestHostOf<IEditCharacter>> host_;
    ComPtr<CSchemaMirror> mirror_;
    ComPtr<IUserObject> dataTypes_;
};

TEST_F(SchemaMirrorTest, AttachingBuildsATypePerDataTypeWithItsEditors)
{
    ASSERT_EQ(mirror_->Attach(root_.Get(), manager_.Get(), host_.Get()), S_OK);
    LONG dataTypeCount = 0;
    ComPtr<IEnumUserObjects> all;
    root_->GetDataTypes(all.put(), &dataTypeCount);
    EXPECT_GT(TypeCount(), 20);
    // The count may be lower than the number of data types, because MirrorObject skips those
    // without a BaseClass or that the manager refuses.
    EXPECT_LE(TypeCount(), dataTypeCount);

    ComPtr<IQdPropertyType> color = Type(L"Color");
    ASSERT_TRUE(color);
    CBstr format, baseClass;
    color->get_TextFormat(format.put());
    color->get_BaseClass(baseClass.put());
    EXPECT_EQ(TextOfBstr(format.Get()), L"0x%hFFFFFFFF");
    EXPECT_EQ(TextOfBstr(baseClass.Get()), L"Color");
    // The class's own drop-downs went; the schema's came.
    LONG dropDowns = 0;
    color->GetDropDownCount(&dropDowns);
    EXPECT_EQ(dropDowns, 2);
    CBstr wheelName = Bstr(L"Wheel"), alpha = Bstr(L"Alpha");
    ComPtr<IQdDropDownInfo> wheel;
    ASSERT_EQ(color->GetDropDownByName(wheelName.Get(), wheel.put()), S_OK);
    CBstr clsid, event;
    wheel->get_CLSID(clsid.put());
    wheel->get_EventName(event.put());
    EXPECT_EQ(TextOfBstr(clsid.Get()), L"{3628FB6F-8377-11D5-A1ED-0020781851AC}");
    EXPECT_EQ(TextOfBstr(event.Get()), L"Selection");
    ComPtr<IQdControlValue> value;
    // A control value is the deepest level of the mirror; finding it shows that the walk went from
    // type to drop-down to value.
    ASSERT_EQ(wheel->GetValueByName(alpha.Get(), value.put()), S_OK);
    CVariant alphaValue;
    value->get_Value(alphaValue.put());
    EXPECT_EQ(TextOfBstr(V_BSTR(&alphaValue.Get())), L"255");

    // The virtual keys are the entries of the VirtualKey type.
    ComPtr<IQdPropertyType> keys = Type(L"VirtualKey");
    ASSERT_TRUE(keys);
    ComPtr<IQdCollection> entries;
    keys->get_Enums(entries.put());
    LONG count = 0;
    entries->get_Count(&count);
    // Every entry of the key name table has to arrive, and nothing besides.
    EXPECT_EQ(count, kKeyNameCount);
}

TEST_F(SchemaMirrorTest, AttachingAgainBuildsTheTypesAgain)
{
    CBstr stray = Bstr(L"Stray"), text = Bstr(L"text");
    // This type has no data type behind it, so it can vanish only through the clearing at the
    // start of Attach.
    manager_->AddType(stray.Get(), text.Get(), nullptr);
    mirror_->Attach(root_.Get(), manager_.Get(), host_.Get());
    const LONG first = TypeCount();
    const std::size_t sinks = mirror_->SinkCount();
    EXPECT_FALSE(Type(L"Stray"));
    mirror_->Detach();
    // Detach empties the sink list but leaves the browser types. Without it the second Attach
    // would add its sinks to the former ones and the last comparison would fail.
    EXPECT_EQ(mirror_->SinkCount(), 0u);
    mirror_->Attach(root_.Get(), manager_.Get(), host_.Get());
    EXPECT_EQ(TypeCount(), first);
    EXPECT_EQ(mirror_->SinkCount(), sinks);
}

TEST_F(SchemaMirrorTest, FollowsCreationRenamingAndRemoval)
{
    mirror_->Attach(root_.Get(), manager_.Get(), host_.Get());
    const std::size_t sinks = mirror_->SinkCount();
    ComPtr<IUserObject> made = NewDataType(L"Caption");
    ComPtr<IQdPropertyType> type = Type(L"Caption");
    ASSERT_TRUE(type);
    CBstr baseClass;
    type->get_BaseClass(baseClass.put());
    EXPECT_EQ(TextOfBstr(baseClass.Get()), L"Text");
    // Just the data type itself adds a sink; the drop-down created next gets none.
    EXPECT_EQ(mirror_->SinkCount(), sinks + 1);

    ComPtr<IUserObject> dropDown;
    ASSERT_EQ(made->CreateChildByID(L"Pick", kClassDropDown, nullptr, dropDown.put()), S_OK);
    CBstr pick = Bstr(L"Pick");
    ComPtr<IQdDropDownInfo> mirrored;
    EXPECT_EQ(type->GetDropDownByName(pick.Get(), mirrored.put()), S_OK);

    // The rename must move the existing type: the old name is gone and the new one is found.
    ASSERT_EQ(made->SetName(L"Title"), S_OK);
    EXPECT_FALSE(Type(L"Caption"));
    ASSERT_TRUE(Type(L"Title"));
    Var format(L"<%s>");
    // A later change is looked up under the current name, so this shows that the browser type
    // really took over Title.
    ASSERT_EQ(made->SetValueByName(L"TextFormat", &format), S_OK);
    CBstr shown;
    Type(L"Title")->get_TextFormat(shown.put());
    EXPECT_EQ(TextOfBstr(shown.Get()), L"<%s>");

    // A renamed drop-down is made again under its new name. The object
    // model does not deliver a drop-down's own changes to a class listener
    // of "DataType", so the record is handed over as it would arrive.
    ASSERT_EQ(dropDown->SetName(L"Choose"), S_OK);
    Var newName(L"Choose"), oldName(L"Pick");
    tagVornEvent record{};
    record.size = sizeof record;
    record.type = eventProperty;
    record.obj = dropDown.Get();
    record.prop.Name = L"Name";
    record.prop.newValue = &newName;
    record.prop.oldValue = &oldName;
    EXPECT_EQ(mirror_->onEvent(&record), S_OK);
    CBstr choose = Bstr(L"Choose");
    // The old entry must be gone and not merely joined by a second one.
    EXPECT_EQ(Type(L"Title")->GetDropDownByName(pick.Get(), mirrored.put()), E_FAIL);
    EXPECT_EQ(Type(L"Title")->GetDropDownByName(choose.Get(), mirrored.put()), S_OK);

    ASSERT_EQ(dataTypes_->RemoveChild(made.Get()), S_OK);
    EXPECT_FALSE(Type(L"Title"));
    // Removing the data type takes its sink along, which brings the count back to where it was
    // before the creation.
    EXPECT_EQ(mirror_->SinkCount(), sinks);
}

TEST_F(SchemaMirrorTest, AChangeWithoutTheOldValueChangesNothing)
{
    mirror_->Attach(root_.Get(), manager_.Get(), host_.Get());
    ComPtr<IUserObject> made = NewDataType(L"Caption");
    CBstr before;
    Type(L"Caption")->get_TextFormat(before.put());
    Var format(L"<%s>");
    // Zero initialisation leaves oldValue null, which is the case under test.
    tagVornEvent record{};
    record.size = sizeof record;
    record.type = eventProperty;
    record.obj = made.Get();
    record.prop.Name = L"TextFormat";
    record.prop.newValue = &format;
    EXPECT_EQ(mirror_->onEvent(&record), S_OK);
    CBstr shown;
    Type(L"Caption")->get_TextFormat(shown.put());
    EXPECT_EQ(TextOfBstr(shown.Get()), TextOfBstr(before.Get()));
    // For a property other than Name just the presence of an old value counts; its content is not
    // read. The same record now goes through.
    Var old(L"");
    record.prop.oldValue = &old;
    EXPECT_EQ(mirror_->onEvent(&record), S_OK);
    Type(L"Caption")->get_TextFormat(shown.put());
    EXPECT_EQ(TextOfBstr(shown.Get()), L"<%s>");
}

TEST_F(SchemaMirrorTest, EditRequestsBecomeBeginEditEventsOfTheDataType)
{
    mirror_->Attach(root_.Get(), manager_.Get(), host_.Get());
    ComPtr<IUserObject> dataType = NewDataType(L"Caption");
    ComPtr<CBeginEditListener> listener;
    listener.Attach(new CBeginEditListener());
    // The listener hangs on this one data type with ltInstance, so a recorded event proves that
    // the mirror raised it on the right object.
    CEventConnection connection(dataType.Get(), listener.Get(), eventBeginEdit, 0xFFFFFFFF, nullptr, ltInstance);
    ASSERT_NE(connection.Cookie(), 0u);

    // A property of a tree object, shown with the mirrored type.
    auto loader = MakeProperties<IQdComObjectLoader>(CLSID_QdComObjectLoader);
    // The data types folder serves as the source because it is a tree object; OnEditValue needs a
    // source that offers IUserObject.
    ASSERT_EQ(loader->AddDataSource(dataTypes_.Get()), S_OK);
    ComPtr<IQdDataCache> cache;
    loader->GetDataCache(0, cache.put());
    CBstr name = Bstr(L"Heading*"), typeName = Bstr(L"Caption");
    ComPtr<IQdProperty> property;
    ASSERT_EQ(cache->CreateProperty(name.Get(), typeName.Get(), 1, -1, nullptr, nullptr, property.put()), S_OK);
    // This flag makes the mirror drop the last character of the name, so Heading* has to reach the
    // listener as Heading.
    property->put_Flags(0x80);

    ComPtr<IQdPropertyType> type = Type(L"Caption");
    RECT rect{1, 2, 30, 19};
    // The listener sees the event but does not handle it, so the editor is called once. As that
    // does not handle it either, Cancel stays false and the browser type reports E_FAIL.
    EXPECT_EQ(type->EditValue(0, property.Get(), 1, 0, &rect), E_FAIL);
    EXPECT_EQ(g_editorCalls, 1);
    listener->handle = true;
    EXPECT_EQ(type->EditValue(0, property.Get(), 2, 5, &rect), S_OK);
    // The count is still 1: a handled event must not open the editor as well.
    EXPECT_EQ(g_editorCalls, 1);
    EXPECT_EQ(listener->names, (std::vector<std::wstring>{L"Heading", L"Heading"}));
    // Both requests were recorded in order, the unhandled one with button 1 and the handled one
    // with button 2.
    EXPECT_EQ(listener->buttons, (std::vector<LONG>{1, 2}));
    EXPECT_EQ(listener->size, LONG(sizeof(tagVornEvent)));

    // No source in the tree: nothing is raised.
    ComPtr<IQdProperty> loose = MakeProperties<IQdProperty>(CLSID_QdComObjectProperty);
    loose->put_Name(name.Get());
    // The property has a name but no source object, so OnEditValue gives up before it fills the
    // record, and the listener still has its two entries.
    EXPECT_EQ(type->EditValue(0, loose.Get(), 0, 0, &rect), E_FAIL);
    EXPECT_EQ(listener->names.size(), 2u);
}

} // namespace
} // namespace kinovane::testing
