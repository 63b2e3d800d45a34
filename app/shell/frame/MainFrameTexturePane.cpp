// The "Textures" pane in the frame and the "Show Texture" window it opens:
// the pane's view is made hidden with the other hosted windows, held by its
// tab, given the object clipboard, the frame's selection and menu sinks and
// the host (through whose texture events it follows the active character),
// and let go before the frame goes. A double click on a texture shows it in
// the one picture window, made when the frame holds none.
#include "MainFrame.h"

#include "PictureWindow.h"
#include "TextureView.h"
#include "clipboard/ObjectClipboard.h"
#include "com/BestEffort.h"

namespace kinovane::shell {

void CMainFrame::CreateTextureView() noexcept
{
    ComPtr<views::CTextureView> view;
    if (FAILED(views::CTextureView::Create(view.put())) || !view)
        return;
    HWND window = view->CreateViewWindow(PaneParent(), RECT{0, 0, 250, 250});
    if (!window)
        return;
    // Its tab waits behind the Animations tab; the tab pane shows it.
    ShowWindow(window, SW_HIDE);
    textureView_ = view;
    textureViewWindow_ = window;
}

void CMainFrame::HostTextureView(IQdPane* pane) noexcept
{
    if (!textureView_ || !pane)
        return;
    BestEffort(pane->put_WindowHandle(textureViewWindow_));
    BestEffort(pane->putref_Control(static_cast<ITextureView*>(textureView_.Get())));
}

void CMainFrame::BindTextureView() noexcept
{
    if (!textureView_)
        return;
    IUnknown* source = static_cast<ITextureView*>(textureView_.Get());
    const struct {
        IUnknown* sink;
        IID iid;
    } sinks[] = {
        {static_cast<CControlSinkPart*>(this), __uuidof(CControlSinkPart)},
        {static_cast<ITextureViewEventSink*>(this), __uuidof(ITextureViewEventSink)},
    };
    for (const auto& sink : sinks)
        try {
            textureViewEvents_.push_back(std::make_unique<CSinkAdvise>(source, sink.sink, sink.iid));
        } catch (...) {
            // Out of memory: that sink stays unadvised.
        }
    ComPtr<IUnknown> clipboard;
    if (clipboard_)
        BestEffort(clipboard_->QueryInterface(__uuidof(IUnknown), clipboard.put_void()));
    textureView_->SetClipboard(clipboard.Get());
    textureView_->SetEditCharacter(static_cast<CHostPart*>(this));
}

void CMainFrame::ReleaseTextureView() noexcept
{
    if (textureView_) {
        textureView_->SetEditCharacter(nullptr);
        textureView_->SetClipboard(nullptr);
    }
    textureViewEvents_.clear();
    if (textureViewWindow_)
        DestroyWindow(textureViewWindow_);
    textureViewWindow_ = nullptr;
    textureView_ = nullptr;
}

views::CPictureWindow* CMainFrame::PictureWindow() const noexcept
{
    // The held object is the frame's picture window unless something else
    // took the place.
    const IUnknown* held = HeldModelessWindow(ModelessWindow::ShowTexture);
    return pictureWindow_ && held == static_cast<IKinovaneEvents*>(pictureWindow_.Get()) ? pictureWindow_.Get()
                                                                                         : nullptr;
}

void CMainFrame::ShowPicture(ITexture* texture) noexcept
{
    ComPtr<views::CPictureWindow> picture(PictureWindow());
    if (!picture && FAILED(views::CPictureWindow::Create(picture.put())))
        return;
    picture->SetPicture(static_cast<CHostPart*>(this), texture);
    if (!picture->Handle()) {
        HWND window = picture->CreateModeless(window_);
        if (!window)
            return;
        pictureWindow_ = picture;
        AttachModelessWindow(ModelessWindow::ShowTexture, static_cast<IKinovaneEvents*>(picture.Get()), window);
        ShowWindow(window, SW_SHOW);
    }
    RequestCommandStateUpdate();
}

} // namespace kinovane::shell
