#include "RendererList.h"

#include "CreateFromDll.h"
#include "FileHandle.h"
#include "ScreenPreparation.h"
#include "TextConversion.h"
#include "tree/ProgramServices.h"

#include <cstdio>
#include <cstring>

namespace kinovane {

namespace {

std::wstring Widen(const std::string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (unsigned char c : text)
        wide.push_back(wchar_t(c));
    return wide;
}

void Log(const wchar_t* prefix, const std::string& name)
{
    WriteLog((prefix + Widen(name)).c_str());
}

std::string NarrowFileName(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return WideToAnsi(file);
}

// Create on the window and, for a renderer with a render interface, the
// view's set-up; an exception in either counts as a failed start.
bool Start(IScreenObject* screen, IScreenDevice* device, HWND window, IRendererSite& site) noexcept
{
    try {
        if (!screen->Create(window))
            return false;
        if (device)
            site.OnRendererStarted();
        return true;
    } catch (...) {
        return false;
    }
}

void Stop(IScreenObject* screen) noexcept
{
    try {
        screen->Destroy();
    } catch (...) {
    }
}

// The library's screen object through its CreateScreenObject; null (and
// `screen` null) when it has no such export or the call fails or throws.
ComPtr<IUnknown> MakeScreenObject(HMODULE library, void*& screen) noexcept
{
    auto create = reinterpret_cast<CreateScreenObjectFunction>(GetProcAddress(library, kCreateScreenObjectName));
    IUnknown* render = nullptr;
    screen = nullptr;
    int result = 1;
    if (create) {
        try {
            result = create(&render, &screen);
        } catch (...) {
            result = 1;
        }
    }
    ComPtr<IUnknown> held;
    held.Attach(render);
    if (result != 0 || !held || !screen) {
        screen = nullptr;
        return nullptr;
    }
    return held;
}

// The chosen renderer's screen object, made with what it prepares before it
// has a window on a thread of its own while the program builds its windows.
// Only that thread writes it until it is joined; then only the thread that
// joined it reads it.
struct Preparation {
    HANDLE thread = nullptr;
    std::wstring folder; // the program folder it was made for
    std::wstring path;   // the library, as Enumerate names it
    HMODULE library = nullptr;
    ComPtr<IUnknown> render;
    void* screen = nullptr;
};

Preparation g_preparation;

// Whether the text of "screen.txt" can name a library of the folder alone:
// no folder part and no wildcard.
bool NamesOneLibrary(const std::string& name)
{
    return !name.empty() && name.find_first_of("\\/:*?") == std::string::npos;
}

DWORD WINAPI PrepareChosenRenderer(void*)
{
    std::string name;
    if (!ReadRendererChoice(g_preparation.folder, name) || !NamesOneLibrary(name))
        return 0;
    // Only a file that Enumerate lists: a "*.dll" of the folder, by the name it lists.
    const std::wstring folder = g_preparation.folder + L"\\Renderers\\";
    WIN32_FIND_DATAW found{};
    {
        const CFindHandle search(FindFirstFileW((folder + Widen(name)).c_str(), &found));
        if (!search.Valid() || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return 0;
    }
    const std::wstring file = found.cFileName;
    if (file.size() < 4 || _wcsicmp(file.c_str() + file.size() - 4, L".dll") != 0)
        return 0;
    const std::wstring path = folder + file;
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library)
        return 0;
    void* screen = nullptr;
    ComPtr<IUnknown> render = MakeScreenObject(library, screen);
    if (!render) {
        FreeLibrary(library);
        return 0;
    }
    if (ComPtr<IScreenPreparation> prepare; SUCCEEDED(render.As(&prepare)))
        prepare->Prepare();
    g_preparation.path = path;
    g_preparation.library = library;
    g_preparation.render = std::move(render);
    g_preparation.screen = screen;
    return 0;
}

void JoinPreparation() noexcept
{
    if (!g_preparation.thread)
        return;
    WaitForSingleObject(g_preparation.thread, INFINITE);
    CloseHandle(g_preparation.thread);
    g_preparation.thread = nullptr;
}

// Frees a prepared screen object that no list took (its library after it).
void DiscardPreparation() noexcept
{
    JoinPreparation();
    if (g_preparation.render) {
        g_preparation.render = nullptr;
        FreeLibrary(g_preparation.library);
    }
    g_preparation = {};
}

} // namespace

void StartRendererPreparation(const std::wstring& programFolder)
{
    DiscardPreparation();
    g_preparation.folder = programFolder;
    g_preparation.thread = CreateThread(nullptr, 0, &PrepareChosenRenderer, nullptr, 0, nullptr);
}

void EndRendererPreparation() noexcept
{
    DiscardPreparation();
}

std::wstring ProgramFolderOfMainModule()
{
    std::wstring folder = ProgramFolder();
    if (!folder.empty())
        folder.pop_back(); // the views join their files with a backslash of their own
    return folder;
}

bool ReadRendererChoice(const std::wstring& programFolder, std::string& name)
{
    FILE* file = _wfopen((programFolder + L"\\screen.txt").c_str(), L"rt");
    if (!file)
        return false;
    char buffer[32] = {};
    const std::size_t read = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    (void)read;
    buffer[31] = 0;
    name = buffer;
    return true;
}

void CRendererList::Enumerate(const std::wstring& programFolder, IScreenObject* defaultScreen)
{
    entries_.push_back({kDefaultRendererName, defaultScreen, nullptr});
    // The preparation for this folder is taken here by the library it made
    // its object from; what no library takes is freed when the walk ends.
    const bool prepared = g_preparation.thread && _wcsicmp(g_preparation.folder.c_str(), programFolder.c_str()) == 0;
    if (prepared)
        JoinPreparation();
    const std::wstring folder = programFolder + L"\\Renderers\\";
    WIN32_FIND_DATAW found{};
    if (const CFindHandle search(FindFirstFileW((folder + L"*.dll").c_str(), &found)); search.Valid()) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                Load(folder + found.cFileName);
        } while (FindNextFileW(search.Get(), &found));
    }
    if (prepared)
        DiscardPreparation();
}

