// The roads of files in and out: finding the input/output object of the user
// interface for a file, asking its settings and running its Import or Export
// method with the root's events around it, and the frame's open, save, merge
// and texture roads built on that. The handlers of the methods (the ".ugh"
// handlers, the plug-ins' format objects) are the objects' listeners.
#include "MainFrame.h"

#include "CharacterView.h"
#include "CommandObjects.h"
#include "ProgramLog.h"
#include "ShellPaths.h"
#include "commands/SaveFileBrowser.h"
#include "FileDialogs.h"
#include "tree/ProgramServices.h"
#include "tree/TreeHelpers.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kinovane::shell {

namespace {

// The load and save events come in pairs that RunImportExport fires around the handler's method.
// Each code is a bit of its own, and the name travels with it.
constexpr CMainFrame::RootEventName kBeforeLoad{16, L"BeforeLoad"};
constexpr CMainFrame::RootEventName kLoaded{32, L"Loaded"};
constexpr CMainFrame::RootEventName kBeforeSave{64, L"BeforeSave"};
constexpr CMainFrame::RootEventName kSaved{128, L"Saved"};
// Shares the number range of the handlers' statuses. It means the settings step said no, which
// ReportIoStatus treats as nothing to report.
constexpr LONG kStatusDeclined = 4;

// The folder of a path without its last separator; empty without one.
std::string FolderOfPath(const std::string& path)
{
    // FolderOf leaves the separator at the end, so "C:\art\hand.ugh" gives "C:\art\" and then
    // "C:\art". The emptiness test matters because pop_back on an empty string is undefined.
    std::string folder = FolderOf(path);
    if (!folder.empty())
        folder.pop_back();
    return folder;
}

// If the string cannot be allocated the character keeps its old folder. The BSTR is freed here on
// both paths, as SysFreeString accepts null.
void SetBaseDirectory(ICharacter* character, const std::string& folder) noexcept
{
    BSTR text = SysAllocString(AnsiToWide(folder.c_str()).c_str());
    if (text)
        BestEffort(character->put_BaseDirectory(text));
    SysFreeString(text);
}

// The values of a method's parameters, cleared with the array.
struct MethodValues {
    explicit MethodValues(size_t count) : values(count)
    {
        // VariantClear in the destructor reads the type field, so every element must be a valid
        // empty VARIANT before anything can fail.
        for (VARIANT& value : values)
            VariantInit(&value);
    }
    ~MethodValues()
    {
        // This frees the strings and releases the interfaces put into the array, so whatever is
        // stored here must be owned by the array.
        for (VARIANT& value : values)
            VariantClear(&value);
    }
    // A copied array would free the same strings and release the same interfaces twice.
    MethodValues(const MethodValues&) = delete;
    MethodValues& operator=(const MethodValues&) = delete;
    std::vector<VARIANT> values;
};

// Fills the first two parameters that GetSettings, Import and Export have in common, so params
// needs at least two values.
void PutPathAndTarget(MethodValues& params, const std::string& path, IUnknown* target)
{
    V_VT(&params.values[0]) = VT_BSTR;
    V_BSTR(&params.values[0]) = SysAllocString(AnsiToWide(path.c_str()).c_str());
    // The type is set together with a null pointer before the query, so a target that is null or
    // has no IDispatch leaves a valid null object for the handler and for the cleanup.
    V_VT(&params.values[1]) = VT_DISPATCH;
    V_DISPATCH(&params.values[1]) = nullptr;
    if (target)
        BestEffort(target->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&params.values[1]))));
}

