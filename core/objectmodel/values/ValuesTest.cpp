// Property values through IUserObject: the read chain, writing and removing,
// typed getters, Invoke-typed properties, ObjectRef bookkeeping, changing a
// property's data type, class defaults, and schema methods.
#include "TestTree.h"

#include "classes/PlainObject.h"

namespace kinovane::testing {
namespace {

// Fixture for the value tests: a class Widget with a Long property Count that defaults to 7 and a
// Text property Label with no default given, plus one Widget object, item_, under top_. Tests
// extend Widget after item_ exists, so they also rely on new properties reaching objects already
// made.
class Values : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        widget_ = DefineClass(L"Widget");
        count_ = AddProperty(widget_.Get(), L"Count", L"Long", 0, L"7");
        label_ = AddProperty(widget_.Get(), L"Label", L"Text");
        item_ = Create(top_.Get(), L"item", widget_.Get());
    }
    ComPtr<IUserClass> widget_;
    ComPtr<IUserProperty> count_, label_;
    ComPtr<IUserObject> item_;
};

// Takes Count through its three states: nothing stored, a value stored, and the stored value
// removed again.
TEST_F(Values, DefaultStoredAndRemoved)
{
    LONG count = 0;
    ASSERT_EQ(item_->GetValueLong(count_.Get(), &count), S_OK);
    EXPECT_EQ(count, 7) << "the property's default";

    // Given as a BSTR, but read back as VT_I4 because Count is a Long.
    Var seven(L"7");
    ASSERT_EQ(item_->SetValue(count_.Get(), &seven), S_OK) << "text is coerced by the data type";
    Var stored;
    ASSERT_EQ(item_->GetValue(count_.Get(), &stored), S_OK);
    EXPECT_EQ(V_VT(&stored.v), VT_I4);

    // Writing an empty VARIANT removes the stored value. The refused write after it must store
    // nothing either, so the last read falls back to the default 7.
    Var empty;
    ASSERT_EQ(item_->SetValue(count_.Get(), &empty), S_OK);
    ASSERT_EQ(item_->SetValue(count_.Get(), &empty), S_OK) << "removing nothing is fine";
    Var bad;
    V_VT(&bad.v) = VT_ERROR;
    V_ERROR(&bad.v) = E_FAIL;
    EXPECT_EQ(item_->SetValue(count_.Get(), &bad), E_FAIL) << "a value the data type cannot take";
    ASSERT_EQ(item_->GetValueLong(count_.Get(), &count), S_OK);
    EXPECT_EQ(count, 7);

    // An unknown name, a null name and a null property are all reported as E_INVALIDARG, for reads
    // and writes alike.
    EXPECT_EQ(item_->GetValueByName(const_cast<LPWSTR>(L"Missing"), &stored), E_INVALIDARG);
    EXPECT_EQ(item_->SetValueByName(nullptr, &seven), E_INVALIDARG);
    EXPECT_EQ(item_->GetValue(nullptr, &stored), E_INVALIDARG);
}

