/*
 * Drives the provider from outside, through a hosted property browser and a small schema built
 * anew for each test. An object is added to the browser's loader, the provider fills the cache
 * made for it, and the test reads the result back as text lines, as the rows the browser lists, or
 * as the provider's own counts. Edits travel the other way: a value put into a row goes through
 * the provider to the object, and the event log shows which undo steps came of it. The provider
 * has to be listening before an object is added and be disconnected before it is released, so the
 * fixture's set-up and tear-down keep that order.
 */
#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "EventTestSupport.h"
#include "PropertyProvider.h"
#include "SelectionContainer.h"
#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;
using kinovane::panes::CPropertyProvider;

namespace {

// A property browser fed by the provider, its sorting off as in the main
// frame, over a schema of test classes:
//   Base (caption "Bases"): Weight (Long)
//   Thing : Base: Label (Text, Required), Size (Long, category "Look"),
//                 Color (Long, category "LOOK"), Secret (Hidden), Fixed
//                 (ReadOnly), Mode (Long with the values One and Two)
//   Instance (the common base): Note (Text)
class PropertyProviderTest : public EventTest {
protected:
    // The order of definitions here is the order the rows are expected in, so a property added or
    // moved changes the lists and the counts of eight that the tests compare with.
    void SetUp() override
    {
        EventTest::SetUp();
        base_ = DefineClass(L"Base");
        // The caption differs from the class name so that a test can tell which of the two heads
        // the category: Base is listed as "Bases", while Thing, given no caption, is listed by its
        // name.
        ASSERT_EQ(ClassObject(base_.Get())->SetValueByName(L"Caption", &Var(L"Bases")), S_OK);
        AddProperty(base_.Get(), L"Weight", L"Long");
        thing_ = DefineClass(L"Thing", {base_.Get()});
        // The class has a Name definition of its own, yet a single Name row is expected, under the
        // identifier -800 and with no flags.
        AddProperty(thing_.Get(), L"Name", L"Text", 2 | 64);
        // The flag 0x80 comes back as 128 in the row's flags, and the row's name gets an asterisk,
        // so the tests look this row up as "Label*".
        label_ = AddProperty(thing_.Get(), L"Label", L"Text", 0x80);
        SetCategory(AddProperty(thing_.Get(), L"Size", L"Long").Get(), L"Look");
        // The spelling differs from Size's category in case alone. Both rows are expected in one
        // category, named0, shown under the first spelling, "Look".
        SetCategory(AddProperty(thing_.Get(), L"Color", L"Long").Get(), L"LOOK");
        AddProperty(thing_.Get(), L"Secret", L"Text", 1);
        // Definition flags and row flags are different sets: the 4 given here is expected as 2 on
        // the row. The 1 given to Secret above leaves no row at all.
        AddProperty(thing_.Get(), L"Fixed", L"Text", 4);
        mode_ = AddProperty(thing_.Get(), L"Mode", L"Long");
        // An enumeration is an object whose children are its entries: the child's name is the
        // label and its Value property holds the number.
        ComPtr<IUserObject> values = Create(folder_.Get(), L"ModeValues", node_.Get());
        for (auto [name, value] : {std::pair{L"One", 1}, std::pair{L"Two", 2}}) {
            ComPtr<IUserObject> entry = Create(values.Get(), name, node_.Get());
            AddValue(entry.Get(), L"Value", value);
        }
        EXPECT_EQ(mode_->putref_EnumValues(values.Get()), S_OK);
        ComPtr<IUserClass> instance;
        // A property put on the common base class turns up on every object shown, which is why
        // Note is expected between Thing's own properties and those inherited from Base.
        ASSERT_EQ(top_->GetClassByID(0, instance.put()), S_OK);
        AddProperty(instance.Get(), L"Note", L"Text");

        first_ = Create(folder_.Get(), L"First", thing_.Get());
        second_ = Create(folder_.Get(), L"Second", thing_.Get());
        // Only Size and Label are given values. Color, Fixed and Mode stay unset, so their rows
        // show what an unset property reads as: 0, an empty text and 0.
        for (IUserObject* object : {first_.Get(), second_.Get()}) {
            EXPECT_EQ(object->SetValueByName(L"Size", &Var(LONG(3))), S_OK);
            EXPECT_EQ(object->SetValueByName(L"Label", &Var(L"tag")), S_OK);
        }

        host_ = std::make_unique<CBrowserHost>();
        IQdPropertyBrowser* browser = host_->Browser();
        ASSERT_NE(browser, nullptr);
        // With both kinds of sorting off, the browser keeps the order in which the provider made
        // the rows, and that order is what the tests compare.
        browser->put_SortProperties(0);
        browser->put_SortCategories(0);
        CPropertyProvider* made = nullptr;
        ASSERT_EQ(CPropertyProvider::Create(&made), S_OK);
        provider_.Attach(made);
        ASSERT_EQ(browser->get_DataLoader(loader_.put()), S_OK);
        // Advising comes last because rows are made when the loader announces a new cache, so the
        // provider must hear it before the first object is shown.
        ASSERT_EQ(provider_->Advise(loader_.Get()), S_OK);
    }
    // The caches go first, while the provider still listens and can drop its items. Disconnect
    // must come before the reference is let go, since the loader holds the provider too and
    // releasing ours alone would not end it. The browser's host goes after both, and the schema
    // last.
    void TearDown() override
    {
        if (loader_)
            loader_->RemoveAll();
        provider_->Disconnect();
        provider_ = nullptr;
        loader_ = nullptr;
        host_.reset();
        EventTest::TearDown();
    }