// Asks the object's settings; false when the handler declined (or nobody said yes).
bool GetIoSettings(IUserObject* io, const std::string& path, IUnknown* target, ComPtr<IUserObject>& settings)
{
    MethodValues params(2);
    MethodValues results(2);
    PutPathAndTarget(params, path, target);
    // No handler may have touched the results even when the call succeeds. The first result then
    // stays VT_EMPTY and is read as a no below.
    if (FAILED(io->InvokeMethod(L"GetSettings", params.values.data(), 2, results.values.data(), 2)))
        return false;
    const VARIANT& go = results.values[0];
    // Only a real VT_BOOL that is true counts as a yes; the integer 1 is taken as a refusal.
    if (V_VT(&go) != VT_BOOL || !V_BOOL(&go))
        return false;
    const VARIANT& object = results.values[1];
    // The settings object is optional. A yes without one returns true and leaves settings null,
    // and the import or export then runs with a null third parameter.
    if (V_VT(&object) == VT_DISPATCH && V_DISPATCH(&object))
        BestEffort(V_DISPATCH(&object)->QueryInterface(IID_PPV_ARGS(settings.put())));
    return true;
}

// Runs the method; its status, or kIoUnanswered when no handler set one.
LONG InvokeIoMethod(IUserObject* io, const wchar_t* method, const std::string& path, IUnknown* target,
                    IUserObject* settings)
{
    MethodValues params(3);
    MethodValues results(1);
    PutPathAndTarget(params, path, target);
    V_VT(&params.values[2]) = VT_UNKNOWN;
    // The array releases this pointer when it is destroyed, so it needs a reference of its own
    // beside the caller's.
    V_UNKNOWN(&params.values[2]) = NewReference(settings);
    VARIANT& status = results.values[0];
    if (FAILED(io->InvokeMethod(method, params.values.data(), 3, &status, 1)) || V_VT(&status) == VT_EMPTY)
        return kIoUnanswered;
    // The status is the 32-bit value whatever type the handler gave it.
    VARIANT number;
    VariantInit(&number);
    // A status of 2 given as a short, a double or the string "2" comes out as 2. A value that
    // cannot be converted falls back to the raw 32 bits of the VARIANT.
    if (SUCCEEDED(VariantChangeType(&number, &status, 0, VT_I4)))
        return V_I4(&number);
    return V_I4(&status);
}

} // namespace

std::vector<ComPtr<IUserObject>> CMainFrame::IoObjects(const IoFolder& folder) noexcept
{
    // The method is noexcept, so an exception from building the list would end the program. An
    // empty list makes the lookups behave as if no object were registered.
    try {
        ComPtr<IUserObject> top;
        if (!userInterface_ || FAILED(userInterface_.As(&top)))
            return {};
        return IoObjectsOf(top.Get(), folder);
    } catch (...) {
        return {};
    }
}

// filterIndex goes in and out: the lookup may change it, and OpenFile compares the value with the
// native index afterwards.
ComPtr<IUserObject> CMainFrame::FindIoObject(const IoFolder& folder, const std::string& path,
                                             LONG& filterIndex) noexcept
{
    try {
        // The shell:: prefix is needed to reach the free function; the plain name would find this
        // member.
        return shell::FindIoObject(IoObjects(folder), path, filterIndex);
    } catch (...) {
        return nullptr;
    }
}

LONG CMainFrame::GetNativeIoIndex(const IoFolder& folder) noexcept
{
    try {
        return NativeIoIndex(IoObjects(folder));
    } catch (...) {
        // The fallback is index 1, so callers that compare a filter with the native index still
        // have a number to work with.
        return 1;
    }
}

std::string CMainFrame::FilterList(const IoFolder& folder, bool allSupported) noexcept
{
    try {
        return BuildFilterList(IoObjects(folder), allSupported);
    } catch (...) {
        return {};
    }
}

// Runs one import or export: settings, the before event, the handler's method, the after event. It
// returns the handler's status, kStatusDeclined when the settings step refused, or 3 for an
// exception, which ReportIoStatus words as a lack of memory. Zero is success.
LONG CMainFrame::RunImportExport(IUserClassRoot* root, IUserObject* io, const wchar_t* method, const std::string& path,
                                 IUnknown* target, bool askSettings, const RootEventName& before,
                                 const RootEventName& after) noexcept
{
    try {
        ComPtr<IUserObject> settings;
        // The question comes before updates are held back and before the first event, so a refusal
        // leaves no trace for the listeners.
        if (askSettings && !GetIoSettings(io, path, target, settings))
            return kStatusDeclined;
        PreventUpdates(2, TRUE);
        if (root)
            FireRootEvent(before.code, before.name, root);
        const LONG status = InvokeIoMethod(io, method, path, target, settings.Get());
        // The after event fires whatever the status is, so listeners that prepared themselves on
        // the before event get its counterpart after a failed run too.
        if (root)
            FireRootEvent(after.code, after.name, root);
        PreventUpdates(2, FALSE);
        return status;
    } catch (...) {
        return 3;
    }
}

