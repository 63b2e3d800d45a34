// A render sink that draws one character in every pane, solid and scaled
// up twenty times, as the benchmarks' views show it.
#pragma once

#include "ViewDrawing.h"
#include "ViewEnums.h"
#include "com/ComObject.h"
#include "math/Math3d.h"

namespace kinovane::testing {

class CCharacterRenderSink final : public CComObject<IViewRenderSink> {
public:
    CCharacterRenderSink(ICharacterView* view, ICharacter* character) : view_(view), character_(character) {}
    STDMETHODIMP OnRender(SHORT pane, SHORT) noexcept override
    {
        CMat4 world = CMat4::FromScaling(20, 20, 20);
        return view_->RenderCharacter(pane, character_, nullptr, &world, 0, nullptr, renderSolid, 0);
    }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }

private:
    ICharacterView* view_;
    ICharacter* character_;
};

} // namespace kinovane::testing
