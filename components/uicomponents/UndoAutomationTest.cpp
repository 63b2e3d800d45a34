// What the undo classes offer besides undo: their interfaces, automation
// through the library's type library, property categories and (no)
// connection points.
#include "CategorizeProperties.h"
#include "LibraryTestSupport.h"

namespace kinovane::testing {
namespace {

using UndoAutomation = UndoTest;

DISPID IdOf(IDispatch* object, const wchar_t* name)
{
    // Stays DISPID_UNKNOWN if the lookup fails, so a following Invoke doesn't reach some other
    // member by chance.
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
    return id;
}

// The VARIANT is copied without its contents, so a string in it still belongs to the caller, who
// clears it afterwards.
HRESULT PutProperty(IDispatch* object, const wchar_t* name, VARIANT value)
{
    // Automation requires the new value of a property to be passed as a named argument with this
    // id; the last two numbers in params count one argument, one of them named.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {&value, &named, 1, 1};
    return object->Invoke(IdOf(object, name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                          nullptr, nullptr);
}

HRESULT GetProperty(IDispatch* object, const wchar_t* name, VARIANT* value)
{
    DISPPARAMS none = {};
    return object->Invoke(IdOf(object, name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value,
                          nullptr, nullptr);
}

// Whether object answers iid with an interface of the same identity.
bool Answers(IUnknown* object, REFIID iid)
{
    ComPtr<IUnknown> answered;
    if (object->QueryInterface(iid, answered.put_void()) != S_OK)
        return false;
    ComPtr<IUnknown> identity;
    ComPtr<IUnknown> answeredIdentity;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
    EXPECT_EQ(answered->QueryInterface(IID_IUnknown, answeredIdentity.put_void()), S_OK);
    // COM guarantees a stable pointer only for IUnknown. Other interfaces of one object may have
    // different addresses, so both sides are asked for IUnknown before comparing.
    return identity == answeredIdentity;
}

TEST_F(UndoAutomation, EachClassAnswersItsInterfacesAndNoOthers)
{
    auto parent = MakeParent(L"g");
    struct Case {
        IUnknown* object;
        const IID* iid;
        bool answered;
    };
    // The false rows keep the roles apart: a manager can't be added as a unit, and a parent unit
    // can't pass for a manager.
    const Case cases[] = {
        {manager_.Get(), &IID_IQdUndoMgr, true},
        {manager_.Get(), &IID_IDispatch, true},
        {manager_.Get(), &IID_IConnectionPointContainer, true},
        {manager_.Get(), &IID_ICategorizeProperties, true},
        {manager_.Get(), &IID_IOleUndoManager, true},
        {manager_.Get(), &IID_IOleUndoUnit, false},
        {parent.Get(), &IID_IQdParentUndoUnit, true},
        {parent.Get(), &IID_IDispatch, true},
        {parent.Get(), &IID_IOleParentUndoUnit, true},
        {parent.Get(), &IID_IOleUndoUnit, true},
        {parent.Get(), &IID_IOleUndoManager, false},
        {parent.Get(), &IID_IConnectionPointContainer, false},
    };
    for (const Case& c : cases) {
        // The address difference is the row's index, which names the failing case in the output.
        SCOPED_TRACE(::testing::PrintToString(&c - cases));
        EXPECT_EQ(Answers(c.object, *c.iid), c.answered);
    }
}

TEST_F(UndoAutomation, StackSizeIsReachedByName)
{
    ComPtr<IDispatch> automation;
    ASSERT_EQ(manager_.As(&automation), S_OK);
    // The id is part of the contract too, since clients may store it and call without looking up
    // the name.
    EXPECT_EQ(IdOf(automation.Get(), L"StackSize"), 1);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 50;
    ASSERT_EQ(PutProperty(automation.Get(), L"StackSize", value), S_OK);

    // The value set by name is read back twice, through the interface method and through
    // automation, to show that both reach the same setting.
    ComPtr<IQdUndoMgr> settings;
    ASSERT_EQ(manager_.As(&settings), S_OK);
    LONG size = 0;
    EXPECT_EQ(settings->get_StackSize(&size), S_OK);
    EXPECT_EQ(size, 50);
    VARIANT read;
    VariantInit(&read);
    ASSERT_EQ(GetProperty(automation.Get(), L"StackSize", &read), S_OK);
    // The type matters as well as the value: a LONG property has to arrive as VT_I4.
    EXPECT_EQ(read.vt, VT_I4);
    EXPECT_EQ(read.lVal, 50);
}

TEST_F(UndoAutomation, TheDescriptionSetByNameDescribesTheGroup)
{
    auto parent = Make<IDispatch>(CLSID_QdParentUndoUnit);
    EXPECT_EQ(IdOf(parent.Get(), L"Description"), 1);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"Delete Bone02");
    ASSERT_EQ(PutProperty(parent.Get(), L"Description", value), S_OK);
    // Cleared before the description is read, so the check below passes only if the unit kept a
    // copy.
    VariantClear(&value);
    ComPtr<IOleUndoUnit> unit;
    // Written through IDispatch and read through IOleUndoUnit, the interface an undo manager uses.
    ASSERT_EQ(parent.As(&unit), S_OK);
    EXPECT_EQ(DescriptionOf(unit.Get()), L"Delete Bone02");
}

TEST_F(UndoAutomation, TypeInformationComesFromTheLibrary)
{
    ComPtr<IDispatch> automation;
    ASSERT_EQ(manager_.As(&automation), S_OK);
    UINT count = 0;
    EXPECT_EQ(automation->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(automation->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
    TYPEATTR* attributes = nullptr;
    // The attributes belong to the type info and must go back through ReleaseTypeAttr on the same
    // object.
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, IID_IQdUndoMgr);
    info->ReleaseTypeAttr(attributes);
    // Index 0 is the only valid one. info held an interface before this call, so the next check
    // also shows that nothing stale is left in it.
    EXPECT_EQ(automation->GetTypeInfo(1, LOCALE_USER_DEFAULT, info.put()), DISP_E_BADINDEX);
    EXPECT_FALSE(info);

    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"NoSuchMember")};
    EXPECT_EQ(automation->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(UndoAutomation, EveryPropertyIsInTheUndoStackCategory)
{
    ComPtr<ICategorizeProperties> categories;
    ASSERT_EQ(manager_.As(&categories), S_OK);
    // MapPropertyToCategory ignores the id, so unrelated and negative ids get the same category.
    for (DISPID id : {1, 100, 101, -4, 12345}) {
        PROPCAT category = 0;
        EXPECT_EQ(categories->MapPropertyToCategory(id, &category), S_OK);
        EXPECT_EQ(category, 1);
    }
    BSTR name = nullptr;
    // The locale is ignored as well: each language gets the one string from the resources.
    for (LCID locale : {LCID(0x409), LCID(0x407), LOCALE_NEUTRAL}) {
        ASSERT_EQ(categories->GetCategoryName(1, locale, &name), S_OK);
        EXPECT_STREQ(name, L"Undo Stack");
        SysFreeString(name);
    }
    // A pointer that is plainly not a string shows that GetCategoryName nulls the output before it
    // fails. If it were left in place, a caller freeing it would crash.
    name = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(categories->GetCategoryName(2, 0x409, &name), E_NOTIMPL);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(categories->MapPropertyToCategory(1, nullptr), E_POINTER);
    EXPECT_EQ(categories->GetCategoryName(1, 0x409, nullptr), E_POINTER);
}

TEST_F(UndoAutomation, TheManagerHasNoConnectionPoints)
{
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(manager_.As(&container), S_OK);
    ComPtr<IEnumConnectionPoints> points;
    // The container still hands out a real enumerator, one with no entries, so a client's loop
    // simply ends at the first Next.
    ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
    ComPtr<IConnectionPoint> point;
    ULONG fetched = 99;
    EXPECT_EQ(points->Next(1, point.put(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // Not null at first, so the check below proves that the failing call cleared it.
    IConnectionPoint* found = reinterpret_cast<IConnectionPoint*>(0x1);
    EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &found), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, nullptr), E_POINTER);
}

} // namespace
} // namespace kinovane::testing
