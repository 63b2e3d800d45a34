// Face groups, smoothing groups and selection groups. Faces name a face group
// or a smoothing group by its object ID and a selection group by a bit of
// their selGroup mask; the objects themselves hold only what the table of
// each class lists.
#pragma once

#include "model/ModelObject.h"

#include <atomic>
#include <string>

namespace kinovane {

class CGroup final : public CModelObject<IGroup> {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    STDMETHODIMP get_ID(ULONG* pVal) noexcept override { return GetID(pVal); }
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }

    // Clears the group from the faces of every mesh of its model.
    HRESULT OnDestroying(CUserObject* parent, DWORD flags) noexcept override;

protected:
    HRESULT ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
};

class CSmoothingGroup final : public CModelObject<ISmoothingGroup> {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    STDMETHODIMP get_ID(ULONG* pVal) noexcept override { return GetID(pVal); }
    STDMETHODIMP get_Threshold(float* pVal) noexcept override;
    // Clamped to 0 to 180 degrees; an unchanged value raises nothing.
    STDMETHODIMP put_Threshold(float newVal) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }

    // The threshold a new group gets from its creator, stored as given.
    void InitThreshold(float threshold) noexcept;
    HRESULT OnDestroying(CUserObject* parent, DWORD flags) noexcept override;

protected:
    HRESULT ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;

private:
    float threshold_ = 180.0f;
};

class CSelectionGroup final : public CModelObject<ISelectionGroup> {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override;
    STDMETHODIMP put_Desc(BSTR newVal) noexcept override;
    STDMETHODIMP get_index(LONG* pVal) noexcept override;
    STDMETHODIMP put_index(LONG newVal) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }

protected:
    HRESULT ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;

private:
    // The mask bit of this group among the sixteen; 0 for an index beyond them.
    USHORT MaskBit() const noexcept;

    std::atomic<LONG> index_{0};
    std::wstring desc_;
    bool hasDesc_ = false;
};

} // namespace kinovane
