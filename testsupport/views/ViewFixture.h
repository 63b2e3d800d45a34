// A visible top-level window that holds a 3D view as its child window, with
// the renderer chosen through a "screen.txt" in a scratch program folder into
// which the chosen renderer libraries are copied.
#pragma once

#include "CharacterView.h"
#include "WindowCapture.h"

#include <memory>
#include "ScratchFolder.h"

#include <string>
#include <vector>

namespace kinovane::testing {

// A program folder for a view: a scratch folder that gets the renderer
// choice and the renderer libraries the view looks for beside the program.
class CProgramFolder : public CScratchFolder {
public:
    // "screen.txt" with exactly these bytes.
    void WriteScreenTxt(const std::string& bytes) const;
    // Copies a library of the test program's folder `from` (a sub-folder
    // such as "Renderers") into this folder's "Renderers", under `as` when given.
    void AddRenderer(const wchar_t* from, const wchar_t* library, const wchar_t* as = nullptr) const;
};

struct ViewFixtureOptions {
    const char* renderer = "default";      // written to screen.txt; null writes none
    std::vector<const wchar_t*> libraries; // copied from the program's "Renderers"
    int width = 400;
    int height = 300;
    bool allowUpdates = true;  // PreventUpdates(PF_RESIZE | PF_REDRAW, FALSE) as the host does
    bool holdRenderer = false; // HoldRendererStart before the window: the test calls StartRenderer
};

class CViewFixture {
public:
    explicit CViewFixture(const ViewFixtureOptions& options = {});
    ~CViewFixture();
    CViewFixture(const CViewFixture&) = delete;
    CViewFixture& operator=(const CViewFixture&) = delete;

    CCharacterView* View() const { return view_.Get(); }
    ICharacterView* Interface() const { return view_.Get(); }
    HWND Window() const { return view_->Handle(); }
    HWND Parent() const { return parent_->Handle(); }
    const CProgramFolder& Folder() const { return *folder_; }

    // Pumps until the view has drawn `frames` more frames than now.
    bool WaitForFrames(int frames = 1);
    // Paints the whole view now.
    void PaintNow();

private:
    std::unique_ptr<CProgramFolder> folder_;
    std::unique_ptr<CRecordingWindow> parent_;
    ComPtr<CCharacterView> view_;
};

// The renderer libraries of the tests, by their file names.
inline constexpr wchar_t kD3D9Library[] = L"ViewD3D9.dll";
inline constexpr wchar_t kGLLibrary[] = L"ViewGL.dll";

// A 640 x 480 view offered both renderer libraries and running `renderer`,
// as the benchmarks measure it; null, with a line saying so, when that
// renderer did not start on this machine.
std::unique_ptr<CViewFixture> StartBenchmarkView(const char* renderer);

// The folder of the running test program (the build's bin folder).
std::wstring ProgramFolderOfTest();

// A copy of the screen: the pixels of `window`'s client area as the display
// shows them (a BitBlt from the screen's device context).
void CopyFromScreen(HWND window, CMemoryBitmap& bitmap);

} // namespace kinovane::testing
