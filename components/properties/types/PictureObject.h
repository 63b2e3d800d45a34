// The picture object's interface as the library's own code reaches it.
#pragma once

#include "Properties_h.h"

// IQdPicture with the slot that the type library does not describe: the
// picture types hand a picture object over without a file. Its IID is
// IQdPicture's: the slot follows the described ones in the same table.
struct IQdPictureObject : public IQdPicture {
    // Path becomes that of the object when it is itself a picture object,
    // else null; the object becomes the held picture.
    virtual HRESULT STDMETHODCALLTYPE SetPictureObject(IUnknown* picture) = 0;
};
__CRT_UUID_DECL(IQdPictureObject, 0xC36222C4, 0x7389, 0x11D5, 0xA1, 0xED, 0x00, 0x20, 0x78, 0x18, 0x51, 0xAC)