    // The category is an ordinary value of the definition seen as an object, so the definition is
    // asked for its object interface first.
    void SetCategory(IUserProperty* definition, const wchar_t* category)
    {
        ComPtr<IUserObject> object;
        ASSERT_EQ(ComPtr<IUserProperty>(definition).As(&object), S_OK);
        EXPECT_EQ(object->SetValueByName(L"Category", &Var(category)), S_OK);
    }
    // The definition belongs to the object's class, not to the object, so it is added only when
    // the class lacks it. The entries One and Two share a class: the first call adds Value, the
    // second finds it and just sets its number.
    void AddValue(IUserObject* object, const wchar_t* name, LONG value)
    {
        ComPtr<IUserClass> cls;
        ASSERT_EQ(object->GetClass(cls.put()), S_OK);
        ComPtr<IUserProperty> existing;
        if (FAILED(object->GetPropertyByName(name, existing.put())))
            AddProperty(cls.Get(), name, L"Long");
        EXPECT_EQ(object->SetValueByName(name, &Var(value)), S_OK);
    }
    // Caches are numbered in the order of these calls: after two calls on an empty loader,
    // Cache(0) belongs to the first object and Cache(1) to the second.
    void Show(IUserObject* object)
    {
        ASSERT_EQ(loader_->AddDataSource(object), S_OK);
        host_->Settle();
    }
    ComPtr<IQdDataCache> Cache(LONG index)
    {
        ComPtr<IQdDataCache> cache;
        // A failure is recorded without leaving the function, because the ASSERT macros can be
        // used only where nothing is returned.
        EXPECT_EQ(loader_->GetDataCache(index, cache.put()), S_OK);
        return cache;
    }
    // The cache's properties as "name|type|id|category|flags|value".
    std::vector<std::wstring> Properties(IQdDataCache* cache)
    {
        std::vector<std::wstring> lines;
        LONG count = 0;
        cache->GetPropertyCount(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdProperty> property;
            cache->GetProperty(i, property.put());
            CBstr name, type;
            LONG id = 0, category = 0, flags = 0;
            property->get_Name(name.put());
            property->get_TypeName(type.put());
            property->get_ID(&id);
            property->get_CategoryID(&category);
            property->get_Flags(&flags);
            CVariant value;
            property->get_Value(value.put());
            // Identifiers that depend on the schema are folded into words so that the expected
            // lines stay stable: a positive one becomes "def", while -800 and any other that is
            // not positive are printed as they are. A category from 1000000 up is shown by its
            // distance from there, so 1000001 gives "named1", and a lower one is "class".
            lines.push_back(std::wstring(TextOf(name.Get())) + L"|" + std::wstring(TextOf(type.Get())) + L"|" +
                            (id == -800 ? L"-800"
                             : id > 0   ? L"def"
                                        : std::to_wstring(id)) +
                            L"|" + (category >= 1000000 ? L"named" + std::to_wstring(category - 1000000) : L"class") +
                            L"|" + std::to_wstring(flags) + L"|" + ValueText(value.Get()));
        }
        return lines;
    }
    // Looks for the name as the row shows it, asterisk included, and takes the first match. A
    // missing row marks the test as failed but lets it run on with a null pointer, so callers that
    // use the result directly need a row that exists.
    ComPtr<IQdProperty> PropertyNamed(IQdDataCache* cache, const std::wstring& wanted)
    {
        LONG count = 0;
        cache->GetPropertyCount(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdProperty> property;
            cache->GetProperty(i, property.put());
            if (PropertyName(property.Get()) == wanted)
                return property;
        }
        ADD_FAILURE() << "no property " << std::string(wanted.begin(), wanted.end());
        return nullptr;
    }
    // Gives -1 for a null property, a value no test expects, so a missing row fails the comparison
    // instead of crashing the test.
    LONG FlagsOf(IQdProperty* property)
    {
        LONG flags = -1;
        if (property)
            property->get_Flags(&flags);
        return flags;
    }

