// The "Customize User Interface" window over the frame: what the window asks
// of the frame, and the choice of hidden objects kept between openings.
#include "MainFrame.h"

#include "CustomizeWindow.h"
#include "com/BestEffort.h"

namespace kinovane::shell {

namespace {

class CFrameCustomizeOwner final : public ICustomizeOwner {
public:
    explicit CFrameCustomizeOwner(CMainFrame& frame) noexcept : frame_(frame) {}

    HWND OwnerWindow() noexcept override { return frame_.Window(); }
    ComPtr<IUserClassRoot> UserInterfaceRoot() noexcept override
    {
        ComPtr<IUserObject> top;
        ComPtr<IUserClassRoot> root;
        if (SUCCEEDED(frame_.GetUserInterface(top.put())) && top)
            BestEffort(top->QueryInterface(IID_PPV_ARGS(root.put())));
        return root;
    }
    HRESULT SaveUserInterfaceFile() noexcept override { return frame_.SaveUserInterfaceFile(); }
    HRESULT ResetUserInterface() noexcept override { return frame_.ResetUserInterface(); }

private:
    CMainFrame& frame_;
};

} // namespace

INT_PTR CMainFrame::OpenCustomizeWindow(IUserObject* start) noexcept
{
    CFrameCustomizeOwner owner(*this);
    ComPtr<CCustomizeWindow> window;
    if (FAILED(CCustomizeWindow::Create(owner, static_cast<IEditCharacter*>(static_cast<CHostPart*>(this)), window)))
        return 0;
    window->SetStartObject(start);
    window->SetInitialShowHidden(showHiddenObjects_);
    const INT_PTR result = window->RunModal();
    showHiddenObjects_ = window->ShowHidden();
    return result;
}

} // namespace kinovane::shell
