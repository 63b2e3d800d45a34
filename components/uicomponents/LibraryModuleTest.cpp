// The library as a COM server: its class objects, its unload accounting,
// aggregation and the type library that its file carries.
#include "LibraryTestSupport.h"

namespace kinovane::testing {
namespace {

// Has to stay out of the class table, because the test relies on the lookup failing for it.
constexpr GUID kUnknownClass = {0x6C1B2F90, 0x3A5E, 0x4F0B, {0x9D, 0x21, 0x5B, 0x7E, 0x08, 0xC4, 0x3F, 0x1A}};
// Declared by the type library, made only inside the splitter.
constexpr GUID kPaneArrayClass = {0x4DAF8B4A, 0xE688, 0x4353, {0x94, 0xAA, 0xCA, 0xA4, 0x36, 0xC2, 0x23, 0x07}};

// Fetches a class object through the library's export. EXPECT is used because gtest's ASSERT can
// only leave a function that returns void. The caller owns the returned reference, and that
// reference alone keeps the library from reporting that it can unload.
ComPtr<IClassFactory> ClassObject(REFCLSID clsid)
{
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(CallDllGetClassObject(clsid, IID_IClassFactory, factory.put_void()), S_OK);
    return factory;
}

// An object that aggregates a class of the library: it answers for the
// inner object's interfaces and so supplies their identity.
class OuterObject final : public IUnknown {
public:
    // Filled directly by CreateInstance with the inner object's own unknown, and released when the
    // outer object is deleted.
    ComPtr<IUnknown> inner;
    // Starts with the creator's reference, so every new OuterObject is balanced by one Release in
    // the test.
    ULONG references = 1;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override
    {
        // IUnknown must be answered here and not forwarded: the inner unknown would return itself,
        // and the aggregate would then show two identities.
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // An interface obtained this way belongs to the inner object but counts its references on
        // the outer one, which the tests below observe.
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++references; }
    STDMETHODIMP_(ULONG) Release() noexcept override
    {
        // The count is copied first because the member no longer exists after the delete.
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
};

TEST(LibraryModule, ClassesOutsideTheTableAreNotAvailable)
{
    for (const GUID* clsid : {&kUnknownClass, &kPaneArrayClass, &GUID_NULL}) {
        // A non-null start value shows that the failing call itself cleared the pointer.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CallDllGetClassObject(*clsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(CallDllGetClassObject(CLSID_QdUndoMgr, IID_IClassFactory, nullptr), E_POINTER);
    void* out = reinterpret_cast<void*>(0x1);
    // The class is known, but IOleUndoManager belongs to its instances and not to its class
    // object.
    EXPECT_EQ(CallDllGetClassObject(CLSID_QdUndoMgr, IID_IOleUndoManager, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CallDllCanUnloadNow(), S_OK);
}

TEST(LibraryModule, AnOutsideReferenceOrLockKeepsTheLibraryLoaded)
{
    // The checks below need a clean start; an object left over from an earlier test would already
    // make this S_FALSE.
    ASSERT_EQ(CallDllCanUnloadNow(), S_OK);
    auto first = ClassObject(CLSID_QdUndoMgr);
    auto second = ClassObject(CLSID_QdUndoMgr);
    // Each class has one static class object, so repeated lookups give the same pointer.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, ClassObject(CLSID_QdParentUndoUnit));
    EXPECT_EQ(CallDllCanUnloadNow(), S_FALSE);
    first = nullptr;
    // The reference in second still counts.
    EXPECT_EQ(CallDllCanUnloadNow(), S_FALSE);

    ComPtr<IOleUndoManager> manager;
    ASSERT_EQ(second->CreateInstance(nullptr, IID_IOleUndoManager, manager.put_void()), S_OK);
    ASSERT_EQ(second->LockServer(TRUE), S_OK);
    second = nullptr;
    EXPECT_EQ(CallDllCanUnloadNow(), S_FALSE); // the lock and the manager
    manager = nullptr;
    EXPECT_EQ(CallDllCanUnloadNow(), S_FALSE); // the lock
    // The lock outlives the pointer it was set through, so a freshly fetched class object can undo
    // it. The temporary reference is gone by the end of the statement.
    ASSERT_EQ(ClassObject(CLSID_QdUndoMgr)->LockServer(FALSE), S_OK);
    EXPECT_EQ(CallDllCanUnloadNow(), S_OK);
}

TEST(LibraryModule, CreateInstanceRefusesWhatItCannotServe)
{
    for (const CLSID* clsid : {&CLSID_QdUndoMgr, &CLSID_QdParentUndoUnit}) {
        auto factory = ClassObject(*clsid);
        auto* outer = new OuterObject;
        void* out = reinterpret_cast<void*>(0x1);
        // COM lets an outer object ask only for IUnknown at creation, as it needs the inner
        // object's own unknown to control its lifetime; IDispatch is therefore refused.
        EXPECT_EQ(factory->CreateInstance(outer, IID_IDispatch, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
        out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
        // A refused creation must not keep a reference to the outer object.
        EXPECT_EQ(outer->references, 1u);
        outer->Release();
    }
    EXPECT_EQ(CallDllCanUnloadNow(), S_OK); // nothing half-made was left alive
}

TEST(LibraryModule, AnAggregatedObjectTakesTheIdentityOfItsOuterObject)
{
    for (const CLSID* clsid : {&CLSID_QdUndoMgr, &CLSID_QdParentUndoUnit}) {
        auto* outer = new OuterObject;
        ASSERT_EQ(ClassObject(*clsid)->CreateInstance(outer, IID_IUnknown, outer->inner.put_void()), S_OK);
        // A counted reference back to the outer object would form a cycle, and neither object
        // would ever be freed.
        EXPECT_EQ(outer->references, 1u); // the inner unknown counts on its own

        ComPtr<IDispatch> automation;
        ASSERT_EQ(outer->QueryInterface(IID_IDispatch, automation.put_void()), S_OK);
        EXPECT_EQ(outer->references, 2u);
        ComPtr<IUnknown> identity;
        // Asked through an inner interface, the query has to travel back to the outer object.
        ASSERT_EQ(automation->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(outer));
        identity = nullptr;
        automation = nullptr;
        EXPECT_EQ(outer->references, 1u);
        EXPECT_EQ(CallDllCanUnloadNow(), S_FALSE);
        outer->Release(); // and with it the inner object
    }
    EXPECT_EQ(CallDllCanUnloadNow(), S_OK);
}

TEST(LibraryModule, AnAggregatedManagerWorksThroughItsOuterObject)
{
    // Declared first so that it outlives the units, which report to it.
    UndoJournal journal;
    auto* outer = new OuterObject;
    ASSERT_EQ(ClassObject(CLSID_QdUndoMgr)->CreateInstance(outer, IID_IUnknown, outer->inner.put_void()), S_OK);
    {
        ComPtr<IOleUndoManager> manager;
        ASSERT_EQ(outer->QueryInterface(IID_IOleUndoManager, manager.put_void()), S_OK);
        ASSERT_EQ(manager->Add(RecordingUnit::Make(journal, L"a").Get()), S_OK);
        IOleUndoManager* seen = nullptr;
        auto b = RecordingUnit::Make(journal, L"b");
        // Notes which manager the unit is handed while it is being undone.
        b->onDo = [&seen](IOleUndoManager* running) { seen = running; };
        ASSERT_EQ(manager->Add(b.Get()), S_OK);
        ComPtr<IEnumOleUndoUnits> units;
        ASSERT_EQ(manager->EnumUndoable(units.put()), S_OK);
        EXPECT_EQ(outer->references, 3u); // the manager and the enumerator
        // Null undoes the topmost unit, which is b. The enumerator was made before this and is
        // still expected to list only a, so it must not return a snapshot of both.
        ASSERT_EQ(manager->UndoTo(nullptr), S_OK);
        EXPECT_EQ(seen, manager.Get());
        EXPECT_EQ(Describe(units.Get()), L"a");
    }
    // The block has released the manager and the enumerator, leaving the creator's reference.
    // Releasing that one destroys the inner manager and the units it holds.
    EXPECT_EQ(outer->references, 1u);
    outer->Release();
    EXPECT_EQ(journal.live, 0);
    EXPECT_EQ(CallDllCanUnloadNow(), S_OK);
}

TEST(LibraryModule, RegistrationWritesNothingAndSucceeds)
{
    EXPECT_EQ(CallExport("DllRegisterServer"), S_OK);
    EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
}

TEST(LibraryModule, TheFileCarriesItsTypeLibrary)
{
    ComPtr<ITypeLib> library;
    // REGKIND_NONE loads the type library without registering it.
    ASSERT_EQ(LoadTypeLibEx(PathBesideProgram(kLibraryName).c_str(), REGKIND_NONE, library.put()), S_OK);
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, LIBID_LUSTRANOUILib);
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    library->ReleaseTLibAttr(attributes);

    BSTR name = nullptr;
    BSTR help = nullptr;
    // Index -1 asks for the library's own documentation; the null arguments skip the help context
    // and help file.
    ASSERT_EQ(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, L"LUSTRANOUILib");
    EXPECT_STREQ(help, L"LustranoUI 1.0 Type Library");
    // The caller owns both strings. The checks above use EXPECT, so a mismatch still reaches these
    // calls.
    SysFreeString(name);
    SysFreeString(help);

    for (const GUID* described : {&CLSID_QdUndoMgr, &CLSID_QdParentUndoUnit, &IID_IQdUndoMgr, &IID_IQdParentUndoUnit}) {
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(library->GetTypeInfoOfGuid(*described, info.put()), S_OK);
    }
}

} // namespace
} // namespace kinovane::testing