    ComPtr<IUserClass> base_, thing_;
    // These definitions are kept because they are changed after being made: label_ has its flags
    // altered while its row is on show, and mode_ is given its enumeration.
    ComPtr<IUserProperty> label_, mode_;
    ComPtr<IUserObject> first_, second_;
    std::unique_ptr<CBrowserHost> host_;
    ComPtr<CPropertyProvider> provider_;
    ComPtr<IQdComObjectLoader> loader_;
};

} // namespace

TEST_F(PropertyProviderTest, NameLeadsTheClassThenInstanceThenInheritedClasses)
{
    Show(first_.Get());
    // The cache keeps the order of definition, so Size and Color stand between Label and Fixed
    // here. The browser's list further down gathers rows by category, which moves the two below
    // Mode, under "Look". Secret is in neither list.
    EXPECT_EQ(Properties(Cache(0).Get()), (std::vector<std::wstring>{
                                              L"Name|Text|-800|class|0|First",
                                              L"Label*|Text|def|class|128|tag",
                                              L"Size|Long|def|named0|0|3",
                                              L"Color|Long|def|named0|0|0",
                                              L"Fixed|Text|def|class|2|",
                                              L"Mode|Long|def|class|0|0",
                                              L"Note|Text|def|class|0|",
                                              L"Weight|Long|def|class|0|0",
                                          }));
    // As the browser lists them: the class, the shared named category, the
    // common base, the inherited class under its caption.
    EXPECT_EQ(host_->Rows(),
              (std::vector<std::wstring>{L"*Thing", L"  Name", L"  Label*", L"  Fixed", L"  Mode", L"Look", L"  Size",
                                         L"  Color", L"Instance", L"  Note", L"Bases", L"  Weight"}));
    // The enumeration's values, in order.
    ComPtr<IQdProperty> mode = PropertyNamed(Cache(0).Get(), L"Mode");
    LONG entries = 0;
    ASSERT_EQ(mode->GetEnumCount(&entries), S_OK);
    EXPECT_EQ(entries, 2);
}

