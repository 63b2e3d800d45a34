#include "RendererList.h"

#include "CreateFromDll.h"
#include "FileHandle.h"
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

} // namespace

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
    const std::wstring folder = programFolder + L"\\Renderers\\";
    WIN32_FIND_DATAW found{};
    const CFindHandle search(FindFirstFileW((folder + L"*.dll").c_str(), &found));
    if (!search.Valid())
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            Load(folder + found.cFileName);
    } while (FindNextFileW(search.Get(), &found));
}

void CRendererList::Load(const std::wstring& path)
{
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library)
        return;
    auto create = reinterpret_cast<CreateScreenObjectFunction>(GetProcAddress(library, kCreateScreenObjectName));
    IUnknown* render = nullptr;
    void* screen = nullptr;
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
