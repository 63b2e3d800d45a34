// A listener that carries out one method of the user interface's global
// folder: it registers with the host for the calls of that method, and
// offers the pivot and centre helpers the transforming services share.
#pragma once

#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

namespace kinovane {

// The creator holds the first reference.
class CGlobalMethodListener : public CComObject<IKinovaneEvents> {
public:
    // Keeps the host and registers for the calls of MethodName() below
    // "class:globalfolder"; returns the host's answer. A refused registration
    // leaves the cookie as the host wrote it and no calls arrive.
    HRESULT Connect(IEditCharacter* editChar) noexcept;
    // Stops the registration and returns the host's answer, or S_FALSE when
    // the listener never had a host. The cookie and the host stay: the owner
    // releases the listener next.
    HRESULT Disconnect() noexcept;

    // Method calls go to OnMethodCall; other events pass untouched.
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // The global method's name, ANSI text.
    virtual const char* MethodName() = 0;
    // The undo text for the whole object (bAll) or its selection.
    virtual LPCWSTR UndoDescription(LONG bAll) = 0;
    // Follow-up after the transform.
    virtual HRESULT AfterApply(IUserObject* target, tagMatrix* matrix, LONG bAll) = 0;
    // Transforms the target.
    virtual HRESULT Apply(IUserObject* target, tagMatrix* matrix, LONG bAll) = 0;
    // The point the transform passes through: mode 0 the origin, mode 1 the
    // target's centre (the origin when it has none), any other mode (x, y, z).
    virtual HRESULT GetPivot(IUserObject* target, LONG mode, float x, float y, float z, LONG bAll, tagVertex3d* out);
    // The centre of the target (bAll) or of its selection.
    virtual HRESULT GetCentre(IUserObject* target, LONG bAll, tagVertex3d* out) = 0;

    ULONG Cookie() const noexcept { return cookie_; }

protected:
    // One call of the method: the event's method record holds the arguments
    // and the slots for the results.
    virtual HRESULT OnMethodCall(tagVornEvent& event) = 0;

    ULONG cookie_ = 0;
    ComPtr<IEditCharacter> editChar_;
};

} // namespace kinovane