// The texture counterpart of RunImportExport, without root events and without holding back
// updates. The settings belong to the caller so that several attempts can share them.
LONG CMainFrame::RunTextureIo(IUserObject* io, const wchar_t* method, const std::string& path, ITexture* texture,
                              eTextureFormat format, ComPtr<IUserObject>& settings) noexcept
{
    try {
        // LoadTexture calls this once per candidate path with the same settings, so the question
        // is asked again only while no settings object has been delivered. The format is written
        // once, when the object is new.
        if (!settings) {
            if (!GetIoSettings(io, path, texture, settings))
                return kStatusDeclined;
            if (settings)
                SetLong(settings.Get(), L"Format", LONG(format));
        }
        return InvokeIoMethod(io, method, path, texture, settings.Get());
    } catch (...) {
        return 3;
    }
}

LONG CMainFrame::ImportFile(ICharacter* character, const std::string& path, IUserObject* importer, LONG filterIndex,
                            bool setCurrent) noexcept
{
    ComPtr<IUserClassRoot> root;
    if (!character || !importer || FAILED(character->QueryInterface(IID_PPV_ARGS(root.put()))))
        return 1;
    // The import builds a whole character, and its steps must not land in the undo history. The
    // matching call is at the end, and there is no return in between.
    PreventUndoUnits(TRUE);
    const std::string folder = FolderOfPath(path);
    // Set before the import so that the handler finds the folder of the file, and again afterwards
    // because the import may have replaced it.
    SetBaseDirectory(character, folder);
    // The document carries the new path while the handler runs. The old one is kept to be put back
    // if the import fails.
    const std::string savedPath = document_.Path();
    if (setCurrent)
        document_.SetPath(path);
    const LONG status = RunImportExport(root.Get(), importer, L"Import", path, character, true, kBeforeLoad, kLoaded);
    SetBaseDirectory(character, folder);
    // The animation kind follows what the file holds: bones mean skeletal animation.
    ComPtr<ISkeleton> skeleton;
    LONG bones = 0;
    if (SUCCEEDED(character->GetSkeleton(skeleton.put())) && skeleton && SUCCEEDED(skeleton->get_BoneTotal(&bones)) &&
        bones > 0) {
        VARIANT kind;
        V_VT(&kind) = VT_I4;
        // Bones win over mesh keys: kind 0 is set as soon as the skeleton has at least one, and
        // the meshes are then not looked at.
        V_I4(&kind) = 0;
        SetUIValue(static_cast<CHostPart*>(this), L"./schema/preferences/view", L"AnimationType", &kind);
    } else if (ComPtr<IMesh> mesh; SUCCEEDED(character->GetDefaultMesh(mesh.put())) && mesh) {
        ComPtr<IUserObject> meshObject;
        // Without bones, the first child of the default mesh with a key list longer than zero sets
        // kind 1 and ends the search. A file with neither leaves the preference as it was.
        if (SUCCEEDED(mesh.As(&meshObject)))
            for (const ComPtr<IUserObject>& child : ChildrenOf(meshObject.Get())) {
                ComPtr<IMeshKeyList> keys;
                LONG length = 0;
                if (FAILED(child.As(&keys)) || FAILED(keys->GetLength(&length)) || length <= 0)
                    continue;
                VARIANT kind;
                V_VT(&kind) = VT_I4;
                V_I4(&kind) = 1;
                SetUIValue(static_cast<CHostPart*>(this), L"./schema/preferences/view", L"AnimationType", &kind);
                break;
            }
    }
    if (status != 0) {
        ReportIoStatus(L"Kinovane", status);
        if (setCurrent)
            document_.SetPath(savedPath);
    } else {
        // After success the document either takes the path or has none. The dirty mark is cleared
        // last, since loading has marked changes that are not the user's.
        AddRecentFile(path, filterIndex);
        if (setCurrent)
            document_.SetPath(path);
        else
            document_.ClearPath();
        SetTitle();
        character->SetDirty(FALSE);
    }
    PreventUndoUnits(FALSE);
    return status;
}

