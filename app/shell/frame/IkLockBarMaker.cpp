#include "IkLockBarMaker.h"

#include "IkLockBar.h"
#include "bonepopup/BonePopup.h"

#include <memory>
#include <new>

namespace kinovane::shell {

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT kShowDelay = 150;
// The bar's client area is 14 dialog units high.
constexpr int kClientDialogUnits = 14;

class CBonePopupBar final : public CIkLockBar {
public:
    HRESULT Open(IEditCharacter* host, HWND owner, POINT place) noexcept override
    {
        RECT frame{0, 0, 0, MulDiv(kClientDialogUnits, HIWORD(GetDialogBaseUnits()), 8)};
        AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_TOOLWINDOW);
        const RECT rect{place.x, place.y, place.x + 1, place.y + (frame.bottom - frame.top)};
        if (const HRESULT hr = popup_.Create(host, owner, rect); FAILED(hr))
            return hr;
        // Shown by its timer, without activation, so the view keeps the focus.
        SetTimer(popup_.Handle(), kShowTimer, kShowDelay, nullptr);
        return S_OK;
    }
    void SetBone(IUserObject* bone) noexcept override { popup_.SetMarkedBone(bone); }
    HWND Window() const noexcept override { return popup_.Exists() ? popup_.Handle() : nullptr; }

private:
    CBonePopup popup_;
};

} // namespace

void InstallIkLockBarMaker() noexcept
{
    static bool installed = false;
    if (installed)
        return;
    try {
        SetIkLockBarMaker([]() -> std::unique_ptr<CIkLockBar> { return std::make_unique<CBonePopupBar>(); });
        installed = true;
    } catch (const std::bad_alloc&) {
        // The tool works without its bar.
    }
}

} // namespace kinovane::shell
