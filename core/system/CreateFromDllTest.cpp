/*
 * Tells which road made a COM object by asking it for its class ID: the test library's object
 * reports kServedClass, while one from the factory registered here reports kRegisteredOrigin. The
 * fixture registers that factory for classes the library serves, fails at or lacks, so a fall-back
 * to CoCreateInstance shows as clearly as the library road. Registration lasts from SetUp to
 * TearDown around each fixture test. The plain tests do without it: they check refused arguments,
 * cleared out parameters and the joining of paths.
 */
#include "com/ComPtr.h"
using kinovane::ComPtr;
#include "CreateFromDll.h"
#include "TestServerIds.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Objects of the classes registered in this process answer IPersist with this
// ID, so a test can tell which road created an object.
constexpr GUID kRegisteredOrigin = {0x32E51515, 0x6CCE, 0x476D, {0xB6, 0x3F, 0x2F, 0x86, 0xBC, 0x73, 0xBB, 0xB0}};
// Registered in this process only; the test library does not know it.
constexpr GUID kRegisteredOnlyClass = {0x98B4CEDF, 0x259C, 0x44D2, {0x96, 0xE4, 0x7B, 0x58, 0x77, 0xC2, 0xFE, 0xCE}};
// Known to nobody.
constexpr GUID kUnknownClass = {0x3B26B972, 0xB38A, 0x4D48, {0xB5, 0xE0, 0x8D, 0x05, 0xFC, 0xBC, 0x59, 0xDC}};

// Counts its references and deletes itself at zero, so it must be made with new; the count starts
// at 1 for its creator.
class RegisteredObject final : public IPersist {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IPersist)
            return E_NOINTERFACE;
        *object = static_cast<IPersist*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() noexcept override
    {
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) noexcept override
    {
        *clsid = kRegisteredOrigin;
        return S_OK;
    }

private:
    ULONG references_ = 1;
};

// Lives as a member of the fixture, so its reference counts are fixed numbers and QueryInterface
// takes no reference; Release never deletes it.
class RegisteredFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID iid, void** object) noexcept override
    {
        // The count goes 1, 2, 1: QueryInterface takes the caller's reference and Release gives up
        // the creator's. When the interface is refused it goes 1, 0 and the object is gone, with
        // *object already null.
        auto* created = new RegisteredObject;
        HRESULT result = created->QueryInterface(iid, object);
        created->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) noexcept override { return S_OK; }
};

// Registers the factory in this process for the classes of the tests, as the
// system registry would offer registered classes to CoCreateInstance.
class CreateFromDllTest : public testing::Test {
protected:
    void SetUp() override
    {
        // kServedClass is registered although the library serves it: only then does its origin
        // show that the library came first. kUnknownClass is left out so that both roads fail for
        // it.
        for (const GUID* clsid : {&kServedClass, &kBrokenClass, &kRegisteredOnlyClass}) {
            DWORD cookie = 0;
            ASSERT_EQ(CoRegisterClassObject(*clsid, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                      S_OK);
            // Kept at once, so that TearDown also revokes the earlier classes when a later
            // registration fails.
            cookies_.push_back(cookie);
        }
    }
    void TearDown() override
    {
        // Must come before the fixture is destroyed: COM holds a pointer to factory_, and a
        // reference does not keep it alive.
        for (DWORD cookie : cookies_)
            CoRevokeClassObject(cookie);
    }

    RegisteredFactory factory_;
    std::vector<DWORD> cookies_;
};

// The class ID the created object reports, or GUID_NULL when none was created.
GUID OriginOf(IPersist* object)
{
    GUID origin = GUID_NULL;
    if (object != nullptr)
        object->GetClassID(&origin);
    return origin;
}

std::wstring ModulePath(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

} // namespace

TEST_F(CreateFromDllTest, TakesTheLibraryBesideTheProgramBeforeRegisteredClasses)
{
    struct Case {
        const wchar_t* dll;
        const GUID* clsid;
        HRESULT expectedResult;
        const GUID* expectedOrigin;
        const char* why;
    };
    const Case cases[] = {
        {kServerDllName, &kServedClass, S_OK, &kServedClass, "the library's own class wins"},
        {kServerDllName, &kBrokenClass, S_OK, &kRegisteredOrigin, "the library's factory fails"},
        {kServerDllName, &kRegisteredOnlyClass, S_OK, &kRegisteredOrigin, "the library lacks the class"},
        {kPlainDllName, &kRegisteredOnlyClass, S_OK, &kRegisteredOrigin, "the library lacks DllGetClassObject"},
        {L"system_test_absent.dll", &kRegisteredOnlyClass, S_OK, &kRegisteredOrigin, "the library is missing"},
        {nullptr, &kServedClass, S_OK, &kRegisteredOrigin, "no library named"},
        {L"", &kServedClass, S_OK, &kRegisteredOrigin, "an empty name"},
        {L".\\system_test_server.dll", &kServedClass, S_OK, &kRegisteredOrigin, "a folder part is refused"},
        {L"..\\bin\\system_test_server.dll", &kServedClass, S_OK, &kRegisteredOrigin, "a folder part is refused"},
        {L"C:system_test_server.dll", &kServedClass, S_OK, &kRegisteredOrigin, "a drive is refused"},
        {kServerDllName, &kUnknownClass, REGDB_E_CLASSNOTREG, &GUID_NULL, "nobody knows the class"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ComPtr<IPersist> object;
        EXPECT_EQ(CreateFromDll(c.dll, *c.clsid, IID_IPersist, object.put_void()), c.expectedResult);
        EXPECT_EQ(OriginOf(object.Get()), *c.expectedOrigin);
        // A maker of the class takes the same road for its first object and
        // for the next ones, made through the class object it kept.
        const ClassMaker make = ClassMakerFromDll(c.dll, *c.clsid);
        // Round 0 looks the library up under call_once; round 1 finds the ready flag set and skips
        // that. A lookup that failed is not tried again, so the next object too comes from
        // CoCreateInstance.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "the maker's first object" : "the maker's next object");
            ComPtr<IPersist> made;
            EXPECT_EQ(make(IID_IPersist, made.put_void()), c.expectedResult);
            EXPECT_EQ(OriginOf(made.Get()), *c.expectedOrigin);
        }
    }
}

TEST_F(CreateFromDllTest, LoadsTheLibraryFromTheProgramFolder)
{
    ComPtr<IPersist> object;
    ASSERT_EQ(CreateFromDll(kServerDllName, kServedClass, IID_IPersist, object.put_void()), S_OK);
    // Finds the library by its base name without loading it, which works because CreateFromDll
    // leaves it loaded.
    HMODULE module = GetModuleHandleW(kServerDllName);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ModulePath(module), PathBesideProgram(kServerDllName));
}