// Returns 0 when the new character is shown, -1 when its root could not be created, and otherwise
// 1 or the status of the import. The character on screen is replaced only after the file was read
// completely.
int CMainFrame::OpenFile(const std::string& path, LONG filterIndex, bool setCurrent) noexcept
{
    try {
        if (QuerySave() == kPromptCancelled)
            return 1;
        // The lookup may rewrite filterIndex, which is why the native comparison comes after it.
        const ComPtr<IUserObject> importer = FindIoObject(kImporters, path, filterIndex);
        if (!importer) {
            ReportMessage(window_, L"No importer was found for the given file.", L"Kinovane", MB_OK);
            return 1;
        }
        // Only a native file becomes the document's path.
        if (filterIndex != GetNativeIoIndex(kImporters))
            setCurrent = false;
        // Both are saved before the title changes, so that each failure below can bring back what
        // belongs to the character still on screen.
        const std::string savedPath = document_.Path();
        const std::string savedTitle = document_.Title();
        document_.SetTitle(FileTitleOf(path));
        ComPtr<ICharacter> character;
        if (FAILED(CreateCharacterRoot(nullptr, nullptr, L"character", true, character.put())) || !character) {
            document_.SetTitle(savedTitle);
            return -1;
        }
        const LONG status = ImportFile(character.Get(), path, importer.Get(), filterIndex, setCurrent);
        // ImportFile undoes its own path change when the status is nonzero, but NewCharacter may
        // refuse after a successful import, when the path is already the new one. Restoring here
        // covers both cases.
        if (status != 0 || !NewCharacter(character.Get(), false, false)) {
            // The character being shown stays, with its path and title.
            DestroyCharacter(character.Get());
            document_.SetPath(savedPath);
            document_.SetTitle(savedTitle);
            SetTitle();
            // A refusal by NewCharacter comes with status 0, which would read as success, so it
            // becomes 1.
            return status != 0 ? int(status) : 1;
        }
        ResetViewPanes();
        ActivateCharacter(document_.Character());
        UpdateCommandStates();
        return 0;
    } catch (...) {
        return 1;
    }
}

LONG CMainFrame::SaveFile(ICharacter* character, std::string path, LONG filterIndex, bool setCurrent) noexcept
{
    try {
        ComPtr<IUserClassRoot> root;
        if (!character || FAILED(character->QueryInterface(IID_PPV_ARGS(root.put()))))
            return 1;
        const LONG native = GetNativeIoIndex(kExporters);
        // An empty path means asking the user, with the document's title as the suggested name.
        // The title is cut if it does not fit the buffer, and cancelling returns 1.
        if (path.empty()) {
            char chosen[kSavePathSize] = {};
            strncpy_s(chosen, document_.Title().c_str(), _TRUNCATE);
            // The filter is a list of null-ended strings closed by one more null, which the
            // literal's own terminator supplies.
            static const char kNative[] = "Kinovane Files (*.ugh)\0*.ugh\0";
            if (!BrowseSaveFile(window_, kNative, "ugh", nullptr, chosen, nullptr))
                return 1;
            path = chosen;
            filterIndex = native;
        }
        // An export to another format is a copy: the document keeps its path, its title and its
        // dirty mark, because the native file has not been written.
        if (filterIndex != native)
            setCurrent = false;
        const ComPtr<IUserObject> exporter = FindIoObject(kExporters, path, filterIndex);
        if (!exporter) {
            ReportMessage(window_, L"No exporter was found for the given file.", L"Kinovane", MB_OK);
            return 1;
        }
        PreventUndoUnits(TRUE);
        // Undo units are held back around the run and the error report, and are allowed again
        // before the bookkeeping that follows a successful save.
        const LONG status =
            RunImportExport(root.Get(), exporter.Get(), L"Export", path, character, true, kBeforeSave, kSaved);
        if (status != 0)
            ReportIoStatus(L"Kinovane", status);
        PreventUndoUnits(FALSE);
        if (status == 0) {
            if (filterIndex == native)
                AddRecentFile(path, filterIndex);
            // The dirty mark goes only when the file just written is the document's own. A native
            // save with setCurrent false enters the recent list but leaves the document as it was.
            if (setCurrent) {
                SetBaseDirectory(character, FolderOfPath(path));
                document_.SetPath(path);
                SetTitle();
                character->SetDirty(FALSE);
            }
        }
        return status;
    } catch (...) {
        return 1;
    }
}

