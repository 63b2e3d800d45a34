// The renderers the 3D view can draw through: the built-in "default" entry
// over GDI first, then every library of the "Renderers" folder beside the
// program that exports CreateScreenObject. The one named in "screen.txt" is
// started; one that fails to start is dropped and the list falls back from
// its end towards "default".
#pragma once

#include "ScreenDevice.h"
#include "ScreenObject.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane {

struct RendererEntry {
    std::string name;                // the library's file name, or "default"
    IScreenObject* screen = nullptr; // valid as long as `render` is held
    ComPtr<IUnknown> render;         // none for "default"
};

// What the list asks of the view around starting and stopping a renderer.
class IRendererSite {
public:
    // A renderer with a render interface started: the view sets its batch
    // size and default shader. An exception counts as a failed start.
    virtual void OnRendererStarted() = 0;
    // The current renderer is being stopped: the view frees what it made on it.
    virtual void OnRendererStopping() noexcept = 0;
    // Whether a host is attached (the fallback is logged only then).
    virtual bool HasHost() noexcept = 0;

protected:
    ~IRendererSite() = default;
};

inline constexpr char kDefaultRendererName[] = "default";
inline constexpr int kViewBatchSize = 1024;

class CRendererList {
public:
    CRendererList() = default;
    CRendererList(const CRendererList&) = delete;
    CRendererList& operator=(const CRendererList&) = delete;

    // "default" with the view's GDI screen, then every "*.dll" of
    // folder\Renderers in directory-listing order.
    void Enumerate(const std::wstring& programFolder, IScreenObject* defaultScreen);
    // Appends the library's screen object when it exports CreateScreenObject
    // and the call succeeds (logged); otherwise frees the library. A library
    // that loaded stays loaded for the life of the process.
    void Load(const std::wstring& path);

    // Starts entry `index`, falling back as the class comment says. S_OK, or
    // E_FAIL when nothing could start.
    HRESULT Init(int index, HWND window, IRendererSite& site);
    // The first entry named `name` without regard to case (entry 0 when none),
    // with the log lines of a chosen start and the theme elements handed over.
    HRESULT InitByName(const char* name, HWND window, IRendererSite& site, IScreenObject* themeSource);
    // The start-up choice: the name in folder\"screen.txt" (its first 31
    // characters as read in text mode), or the first library without it.
    HRESULT InitFromChoice(const std::wstring& programFolder, HWND window, IRendererSite& site,
                           IScreenObject* themeSource);

    // Renderers with a render interface are created on this window instead
    // of the view's (where the platform cannot show their frames there).
    void SetDeviceWindow(HWND window) noexcept { deviceWindow_ = window; }

    // Stops the current renderer and forgets it.
    void StopCurrent(IRendererSite& site) noexcept;
    // Releases every entry's render interface and empties the list.
    void Clear() noexcept;

    int CurrentIndex() const noexcept { return current_; }
    IScreenObject* Screen() const noexcept { return screen_; }
    IScreenDevice* Device() const noexcept { return device_.Get(); }
    const std::vector<RendererEntry>& Entries() const noexcept { return entries_; }

private:
    std::vector<RendererEntry> entries_;
    int current_ = -1;
    HWND deviceWindow_ = nullptr;
    IScreenObject* screen_ = nullptr;
    ComPtr<IScreenDevice> device_;
};

// The text of "screen.txt" in the folder: at most 32 bytes read in text
// mode, cut at the first NUL (31 characters at most). False when it does not open.
bool ReadRendererChoice(const std::wstring& programFolder, std::string& name);

// The folder of the main module, with no trailing backslash.
std::wstring ProgramFolderOfMainModule();

// Starts making the screen object of the library that the folder's
// "screen.txt" names, on a thread of its own, with what the object can
// prepare before it has a window (a Direct3D 9 renderer: its Direct3D object
// and adapter table). The first Enumerate of that folder waits for it and
// lists the object in place of making one; nothing is logged before then.
// For the program's start: the view then starts a renderer that is ready.
void StartRendererPreparation(const std::wstring& programFolder);
// Waits for a preparation that no list took and frees what it made.
void EndRendererPreparation() noexcept;

} // namespace kinovane
