// KeyToolDrag.h - what the key tools (Rotate Key, Translate Key, Scale Key)
// offer to callers that drive them without the mouse, such as the animation
// editors: a bracket of one undo group around any number of applied values.
#pragma once

#include "Kinovane_h.h"

struct IKeyToolDrag : public IUnknown {
    // Nested; the first call opens the undo group named after the tool and
    // collects the selected bones' keys at the current frame.
    virtual HRESULT STDMETHODCALLTYPE Begin() = 0;
    // The last call repeats the change on the frames ApplyTo names and
    // closes the group (committed when a key was touched).
    virtual HRESULT STDMETHODCALLTYPE End() = 0;
    // Stores the three values in the tool's angles, offsets or factors and
    // applies them once; `reserved` is not used.
    virtual HRESULT STDMETHODCALLTYPE Move(float x, float y, float z, LONG reserved) = 0;
};
__CRT_UUID_DECL(IKeyToolDrag, 0x9c734b1c, 0xf6d5, 0x4cdb, 0xae, 0xfd, 0xc4, 0xc3, 0x8b, 0x8b, 0x5e, 0xf3)
