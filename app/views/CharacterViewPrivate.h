// The ten operations that follow ICharacterView's in the view's own table;
// code inside the view calls them through it.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {
class CUiElement;
}

struct ICharacterViewPrivate : public ICharacterView {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    // Rebuilds the material caches after the texture caches.
    virtual HRESULT STDMETHODCALLTYPE RefreshMaterialCache() = 0;
    // Every sink of the render point: OnRender, then OnViewChanged; every
    // sink of the post-render point: OnPostRender.
    virtual HRESULT STDMETHODCALLTYPE FireOnRender(SHORT pane, SHORT viewDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE FireOnViewChanged(SHORT pane, SHORT viewDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE FireOnPostRender(SHORT pane, SHORT viewDir) = 0;
    // A repaint of `node` (a pane, or the whole view's root) at the next tick.
    virtual HRESULT STDMETHODCALLTYPE ScheduleRedraw(kinovane::CUiElement* node) = 0;
    // Every sink of the property point: PropertyChanged(view, dispid, name).
    virtual HRESULT STDMETHODCALLTYPE FirePropertyChanged(DISPID dispid, LPCWSTR name) = 0;
};

__CRT_UUID_DECL(ICharacterViewPrivate, 0x846b2524, 0x6967, 0x4720, 0xa0, 0x78, 0xd2, 0x35, 0x4b, 0x87, 0xcc, 0x1c)
