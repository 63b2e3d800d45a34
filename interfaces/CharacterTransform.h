// CharacterTransform.h - moving, turning, scaling and mirroring a whole
// character (its top bones and its default mesh) as one undoable step, for
// the format plug-ins that convert between coordinate systems.
#pragma once

#include "Kinovane_h.h"

struct ICharacterTransform : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE MoveCharacter(float x, float y, float z) = 0;
    // Angles in degrees about the fixed axes X, then Y, then Z, through the centre.
    virtual HRESULT STDMETHODCALLTYPE RotateCharacter(float x, float y, float z, tagVertex3d center) = 0;
    virtual HRESULT STDMETHODCALLTYPE ScaleCharacter(float x, float y, float z, tagVertex3d center) = 0;
    // Each flag non-zero mirrors across the plane of that axis through the centre.
    virtual HRESULT STDMETHODCALLTYPE MirrorCharacter(LONG mirrorX, LONG mirrorY, LONG mirrorZ, tagVertex3d center) = 0;
};

__CRT_UUID_DECL(ICharacterTransform, 0x6142277f, 0x8718, 0x4ac0, 0x87, 0xa9, 0x19, 0xe9, 0x6a, 0x85, 0xa6, 0xa6)