// Statuses 0, 4 and -1 stay silent: success, a refusal by the user and -1 need no message. 2 and 3
// have texts of their own, and another value, such as 1, gets the general one.
void CMainFrame::ReportIoStatus(const wchar_t* caption, LONG status) noexcept
{
    const wchar_t* text = L"An error occurred";
    switch (status) {
    case 0:
    case kStatusDeclined:
    case -1:
        return;
    case 2:
        text = L"File not found";
        break;
    case 3:
        text = L"Not enough free memory";
        break;
    default:
        break;
    }
    ReportMessage(window_, text, caption, MB_OK);
}

// ---- The host's roads ----

HRESULT CMainFrame::RunHostCharacterRoad(LPCWSTR path, LONG filter, ICharacter* character, const IoFolder& folder,
                                         const HostCharacterRoad& road) noexcept
{
    ComPtr<IUserClassRoot> root;
    if (!path || !character || FAILED(character->QueryInterface(__uuidof(IUserClassRoot), root.put_void())) ||
        !HoldsRoot(root.Get()))
        return E_INVALIDARG;
    return ComBoundary([&] {
        const std::string file = WideToAnsi(path);
        const ComPtr<IUserObject> io = FindIoObject(folder, file, filter);
        return io ? road(file, root.Get(), io.Get()) : E_FAIL;
    });
}

STDMETHODIMP CMainFrame::LoadCharacter(LPCWSTR path, LONG filter, ICharacter* character, LONG cacheTextures) noexcept
{
    return RunHostCharacterRoad(
        path, filter, character, kImporters, [&](const std::string& file, IUserClassRoot* root, IUserObject* importer) {
            // Must precede the import, since the textures are created while the file is read.
            SetTextureCaching(root, cacheTextures != 0);
            // A relative path is looked up from the program folder for the base directory only.
            // The importer still gets the path as the caller wrote it, and that path also serves
            // when nothing was resolved.
            const std::string resolved = ResolvePath(file.c_str(), WideToAnsi(ProgramFolder().c_str()).c_str());
            SetBaseDirectory(character, FolderOfPath(resolved.empty() ? file : resolved));
            if (RunImportExport(root, importer, L"Import", file, character, true, kBeforeLoad, kLoaded) != 0)
                return E_FAIL;
            ComPtr<IModel> model;
            ComPtr<IUserObject> textures;
            // The caches are made here, once the import is complete, and only if the caller asked
            // for them and there is a view. Children that are not textures are passed over.
            if (view_ && cacheTextures && SUCCEEDED(character->GetModel(model.put())) && model &&
                SUCCEEDED(model->GetTextures(textures.put())) && textures)
                for (const ComPtr<IUserObject>& child : ChildrenOf(textures.Get()))
                    if (ComPtr<ITexture> texture; SUCCEEDED(child.As(&texture)))
                        view_->CreateTextureCache(texture.Get());
            return S_OK;
        });
}