// The provider hears one loader at a time: advised again it does not fill a
// cache twice, a refused advise keeps the loader it had, and once
// disconnected it fills nothing and lets go of what it showed.
TEST_F(PropertyProviderTest, ItFeedsOneLoaderUntilDisconnected)
{
    // Set-up has already advised this same loader, so a second connection left beside the first
    // would show up below as two Name rows or more than eight items.
    ASSERT_EQ(provider_->Advise(loader_.Get()), S_OK);
    const struct {
        const char* what;
        IUnknown* loader;
    } refused[] = {{"no loader", nullptr}, {"an object without the loader's events", first_.Get()}};
    // Nothing is advised again after these refusals, so the rows that First gets next prove that
    // the earlier connection was kept.
    for (const auto& c : refused)
        EXPECT_EQ(provider_->Advise(c.loader), E_FAIL) << c.what;
    Show(first_.Get());
    const std::vector<std::wstring> rows = host_->Rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), L"  Name"), 1);
    // The eight are Name, Label, Size, Color, Fixed, Mode, Note and Weight; the hidden Secret
    // makes no item.
    EXPECT_EQ(provider_->ItemCount(), 8u);

    provider_->Disconnect();
    EXPECT_EQ(provider_->ItemCount(), 0u);
    EXPECT_EQ(provider_->WatchedClassCount(), 0u);
    // The loader still makes a cache for the object, at index 1, although the provider no longer
    // hears of it. The check looks for the provider's own Name row and does not claim that the
    // cache is empty.
    Show(second_.Get());
    const std::vector<std::wstring> second = Properties(Cache(1).Get());
    EXPECT_EQ(std::find(second.begin(), second.end(), L"Name|Text|-800|class|0|Second"), second.end());
    EXPECT_EQ(provider_->ItemCount(), 0u);

    // A provider made for a loader hears it from the start.
    CPropertyProvider* made = nullptr;
    EXPECT_EQ(CPropertyProvider::CreateAdvised(nullptr, &made), E_FAIL);
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(CPropertyProvider::CreateAdvised(loader_.Get(), &made), S_OK);
    ComPtr<CPropertyProvider> advised;
    advised.Attach(made);
    // First and Second are still in the loader when the new provider starts to listen. It is
    // expected to hold eight items, not twenty-four, so it fills only caches added after its
    // advise.
    Show(Create(folder_.Get(), L"Third", thing_.Get()).Get());
    EXPECT_EQ(advised->ItemCount(), 8u);
    loader_->RemoveAll();
    advised->Disconnect();
}

