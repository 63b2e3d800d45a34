// What survives a run: the window's placement, the docking layout, the 3D
// view's panes and background images, and the recent files, read at start-up
// and written at shut-down.
#include "MainFrame.h"

#include "ByteCursor.h"
#include "CharacterView.h"
#include "FrameCommands.h"
#include "PreferenceStore.h"
#include "ProgramLog.h"
#include "ShellPaths.h"
#include "StreamHelpers.h"
#include "tree/ProgramServices.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cstdio>

namespace kinovane::shell {

namespace {

// The position in this list is the number handed to the view's background calls: 0 is viewTop and
// 5 is viewBack. Loading and saving both walk it, so reordering the names would give stored images
// to other views.
constexpr const char* kViewKeys[] = {"viewTop", "viewBottom", "viewLeft", "viewRight", "viewFront", "viewBack"};
constexpr const char* kRecentFilesKey = "RecentFiles";
// The layout stream starts with its version and the client size it was made for.
constexpr size_t kLayoutHeaderSize = 12;

// Gives the registry subkey of one pane, "Pane0" for pane 0. Loading and saving both take the name
// from here, so a stored pane is found again under the same number.
std::string PaneKeyName(int pane)
{
    // The longest result is 4 letters, 11 characters of a negative int and the terminator, 16 in
    // all, so 32 never truncates.
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", "Pane", pane);
    return name;
}

// Stored window values a person could have left: a frame and a splitter host
// no smaller than the system lets a frame be dragged, within the coordinate
// range, and a frame that lies at least partly on a monitor. Anything else
// (zeros, a damaged value, a screen that has gone) keeps the default placement.
bool UsableWindowValues(LONG left, LONG top, LONG width, LONG height, LONG splitterWidth, LONG splitterHeight) noexcept
{
    constexpr LONG kCoordinateLimit = 32767;
    // GetSystemMetrics answers 0 when it fails; the lower bound of 1 still turns away an empty or
    // negative size then.
    const LONG minWidth = std::max(GetSystemMetrics(SM_CXMINTRACK), 1);
    const LONG minHeight = std::max(GetSystemMetrics(SM_CYMINTRACK), 1);
    auto within = [](LONG value, LONG low, LONG high) { return value >= low && value <= high; };
    // The sizes are tested first because the bounds for left and top are computed from them. With
    // a width of 800, left may go up to 32767 - 800 = 31967, so the right edge stays in range and
    // the sums below cannot overflow.
    if (!within(width, minWidth, kCoordinateLimit) || !within(height, minHeight, kCoordinateLimit) ||
        !within(left, -kCoordinateLimit, kCoordinateLimit - width) ||
        !within(top, -kCoordinateLimit, kCoordinateLimit - height) || !within(splitterWidth, 1, kCoordinateLimit) ||
        !within(splitterHeight, 1, kCoordinateLimit))
        return false;
    // MONITOR_DEFAULTTONULL makes the answer null when the rectangle touches no monitor, where the
    // other flags would name a nearby or primary one and hide the miss.
    const RECT frame{left, top, left + width, top + height};
    return MonitorFromRect(&frame, MONITOR_DEFAULTTONULL) != nullptr;
}

// Does nothing without a window. SWP_NOMOVE is not given, so the window also goes to position 0,
// 0.
void SizeWindow(HWND window, LONG width, LONG height) noexcept
{
    if (window)
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Applies the view's settings first, then the window placement with the docking layout, then the
// tips timer. Each stored value is optional, and a missing one leaves what is in force. An
// exception ends the loading where it stands and keeps what was applied before it, so start-up
// goes on.
void CMainFrame::LoadPreferences() noexcept
{
    try {
        WriteLog(L"Loading preferences...");
        const PreferencePlaces places = CurrentPreferencePlaces();
        CRegistryKey key;
        key.Open(HKEY_CURRENT_USER, places.registryKey.c_str(), KEY_READ);
        HKEY program = key.Handle();
        if (view_ && program) {
            // The value was widened through LONG when it was saved, so a negative number survives:
            // -1 is stored as 0xFFFFFFFF, and the cast to SHORT gives -1 again.
            if (const auto focus = ReadDword(program, "FocusPane"))
                view_->SetFocusPane(SHORT(*focus));
            if (const auto layout = ReadDword(program, "LayoutType"))
                BestEffort(view_->put_Layout(SHORT(*layout)));
            for (SHORT k = 0; k < SHORT(std::size(kViewKeys)); ++k) {
                CRegistryKey sub;
                if (!sub.Open(program, kViewKeys[k], KEY_READ))
                    continue;
                const auto scale = ReadNumber(sub.Handle(), "Scale");
                const auto x = ReadNumber(sub.Handle(), "OffsetX");
                const auto y = ReadNumber(sub.Handle(), "OffsetY");
                // Scale and offsets are applied only as a complete set with a positive scale. The
                // image below does not depend on them.
                if (scale && *scale > 0 && x && y)
                    view_->SetBackImageParams(k, *scale, *x, *y);
                if (const auto image = ReadText(sub.Handle(), "Image", MAX_PATH)) {
                    BSTR text = SysAllocString(AnsiToWide(image->c_str()).c_str());
                    if (text)
                        view_->SetBackImage(k, text);
                    // The string still belongs to this function after the call. SysFreeString
                    // accepts null, so a failed allocation needs no branch of its own.
                    SysFreeString(text);
                }
            }
            // Counted after the stored layout has been put, so the loop covers the panes the view
            // reports from then on. If the call fails, the count stays 0 and no pane is touched.
            SHORT panes = 0;
            view_->GetPaneCount(&panes);
            for (SHORT i = 0; i < panes; ++i) {
                CRegistryKey sub;
                if (!sub.Open(program, PaneKeyName(i).c_str(), KEY_READ))
                    continue;
                if (const auto direction = ReadDword(sub.Handle(), "View"))
                    view_->SetViewDir(i, SHORT(*direction));
                if (const auto mode = ReadDword(sub.Handle(), "Render"))
                    view_->SetRenderMode(i, SHORT(*mode));
                if (const auto flags = ReadDword(sub.Handle(), "DisplayFlags"))
                    view_->SetDisplayFlags(i, 0xFFFFFFFF, *flags);
            }
        }

        ComPtr<IStream> layout;
        // Without a readable layout file the stream is null, and both branches below leave the
        // splitter as it is.
        if (FAILED(LoadFileToStream(places.layoutFile.c_str(), layout.put())))
            layout = nullptr;
        const char* kWindowValues[] = {"Left",           "Top",      "Width", "Height", "SplitterWidth",
                                       "SplitterHeight", "Maximized"};
        // The seven values count only together: six present and one missing is treated like none,
        // so a half-written placement is never applied. The indexes used below follow the order of
        // the names above.
        std::optional<DWORD> values[std::size(kWindowValues)];
        bool allPresent = program != nullptr;
        for (size_t i = 0; i < std::size(kWindowValues); ++i) {
            values[i] = ReadDword(program, kWindowValues[i]);
            allPresent = allPresent && values[i].has_value();
        }
        // The casts restore negative coordinates: a frame at left -1200, on a monitor to the left
        // of the primary one, is stored as 4294966096. "Maximized" is not checked, since anything
        // but 0 means yes.
        if (allPresent && !UsableWindowValues(LONG(*values[0]), LONG(*values[1]), LONG(*values[2]), LONG(*values[3]),
                                              LONG(*values[4]), LONG(*values[5]))) {
            WriteLog(L"The stored window placement is unusable; the default placement is kept");
            // From here an unusable placement is handled like a missing one, so the layout file,
            // if there is one, still sets the size of the workspace.
            allPresent = false;
        }
        if (allPresent) {
            const LONG left = LONG(*values[0]), top = LONG(*values[1]);
            const LONG width = LONG(*values[2]), height = LONG(*values[3]);
            // The workspace gets its stored size before the layout is loaded, because a layout is
            // made for a certain client size.
            SizeWindow(workspace_, LONG(*values[4]), LONG(*values[5]));
            if (layout && splitter_)
                splitter_->LoadLayout(layout.Get());
            MoveWindow(window_, left, top, width, height, FALSE);
            WINDOWPLACEMENT placement{sizeof(placement)};
            // Fills in the fields that are not set here, so that SetWindowPlacement hands them
            // back unchanged. The normal rectangle is set even for a maximized window, which gives
            // it a size to return to.
            GetWindowPlacement(window_, &placement);
            placement.rcNormalPosition = RECT{left, top, left + width, top + height};
            placement.showCmd = *values[6] ? SW_SHOWMAXIMIZED : SW_SHOW;
            SetWindowPlacement(window_, &placement);
        } else if (layout && splitter_) {
            // A first run with a delivered layout: the layout's own size.
            unsigned char header[kLayoutHeaderSize] = {};
            ULONG got = 0;
            layout->Read(header, sizeof header, &got);
            // The cursor covers only the bytes really read. The first number, the version, is
            // skipped; width and height follow, three times 4 bytes in all.
            CByteCursor cursor(header, got);
            cursor.U32();
            const std::uint32_t width = cursor.U32();
            const std::uint32_t height = cursor.U32();
            if (cursor.Ok()) {
                SizeWindow(workspace_, LONG(width), LONG(height));
                // Reading the header moved the stream 12 bytes on, and LoadLayout needs it from
                // its start.
                RewindStream(layout.Get());
                splitter_->LoadLayout(layout.Get());
            }
        }
        // A missing value counts as on, so the tips timer is also set on a first run; only a
        // stored 0 holds it back.
        const std::optional<DWORD> tips = ReadDword(program, "ShowTips");
        if (!tips || *tips != 0)
            SetTimer(window_, kTimerTips, 100, nullptr);
    } catch (...) {
    }
}

// Writes the values LoadPreferences reads, under the same names, then the layout file, then the
// user interface's own file. A registry key that cannot be created skips only the registry part.
void CMainFrame::SavePreferences() noexcept
{
    try {
        WriteLog(L"Saving preferences...");
        const PreferencePlaces places = CurrentPreferencePlaces();
        WINDOWPLACEMENT placement{sizeof(placement)};
        GetWindowPlacement(window_, &placement);
        // Stays all zeros without a workspace. The stored splitter size is then 0 by 0, which
        // UsableWindowValues refuses at the next start.
        RECT host{};
        if (workspace_)
            GetWindowRect(workspace_, &host);
        CRegistryKey key;
        if (key.Create(HKEY_CURRENT_USER, places.registryKey.c_str(), KEY_READ | KEY_WRITE)) {
            HKEY program = key.Handle();
            if (view_) {
                SHORT layout = 0;
                BestEffort(view_->get_Layout(&layout));
                WriteDword(program, "LayoutType", DWORD(LONG(layout)));
                for (SHORT k = 0; k < SHORT(std::size(kViewKeys)); ++k) {
                    CRegistryKey sub;
                    if (!sub.Create(program, kViewKeys[k], KEY_WRITE))
                        continue;
                    BSTR image = nullptr;
                    // A null BSTR is a valid empty string, hence the test before looking at its
                    // first character. The cut leaves 259 characters, which with a terminator fill
                    // the MAX_PATH (260) that loading asks for.
                    if (SUCCEEDED(view_->GetBackImage(k, &image)) && image && *image)
                        WriteText(sub.Handle(), "Image", WideToAnsi(image).substr(0, MAX_PATH - 1));
                    SysFreeString(image);
                    float scale = 1, x = 0, y = 0;
                    if (SUCCEEDED(view_->GetBackImageParams(k, &scale, &x, &y))) {
                        WriteNumber(sub.Handle(), "Scale", scale);
                        WriteNumber(sub.Handle(), "OffsetX", x);
                        WriteNumber(sub.Handle(), "OffsetY", y);
                    }
                }
                SHORT panes = 0;
                view_->GetPaneCount(&panes);
                for (SHORT i = 0; i < panes; ++i) {
                    CRegistryKey sub;
                    if (!sub.Create(program, PaneKeyName(i).c_str(), KEY_WRITE))
                        continue;
                    SHORT direction = 0, mode = 0;
                    ULONG flags = 0;
                    if (SUCCEEDED(view_->GetViewDir(i, &direction)))
                        WriteDword(sub.Handle(), "View", DWORD(LONG(direction)));
                    if (SUCCEEDED(view_->GetRenderMode(i, &mode)))
                        WriteDword(sub.Handle(), "Render", DWORD(LONG(mode)));
                    if (SUCCEEDED(view_->GetDisplayFlags(i, 0xFFFFFFFF, &flags)))
                        WriteDword(sub.Handle(), "DisplayFlags", flags);
                }
                SHORT focus = 0;
                view_->GetFocusPane(&focus);
                WriteDword(program, "FocusPane", DWORD(LONG(focus)));
            }
            // The normal rectangle is the restored one, so a maximized or minimized window does
            // not store its momentary size.
            const RECT& normal = placement.rcNormalPosition;
            WriteDword(program, "Left", DWORD(normal.left));
            WriteDword(program, "Top", DWORD(normal.top));
            WriteDword(program, "Width", DWORD(normal.right - normal.left));
            WriteDword(program, "Height", DWORD(normal.bottom - normal.top));
            WriteDword(program, "SplitterWidth", DWORD(host.right - host.left));
            WriteDword(program, "SplitterHeight", DWORD(host.bottom - host.top));
            // A window closed while minimized stores 0 and comes back in its normal size.
            WriteDword(program, "Maximized", placement.showCmd == SW_SHOWMAXIMIZED ? 1 : 0);
        }
        // The layout is first written to memory and rewound, since saving leaves the position at
        // the end. The file is touched only when every one of these steps succeeded.
        ComPtr<IStream> layout;
        // A layout that cannot be saved whole leaves the old file as it was.
        if (splitter_ && SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, layout.put())) && layout &&
            SUCCEEDED(splitter_->SaveLayout(layout.Get())) && SUCCEEDED(RewindStream(layout.Get())))
            SaveStreamToFile(places.layoutFile.c_str(), layout.Get());
    } catch (...) {
    }
    // What the user set up in the user interface goes to its own file, even
    // when the registry could not be written.
    SaveUserInterfaceFile();
}

// ---- Recent files ----

void CMainFrame::AddRecentFile(const std::string& path, LONG filterIndex) noexcept
{
    if (path.empty())
        return;
    try {
        std::string importer;
        // Filter numbers start at 1; 0 or less records the file without an importer. The importer
        // is kept by name, so the entry still finds it when the order of the importers changes.
        if (filterIndex > 0) {
            LONG index = filterIndex;
            if (const ComPtr<IUserObject> object = FindIoObject(kImporters, path, index))
                importer = IoObjectName(object.Get());
        }
        document_.AddRecentFile(path, importer);
    } catch (...) {
    }
}

// Splits a stored entry into its path and an importer number. An entry without '$' gives 0, the
// number AddRecentFile takes as no importer. On an exception the path is empty, which
// LoadRecentFiles skips.
LONG CMainFrame::ParseRecentEntry(const std::string& entry, std::string& path) noexcept
{
    try {
        std::string importer;
        path = RecentEntryPath(entry, &importer);
        return entry.find('$') == std::string::npos ? 0 : FindImporterIndexByName(importer);
    } catch (...) {
        path.clear();
        return 0;
    }
}

// Compares without regard to case and answers a number starting at 1, so a match at position 2
// gives 3. An unknown name, an empty list and an exception all give 1, which a caller cannot tell
// from a match with the first importer.
LONG CMainFrame::FindImporterIndexByName(const std::string& name) noexcept
{
    try {
        const std::vector<ComPtr<IUserObject>> importers = IoObjects(kImporters);
        for (size_t i = 0; i < importers.size(); ++i)
            if (lstrcmpiA(IoObjectName(importers[i].Get()).c_str(), name.c_str()) == 0)
                return LONG(i + 1);
    } catch (...) {
    }
    return 1;
}

bool CMainFrame::OpenRecentFile(size_t index) noexcept
{
    // A copy, so the entry stays valid whatever opening the file does to the document's list.
    const std::vector<std::string> list = document_.RecentFiles();
    if (index >= list.size())
        return false;
    std::string path;
    const LONG importer = ParseRecentEntry(list[index], path);
    // A file that has gone is said so before anything else is asked.
    bool opened = false;
    // This also catches an empty path from an entry that could not be parsed. OpenFile counts as
    // successful only when it returns 0.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        ReportIoStatus(L"Kinovane", 2);
    else
        opened = OpenFile(path, importer, importer == GetNativeIoIndex(kImporters)) == 0;
    // The entry that did not open leaves the list.
    if (!opened)
        document_.RemoveRecentFile(index);
    return opened;
}

// Reads the slots "0", "1" and so on, passing over gaps. Each importer name is turned into a
// number and back, so the importers must be in place before this runs: with none loaded, every
// stored name would resolve to 1.
void CMainFrame::LoadRecentFiles() noexcept
{
    CRegistryKey key;
    if (!key.Open(HKEY_CURRENT_USER, (CurrentPreferencePlaces().registryKey + "\\" + kRecentFilesKey).c_str(),
                  KEY_READ))
        return;
    for (int i = 0; i < int(kRecentFileCount); ++i) {
        const std::optional<std::string> entry = ReadText(key.Handle(), std::to_string(i).c_str(), kRecentEntrySize);
        if (!entry)
            continue;
        std::string path;
        const LONG importer = ParseRecentEntry(*entry, path);
        if (!path.empty())
            AddRecentFile(path, importer);
    }
}

void CMainFrame::SaveRecentFiles() noexcept
{
    CRegistryKey key;
    if (!key.Create(HKEY_CURRENT_USER, (CurrentPreferencePlaces().registryKey + "\\" + kRecentFilesKey).c_str(),
                    KEY_WRITE))
        return;
    const std::vector<std::string>& list = document_.RecentFiles();
    // Every slot is written, the unused ones with an empty text. With three files in the list,
    // slots 3 and up are blanked, so entries of an earlier, longer list do not come back.
    for (size_t i = 0; i < kRecentFileCount; ++i)
        WriteText(key.Handle(), std::to_string(i).c_str(), i < list.size() ? list[i] : std::string());
}

} // namespace kinovane::shell