void CRendererList::Load(const std::wstring& path)
{
    if (!g_preparation.thread && g_preparation.render && _wcsicmp(g_preparation.path.c_str(), path.c_str()) == 0) {
        // Made ahead from this library: listed as if made now.
        RendererEntry entry{NarrowFileName(path), static_cast<IScreenObject*>(g_preparation.screen), nullptr};
        entry.render = std::move(g_preparation.render);
        g_preparation = {};
        entries_.push_back(std::move(entry));
        Log(L"Created Renderer: ", entries_.back().name);
        return;
    }
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library)
        return;
    void* screen = nullptr;
    ComPtr<IUnknown> held = MakeScreenObject(library, screen);
    if (!held) {
        FreeLibrary(library);
        return;
    }
    RendererEntry entry{NarrowFileName(path), static_cast<IScreenObject*>(screen), nullptr};
    entry.render = std::move(held);
    entries_.push_back(std::move(entry));
    Log(L"Created Renderer: ", entries_.back().name);
}

void CRendererList::StopCurrent(IRendererSite& site) noexcept
{
    if (screen_) {
        if (device_)
            site.OnRendererStopping();
        Stop(screen_);
    }
    current_ = -1;
    screen_ = nullptr;
    device_ = nullptr;
}

HRESULT CRendererList::Init(int index, HWND window, IRendererSite& site)
{
    for (;;) {
        StopCurrent(site);
        if (index >= 0 && std::size_t(index) < entries_.size()) {
            current_ = index;
            screen_ = entries_[std::size_t(index)].screen;
            if (const ComPtr<IUnknown>& render = entries_[std::size_t(index)].render)
                render.As(&device_);
        } else {
            if (entries_.empty())
                return E_FAIL;
            // Out of range: the GDI screen alone, no entry current.
            screen_ = entries_[0].screen;
        }
        if (Start(screen_, device_.Get(), device_ && deviceWindow_ ? deviceWindow_ : window, site))
            return S_OK;
        // The failed screen frees what it made before its object may go.
        Stop(screen_);
        const bool fellBack = current_ == -1;
        screen_ = nullptr;
        device_ = nullptr;
        if (fellBack)
            return E_FAIL;
        entries_.erase(entries_.begin() + current_);
        current_ = -1;
        if (site.HasHost() && !entries_.empty())
            Log(L"Failed to initialize renderer, switching to: ", entries_.back().name);
        index = int(entries_.size()) - 1;
    }
}

HRESULT CRendererList::InitByName(const char* name, HWND window, IRendererSite& site, IScreenObject* themeSource)
{
    int index = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (_stricmp(entries_[i].name.c_str(), name) == 0) {
            index = int(i);
            break;
        }
    Log(L"Initializing renderer: ", name);
    const HRESULT hr = Init(index, window, site);
    if (FAILED(hr)) {
        WriteLog(L"Renderer initialization failed");
        return hr;
    }
    if (themeSource && screen_ && screen_ != themeSource)
        for (int theme = 0; theme < uiThemeBuiltInCount; ++theme)
            screen_->SetThemeElement(theme, themeSource->GetThemeElement(theme));
    WriteLog(L"Renderer initialized successfully");
    return hr;
}

HRESULT CRendererList::InitFromChoice(const std::wstring& programFolder, HWND window, IRendererSite& site,
                                      IScreenObject* themeSource)
{
    std::string name;
    if (ReadRendererChoice(programFolder, name))
        return InitByName(name.c_str(), window, site, themeSource);
    return Init(1, window, site);
}

void CRendererList::Clear() noexcept
{
    entries_.clear();
}

} // namespace kinovane