// A getter can answer in three ways: convert the value (Long 12 to 12.0 or to a byte), decline
// with S_OK and a null or zero result (Long to text or BOOL), or fail with DISP_E_TYPEMISMATCH
// (the text "hello" to Long).
TEST_F(Values, TypedGettersConvertOrDeclineByType)
{
    Var twelve(LONG(12));
    ASSERT_EQ(item_->SetValue(count_.Get(), &twelve), S_OK);
    double asDouble = 0;
    EXPECT_EQ(item_->GetValueDouble(count_.Get(), &asDouble), S_OK);
    EXPECT_EQ(asDouble, 12.0);
    BYTE asByte = 0;
    EXPECT_EQ(item_->GetValueBYTEByName(const_cast<LPWSTR>(L"count"), &asByte), S_OK) << "names ignore case";
    EXPECT_EQ(asByte, 12);
    // A non-null start value shows that the getter itself writes the null; the 5 in flag and the
    // 99 in number serve the same end.
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(item_->GetValueString(count_.Get(), &text), S_OK);
    EXPECT_EQ(text, nullptr) << "no conversion to text";
    BOOL flag = 5;
    EXPECT_EQ(item_->GetValueBool(count_.Get(), &flag), S_OK);
    EXPECT_EQ(flag, 0);

    Var hello(L"hello");
    ASSERT_EQ(item_->SetValue(label_.Get(), &hello), S_OK);
    ASSERT_EQ(item_->GetValueStringByName(const_cast<LPWSTR>(L"Label"), &text), S_OK);
    EXPECT_STREQ(text, L"hello");
    // The string returned by the getter belongs to the caller, who has to free it.
    SysFreeString(text);
    LONG number = 99;
    EXPECT_EQ(item_->GetValueLong(label_.Get(), &number), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(number, 0) << "a failed conversion leaves zero";
}

// VARIANT_TRUE is a 16-bit -1, and widening it to the 32-bit BOOL keeps the sign. A caller that
// compares the result with TRUE, which is 1, would get a mismatch; compare with zero instead.
TEST_F(Values, BooleansWidenToMinusOne)
{
    auto flagProperty = AddProperty(widget_.Get(), L"Enabled", L"Bool");
    VARIANT on;
    V_VT(&on) = VT_BOOL;
    V_BOOL(&on) = VARIANT_TRUE;
    ASSERT_EQ(item_->SetValue(flagProperty.Get(), &on), S_OK);
    BOOL value = 0;
    ASSERT_EQ(item_->GetValueBool(flagProperty.Get(), &value), S_OK);
    EXPECT_EQ(value, -1);
}

// Writing this property renames the object, and reading it gives the object's current name. Both
// objects sit under top_, so "taken" is in use already and item_ becomes "taken1"; the read
// returns that adjusted name, not the text that was written.
TEST_F(Values, EmulatedNameRenamesWithTheSiblingRule)
{
    auto nameProperty = AddProperty(widget_.Get(), L"name", L"Text", kPropEmulated);
    Create(top_.Get(), L"taken", widget_.Get());
    Var taken(L"taken");
    ASSERT_EQ(item_->SetValue(nameProperty.Get(), &taken), S_OK);
    EXPECT_EQ(NameOf(item_.Get()), L"taken1");
    Var read;
    ASSERT_EQ(item_->GetValueByName(const_cast<LPWSTR>(L"NAME"), &read), S_OK);
    EXPECT_STREQ(V_BSTR(&read.v), L"taken1");
}

TEST_F(Values, InvokePropertiesNeverStore)
{
    auto trigger = AddProperty(widget_.Get(), L"Run", L"Invoke");
    VARIANT on;
    V_VT(&on) = VT_BOOL;
    V_BOOL(&on) = VARIANT_TRUE;
    EXPECT_EQ(item_->SetValue(trigger.Get(), &on), S_OK);
    Var read;
    ASSERT_EQ(item_->GetValue(trigger.Get(), &read), S_OK);
    EXPECT_EQ(V_VT(&read.v), VT_BOOL);
    ASSERT_EQ(item_->SetValue(trigger.Get(), &on), S_OK);
    LONG children = 0;
    EXPECT_EQ(item_->GetChildCount(&children, 0), S_OK);
    // For Count an empty value means removal, but an Invoke property refuses it with E_FAIL.
    Var empty;
    EXPECT_EQ(item_->SetValue(trigger.Get(), &empty), E_FAIL);
}

// Removing an object must also clear the references that other objects hold to it as values.
TEST_F(Values, ObjectRefIsClearedWhenItsTargetGoes)
{
    auto link = AddProperty(widget_.Get(), L"Link", L"ClassRef");
    auto target = Create(top_.Get(), L"target", widget_.Get());
    Var reference(target.Get());
    ASSERT_EQ(item_->SetValue(link.Get(), &reference), S_OK);
    ComPtr<IUserObject> read;
    ASSERT_EQ(item_->GetValueObjectRef(link.Get(), read.put()), S_OK);
    EXPECT_EQ(read.Get(), target.Get());
    // This pointer and the VARIANT below each hold a reference to the target. Both let go before
    // the final check, so that the count of 1 is the test's own target pointer.
    read.Reset();

    VariantClear(&reference.v);
    ASSERT_EQ(target->RemoveSelf(), S_OK);
    ASSERT_EQ(item_->GetValueObjectRef(link.Get(), read.put()), S_OK);
    EXPECT_EQ(read, nullptr) << "the reference went with its target";
    EXPECT_EQ(RefCount(target.Get()), 1u) << "nothing else holds the removed object";
}

// The opposite order to the test before: the referrer goes first and its target afterwards.
TEST_F(Values, RemovedReferrerLetsGoOfItsTarget)
{
    auto link = AddProperty(widget_.Get(), L"Link", L"ClassRef");
    auto target = Create(top_.Get(), L"target", widget_.Get());
    Var reference(target.Get());
    ASSERT_EQ(item_->SetValue(link.Get(), &reference), S_OK);
    ASSERT_EQ(item_->RemoveSelf(), S_OK);
    // The target no longer lists the removed object: removing it touches nothing stale.
    EXPECT_EQ(target->RemoveSelf(), S_OK);
}

// Two objects hold texts in Label when its type changes from Text to Long. "12" becomes the Long
// 12, while "abc" cannot be read as a number and gives way to the default, which is 0 here because
// Label was made without one.
TEST_F(Values, ChangingTheDataTypeRecoercesStoredValues)
{
    auto other = Create(top_.Get(), L"other", widget_.Get());
    Var twelve(L"12"), letters(L"abc");
    ASSERT_EQ(item_->SetValue(label_.Get(), &twelve), S_OK);
    ASSERT_EQ(other->SetValue(label_.Get(), &letters), S_OK);
    ComPtr<IUserDataType> longType;
    ASSERT_EQ(top_->GetDataTypeByName(L"Long", longType.put()), S_OK);
    ASSERT_EQ(label_->putref_DataType(longType.Get()), S_OK);

    Var first, second;
    ASSERT_EQ(item_->GetValue(label_.Get(), &first), S_OK);
    EXPECT_EQ(V_VT(&first.v), VT_I4);
    EXPECT_EQ(V_I4(&first.v), 12);
    ASSERT_EQ(other->GetValue(label_.Get(), &second), S_OK);
    EXPECT_EQ(V_VT(&second.v), VT_I4);
    EXPECT_EQ(V_I4(&second.v), 0) << "a value the new type refuses falls back to the default";
}

TEST_F(Values, RemovingAPropertyResetsItsValues)
{
    Var five(LONG(5));
    ASSERT_EQ(item_->SetValue(count_.Get(), &five), S_OK);
    ComPtr<IUserObject> propertyObject;
    // A property is an object in the tree as well, so it is removed through its IUserObject
    // interface.
    ASSERT_EQ(count_.As(&propertyObject), S_OK);
    ASSERT_EQ(propertyObject->RemoveSelf(), S_OK);
    Var read;
    // The name no longer resolves and gives the same error as a name that was never defined.
    EXPECT_EQ(item_->GetValueByName(const_cast<LPWSTR>(L"Count"), &read), E_INVALIDARG);
}

TEST_F(Values, MembersOverTheHierarchy)
{
    // A diamond: the shared base's properties are counted once per path.
    auto base = DefineClass(L"Base");
    AddProperty(base.Get(), L"Shared", L"Long");
    auto left = DefineClass(L"Left", {base.Get()});
    auto right = DefineClass(L"Right", {base.Get()});
    auto both = DefineClass(L"Both", {left.Get(), right.Get()});
    AddProperty(both.Get(), L"Own", L"Text");
    LONG count = 0;
    ASSERT_EQ(both->GetPropertyCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    // Own counts once and Shared twice, through Left and through Right: 1 + 2 = 3.
    // GetPropertyCount above gives 1 because it leaves out inherited properties.
    ASSERT_EQ(both->GetPropertyTotal(&count), S_OK);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(both->GetInheritedClassCount(&count), S_OK);
    EXPECT_EQ(count, 4) << "Left and Right, and Base twice";

    struct Case {
        const wchar_t* name;
        bool found;
    };
    // A class name before the colon limits the lookup. "Left:own" fails because Own belongs to
    // Both and not to its base Left, and "Widget:Count" fails because Both does not derive from
    // Widget. Case is ignored in property names.
    const Case cases[] = {
        {L"shared", true},        {L"Base:Shared", true}, {L"Left:own", false},
        {L"Widget:Count", false}, {L"Both:OWN", true},    {L"Nothing", false},
    };
    for (const Case& c : cases) {
        ComPtr<IUserProperty> property;
        EXPECT_EQ(both->ClassGetPropertyByName(c.name, property.put()), c.found ? S_OK : E_FAIL) << c.name;
    }
    auto object = Create(top_.Get(), L"both", both.Get());
    Var three(LONG(3));
    // The qualified form works for writing values by name too, on an object of the most derived
    // class.
    EXPECT_EQ(object->SetValueByName(const_cast<LPWSTR>(L"Base:Shared"), &three), S_OK);
}

// A native object whose built-in body echoes its first argument.
class CEcho : public CPlainObject {
public:
    // Static because the tree creates the CEcho object and the test only sees its interface. The
    // count therefore lasts beyond one object, and a test has to zero it before use.
    static int calls;
    HRESULT InvokeBuiltIn(CUserObject*, const wchar_t* name, VARIANT* params, LONG numParams, VARIANT* retVals,
                          LONG numRetVals) noexcept override
    {
        // Counted before the name is looked at, so a call that echoes nothing is seen as well.
        ++calls;
        // Copies the argument without converting it, so the type of the answer shows what type
        // reached the body. Both arrays must have an entry, since the counts may be zero.
        if (NamesEqual(name, L"Echo") && numParams > 0 && numRetVals > 0)
            VariantCopy(&retVals[0], &params[0]);
        return S_OK;
    }
};
int CEcho::calls = 0;

// Builds a method out of child objects of a class, then checks that arguments are converted before
// the body runs and that a refused argument keeps it from running.
TEST_F(Values, MethodsConvertArgumentsAndRunTheirBody)
{
    auto echoClass = DefineClass(L"Echoer");
    // Set before the object is created, so that Create below makes a CEcho.
    AsClass(rootRecord_->FindObject(echoClass.Get()))->SetNativeCreator([]() -> CUserObject* { return new CEcho(); });
    ComPtr<IUserObject> classObject;
    ASSERT_EQ(echoClass.As(&classObject), S_OK);
    ComPtr<IUserObject> method, parameter, result;
    // The method's signature is its children: one parameter object and one return-value object.
    // Both also answer as properties, which is how they get their data types, Long and Text.
    ASSERT_EQ(classObject->CreateChildByID(L"Echo", kClassMethod, nullptr, method.put()), S_OK);
    ASSERT_EQ(method->CreateChildByID(L"Value", kClassParameter, nullptr, parameter.put()), S_OK);
    ASSERT_EQ(method->CreateChildByID(L"Result", kClassReturnValue, nullptr, result.put()), S_OK);
    ComPtr<IUserDataType> longType, textType;
    top_->GetDataTypeByName(L"Long", longType.put());
    top_->GetDataTypeByName(L"Text", textType.put());
    ComPtr<IUserProperty> parameterProperty, resultProperty;
    parameter.As(&parameterProperty);
    result.As(&resultProperty);
    parameterProperty->putref_DataType(longType.Get());
    resultProperty->putref_DataType(textType.Get());

    auto echo = Create(top_.Get(), L"echo", echoClass.Get());
    CEcho::calls = 0;
    // The text "42" reaches the body as the Long 42. The answer stays VT_I4 although the return
    // value is declared as Text, so results are not converted on the way out.
    Var argument(L"42");
    Var answer;
    ASSERT_EQ(echo->InvokeMethod(L"echo", &argument.v, 1, &answer.v, 1), S_OK);
    EXPECT_EQ(CEcho::calls, 1);
    EXPECT_EQ(V_VT(&answer.v), VT_I4) << "the body wrote the converted argument";
    EXPECT_EQ(V_I4(&answer.v), 42);

    // A VT_ERROR value cannot become a Long, so the call ends before InvokeBuiltIn and the count
    // stays at 1.
    Var unconvertible;
    V_VT(&unconvertible.v) = VT_ERROR;
    V_ERROR(&unconvertible.v) = E_FAIL;
    EXPECT_EQ(echo->InvokeMethod(L"Echo", &unconvertible.v, 1, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(CEcho::calls, 1) << "a refused argument stops the call";
    EXPECT_EQ(echo->InvokeMethod(L"Missing", nullptr, 0, nullptr, 0), E_FAIL);

    ComPtr<IUserMethod> byName;
    ASSERT_EQ(echo->GetMethodByName(L"ECHO", byName.put()), S_OK);
    LONG parameters = 0, results = 0;
    byName->GetParameterCount(&parameters);
    byName->GetReturnValueCount(&results);
    EXPECT_EQ(parameters, 1);
    EXPECT_EQ(results, 1);
    // Invoke needs an object to run on, and that object must derive from the class passed with it;
    // item_ is a Widget, not an Echoer.
    EXPECT_EQ(byName->Invoke(nullptr, nullptr, nullptr, 0, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(byName->Invoke(item_.Get(), echoClass.Get(), nullptr, 0, nullptr, 0), E_INVALIDARG)
        << "the object must derive from the given class";
}

TEST_F(Values, ClassDefaultValueMember)
{
    // A "DefaultValue" member of a class overrides the property's own default.
    auto special = DefineClass(L"Special", {widget_.Get()});
    ComPtr<IUserObject> classObject, member;
    ASSERT_EQ(special.As(&classObject), S_OK);
    ASSERT_EQ(classObject->CreateChildByID(nullptr, kClassDefaultValue, nullptr, member.put()), S_OK);
    // Target selects the property whose default is replaced and Value holds the new default, here
    // a text that the Long property reads as 99.
    Var target(count_.Get()), value(L"99");
    ASSERT_EQ(member->SetValueByName(const_cast<LPWSTR>(L"Value"), &value), S_OK);
    ASSERT_EQ(member->SetValueByName(const_cast<LPWSTR>(L"Target"), &target), S_OK);
    auto object = Create(top_.Get(), L"special", special.Get());
    LONG count = 0;
    ASSERT_EQ(object->GetValueLong(count_.Get(), &count), S_OK);
    EXPECT_EQ(count, 99);
    ASSERT_EQ(item_->GetValueLong(count_.Get(), &count), S_OK);
    EXPECT_EQ(count, 7) << "the base class keeps the property default";
}

// Points Derived from Widget to Other while one of its objects stores a Count of 9, then checks
// which properties and values that object is left with.
TEST_F(Values, InheritanceChangeResetsInheritedValues)
{
    auto other = DefineClass(L"Other");
    auto size = AddProperty(other.Get(), L"Size", L"Long");
    auto derived = DefineClass(L"Derived", {widget_.Get()});
    auto object = Create(top_.Get(), L"d", derived.Get());
    Var nine(LONG(9));
    ASSERT_EQ(object->SetValue(count_.Get(), &nine), S_OK);

    ComPtr<IUserObject> classObject, inherit;
    ASSERT_EQ(derived.As(&classObject), S_OK);
    // The link to the base class is a child object of the derived class, and its Target value
    // names the base. Writing Target therefore changes the inheritance.
    ASSERT_EQ(classObject->GetFirstChildByClassID(kClassInherit, inherit.put()), S_OK);
    Var newBase(other.Get());
    ASSERT_EQ(inherit->SetValueByName(const_cast<LPWSTR>(L"Target"), &newBase), S_OK);
    EXPECT_EQ(object->DerivesFrom(other.Get()), S_OK);
    // S_FALSE is a success code, so the answer of DerivesFrom has to be compared with S_OK;
    // SUCCEEDED would accept both.
    EXPECT_EQ(object->DerivesFrom(widget_.Get()), S_FALSE);
    Var read;
    EXPECT_EQ(object->GetValue(size.Get(), &read), S_OK) << "the new base's properties apply";
    LONG count = 0;
    // Count can still be read through its property pointer although the object no longer derives
    // from Widget, but it gives the default 7 and not the stored 9.
    EXPECT_EQ(object->GetValueLong(count_.Get(), &count), S_OK);
    EXPECT_EQ(count, 7) << "the old base's value was reset";
}

} // namespace
} // namespace kinovane::testing
