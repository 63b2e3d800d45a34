/*
 * Puts a live view on the screen for a test. Files go into a scratch program folder first, then
 * the view is pointed at that folder and given a window inside a visible parent, because the
 * renderer starts with the window. Waiting for frames means pumping messages until the view's
 * frame counter passes an earlier reading.
 */
#include "ViewFixture.h"

#include "DisplayTurn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace kinovane::testing {

std::wstring ProgramFolderOfTest()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // Cuts at the last backslash and drops it: "D:\bin\tests.exe" gives "D:\bin", so callers add
    // their own separator.
    return folder.substr(0, folder.find_last_of(L'\\'));
}

namespace {

} // namespace

void CProgramFolder::WriteScreenTxt(const std::string& bytes) const
{
    // Binary mode keeps the bytes exact; text mode would turn "\n" into "\r\n".
    FILE* file = _wfopen((Path() + L"\\screen.txt").c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void CProgramFolder::AddRenderer(const wchar_t* from, const wchar_t* library, const wchar_t* as) const
{
    const std::wstring renderers = Path() + L"\\Renderers";
    // The result is ignored because the folder already exists from the second library on.
    CreateDirectoryW(renderers.c_str(), nullptr);
    const std::wstring source = ProgramFolderOfTest() + L"\\" + from + L"\\" + library;
    const std::wstring target = renderers + L"\\" + (as ? as : library);
    ASSERT_TRUE(CopyFileW(source.c_str(), target.c_str(), FALSE)) << "cannot copy the renderer library";
}

CViewFixture::CViewFixture(const ViewFixtureOptions& options)
    : folder_(std::make_unique<CProgramFolder>()),
      parent_(std::make_unique<CRecordingWindow>(options.width + 40, options.height + 60, true))
{
    if (options.renderer)
        folder_->WriteScreenTxt(options.renderer);
    for (const wchar_t* library : options.libraries)
        folder_->AddRenderer(L"Renderers", library);
    EXPECT_EQ(CCharacterView::Create(view_.put()), S_OK);
    view_->SetProgramFolder(folder_->Path());
    if (options.holdRenderer)
        view_->HoldRendererStart();
    const RECT rect{0, 0, options.width, options.height};
    {
        // The view starts its renderer with its window.
        const CDisplayTurn turn;
        EXPECT_NE(view_->CreateViewWindow(parent_->Handle(), rect), nullptr);
    }
    if (options.allowUpdates)
        view_->PreventUpdates(PF_RESIZE | PF_REDRAW, FALSE);
    PumpMessages();
}

CViewFixture::~CViewFixture()
{
    // The window goes while its view and parent still live. The scratch folder, a member declared
    // before the others, is deleted last.
    if (view_ && view_->Exists())
        DestroyWindow(view_->Handle());
    view_ = nullptr;
    parent_.reset();
    PumpMessages();
}

bool CViewFixture::WaitForFrames(int frames)
{
    const int target = view_->FramesDrawn() + frames;
    return PumpUntil([&] { return view_->FramesDrawn() >= target; });
}

void CViewFixture::PaintNow()
{
    // Read before RedrawWindow, which can paint before it returns; that frame must count too.
    const int before = view_->FramesDrawn();
    RedrawWindow(view_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpUntil([&] { return view_->FramesDrawn() > before; });
}

void CopyFromScreen(HWND window, CMemoryBitmap& bitmap)
{
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    HDC screen = GetDC(nullptr);
    BitBlt(bitmap.Dc(), 0, 0, bitmap.Width(), bitmap.Height(), screen, corner.x, corner.y, SRCCOPY);
    ReleaseDC(nullptr, screen);
    // GDI batches its calls, so the flush completes the copy before the bitmap's pixels are read.
    GdiFlush();
}

std::unique_ptr<CViewFixture> StartBenchmarkView(const char* renderer)
{
    ViewFixtureOptions options;
    options.renderer = renderer;
    options.libraries = {kD3D9Library, kGLLibrary};
    options.width = 640;
    options.height = 480;
    auto ui = std::make_unique<CViewFixture>(options);
    const CRendererList& renderers = ui->View()->Renderers();
    const int current = renderers.CurrentIndex();
    // Another renderer may be running instead, so the name is compared, after the index check that
    // keeps a negative index out of the list.
    if (current < 0 || renderers.Entries()[std::size_t(current)].name != renderer) {
        std::printf("%-12s did not start here; skipped\n", renderer);
        return nullptr;
    }
    return ui;
}

} // namespace kinovane::testing
