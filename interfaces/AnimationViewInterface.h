// The play bar's automation interface: the animation it shows, playback
// direction, the current frame and time, and looping. A dual interface whose
// operations stand in the order below after those of IDispatch.
#pragma once

#include "Kinovane_h.h"

struct IAnimationView : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Animation(IAnimation** animation) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_Animation(IAnimation* animation) = 0;
    // 0 stopped, 1 forward, -1 backward.
    virtual HRESULT STDMETHODCALLTYPE get_Play(SHORT* play) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Play(SHORT play) = 0;
    // Frames count from 1.
    virtual HRESULT STDMETHODCALLTYPE get_Frame(LONG* frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Frame(LONG frame) = 0;
    // Milliseconds.
    virtual HRESULT STDMETHODCALLTYPE get_Time(ULONG* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Looping(VARIANT_BOOL* looping) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Looping(VARIANT_BOOL looping) = 0;
};

__CRT_UUID_DECL(IAnimationView, 0x503489fa, 0x4f18, 0x47b0, 0x9d, 0x65, 0x3d, 0xe1, 0x14, 0x27, 0xb2, 0x34)
