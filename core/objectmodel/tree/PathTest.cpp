// Object paths of a user-interface root: absolute, relative, "class:" and
// "datatype:" paths, names compared without regard to case.
#include "SchemaTestHelpers.h"

#include "classes/RootKinds.h"

namespace kinovane::testing {
namespace {

// Each case is checked both ways: the path is resolved, then the object found is asked for its own
// path. A match thus proves which object was reached and which spelling it reports, as with
// IMPORTERS, which comes back as Importers.
TEST(Paths, ResolveFromTheRootOrFromAnObject)
{
    CUserInterfaceRoot* record = nullptr;
    ComPtr<IUserClassRoot> root = StartRootOf(record);
    ComPtr<IUserObject> top;
    ASSERT_EQ(root.As(&top), S_OK);
    ComPtr<IUserObject> importers = At(top.Get(), L"./Schema/Importers");

    struct Case {
        IUserObject* from;
        const wchar_t* path;
        HRESULT result;
        // Null marks a case that must fail, and the loop then expects no object at all.
        const wchar_t* found; // the found object's own path
    };
    // From Importers, "./Schema" still finds the Schema under the root, so a leading "./" starts
    // at the root whichever object is asked, while ".." starts at the object itself. A class
    // reached through its folders reports the short "class:" form. A "." in the middle of a path
    // fails, and the empty path has an error code of its own.
    const Case cases[] = {
        {top.Get(), L"./Schema/Importers", S_OK, L"./Schema/Importers"},
        {top.Get(), L"./schema/IMPORTERS", S_OK, L"./Schema/Importers"},
        {top.Get(), L"Schema/TextureExporters/TextureSettings", S_OK, L"./Schema/TextureExporters/TextureSettings"},
        {top.Get(), L"CLASS:importer/IMPORT", S_OK, L"class:Importer/Import"},
        {top.Get(), L"class:Importer/Import/File", S_OK, L"class:Importer/Import/File"},
        {top.Get(), L"datatype:bool", S_OK, L"datatype:Bool"},
        {top.Get(), L".", S_OK, L"."},
        {importers.Get(), L"../Exporters", S_OK, L"./Schema/Exporters"},
        {importers.Get(), L"../Classes/IoClasses/Importer", S_OK, L"class:Importer"},
        {importers.Get(), L"./Schema", S_OK, L"./Schema"},
        {importers.Get(), L"..", S_OK, L"./Schema"},
        {top.Get(), L"..", E_FAIL, nullptr},
        {top.Get(), L"./Schema/Nope", E_FAIL, nullptr},
        {top.Get(), L"./Schema/./Classes", E_FAIL, nullptr},
        {top.Get(), L"class:Nope/Import", E_FAIL, nullptr},
        {top.Get(), L"class:Importer/Nope", E_FAIL, nullptr},
        {top.Get(), L"", E_INVALIDARG, nullptr},
    };
    for (const Case& c : cases) {
        ComPtr<IUserObject> found;
        EXPECT_EQ(c.from->GetObjectByPath(c.path, found.put()), c.result) << c.path;
        if (!c.found) {
            EXPECT_EQ(found, nullptr) << c.path;
            continue;
        }
        // Ends the test here, since the next step calls through the pointer.
        ASSERT_NE(found, nullptr) << c.path;
        // GetPath hands over a string that the caller must free.
        BSTR path = nullptr;
        ASSERT_EQ(found->GetPath(&path), S_OK);
        EXPECT_STREQ(path, c.found) << c.path;
        SysFreeString(path);
    }
    root->Shutdown();
}

} // namespace
} // namespace kinovane::testing
