// The play bar in the frame: made with the other hosted windows, held by its
// pane, given the host once the first character stands, shown the selected
// animation, and the road of the host's playback slots. Its "Time" changes
// move the 3D view's time.
#include "MainFrame.h"

#include "AnimationView.h"
#include "CharacterView.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

namespace kinovane::shell {

void CMainFrame::CreateAnimationBar() noexcept
{
    ComPtr<views::CAnimationView> bar;
    if (FAILED(views::CAnimationView::Create(bar.put())) || !bar)
        return;
    HWND window = bar->CreateViewWindow(PaneParent(), RECT{0, 0, 250, 250});
    if (!window)
        return;
    animationBar_ = bar;
    animationBarWindow_ = window;
}

void CMainFrame::AdviseAnimationBar() noexcept
{
    if (!animationBar_)
        return;
    try {
        animationBarEvents_ =
            std::make_unique<CSinkAdvise>(static_cast<IAnimationView*>(animationBar_.Get()),
                                          static_cast<CControlSinkPart*>(this), __uuidof(CControlSinkPart));
    } catch (...) {
        // Out of memory: the bar's changes go unheard.
    }
}

void CMainFrame::ReleaseAnimationBar() noexcept
{
    if (animationBar_) {
        animationBar_->SetEditCharacter(nullptr);
        BestEffort(animationBar_->putref_Animation(nullptr));
    }
    animationBarEvents_.reset();
    if (animationBarWindow_)
        DestroyWindow(animationBarWindow_);
    animationBarWindow_ = nullptr;
    animationBar_ = nullptr;
}

void CMainFrame::ShowSelectedAnimation() noexcept
{
    if (animationBar_)
        BestEffort(animationBar_->putref_Animation(selectedAnimation_.Get()));
}

bool CMainFrame::OnAnimationBarChange(IDispatch* source, LPCWSTR name) noexcept
{
    if (!animationBar_ || !source || !SameComObject(source, static_cast<IAnimationView*>(animationBar_.Get())))
        return false;
    ULONG time = 0;
    if (name && _wcsicmp(name, L"Time") == 0 && view_ && SUCCEEDED(animationBar_->get_Time(&time)))
        BestEffort(view_->put_Time(time));
    return true;
}

STDMETHODIMP CMainFrame::IsAnimating(SHORT* pAnimating) noexcept
{
    if (pAnimating)
        *pAnimating = 0;
    if (!animationBar_)
        return E_FAIL;
    return animationBar_->get_Play(pAnimating);
}

STDMETHODIMP CMainFrame::StartAnimation(SHORT direction) noexcept
{
    return animationBar_ ? animationBar_->put_Play(direction) : E_FAIL;
}

} // namespace kinovane::shell
