// The one base of the undo units that plug-ins make for what the model's own
// units (taken by locking a part in an edit transaction) do not keep: the
// unit's description, its target found again by object ID through the tree's
// root whenever it runs (an object removed and brought back by another step
// is a new instance with the old ID), and the hand-over of a new unit to the
// root, which adds it to the open transaction's step. A unit whose code lives
// in a plug-in also holds the plug-in's module lock as a member, so that the
// library stays loaded while the undo history holds the unit.
#pragma once

#include "Kinovane_h.h"
#include "UndoUnitSink.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <new>
#include <string>

namespace kinovane {

class CPluginUndoUnit : public CComObject<IOleUndoUnit> {
public:
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override;
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

    // The object's ID in its tree; 0xFFFFFFFF for none.
    static DWORD IdOf(IUnknown* object) noexcept;

protected:
    // Keeps the root of `target`'s tree, the target's ID and the description;
    // E_FAIL when the target lies in no tree.
    HRESULT Bind(IUnknown* target, const wchar_t* description) noexcept;
    // The object of the tree with the ID, asked for I; null when it is gone.
    template <class I>
    ComPtr<I> Find(DWORD id) const noexcept
    {
        ComPtr<IUserObject> object;
        ComPtr<I> found;
        if (root_ && id != kNoId && SUCCEEDED(root_->GetObjectByID(id, object.put())) && object &&
            FAILED(object.As(&found)))
            found = nullptr;
        return found;
    }
    // The bound target as it is now; null when it is gone.
    template <class I>
    ComPtr<I> Target() const noexcept
    {
        return Find<I>(targetId_);
    }

private:
    static constexpr DWORD kNoId = 0xFFFFFFFF;
    std::wstring description_;
    ComPtr<IUserObject> root_;
    DWORD targetId_ = kNoId;
};

// The undo-unit entry of the root of `object`'s tree; null without one.
ComPtr<IUndoUnitSink> UndoUnitSinkOf(IUnknown* object) noexcept;

// Makes a `Unit`, lets `init(unit)` bind and record it and hands it to the
// root of `target`'s tree. Nothing is made without a root that takes units;
// a failed recording discards the unit.
template <class Unit, class Init>
HRESULT AddPluginUndoUnit(IUnknown* target, Init&& init) noexcept
{
    ComPtr<IUndoUnitSink> sink = UndoUnitSinkOf(target);
    if (!sink)
        return E_FAIL;
    ComPtr<Unit> unit;
    unit.Attach(new (std::nothrow) Unit());
    if (!unit)
        return E_OUTOFMEMORY;
    if (HRESULT hr = ComBoundary([&] { return init(*unit.Get()); }); FAILED(hr))
        return hr;
    return sink->AddUndoUnit(unit.Get());
}

} // namespace kinovane
