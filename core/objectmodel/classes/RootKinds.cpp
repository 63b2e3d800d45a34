/*
 * Starts up the user-interface root and the dialog root. Each start-up runs the generic one first,
 * then inserts its table of built-in classes under the tree lock, and merges the schemas once that
 * lock is released. The user-interface root ends by looking up the property that gives new objects
 * their GUIDs. The dialog root also keeps one window handle, guarded by the same tree lock.
 */
#include "classes/RootKinds.h"

#include "classes/BuiltinClasses.h"
#include "tree/Locks.h"
#include "classes/PlainObject.h"
#include "classes/UserReferenceObject.h"
#include "native/FormatObjects.h"
#include "native/MouseConfigObject.h"
#include "native/ScriptAndWindowObjects.h"
#include "native/ToolObject.h"
#include "native/ToolWrapperObject.h"

namespace kinovane {

namespace {

// A shortcut is a plain reference object; null means that memory ran out.
CUserObject* NewShortcut()
{
    return new (std::nothrow) CUserReference();
}

// Rows with a null function name no native maker of their own.
constexpr BuiltinClassRow kUserInterfaceClasses[] = {
    {125, L"Command", 46, -1, nullptr, nullptr},
    {30, L"Tool", 46, 12, &NewToolObject, nullptr},
    {kClassToolWrapper, L"ToolWrapper", 36, 12, &NewToolWrapperObject, nullptr},
    {kClassToolShortcut, L"ToolShortcut", 46, 76, &NewShortcut, nullptr},
    {17, L"ToolCategory", 46, 77, nullptr, nullptr},
    {20, L"Menu", 46, 48, nullptr, nullptr},
    {29, L"ContextMenu", 46, 62, nullptr, nullptr},
    {21, L"MenuItem", 46, 49, nullptr, nullptr},
    {22, L"MenuCheck", 46, 58, nullptr, nullptr},
    {23, L"MenuGroup", 46, -1, nullptr, nullptr},
    {24, L"Separator", 46, 50, nullptr, nullptr},
    {25, L"ToolBar", 558, 60, nullptr, nullptr},
    {26, L"ToolButton", 46, 61, nullptr, nullptr},
    {28, L"ToolCheck", 46, 58, nullptr, nullptr},
    {27, L"ToolGroup", 46, -1, nullptr, nullptr},
    {31, L"Preference", 46, 68, nullptr, nullptr},
    {110, L"PreferenceFolder", 558, 69, nullptr, nullptr},
    {127, L"MouseConfig", 46, 78, &NewMouseConfigObject, nullptr},
};
constexpr BuiltinClassRow kIoClasses[] = {
    {200, L"Importer", 46, 92, &NewImporterObject, nullptr},
    {201, L"Exporter", 46, 93, &NewExporterObject, nullptr},
    {202, L"TextureImporter", 46, 92, &NewTextureImporterObject, nullptr},
    {203, L"TextureExporter", 46, 93, &NewTextureExporterObject, nullptr},
};
// One function makes the objects of all three classes.
constexpr BuiltinClassRow kDialogClasses[] = {
    {130, L"Window", 46, 70, &NewWindowObject, nullptr},
    {131, L"ChildWindow", 46, 71, &NewWindowObject, nullptr},
    {132, L"Dialog", 46, 72, &NewWindowObject, nullptr},
};

// The folder of schema extensions beside the program that every such root merges.
constexpr const wchar_t* kSchemaFolder = L"Schema\\";

// The schema files beside the program, then the kind's own built-in schema;
// every object that schema makes or finds becomes System.
HRESULT MergeKindSchemas(CUserClassRoot& root, UINT resource) noexcept
{
    // A failure here ends the merge before the built-in schema is applied.
    if (HRESULT hr = root.LoadSchemaFolder(kSchemaFolder); FAILED(hr))
        return hr;
    return root.MergeSchemaResource(resource, kFlagSystem, kFlagSystem, false, nullptr);
}

} // namespace

STDMETHODIMP CUserInterfaceRoot::Startup() noexcept
{
    // The generic start-up must succeed first: the rows below go into the class folder it leaves.
    if (HRESULT hr = CUserClassRoot::Startup(); FAILED(hr))
        return hr;
    {
        CTreeLockGuard lock;
        CUserObject* classes = ClassFolder();
        for (const BuiltinClassRow& row : kUserInterfaceClasses)
            InsertBuiltinClass(row, classes, true);
        // The classes of the format objects live in a folder of their own.
        CUserObject* ioClasses = nullptr;
        // If the folder cannot be made, the format classes are left out and the start-up goes on.
        if (SUCCEEDED(CreatePlainChild(classes, L"IoClasses", kClassClassFolder, &ioClasses)))
            for (const BuiltinClassRow& row : kIoClasses)
                InsertBuiltinClass(row, ioClasses, true);
    }
    // Runs outside the lock's scope, after the classes are in place.
    const HRESULT result = MergeKindSchemas(*this, kUserInterfaceSchemaResource);
    if (FAILED(result))
        return result;
    // From now on every new object gets a GUID of its own.
    ComPtr<IUserObject> guidProperty;
    ComPtr<IUserProperty> property;
    // The lookup follows the merge so that a property brought by the schemas is found. When there
    // is none, no GUID property is set and the start-up still succeeds.
    if (SUCCEEDED(GetObjectByPath(const_cast<LPWSTR>(L"class:Instance/_guid"), guidProperty.put())) &&
        SUCCEEDED(guidProperty.As(&property)))
        SetGuidProperty(property.Get());
    return result;
}

STDMETHODIMP CDialogRoot::Startup() noexcept
{
    if (HRESULT hr = CUserClassRoot::Startup(); FAILED(hr))
        return hr;
    {
        CTreeLockGuard lock;
        for (const BuiltinClassRow& row : kDialogClasses)
            InsertBuiltinClass(row, ClassFolder(), true);
    }
    // The merge result is the result of the whole start-up.
    return MergeKindSchemas(*this, kDialogSchemaResource);
}

STDMETHODIMP CDialogRoot::GetWindow(HWND* phwnd) noexcept
{
    if (!phwnd)
        return E_POINTER;
    // Until SetWindow has stored a handle, the caller gets null together with S_OK.
    CTreeLockGuard lock;
    *phwnd = window_;
    return S_OK;
}

STDMETHODIMP CDialogRoot::SetWindow(HWND hwnd) noexcept
{
    CTreeLockGuard lock;
    // The test and the store share one lock, so of two callers only one can set the window. A
    // second call fails and keeps the first handle; storing null leaves the place free.
    if (window_)
        return E_FAIL;
    window_ = hwnd;
    return S_OK;
}

} // namespace kinovane
