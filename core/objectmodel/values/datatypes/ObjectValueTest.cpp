// ObjectRef, Invoke, Unknown and Collection: the kinds whose values are
// objects or nothing at all.
#include "ValueTestSupport.h"

#include "com/EnumSnapshot.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// Two objects are known to site_ by path and ID, while foreign_ is left out and serves as the
// object of no tree. The framework builds a new fixture for each test, so changes to site_ do not
// carry over.
class ObjectValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ID is what a text starting with a digit is matched against, so "12" finds twelve_.
        site_.objects.push_back({schema_, L"/Root/Schema", 3});
        site_.objects.push_back({twelve_, L"/Root/Twelve", 12});
    }

    ComPtr<IUnknown> schema_{FakeObject::Make().Get()};
    ComPtr<IUnknown> twelve_{FakeObject::Make().Get()};
    ComPtr<IUnknown> foreign_{FakeObject::Make().Get()};
    // Declared after the objects, so it is destroyed before them.
    FakeSite site_;
};

TEST_F(ObjectValues, ObjectRefConvertsAsTheTableSays)
{
    // "No object" is a VT_DISPATCH holding null and comes with S_OK, which sets it apart from the
    // Empty() expected with failures.
    const TestValue none = Object(VT_DISPATCH, nullptr);
    // The first character picks the lookup: "12abc" starts with a digit, so its leading 12 is read
    // as an ID and "abc" is ignored, while "./Nothing" starts with a point and is looked up as a
    // path. Only texts are looked up: the number 12 goes to the system conversion, which has no
    // way from an integer to an object and reports a type mismatch.
    RunValueCases(
        DataTypeKind::ObjectRef, site_,
        {
            {"empty text", FromText, Text(L""), S_OK, none},
            {"null text", FromText, NullText(), S_OK, none},
            {"object ID", FromText, Text(L"12"), S_OK, Object(VT_DISPATCH, twelve_.Get())},
            {"ID before other text", FromText, Text(L"12abc"), S_OK, Object(VT_DISPATCH, twelve_.Get())},
            {"path", FromText, Text(L"/Root/Schema"), S_OK, Object(VT_DISPATCH, schema_.Get())},
            {"unknown ID", FromText, Text(L"99"), E_FAIL, Empty()},
            {"unknown path", FromText, Text(L"./Nothing"), E_FAIL, Empty()},
            {"path of the object", ToText, Object(VT_DISPATCH, twelve_.Get()), S_OK, Text(L"/Root/Twelve")},
            {"unknown pointer too", ToText, Object(VT_UNKNOWN, schema_.Get()), S_OK, Text(L"/Root/Schema")},
            {"null reference", ToText, none, E_FAIL, Empty()},
            {"object of no tree", ToText, Object(VT_DISPATCH, foreign_.Get()), E_FAIL, Empty()},
            {"number", ToText, I4(12), E_FAIL, Empty()},
            {"text", Coerce, Text(L"/Root/Schema"), S_OK, Object(VT_DISPATCH, schema_.Get())},
            {"unknown pointer", Coerce, Object(VT_UNKNOWN, twelve_.Get()), S_OK, Object(VT_DISPATCH, twelve_.Get())},
            {"number", Coerce, I4(12), DISP_E_TYPEMISMATCH, Empty()},
        });
}

// Without overrides the site asks the object itself for IUserObject, which
// objects of no tree do not answer.
TEST_F(ObjectValues, ObjectsOfNoTreeHaveNoPath)
{
    // The paths registered in site_ play no part here, so even twelve_ counts as an object of no
    // tree.
    ValueSite plain;
    RunValueCases(DataTypeKind::ObjectRef, plain,
                  {{"object of no tree", ToText, Object(VT_DISPATCH, twelve_.Get()), E_FAIL, Empty()}});
}

// The source is not read at all, so an object or a null text gives the same false as a Boolean.
// Having no text is a success with a null BSTR, not an error.
TEST_F(ObjectValues, InvokeAlwaysHoldsFalseAndHasNoText)
{
    RunValueCases(DataTypeKind::Invoke, site_,
                  {
                      {"true", Coerce, Bool(true), S_OK, Bool(false)},
                      {"object", Coerce, Object(VT_DISPATCH, twelve_.Get()), S_OK, Bool(false)},
                      {"any text", FromText, Text(L"True"), S_OK, Bool(false)},
                      {"null text", FromText, NullText(), S_OK, Bool(false)},
                      {"no text", ToText, Bool(true), S_OK, NullText()},
                  });
}

