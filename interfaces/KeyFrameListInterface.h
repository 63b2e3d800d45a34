// KeyFrameListInterface.h - one key-frame track of a bone in an animation, and the
// switch that enables it.
#pragma once

#include "Kinovane_h.h"

// Gives callers one animation track as keys that sit at frame numbers, each carrying a row of
// floats and a set of spline parameters. Keys are addressed by frame, not by index, and values
// pass through caller-owned float arrays whose length goes along as a count. The on/off switch is
// a separate interface that does not derive from the list, so a caller holding one gets the other
// through QueryInterface.
struct tagKeyParams {
    ULONG flags;
    float tension;
    float continuity;
    float bias;
    float easeto;
    float easefrom;
};

struct IKeyFrameList : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE LockFrames(ULONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockFrames() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumValues(LONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumFrames(LONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNumFrames(LONG numFrames) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLength(LONG* pVal) = 0;
    // numValues counts floats, not bytes: an array of 3 floats is passed as 3, not 12.
    virtual HRESULT STDMETHODCALLTYPE GetValues(LONG frame, float* pvalues, LONG numValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValues(LONG frame, const float* pvalues, LONG numValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInterpolatedValuesByFrame(LONG frame, float* pvalues, LONG numValues) = 0;
    // Keys are placed by frame number, so a time needs framesPerSec before it can be located
    // between them.
    virtual HRESULT STDMETHODCALLTYPE GetInterpolatedValuesByTime(ULONG Time, float framesPerSec, float* pvalues,
                                                                  LONG numValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFirstFrame(LONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastFrame(LONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrevFrame(LONG frame, LONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNextFrame(LONG frame, LONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateFrame(LONG frame, const float* pvalues, LONG numValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFrame(LONG frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAllFrames() = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyFrame(LONG srcFrame, LONG destFrame) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveFrame(LONG frame, LONG destFrame) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReverseFrames(LONG frame0, LONG frame1) = 0;
    virtual HRESULT STDMETHODCALLTYPE ScaleList(float scale) = 0;
    // Edits made under an IEditScope lock need no call here for that purpose, since the outermost
    // Commit notifies each locked list once.
    virtual HRESULT STDMETHODCALLTYPE FireChangeEvent() = 0;
    // With no out parameter, the answer can only be the HRESULT; SUCCEEDED would also accept
    // S_FALSE.
    virtual HRESULT STDMETHODCALLTYPE FrameExists(LONG frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParams(LONG frame, tagKeyParams* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParams(LONG frame, const tagKeyParams* pVal) = 0;
    // IKeyFrameListRuns::CreateFrames follows this call's rules for each key, with default
    // parameters.
    virtual HRESULT STDMETHODCALLTYPE CreateFrameEx(LONG frame, const tagKeyParams* pparams, const float* pvalues,
                                                    LONG numValues) = 0;
};

__CRT_UUID_DECL(IKeyFrameList, 0x8d793e27, 0xf5b4, 0x4667, 0xb4, 0xbd, 0x5f, 0x9f, 0x0d, 0x33, 0xc9, 0xd6)

struct IKeyFrameListEnable : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* pVal) = 0;
    // Automation's true is VARIANT_TRUE (-1), not TRUE (1). While the list is disabled,
    // CreateFrames answers E_FAIL and creates nothing.
    virtual HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL newVal) = 0;
};

__CRT_UUID_DECL(IKeyFrameListEnable, 0x75f0714d, 0x2af3, 0x40c8, 0x8f, 0x17, 0x49, 0xc9, 0x47, 0x7d, 0xbb, 0xb9)