STDMETHODIMP CMainFrame::SaveCharacter(LPCWSTR path, LONG filter, ICharacter* character) noexcept
{
    return RunHostCharacterRoad(
        path, filter, character, kExporters, [&](const std::string& file, IUserClassRoot* root, IUserObject* exporter) {
            // Nothing but status 0 counts as success, so declined settings are E_FAIL too. No
            // message is shown and the document's path stays, in contrast to SaveFile.
            return RunImportExport(root, exporter, L"Export", file, character, true, kBeforeSave, kSaved) == 0 ? S_OK
                                                                                                               : E_FAIL;
        });
}

// Imports into a temporary character, merges that into the current one and destroys it. Apart from
// a null path, failures are not returned: S_OK does not prove that something was merged.
STDMETHODIMP CMainFrame::MergeFile(LPCWSTR path, LONG filter, ULONG flags) noexcept
{
    if (!path)
        return E_FAIL;
    return ComBoundary([&] {
        ComPtr<ICharacter> temporary;
        if (FAILED(CreateCharacter(nullptr, nullptr, L"character", temporary.put())) || !temporary)
            return S_OK;
        const std::string file = WideToAnsi(path);
        if (const ComPtr<IUserObject> importer = FindIoObject(kImporters, file, filter)) {
            ComPtr<IUserClassRoot> root;
            temporary.As(&root);
            // Its textures join the current character, which loads them.
            SetTextureCaching(root.Get(), false);
            SetBaseDirectory(temporary.Get(), FolderOfPath(file));
            const LONG status = RunImportExport(root.Get(), importer.Get(), L"Import", file, temporary.Get(), true,
                                                kBeforeLoad, kLoaded);
            // Bit 2 is always added for the merge, so flags 1 arrive as 3. Bit 1 also decides here
            // whether a failed import is reported; without it the failure is silent.
            if (status == 0)
                MergeCharacter(temporary.Get(), flags | 2);
            else if (flags & 1)
                ReportIoStatus(L"Merge", status);
        }
        // Comes after the merge, which still reads from the temporary character, and also runs
        // when no importer was found or the import failed.
        DestroyCharacter(temporary.Get());
        return S_OK;
    });
}