// A value the object cannot give (here a default too large for its byte)
// still gets its row, empty, and the rows after it follow.
TEST_F(PropertyProviderTest, AValueThatCannotBeReadGivesAnEmptyRow)
{
    ComPtr<IUserClass> odd = DefineClass(L"Odd");
    AddProperty(odd.Get(), L"Before", L"Long");
    ComPtr<IUserProperty> broken = AddProperty(odd.Get(), L"Broken", L"Byte");
    // 0x100 is 256, one more than a byte can hold, so the definition accepts the text but reading
    // the value fails.
    ASSERT_EQ(broken->put_DefaultValue(Bstr(L"0x100").Get()), S_OK);
    AddProperty(odd.Get(), L"After", L"Text");
    ComPtr<IUserObject> object = Create(folder_.Get(), L"Oddity", odd.Get());
    CVariant unread;
    // Confirms the premise: if the object could give this value after all, the test would no
    // longer cover the failing read.
    ASSERT_TRUE(FAILED(object->GetValueByName(L"Broken", unread.put())));
    ASSERT_EQ(object->SetValueByName(L"Before", &Var(LONG(7))), S_OK);
    ASSERT_EQ(object->SetValueByName(L"After", &Var(L"end")), S_OK);

    Show(object.Get());
    const std::vector<std::wstring> lines = Properties(Cache(0).Get());
    // Each line is searched for on its own, since the cache also holds rows this test has no
    // interest in, such as Name and the common base's Note.
    for (const std::wstring& expected :
         {L"Before|Long|def|class|0|7", L"Broken|Byte|def|class|0|(empty)", L"After|Text|def|class|0|end"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << std::string(expected.begin(), expected.end());
    // Read again through the provider, it stays empty.
    ComPtr<IQdProperty> row = PropertyNamed(Cache(0).Get(), L"Broken");
    ASSERT_TRUE(row);
    CVariant again;
    // The variant starts out as the number 5, so finding it empty afterwards proves that the
    // provider cleared it and did not merely leave it alone. The call answers S_OK although the
    // object's read fails.
    VARIANT* marked = again.put();
    V_VT(marked) = VT_I4;
    V_I4(marked) = 5;
    EXPECT_EQ(provider_->GetPropertyValue(row.Get(), marked), S_OK);
    EXPECT_EQ(V_VT(&again.Get()), VT_EMPTY);
}

TEST_F(PropertyProviderTest, SystemObjectsAreReadOnlyUnlessTheRootAllowsEditingThem)
{
    // The root's own switch: a Bool on the top object's class.
    ComPtr<IUserClass> topClass;
    ASSERT_EQ(top_->GetClass(topClass.put()), S_OK);
    AddProperty(topClass.Get(), L"EditSystemObjects", L"Bool");
    // A system object adds the row flag 2 to Label's own 128, giving 130, unless the root's switch
    // is on, which brings it back to 128. An object that is not a system object keeps 128 with the
    // switch off.
    const struct {
        bool system;
        LONG editSystem; // -1: not set
        LONG labelFlags;
    } cases[] = {
        {false, 0, 128},
        {true, -1, 128 | 2},
        {true, 0, 128 | 2},
        {true, 1, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " " + std::to_string(c.editSystem));
        // The first argument picks the flag to change and the second gives its new state, so
        // passing 0 clears the system flag left by an earlier round.
        ASSERT_EQ(first_->SetFlags(kFlagSystem, c.system ? kFlagSystem : 0), S_OK);
        if (c.editSystem >= 0) {
            VARIANT value;
            V_VT(&value) = VT_BOOL;
            V_BOOL(&value) = c.editSystem ? VARIANT_TRUE : VARIANT_FALSE;
            ASSERT_EQ(top_->SetValueByName(L"EditSystemObjects", &value), S_OK);
        }
        // The old cache is dropped first, so that Cache(0) is the one filled under this round's
        // flags.
        loader_->RemoveAll();
        Show(first_.Get());
        EXPECT_EQ(FlagsOf(PropertyNamed(Cache(0).Get(), L"Label*").Get()), c.labelFlags);
        // The definition's own read-only stays whatever the root says.
        EXPECT_EQ(FlagsOf(PropertyNamed(Cache(0).Get(), L"Fixed").Get()), 2);
    }
}

TEST_F(PropertyProviderTest, ASchemaChangeOfPropFlagsTurnsRowsReadOnlyWhileAnyObjectOfTheClassIsShown)
{
    Show(first_.Get());
    Show(second_.Get());
    const size_t watched = provider_->WatchedClassCount();
    // A lower bound is enough, as the exact number depends on how many classes Thing inherits. The
    // count is kept to be compared after the first object has gone.
    EXPECT_GE(watched, 2u) << "the class and what it inherits";
    // The first object goes; the second still holds the class.
    ASSERT_EQ(loader_->RemoveDataCache(Cache(0).Get()), S_OK);
    // Both objects share their classes, and a watched class is held by a count of its uses.
    // Removing one object lowers the count but must not end the watching.
    EXPECT_EQ(provider_->WatchedClassCount(), watched);
    // Once the first cache is removed, the second object's cache moves up to index 0, so this row
    // belongs to Second.
    ComPtr<IQdProperty> label = PropertyNamed(Cache(0).Get(), L"Label*");
    // The row was fetched before the change and is not shown again, so its new flags can only come
    // from the provider hearing the definition's event. Adding 4 turns 128 into 130, and taking it
    // away below must clear the 2 again.
    ASSERT_EQ(label_->put_PropFlags(0x80 | 4), S_OK);
    EXPECT_EQ(FlagsOf(label.Get()), 128 | 2);
    ASSERT_EQ(label_->put_PropFlags(0x80), S_OK);
    EXPECT_EQ(FlagsOf(label.Get()), 128);
    // The last one goes: nothing is watched or held any more.
    loader_->RemoveAll();
    EXPECT_EQ(provider_->WatchedClassCount(), 0u);
    EXPECT_EQ(provider_->ItemCount(), 0u);
}

TEST_F(PropertyProviderTest, EditsGoToEveryObjectShownAsOneUndoStep)
{
    SetUndoHandler();
    Show(first_.Get());
    ComPtr<IQdProperty> size = PropertyNamed(Cache(0).Get(), L"Size");
    // Emptied just before the edit, so that the exact comparison below sees the steps of this edit
    // and nothing from the set-up.
    log_.lines.clear();
    ASSERT_EQ(size->put_Value(Var(LONG(8)).v), S_OK);
    LONG value = 0;
    EXPECT_EQ(first_->GetValueLongByName(L"Size", &value), S_OK);
    EXPECT_EQ(value, 8);
    // With one object shown, the edit is a single property step with no begin and end around it.
    EXPECT_EQ(log_.lines, (std::vector<std::wstring>{L"property(First.Size)"}));

    // Both objects shown: one group named after the property.
    IUnknown* both[2] = {first_.Get(), second_.Get()};
    ComPtr<ISelectionContainer> container;
    ASSERT_EQ(loader_.As(&container), S_OK);
    ASSERT_EQ(container->SelectObjects(2, both, 2), S_OK);
    host_->Settle();
    // The row is looked up again because the selection has changed what the loader holds. It is
    // taken from the second cache, yet the edit is expected to reach both objects.
    size = PropertyNamed(Cache(1).Get(), L"Size");
    log_.lines.clear();
    ASSERT_EQ(size->put_Value(Var(LONG(5)).v), S_OK);
    // The group opens once, under the property's name, and closes after the last object, so a
    // single undo takes back both changes.
    EXPECT_EQ(log_.lines, (std::vector<std::wstring>{L"begin(Size)", L"property(First.Size)", L"property(Second.Size)",
                                                     L"end(1)"}));
    for (IUserObject* object : {first_.Get(), second_.Get()}) {
        EXPECT_EQ(object->GetValueLongByName(L"Size", &value), S_OK);
        EXPECT_EQ(value, 5);
    }
}

TEST_F(PropertyProviderTest, ARefusedEditIsToldAndChangesNothing)
{
    std::vector<std::wstring> shownMessages;
    // Takes the place of the message box, which would otherwise wait for a person, and keeps the
    // text for the checks. The lambda holds a reference to a local vector, so the former reporter
    // has to be put back before the test ends.
    const MessageReporter previous = SetMessageReporter([&](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
        shownMessages.push_back(std::wstring(caption ? caption : L"") + L": " + (text ? text : L""));
        return IDOK;
    });
    SetUndoHandler();
    Show(first_.Get());
    // An object where a number belongs: the object refuses it, the user is
    // told, the value and the undo history stay.
    ComPtr<IQdProperty> refused = PropertyNamed(Cache(0).Get(), L"Size");
    log_.lines.clear();
    EXPECT_TRUE(FAILED(refused->put_Value(Var(folder_.Get()).v)));
    // What is streamed after the check is evaluated only when the check fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(log_.lines.empty()) << log_.lines.front();
    // Put back before the first ASSERT that could leave the test early, so that the replacement
    // does not outlive the vector it writes to.
    SetMessageReporter(previous);
    ASSERT_EQ(shownMessages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with "Error: ".
    EXPECT_EQ(shownMessages[0].rfind(L"Error: ", 0), 0u);
    LONG value = 0;
    EXPECT_EQ(first_->GetValueLongByName(L"Size", &value), S_OK);
    EXPECT_EQ(value, 3);
    ComPtr<IQdProperty> size = refused;
    CVariant after;
    // The row itself is asked as well as the object, so that a refused value left standing in the
    // browser would be noticed.
    ASSERT_EQ(size->get_Value(after.put()), S_OK);
    EXPECT_EQ(ValueText(after.Get()), L"3");
}

// Values no person could mean, given by a program through the provider or
// through a row's Value: each refused with nothing changed, no step in the
// history and no change event (which is what marks a document dirty).
TEST_F(PropertyProviderTest, ValuesThatCannotBeTheirPropertysAreRefusedWithNothingChanged)
{
    std::vector<std::wstring> shownMessages;
    const MessageReporter previous = SetMessageReporter([&](HWND, const wchar_t* text, const wchar_t*, UINT) {
        shownMessages.push_back(text ? text : L"");
        return IDOK;
    });
    ComPtr<IUserClass> timed = DefineClass(L"Timed");
    AddProperty(timed.Get(), L"Rate", L"Float");
    AddProperty(timed.Get(), L"Frames", L"Long");
    AddProperty(timed.Get(), L"Loops", L"Bool");
    AddProperty(timed.Get(), L"Scale", L"Double");
    const ComPtr<IUserObject> clip = Create(folder_.Get(), L"Clip", timed.Get());
    auto typed = [](VARTYPE type) {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = type;
        return value;
    };
    VARIANT number = typed(VT_R8);
    V_R8(&number) = 25.0;
    ASSERT_EQ(clip->SetValueByName(L"Rate", &number), S_OK);
    ASSERT_EQ(clip->SetValueByName(L"Frames", &Var(LONG(30))), S_OK);
    VARIANT yes;
    V_VT(&yes) = VT_BOOL;
    V_BOOL(&yes) = VARIANT_TRUE;
    ASSERT_EQ(clip->SetValueByName(L"Loops", &yes), S_OK);
    V_R8(&number) = 2.0;
    ASSERT_EQ(clip->SetValueByName(L"Scale", &number), S_OK);
    SetUndoHandler();
    Show(clip.Get());
    // Takes all four values in one text, so a refused edit that spoilt a neighbouring property is
    // caught as well as one that changed its own.
    auto valuesOf = [&] {
        std::wstring text;
        for (const wchar_t* name : {L"Rate", L"Frames", L"Loops", L"Scale"}) {
            CVariant value;
            clip->GetValueByName(name, value.put());
            text += std::wstring(name) + L"=" + ValueText(value.Get()) + L" ";
        }
        return text;
    };
    const std::wstring before = valuesOf();
    // If the values could not be read, the texts before and after would be equally empty and every
    // comparison would pass. Finding Frames=30 rules that out.
    ASSERT_NE(before.find(L"Frames=30"), std::wstring::npos) << std::string(before.begin(), before.end());

    const float nanFloat = std::numeric_limits<float>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    VARIANT nanR4 = typed(VT_R4);
    V_R4(&nanR4) = nanFloat;
    VARIANT infR8 = typed(VT_R8);
    V_R8(&infR8) = infinity;
    VARIANT minusInfR8 = typed(VT_R8);
    V_R8(&minusInfR8) = -infinity;
    VARIANT nanDate = typed(VT_DATE);
    V_DATE(&nanDate) = std::numeric_limits<double>::quiet_NaN();
    // The variant by reference points at this variable instead of holding a number, so the
    // variable must live as long as the table of cases is used.
    float nanHeld = nanFloat;
    VARIANT nanByReference = typed(VT_R4 | VT_BYREF);
    V_R4REF(&nanByReference) = &nanHeld;
    VARIANT nullReference = typed(VT_R4 | VT_BYREF);
    VARIANT error = typed(VT_ERROR);
    V_ERROR(&error) = DISP_E_PARAMNOTFOUND;
    VARIANT record = typed(VT_RECORD);
    VARIANT unknownKind = typed(0x7FFF);
    VARIANT streamObject = typed(VT_UNKNOWN);
    V_UNKNOWN(&streamObject) = stream.Get();
    VARIANT array = typed(VT_ARRAY | VT_R4);
    V_ARRAY(&array) = SafeArrayCreateVector(VT_R4, 0, 2);
    ASSERT_TRUE(V_ARRAY(&array));
    // The largest Long is 2147483647, so 1e12 is a sound double that has no Long to become.
    VARIANT hugeLong = typed(VT_R8);
    V_R8(&hugeLong) = 1e12;

    struct Case {
        const wchar_t* property;
        VARIANT* value;
        const char* label;
    };
    // The table below stores pointers into these variants, so they are named variables that
    // outlast it. The text 1e39 is a valid double but lies beyond the largest Float, about 3.4e38,
    // so it tests the range and not the spelling.
    Var nanText(L"nan"), hugeText(L"1e39"), minusInfText(L"-inf"), wordText(L"fast");
    const Case cases[] = {
        {L"Rate", &nanR4, "NaN as a Float"},
        {L"Rate", &infR8, "infinity as a Float"},
        {L"Rate", &nanByReference, "NaN by reference"},
        {L"Rate", &nanText.v, "\"nan\" as a Float"},
        {L"Rate", &hugeText.v, "\"1e39\" as a Float"},
        {L"Scale", &minusInfText.v, "\"-inf\" as a Double"},
        {L"Scale", &minusInfR8, "minus infinity as a Double"},
        {L"Scale", &nanDate, "a NaN date as a Double"},
        {L"Frames", &nanR4, "NaN as a Long"},
        {L"Frames", &hugeLong, "a number beyond a Long"},
        {L"Frames", &wordText.v, "a word as a Long"},
        {L"Loops", &nanR4, "NaN as a Bool"},
        {L"Loops", &infR8, "infinity as a Bool"},
        {L"Rate", &array, "an array"},
        {L"Rate", &error, "an error code"},
        {L"Rate", &record, "a record without its record"},
        {L"Rate", &unknownKind, "a kind no converter knows"},
        {L"Rate", &nullReference, "a reference to nothing"},
        {L"Rate", &streamObject, "a stream object"},
    };
    for (const Case& c : cases) {
        ComPtr<IQdProperty> property = PropertyNamed(Cache(0).Get(), c.property);
        ASSERT_TRUE(property) << c.label;
        log_.lines.clear();
        // Each value is tried by both ways in: straight at the provider, then through the row as a
        // program using the browser would. The values and the log are checked after both, so
        // neither attempt may leave a trace.
        EXPECT_TRUE(FAILED(provider_->SetPropertyValue(property.Get(), c.value))) << c.label;
        EXPECT_TRUE(FAILED(property->put_Value(*c.value))) << c.label;
        EXPECT_EQ(valuesOf(), before) << c.label;
        EXPECT_TRUE(log_.lines.empty()) << c.label << ": "
                                        << std::string(log_.lines.front().begin(), log_.lines.front().end());
    }
    SetMessageReporter(previous);
    EXPECT_FALSE(shownMessages.empty());
    // A plain VARIANT frees nothing when it goes out of scope, so the array is destroyed by hand
    // once the last case has used it.
    SafeArrayDestroy(V_ARRAY(&array));

    // What converts is taken: a number given as text and a Long given as a double.
    ComPtr<IQdProperty> rate = PropertyNamed(Cache(0).Get(), L"Rate");
    Var thirty(L"30");
    EXPECT_EQ(provider_->SetPropertyValue(rate.Get(), &thirty.v), S_OK);
    ComPtr<IQdProperty> frames = PropertyNamed(Cache(0).Get(), L"Frames");
    V_R8(&number) = 12.0;
    EXPECT_EQ(frames->put_Value(number), S_OK);
    // Brings whatever type the property holds to a double, so that a Float and a Long can be
    // compared alike. A value that does not convert gives -1, which neither check expects.
    const auto numberOf = [&](const wchar_t* name) {
        CVariant value, number;
        clip->GetValueByName(name, value.put());
        return SUCCEEDED(VariantChangeType(number.put(), &value.Get(), 0, VT_R8)) ? V_R8(&number.Get()) : -1.0;
    };
    EXPECT_EQ(numberOf(L"Rate"), 30.0);
    EXPECT_EQ(numberOf(L"Frames"), 12.0);
}
