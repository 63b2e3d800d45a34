// Plays the character view's part for the renderer tests: loads a renderer
// library by full path from the "Renderers" folder beside the test program,
// makes its screen object on a window of its own and reads pixels back
// through the renderer's ReadPixels.
#pragma once

#include "ScreenDevice.h"
#include "ScreenObject.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane::testing {

inline constexpr int kViewWidth = 320;
inline constexpr int kViewHeight = 240;

// A pixel read back, as red, green and blue bytes.
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool Near(Rgb other, int tolerance = 8) const;
};
std::string ToString(Rgb color);
// The Rgb of an OLE colour 0x00BBGGRR.
Rgb RgbOf(unsigned oleColor);

class CRendererHarness {
public:
    // `library` is a file name in the "Renderers" folder (ViewD3D9.dll, ViewGL.dll).
    explicit CRendererHarness(const wchar_t* library, int width = kViewWidth, int height = kViewHeight);
    // A screen object made in this program; takes over the device's one reference.
    CRendererHarness(IScreenDevice* device, IScreenObject* screen, bool direct3D, int width = kViewWidth,
                     int height = kViewHeight);
    ~CRendererHarness();
    CRendererHarness(const CRendererHarness&) = delete;
    CRendererHarness& operator=(const CRendererHarness&) = delete;

    // True when the library loaded, exported CreateScreenObject and Create succeeded.
    bool Ready() const { return ready_; }
    bool IsDirect3D() const { return direct3D_; }
    IScreenDevice* Device() const { return device_.Get(); }
    IScreenObject* Screen() const { return screen_; }
    HWND Window() const { return window_; }
    HMODULE Module() const { return module_; }

    // BeginFrame and a clip rectangle over the whole window.
    bool BeginFrame();
    void EndFrame();
    // The back buffer's pixels of the whole window, read inside the frame.
    void Capture();
    Rgb Pixel(int x, int y) const;
    // Writes the last capture as a PNG file into the build folder; the path.
    std::wstring SavePng(const std::wstring& name) const;

private:
    void Start();

    HMODULE module_ = nullptr;
    HWND window_ = nullptr;
    ComPtr<IScreenDevice> device_;
    IScreenObject* screen_ = nullptr;
    bool ready_ = false;
    bool direct3D_ = false;
    int width_;
    int height_;
    std::vector<BYTE> pixels_;
    UINT format_ = 0;
};

// The folder of the running test program, with a trailing backslash.
std::wstring ProgramFolder();

} // namespace kinovane::testing
