// KeyFrameListRuns.h - how an importer hands a key-frame list a run of keys
// in one call instead of one call a key.
#pragma once

#include "KeyFrameListInterface.h"

struct IKeyFrameListRuns : public IUnknown {
    // Creates `count` keys as CreateFrameEx creates each with default
    // parameters, in order: key i at frames[i] with the `numValues` floats
    // from values + i x numValues (null values: every key the default). The
    // list takes the tree lock once for the run and announces no more than
    // the keys made one by one would. A key that CreateFrameEx would refuse
    // is skipped and the first such error returned; E_FAIL, and nothing
    // created, while the list is disabled; E_INVALIDARG for a negative count
    // or count of values, E_POINTER for missing frames.
    virtual HRESULT STDMETHODCALLTYPE CreateFrames(LONG count, const LONG* frames, const float* values,
                                                   LONG numValues) = 0;
};

__CRT_UUID_DECL(IKeyFrameListRuns, 0x41c30aa8, 0x831a, 0x4971, 0x8c, 0xb6, 0x7a, 0x9f, 0x99, 0x41, 0xb0, 0x91)