TEST_F(CreateFromDllTest, IgnoresALibraryInTheCurrentFolder)
{
    // A copy of the server under a name that exists only in the current
    // folder: the default search order would find and load it.
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    std::wstring folder = std::wstring(temp) + L"kinovane-system-tests-" + std::to_wstring(GetCurrentProcessId());
    // Left over when a run was cut short; process IDs are reused.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const wchar_t* planted = L"system_test_planted.dll";
    std::wstring plantedPath = folder + L"\\" + planted;
    ASSERT_TRUE(CopyFileW(PathBesideProgram(kServerDllName).c_str(), plantedPath.c_str(), FALSE));
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));

    ComPtr<IPersist> object;
    HRESULT result = CreateFromDll(planted, kServedClass, IID_IPersist, object.put_void());
    HMODULE loaded = GetModuleHandleW(planted);

    // Done before the checks, and in this order: the current folder belongs to the whole process,
    // and Windows does not remove a folder that is still current.
    SetCurrentDirectoryW(previous);
    DeleteFileW(plantedPath.c_str());
    RemoveDirectoryW(folder.c_str());
    // The registered factory makes the object, so S_OK is expected here too; the absent module and
    // the origin show that the copy was not used.
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(OriginOf(object.Get()), kRegisteredOrigin);
}

TEST(CreateFromDll, NullOutParameterIsRefused)
{
    EXPECT_EQ(CreateFromDll(kServerDllName, kServedClass, IID_IPersist, nullptr), E_POINTER);
    EXPECT_EQ(ClassMakerFromDll(kServerDllName, kServedClass)(IID_IPersist, nullptr), E_POINTER);
}

TEST(CreateFromDll, ClearsTheOutParameterOnFailure)
{
    // A marker that is never dereferenced; it must be gone after a call without a library and
    // after one whose library does not know the class.
    void* object = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CreateFromDll(nullptr, kUnknownClass, IID_IPersist, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(ClassMakerFromDll(kServerDllName, kUnknownClass)(IID_IPersist, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST(PathBesideProgram, JoinsPlainFileNamesToTheProgramFolder)
{
    std::wstring exe = ModulePath(nullptr);
    std::wstring folder = exe.substr(0, exe.find_last_of(L'\\') + 1);
    EXPECT_EQ(PathBesideProgram(L"name.dll"), folder + L"name.dll");

    // The cast gives the list one element type: a bare nullptr beside the strings would not let it
    // be deduced.
    for (const wchar_t* refused : {static_cast<const wchar_t*>(nullptr), L"", L".", L"..", L"a\\b.dll", L"a/b.dll",
                                   L"C:b.dll", L"\\\\server\\share\\b.dll"}) {
        SCOPED_TRACE(refused ? refused : L"(null)");
        EXPECT_TRUE(PathBesideProgram(refused).empty());
    }
}
