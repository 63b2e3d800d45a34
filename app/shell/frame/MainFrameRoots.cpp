// Roots made through the host: the four kinds, their start-up with the
// schema folders their extensions name, the frame's list of roots and their
// destruction.
#include "MainFrame.h"

#include "ProgramLog.h"
#include "Replaceable.h"
#include "ShellPaths.h"
#include "character/Character.h"
#include "classes/RootKinds.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "tree/Locks.h"
#include "tree/ProgramServices.h"

namespace kinovane::shell {

namespace {

constexpr const wchar_t* kSchemaBase = L"schema\\";

CUserClassRoot* NewRootRecord(RootKind kind) noexcept
{
    switch (kind) {
    case RootKind::UserInterface:
        return new (std::nothrow) CUserInterfaceRoot();
    case RootKind::Dialog:
        return new (std::nothrow) CDialogRoot();
    case RootKind::Character:
        return new (std::nothrow) CCharacter();
    default:
        return new (std::nothrow) CUserClassRoot();
    }
}

CReplaceable<RootRecordMaker>& Maker()
{
    static CReplaceable<RootRecordMaker> maker;
    return maker;
}

CUserClassRoot* MakeRootRecord(RootKind kind) noexcept
{
    const RootRecordMaker maker = Maker().Current();
    if (!maker)
        return NewRootRecord(kind);
    try {
        return maker(kind);
    } catch (...) {
        return nullptr;
    }
}

// Every "*.xml" of the folders the extension pieces name, each below the
// one before: "schema\character\" then "schema\character\more\".
void LoadSchemaPath(CUserClassRoot& root, const std::wstring& baseFolder, const std::wstring& extensions) noexcept
{
    if (extensions.empty())
        return;
    std::string running = WideToAnsi(baseFolder.c_str());
    for (const std::string& piece : SplitExtensionList(WideToAnsi(extensions.c_str()))) {
        running += piece + "\\";
        root.LoadSchemaFolder(AnsiToWide(running.c_str()).c_str());
    }
}

} // namespace

RootRecordMaker SetRootRecordMaker(RootRecordMaker maker)
{
    return Maker().Replace(std::move(maker));
}

HRESULT CMainFrame::InitRoot(CUserClassRoot* record, const wchar_t* name, const wchar_t* className,
                             const wchar_t* baseFolder, const wchar_t* extensions, bool announce,
                             IUserClassRoot** out) noexcept
{
    // The record's first reference becomes the caller's.
    ComPtr<IUserClassRoot> root;
    root.Attach(static_cast<IUserClassRoot*>(record));
    record->InitRoot(static_cast<CHostPart*>(this), name);
    if (HRESULT hr = root->Startup(); FAILED(hr)) {
        root->Shutdown();
        return hr;
    }
    record->SetUserValue(1);
    const SchemaFolders folders = MakeSchemaFolders(baseFolder, extensions);
    record->SetExtensionFolder(folders.schemaPath.c_str());
    LoadSchemaPath(*record, folders.baseFolder, folders.extensions);
    if (className && *className) {
        CTreeLockGuard lock;
        if (CUserObject* cls = record->ClassByName(className))
            record->SetRootAndClass(record, cls);
    }
    record->LoadLocalizedSchema();
    if (announce)
        AddRoot(root.Get());
    *out = root.Detach();
    return S_OK;
}

HRESULT CMainFrame::CreateRootOfKind(RootKind kind, const wchar_t* name, const wchar_t* defaultName,
                                     const wchar_t* className, const wchar_t* baseFolder, const wchar_t* extensions,
                                     bool announce, IUserClassRoot** root) noexcept
{
    if (!root)
        return E_POINTER;
    *root = nullptr;
    // The schema folders are read from the program folder: a name that would
    // leave it is refused before anything is made.
    if (!ExtensionsStayInside(extensions)) {
        WriteLogF(L"The schema extensions \"%ls\" name a folder outside the program folder; no root was made",
                  extensions);
        return E_INVALIDARG;
    }
    CUserClassRoot* record = MakeRootRecord(kind);
    if (!record)
        return E_OUTOFMEMORY;
    // The editor's characters show their textures: their pixels load from
    // their files. A merge's temporary character is kept from it.
    if (kind == RootKind::Character)
        record->SetCacheTextures(true);
    return InitRoot(record, name ? name : defaultName, className, baseFolder, extensions, announce, root);
}

void CMainFrame::AddRoot(IUserClassRoot* root) noexcept
{
    try {
        roots_.emplace_back(root);
    } catch (...) {
        return;
    }
    ComPtr<IUserObject> top;
    if (SUCCEEDED(root->QueryInterface(__uuidof(IUserObject), top.put_void())))
        listeners_.Connect(esAll, top.Get());
    FireRootEvent(rnRootCreated, L"RootCreated", root);
}

void CMainFrame::SetTextureCaching(IUserClassRoot* root, bool cache) noexcept
{
    // Every root of the list was made by the root maker as a class-root record.
    if (root && HoldsRoot(root))
        static_cast<CUserClassRoot*>(root)->SetCacheTextures(cache);
}

bool CMainFrame::HoldsRoot(IUserClassRoot* root) const noexcept
{
    for (const ComPtr<IUserClassRoot>& held : roots_)
        if (held.Get() == root)
            return true;
    return false;
}

STDMETHODIMP CMainFrame::CreateRoot(LPCWSTR name, LPCWSTR className, LPCWSTR extensions,
                                    IUserClassRoot** ppRoot) noexcept
{
    if (!ppRoot)
        return E_POINTER;
    *ppRoot = nullptr;
    // The prefix names the kind; the extension path handed on starts after "schema/".
    constexpr size_t kSchemaPrefix = 7;
    if (StartsWithNoCase(extensions, L"schema/ui"))
        return CreateUserInterface(name, className, extensions + kSchemaPrefix, ppRoot);
    if (StartsWithNoCase(extensions, L"schema/character")) {
        ComPtr<ICharacter> character;
        const HRESULT hr = CreateCharacter(name, className, extensions + kSchemaPrefix, character.put());
        if (SUCCEEDED(hr) && character)
            return character->QueryInterface(__uuidof(IUserClassRoot), reinterpret_cast<void**>(ppRoot));
        return hr;
    }
    if (StartsWithNoCase(extensions, L"schema/dialog"))
        return CreateDialogRoot(name, className, extensions + kSchemaPrefix, ppRoot);
    return CreateRootOfKind(RootKind::Generic, name, L"Root", className, nullptr, extensions, true, ppRoot);
}

STDMETHODIMP CMainFrame::CreateUserInterface(LPCWSTR name, LPCWSTR className, LPCWSTR extensions,
                                             IUserClassRoot** ppRoot) noexcept
{
    return CreateRootOfKind(RootKind::UserInterface, name, L"UserInterface", className, kSchemaBase, extensions, true,
                            ppRoot);
}

HRESULT CMainFrame::CreateDialogRoot(const wchar_t* name, const wchar_t* className, const wchar_t* extensions,
                                     IUserClassRoot** root) noexcept
{
    return CreateRootOfKind(RootKind::Dialog, name, L"Dialog", className, kSchemaBase, extensions, true, root);
}

STDMETHODIMP CMainFrame::CreateCharacter(LPCWSTR name, LPCWSTR className, LPCWSTR extensions,
                                         ICharacter** ppChar) noexcept
{
    if (!ppChar)
        return E_POINTER;
    *ppChar = nullptr;
    return CreateCharacterRoot(name, className, extensions, true, ppChar);
}

HRESULT CMainFrame::CreateCharacterRoot(const wchar_t* name, const wchar_t* className, const wchar_t* extensions,
                                        bool announce, ICharacter** character) noexcept
{
    ComPtr<IUserClassRoot> root;
    if (HRESULT hr = CreateRootOfKind(RootKind::Character, name, L"Character", className, kSchemaBase, extensions,
                                      announce, root.put());
        FAILED(hr))
        return hr;
    return root->QueryInterface(__uuidof(ICharacter), reinterpret_cast<void**>(character));
}

STDMETHODIMP CMainFrame::DestroyRoot(IUserClassRoot* root) noexcept
{
    if (!root || !HoldsRoot(root))
        return E_INVALIDARG;
    // The current character and the user interface are let go by the frame
    // itself first (a new document, a rebuilt user interface, the end);
    // destroyed under it they would leave it working on a shut-down tree.
    if (SameComObject(root, document_.Character()) || SameComObject(root, userInterface_.Get())) {
        WriteLog(L"The current character and the user interface cannot be destroyed while the frame uses them");
        return E_INVALIDARG;
    }
    ComPtr<IUserClassRoot> held(root);
    for (auto at = roots_.begin(); at != roots_.end(); ++at)
        if (at->Get() == root) {
            roots_.erase(at);
            break;
        }
    ComPtr<IUserObject> top;
    BestEffort(root->QueryInterface(__uuidof(IUserObject), top.put_void()));
    for (auto connection = rootConnections_.begin(); connection != rootConnections_.end(); ++connection)
        if (SameComObject(connection->root.Get(), top.Get())) {
            connection->root->StopListening(connection->cookie);
            rootConnections_.erase(connection);
            break;
        }
    AnnounceRootEvent(rnRootDestroyed, L"RootDestroyed", root);
    listeners_.Disconnect(top.Get());
    root->Shutdown();
    return S_OK;
}

STDMETHODIMP CMainFrame::DestroyCharacter(ICharacter* character) noexcept
{
    if (!character)
        return E_INVALIDARG;
    ComPtr<IUserClassRoot> root;
    if (FAILED(character->QueryInterface(__uuidof(IUserClassRoot), root.put_void())))
        return E_INVALIDARG;
    return DestroyRoot(root.Get());
}

// ---- Root events ----

STDMETHODIMP CMainFrame::FireRootEvent(DWORD code, LPCWSTR name, IUserClassRoot* root) noexcept
{
    // Only the roots of this frame are announced to its sinks.
    if (!root || !HoldsRoot(root))
        return E_INVALIDARG;
    return AnnounceRootEvent(code, name, root);
}

HRESULT CMainFrame::AnnounceRootEvent(DWORD code, LPCWSTR name, IUserClassRoot* root) noexcept
{
    RootNotification notification{sizeof(RootNotification), code, root};
    // A sink may unadvise while it is told: the list is copied first.
    std::vector<ComPtr<IRootNotifySink>> sinks;
    rootSinks_.Snapshot(sinks);
    for (const ComPtr<IRootNotifySink>& sink : sinks)
        sink->OnRootNotify(&notification);
    ComPtr<IUserObject> top;
    ComPtr<IUserObject> event;
    if (!name || FAILED(root->QueryInterface(__uuidof(IUserObject), top.put_void())) ||
        FAILED(top->GetEventByName(name, event.put())) || !event)
        return S_OK;
    // The walk is taken first: a listener of the event may change the tree.
    return ComBoundary([&] {
        std::vector<ComPtr<IUserObject>> objects;
        objects.push_back(top);
        for (size_t i = 0; i < objects.size(); ++i) {
            ComPtr<IUserObject> child;
            for (objects[i]->GetFirstChild(child.put()); child;) {
                objects.push_back(child);
                ComPtr<IUserObject> next;
                child->GetNextSibling(next.put());
                child = std::move(next);
            }
        }
        for (const ComPtr<IUserObject>& object : objects)
            object->FireCustomEvent(event.Get(), nullptr, 0);
        return S_OK;
    });
}

} // namespace kinovane::shell