// The VARIANT type alone decides: the same object is kept as VT_UNKNOWN and dropped as
// VT_DISPATCH. A dropped value still succeeds, giving a null pointer.
TEST_F(ObjectValues, UnknownKeepsOnlyUnknownPointers)
{
    const TestValue none = Object(VT_UNKNOWN, nullptr);
    RunValueCases(DataTypeKind::Unknown, site_,
                  {
                      {"unknown pointer kept", Coerce, Object(VT_UNKNOWN, twelve_.Get()), S_OK,
                       Object(VT_UNKNOWN, twelve_.Get())},
                      {"dispatch pointer dropped", Coerce, Object(VT_DISPATCH, twelve_.Get()), S_OK, none},
                      {"number dropped", Coerce, I4(1), S_OK, none},
                      {"any text", FromText, Text(L"x"), S_OK, none},
                      {"no text", ToText, Object(VT_UNKNOWN, twelve_.Get()), S_OK, NullText()},
                  });
}

// The result must add a reference, because source and result each release the pointer they hold.
TEST_F(ObjectValues, CoercedUnknownHoldsItsOwnReference)
{
    TestValue source = Object(VT_UNKNOWN, twelve_.Get());
    // The step through IDispatch is valid only because the stored pointer is the IUnknown part of
    // the object's IDispatch.
    auto* fake = static_cast<FakeObject*>(static_cast<IDispatch*>(source.Get().punkVal));
    // Counted once source exists, so the later difference of one belongs to result alone.
    const ULONG before = fake->References();
    TestValue result;
    ASSERT_EQ(CoerceValue(DataTypeKind::Unknown, source.Get(), result.Out(), site_), S_OK);
    EXPECT_EQ(fake->References(), before + 1);
    // Asking for the output again empties result, which gives its reference back.
    result.Out();
    EXPECT_EQ(fake->References(), before);
}

// Here the object is asked for IEnumUserObjects, so being a VT_UNKNOWN is not enough: twelve_ does
// not answer and becomes null, still with S_OK.
TEST_F(ObjectValues, CollectionKeepsOnlyEnumerators)
{
    ComPtr<IEnumUserObjects> enumerator;
    // An empty enumerator will do, since only its interface matters. The extra parentheses keep
    // the comma between the template arguments from splitting the macro's arguments. Creation must
    // succeed first: a null enumerator would make the kept case look like the dropped ones.
    ASSERT_EQ((CEnumSnapshot<IEnumUserObjects, IUserObject*>::Create(nullptr, 0, nullptr, enumerator.put())), S_OK);
    const TestValue none = Object(VT_UNKNOWN, nullptr);
    RunValueCases(DataTypeKind::Collection, site_,
                  {
                      {"enumerator kept", Coerce, Object(VT_UNKNOWN, enumerator.Get()), S_OK,
                       Object(VT_UNKNOWN, enumerator.Get())},
                      {"other object dropped", Coerce, Object(VT_UNKNOWN, twelve_.Get()), S_OK, none},
                      {"number dropped", Coerce, I4(1), S_OK, none},
                      {"any text", FromText, Text(L"x"), S_OK, none},
                      {"no text", ToText, Object(VT_UNKNOWN, enumerator.Get()), S_OK, NullText()},
                  });
}

TEST(DataTypeKinds, CoverTheDataTypeClassIdsOnly)
{
    struct Case {
        DWORD classId;
        bool isDataType;
        // Not compared when isDataType is false, so those rows hold 0.
        VARTYPE type;
    };
    // The data types run from 66 to 90 with a gap at 79; 65 and 91 check the neighbours just
    // outside.
    const Case cases[] = {
        {65, false, 0},      {66, true, VT_BSTR},     {67, true, VT_BOOL},    {68, true, VT_R4},
        {69, true, VT_I4},   {70, true, VT_UI4},      {71, true, VT_I4},      {72, true, VT_R4},
        {73, true, VT_BSTR}, {74, true, VT_UI4},      {75, true, VT_BSTR},    {76, true, VT_BSTR},
        {77, true, VT_BOOL}, {78, true, VT_DISPATCH}, {79, false, 0},         {80, true, VT_R8},
        {81, true, VT_I1},   {82, true, VT_UI1},      {83, true, VT_I2},      {84, true, VT_UI2},
        {85, true, VT_UI4},  {86, true, VT_BSTR},     {87, true, VT_UNKNOWN}, {88, true, VT_INT},
        {89, true, VT_UINT}, {90, true, VT_UNKNOWN},  {91, false, 0},         {95, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classId);
        const std::optional<DataTypeKind> kind = DataTypeKindFromClassId(c.classId);
        ASSERT_EQ(kind.has_value(), c.isDataType);
        if (kind) {
            EXPECT_EQ(ValueTypeOf(*kind), c.type);
        }
    }
    FakeSite site;
    TestValue result;
    // The cast gets past DataTypeKindFromClassId, so CoerceValue itself has to refuse the gap at
    // 79.
    EXPECT_EQ(CoerceValue(static_cast<DataTypeKind>(79), I4(1).Get(), result.Out(), site), E_INVALIDARG);
}

} // namespace
