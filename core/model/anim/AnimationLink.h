// Ties the keys of a linked bone to those of a control bone. The link hears
// key changes on its bones and writes the matching key of the other bone at
// the animation's current frame: copied as it is (Copy) or mirrored (Mirror);
// Grab and LookAt move the linked bone from the controller's world pose.
#pragma once

#include "KeyFrameListInterface.h"
#include "math/Math3d.h"
#include "model/ModelObject.h"

#include <vector>

namespace kinovane {

class CAnimationLink final : public CComInterfaces<CModelObject<IAnimationLink>, IKinovaneEvents> {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    STDMETHODIMP get_ControlBone(IBone** pVal) noexcept override;
    STDMETHODIMP putref_ControlBone(IBone* newVal) noexcept override;
    STDMETHODIMP get_LinkedBone(IBone** pVal) noexcept override;
    STDMETHODIMP putref_LinkedBone(IBone* newVal) noexcept override;
    STDMETHODIMP get_Options(LONG* pVal) noexcept override;
    // Records no undo step.
    STDMETHODIMP put_Options(LONG newVal) noexcept override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL newVal) noexcept override;
    // 86 linked and enabled, 88 linked and disabled, 87 a bone missing.
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override;
    // Writes the other bone's key at the frame; works whether the link is
    // enabled or not, and does nothing while an undo step runs.
    STDMETHODIMP Run(LONG Frame, IAnimation* pAnim, IAnimKeyList* panimKey, IUnknown* pkeys) noexcept override;

    // A key change heard on a bone runs the link at its animation's current frame.
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    void DetachSelf() noexcept override;
    void ReleaseObjectRefs() noexcept override;
    // A deleted bone leaves the link: its property is emptied with its
    // change event and undo step, so undoing the deletion links it again.
    HRESULT ClearReferencesTo(CUserObject* object) noexcept override;

private:
    enum Option : LONG { kCopy = 0, kMirror = 1, kGrab = 2, kLookAt = 3 };

    HRESULT PutBone(ComPtr<IBone>& slot, IBone* bone, const wchar_t* property) noexcept;
    HRESULT GetBone(const ComPtr<IBone>& slot, IBone** out) noexcept;
    // Stops listening and forgets the grab offsets, then listens again when
    // both bones are set and the link is enabled; a Grab link measures the
    // linked bone's offset from the controller in every animation.
    void Connect() noexcept;
    void Disconnect() noexcept;
    // Copy and Mirror: the other bone's key of the same kind. `kind` 0 is
    // rotation, 1 scaling, 2 translation.
    HRESULT CopyKey(LONG frame, IAnimation* animation, IUserObject* changed, IUserObject* control, IUserObject* linked,
                    IKeyFrameList* source, int kind, bool mirror) noexcept;
    // Grab and LookAt: the linked bone's keys from the controller's posed world matrix.
    HRESULT FollowControl(LONG frame, IAnimation* animation, IUserObject* changed, IUserObject* control,
                          IUserObject* linked, bool grab) noexcept;
    CMat4 OffsetFor(IAnimation* animation) noexcept;

    ComPtr<IBone> control_;
    ComPtr<IBone> linked_;
    LONG options_ = kCopy;
    SHORT enabled_ = -1;
    struct Connection {
        ComPtr<IUserObject> source;
        DWORD cookie = 0;
    };
    Connection connections_[2];
    struct GrabOffset {
        ComPtr<IAnimation> animation;
        CMat4 offset;
    };
    std::vector<GrabOffset> grabOffsets_;
    // Set while the link writes keys: the change events of its own writes
    // reach it again and must not start another run (two bones linked both
    // ways would otherwise write each other for ever).
    bool running_ = false;
};

} // namespace kinovane