// Filter lists of the host, as BSTRs with nulls between their parts.
static HRESULT HandOutFilterList(const std::string& list, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    // Replacing each bar by a null keeps the length: "A|*.a" stays five characters with a null
    // after the "A". The explicit length in SysAllocStringLen carries the rest across, and readers
    // need SysStringLen because a plain string read stops at the first null.
    std::wstring wide = AnsiToWide(list.c_str());
    for (wchar_t& c : wide)
        if (c == L'|')
            c = L'\0';
    *out = SysAllocStringLen(wide.data(), UINT(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMainFrame::GetTextureImportFilterList(BSTR* pList) noexcept
{
    // The import lists are built with allSupported true and the export lists with false, here and
    // in the two character lists below.
    return HandOutFilterList(FilterList(kTextureImporters, true), pList);
}
STDMETHODIMP CMainFrame::GetTextureExportFilterList(BSTR* pList) noexcept
{
    return HandOutFilterList(FilterList(kTextureExporters, false), pList);
}
STDMETHODIMP CMainFrame::GetImportFilterList(BSTR* pList) noexcept
{
    return HandOutFilterList(FilterList(kImporters, true), pList);
}
STDMETHODIMP CMainFrame::GetExportFilterList(BSTR* pList) noexcept
{
    return HandOutFilterList(FilterList(kExporters, false), pList);
}

STDMETHODIMP CMainFrame::LoadTexture(LPCWSTR path, LONG filter, ITexture* tex, eTextureFormat format) noexcept
{
    if (!path || !tex)
        return E_INVALIDARG;
    return ComBoundary([&] {
        const std::string file = WideToAnsi(path);
        const ComPtr<IUserObject> importer = FindIoObject(kTextureImporters, file, filter);
        if (!importer)
            return E_FAIL;
        // The base folder is that of the character holding the texture.
        std::string base;
        ComPtr<IUserObject> textureObject;
        ComPtr<IUserObject> top;
        ComPtr<ICharacter> character;
        // Climbs from the texture to the top of its tree and takes that as the character. A
        // texture outside a character leaves base empty, and paths are then used as given.
        if (SUCCEEDED(tex->QueryInterface(IID_PPV_ARGS(textureObject.put()))) && (top = TopOf(textureObject.Get())) &&
            SUCCEEDED(top.As(&character))) {
            BSTR folder = nullptr;
            if (SUCCEEDED(character->get_BaseDirectory(&folder)) && folder)
                base = WideToAnsi(folder);
            SysFreeString(folder);
        }
        ComPtr<IUserObject> settings;
        // Each place is read once: the importer reports a damaged file in
        // Output, and two folders can name the same file.
        std::vector<std::string> tried;
        const auto tryPath = [&](const std::string& candidate) {
            // The comparison ignores case, as Windows file names do. An empty or repeated
            // candidate counts as a failed attempt, so the search moves on.
            if (candidate.empty() || std::any_of(tried.begin(), tried.end(), [&](const std::string& done) {
                    return _stricmp(done.c_str(), candidate.c_str()) == 0;
                }))
                return false;
            tried.push_back(candidate);
            return RunTextureIo(importer.Get(), L"Import", candidate, tex, format, settings) == 0;
        };
        const auto resolve = [&base](const std::string& candidate) {
            return base.empty() ? candidate : ResolvePath(candidate.c_str(), base.c_str());
        };
        // The first place is recorded by hand and not through tryPath because its exact status is
        // needed below.
        tried.push_back(resolve(file));
        const LONG first = RunTextureIo(importer.Get(), L"Import", tried.back(), tex, format, settings);
        // Declining the settings ends the search with S_OK: the user's no is not a failure, and
        // further folders would only ask again.
        if (first == 0 || first == kStatusDeclined)
            return S_OK;
        // The bare name lets a file be found after its folder has changed: "skins\arm.png" becomes
        // "arm.png".
        const size_t slash = file.find_last_of("\\/");
        const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        ComPtr<IUserObject> userInterface;
        if (userInterface_ && SUCCEEDED(userInterface_.As(&userInterface)))
            if (const ComPtr<IUserObject> directories = ObjectAt(userInterface.Get(), L"./Schema/TextureDirectories"))
                for (const ComPtr<IUserObject>& directory : ChildrenOf(directories.Get())) {
                    const std::string location = WideToAnsi(TextOf(directory.Get(), L"Location").c_str());
                    if (location.empty())
                        continue;
                    // For "skins\arm.png" and the location "D:\tex" this tries
                    // "D:\tex\skins\arm.png" and then "D:\tex\arm.png". If the file has no folder
                    // part the two are equal, and tryPath drops the second.
                    if (tryPath(resolve(location + "\\" + file)) || tryPath(resolve(location + "\\" + name)))
                        return S_OK;
                }
        // The last resort is the bare name in the character's own folder, which needs a character
        // to have been found above.
        if (character && tryPath(resolve(name)))
            return S_OK;
        return E_FAIL;
    });
}

STDMETHODIMP CMainFrame::SaveTexture(LPCWSTR path, LONG filter, ITexture* tex, eTextureFormat format) noexcept
{
    if (!path || !tex)
        return E_INVALIDARG;
    return ComBoundary([&] {
        const std::string file = WideToAnsi(path);
        const ComPtr<IUserObject> exporter = FindIoObject(kTextureExporters, file, filter);
        if (!exporter)
            return E_FAIL;
        ComPtr<IUserObject> settings;
        // Declined settings count as a failure here, while LoadTexture answers S_OK to them.
        if (RunTextureIo(exporter.Get(), L"Export", file, tex, format, settings) != 0)
            return E_FAIL;
        BSTR saved = SysAllocString(path);
        // The texture takes the new path only after the file was written, so a failed export
        // leaves it pointing to its old one.
        tex->SetPath(saved, -1);
        SysFreeString(saved);
        return S_OK;
    });
}

} // namespace kinovane::shell
