// The library as a COM server: its class objects, its unload accounting, its
// registration exports, and the rules of COM identity and reference counting
// on every class of its class table.
#include "CategorizeProperties.h"
#include "ComRules.h"
#include "PropertiesTestSupport.h"
#include "SelectionContainer.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>

namespace kinovane::testing {
namespace {

// The IIDs that each class is asked for. A failure prints the position in this list, and an IID in
// a row's answers that isn't here, such as that of IQdTab, is not checked.
const std::vector<IID> kProbe = {
    __uuidof(IDispatch), __uuidof(IConnectionPointContainer), __uuidof(IPersist), __uuidof(IPersistStream),
    __uuidof(IPersistStreamInit), __uuidof(IPerPropertyBrowsing), __uuidof(ICategorizeProperties),
    __uuidof(ISelectionContainer), __uuidof(IPicture), __uuidof(IPictureDisp), __uuidof(IQdProperty),
    __uuidof(IQdCategory), __uuidof(IQdPropertyType), __uuidof(IQdCollection), __uuidof(IQdEnum),
    __uuidof(IQdDropDownInfo), __uuidof(IQdPopupInfo), __uuidof(IQdControlValue), __uuidof(IQdPicture),
    __uuidof(IQdEditManager), __uuidof(IQdComObjectLoader), __uuidof(IQdComObjectProperty),
    __uuidof(IQdComObjectCategory), __uuidof(IQdMethod),
    // Answered by no class of the library.
    __uuidof(IClassFactory), __uuidof(IStream), __uuidof(IOleObject), __uuidof(IQdPropertyBrowser)};

// The five interfaces shared by the rows built with Plus; QdTab has them too, spelled out in its
// own row.
const std::vector<IID> kPersistent = {__uuidof(IDispatch), __uuidof(IConnectionPointContainer), __uuidof(IPersist),
                                      __uuidof(IPersistStream), __uuidof(IPersistStreamInit)};

// Takes the list by value, so kPersistent itself stays as it is. A repeated IID would do no harm,
// as the rows are only searched.
std::vector<IID> Plus(std::vector<IID> list, std::initializer_list<IID> more)
{
    list.insert(list.end(), more);
    return list;
}

struct ClassRow {
    const char* name;
    const CLSID* clsid;
    std::vector<IID> answers; // exactly these among the probed IIDs
};

// One row per class, 31 in all. A row has to list every IID of kProbe that its class answers,
// since an extra answer fails the test as much as a missing one.
std::vector<ClassRow> ClassTable()
{
    // Shared by the eighteen property type rows: the five common interfaces and three more. The
    // interface of the particular kind is not probed.
    const std::vector<IID> type =
        Plus(kPersistent, {__uuidof(IQdPropertyType), __uuidof(IPerPropertyBrowsing), __uuidof(ICategorizeProperties)});
    return {
        {"QdComObjectLoader",
         &CLSID_QdComObjectLoader,
         {__uuidof(IQdComObjectLoader), __uuidof(IDispatch), __uuidof(IConnectionPointContainer),
          __uuidof(ISelectionContainer)}},
        {"QdComObjectProperty",
         &CLSID_QdComObjectProperty,
         {__uuidof(IQdComObjectProperty), __uuidof(IDispatch), __uuidof(IQdProperty),
          __uuidof(IConnectionPointContainer)}},
        {"QdComObjectCategory",
         &CLSID_QdComObjectCategory,
         {__uuidof(IQdComObjectCategory), __uuidof(IDispatch), __uuidof(IQdCategory),
          __uuidof(IConnectionPointContainer)}},
        {"QdMethod", &CLSID_QdMethod, {__uuidof(IQdMethod), __uuidof(IDispatch), __uuidof(IConnectionPointContainer)}},
        {"QdEnum", &CLSID_QdEnum, {__uuidof(IQdEnum), __uuidof(IDispatch)}},
        {"QdCollection", &CLSID_QdCollection, Plus(kPersistent, {__uuidof(IQdCollection)})},
        {"QdDropDownInfo", &CLSID_QdDropDownInfo,
         Plus(kPersistent, {__uuidof(IQdDropDownInfo), __uuidof(ICategorizeProperties)})},
        {"QdPopupInfo", &CLSID_QdPopupInfo,
         Plus(kPersistent, {__uuidof(IQdPopupInfo), __uuidof(ICategorizeProperties)})},
        {"QdControlValue", &CLSID_QdControlValue,
         Plus(kPersistent, {__uuidof(IQdControlValue), __uuidof(ICategorizeProperties)})},
        {"QdPicture", &CLSID_QdPicture,
         Plus(kPersistent, {__uuidof(IQdPicture), __uuidof(IPicture), __uuidof(IPictureDisp)})},
        {"QdEditManager", &CLSID_QdEditManager, Plus(kPersistent, {__uuidof(IQdEditManager)})},
        {"QdPropertyTypeText", &CLSID_QdPropertyTypeText, type},
        {"QdPropertyTypeStatic", &CLSID_QdPropertyTypeStatic, type},
        {"QdPropertyTypeCurrency", &CLSID_QdPropertyTypeCurrency, type},
        {"QdPropertyTypeVariant", &CLSID_QdPropertyTypeVariant, type},
        {"QdPropertyTypeBool", &CLSID_QdPropertyTypeBool, type},
        {"QdPropertyTypeNumber", &CLSID_QdPropertyTypeNumber, type},
        {"QdPropertyTypeReal", &CLSID_QdPropertyTypeReal, type},
        {"QdPropertyTypePercent", &CLSID_QdPropertyTypePercent, type},
        {"QdPropertyTypeColor", &CLSID_QdPropertyTypeColor, type},
        {"QdPropertyTypeFont", &CLSID_QdPropertyTypeFont, type},
        {"QdPropertyTypePicture", &CLSID_QdPropertyTypePicture, type},
        {"QdPropertyTypeFile", &CLSID_QdPropertyTypeFile, type},
        {"QdPropertyTypeEnum", &CLSID_QdPropertyTypeEnum, type},
        {"QdPropertyTypeFlags", &CLSID_QdPropertyTypeFlags, type},
        {"QdPropertyTypeDate", &CLSID_QdPropertyTypeDate, type},
        {"QdPropertyTypeObject", &CLSID_QdPropertyTypeObject, type},
        {"QdPropertyTypeCLSID", &CLSID_QdPropertyTypeCLSID, type},
        {"QdPropertyTypeInvoke", &CLSID_QdPropertyTypeInvoke, type},
        {"QdPropertyBrowser", &CLSID_QdPropertyBrowser,
         Plus(kPersistent, {__uuidof(IQdPropertyBrowser), __uuidof(IOleObject), __uuidof(IPerPropertyBrowsing),
                            __uuidof(ICategorizeProperties), __uuidof(ISelectionContainer)})},
        {"QdTab",
         &CLSID_QdTab,
         {__uuidof(IQdTab), __uuidof(IDispatch), __uuidof(IOleObject), __uuidof(IPersist), __uuidof(IPersistStream),
          __uuidof(IPersistStreamInit), __uuidof(IPerPropertyBrowsing), __uuidof(IConnectionPointContainer)}},
    };
}

bool Contains(const std::vector<IID>& list, const IID& iid)
{
    return std::find(list.begin(), list.end(), iid) != list.end();
}

TEST(PropertiesLibrary, EveryClassKeepsIdentityAndCountsAndAnswersWhatItDeclares)
{
    for (const ClassRow& row : ClassTable()) {
        ComPtr<IUnknown> object = MakeProperties<IUnknown>(*row.clsid);
        ASSERT_TRUE(object) << row.name;
        const std::vector<IID> answered = ExpectComRules(object.Get(), kProbe, row.name);
        // Compares both ways: for each probe, answered and declared must both be true or both be
        // false.
        for (size_t i = 0; i < kProbe.size(); ++i)
            EXPECT_EQ(Contains(answered, kProbe[i]), Contains(row.answers, kProbe[i]))
                << row.name << ": probe " << i << (Contains(row.answers, kProbe[i]) ? " not answered" : " answered");
    }
}

// The unload export is asked before, during and after the life of an object, and then of a class
// object, so the library's count must rise and come back to nothing each time.
TEST(PropertiesLibrary, RegistersNothingAndUnloadsOnlyWithoutObjectsOrLocks)
{
    EXPECT_EQ(CallPropertiesExport("DllRegisterServer"), S_OK);
    EXPECT_EQ(CallPropertiesExport("DllUnregisterServer"), S_OK);
    // The count is for the whole library, so an object left over from an earlier test would make
    // this fail. It stops the test, because the later checks rest on it.
    ASSERT_EQ(CallPropertiesExport("DllCanUnloadNow"), S_OK);
    {
        auto manager = MakeProperties<IQdEditManager>(CLSID_QdEditManager);
        // Fills the manager with type objects, so the S_OK after the block also shows that they
        // went with the manager.
        manager->RestoreDefaultTypes();
        EXPECT_EQ(CallPropertiesExport("DllCanUnloadNow"), S_FALSE);
    }
    EXPECT_EQ(CallPropertiesExport("DllCanUnloadNow"), S_OK);
    // A class object alone, with no instance made, has to keep the library loaded.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CallPropertiesGetClassObject(CLSID_QdCollection, __uuidof(IClassFactory), factory.put_void()), S_OK);
    EXPECT_EQ(CallPropertiesExport("DllCanUnloadNow"), S_FALSE);
    factory = nullptr;
    EXPECT_EQ(CallPropertiesExport("DllCanUnloadNow"), S_OK);
    // Starts as a non-null pointer that is never followed, so the null at the end shows that the
    // failed call cleared it.
    void* out = reinterpret_cast<void*>(1);
    // An interface's ID names no class.
    EXPECT_EQ(CallPropertiesGetClassObject(__uuidof(IQdPropertyBrowser), __uuidof(IClassFactory), &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
}

TEST(PropertiesLibrary, ThePictureObjectCanBeAggregated)
{
    // The controlling object. It lives on the stack, so its count begins at 1 and Release deletes
    // nothing at any count.
    struct Outer final : IUnknown {
        // The aggregated object's own IUnknown, which controls that object's life. It is null
        // until CreateInstance fills it.
        ComPtr<IUnknown> inner;
        ULONG references = 1;
        STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override
        {
            // The outer object answers IUnknown itself and passes the rest to the inner one;
            // passing IUnknown on would give the pair two identities.
            if (iid == IID_IUnknown) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            return inner->QueryInterface(iid, out);
        }
        STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++references; }
        STDMETHODIMP_(ULONG) Release() noexcept override { return --references; }
    } outer;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CallPropertiesGetClassObject(CLSID_QdPicture, __uuidof(IClassFactory), factory.put_void()), S_OK);
    // COM lets an aggregated object be asked only for IUnknown at creation, and that one pointer
    // does not delegate to the outer object.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner.put_void()), S_OK);
    ComPtr<IQdPicture> picture;
    ASSERT_EQ(outer.QueryInterface(__uuidof(IQdPicture), picture.put_void()), S_OK);
    // From an interface of the inner object, IUnknown must lead back to the outer one.
    IUnknown* identity = nullptr;
    picture->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    // The picture goes before inner: its Release is passed to the outer object, but the interface
    // it is called on belongs to the inner object, which ends with inner.
    picture = nullptr;
    outer.inner = nullptr;
}

} // namespace
} // namespace kinovane::testing
