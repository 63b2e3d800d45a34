#include "meshkeys/MeshKeyUndo.h"

#include "UndoUnitSink.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace kinovane {

namespace {

class CMeshVertexUndoUnit final : public CComObject<IOleUndoUnit> {
public:
    HRESULT Init(IUnknown* list, LONG frame, LONG first, LONG end, LPCWSTR description);

    STDMETHODIMP Do(IOleUndoManager*) noexcept override;
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override
    {
        if (!pBstr)
            return E_POINTER;
        *pBstr = SysAllocString(description_.c_str());
        return *pBstr ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    // The key's vertex count and its vertices first .. end - 1 (those it has).
    struct State {
        LONG count = 0;
        std::vector<tagVertex3d> run;
    };
    HRESULT Read(IMeshKey* key, State& out);
    HRESULT Write(IMeshKey* key, const State& state);

    std::wstring description_;
    LONG frame_ = 0, first_ = 0, end_ = 0;
    DWORD listID_ = 0xFFFFFFFF;
    ComPtr<IUserObject> root_;
    State recorded_;
};

HRESULT CMeshVertexUndoUnit::Read(IMeshKey* key, State& out)
{
    out.count = 0;
    key->GetNumVertices(&out.count);
    const LONG have = std::clamp(out.count - first_, LONG(0), end_ - first_);
    out.run.assign(size_t(have), tagVertex3d{});
    return have > 0 ? key->GetVertexRange(out.run.data(), first_, have) : S_OK;
}

HRESULT CMeshVertexUndoUnit::Write(IMeshKey* key, const State& state)
{
    std::vector<tagVertex3d> all(size_t(std::max<LONG>(state.count, 0)));
    LONG current = 0;
    key->GetNumVertices(&current);
    const LONG keep = std::min(current, state.count);
    if (keep > 0)
        key->GetVertexRange(all.data(), 0, keep);
    for (size_t i = 0; i < state.run.size() && size_t(first_) + i < all.size(); ++i)
        all[size_t(first_) + i] = state.run[i];
    tagVertex3d none{};
    return key->SetVertices(all.empty() ? &none : all.data(), nullptr, LONG(all.size()));
}

HRESULT CMeshVertexUndoUnit::Init(IUnknown* list, LONG frame, LONG first, LONG end, LPCWSTR description)
{
    ComPtr<IUserObject> object;
    ComPtr<IMeshKeyList> keys;
    if (!list || FAILED(list->QueryInterface(IID_PPV_ARGS(object.put()))) ||
        FAILED(list->QueryInterface(IID_PPV_ARGS(keys.put()))))
        return E_INVALIDARG;
    if (first < 0 || end < first)
        return E_INVALIDARG;
    ComPtr<IUserClassRoot> root;
    if (FAILED(object->GetRoot(root.put())) || !root || FAILED(root.As(&root_)))
        return E_FAIL;
    object->GetID(&listID_);
    description_ = description ? description : L"";
    frame_ = frame, first_ = first, end_ = end;
    ComPtr<IMeshKey> key;
    if (HRESULT hr = keys->GetKeyValue(frame, key.put()); FAILED(hr))
        return hr;
    return Read(key.Get(), recorded_);
}

STDMETHODIMP CMeshVertexUndoUnit::Do(IOleUndoManager*) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        ComPtr<IUserObject> object;
        ComPtr<IMeshKeyList> list;
        if (FAILED(root_->GetObjectByID(listID_, object.put())) || !object ||
            FAILED(object->QueryInterface(IID_PPV_ARGS(list.put()))))
            return E_FAIL;
        ComPtr<IMeshKey> key;
        if (SUCCEEDED(list->GetKeyValue(frame_, key.put()))) {
            State current;
            Read(key.Get(), current);
            Write(key.Get(), recorded_);
            recorded_ = std::move(current);
        }
        list->FireChangeEvent();
        return S_OK;
    });
}

} // namespace

HRESULT AddMeshVertexUndoUnit(IUnknown* list, LONG frame, LONG first, LONG end, LPCWSTR description,
                              LONG /*reserved*/) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        ComPtr<IUserObject> object;
        ComPtr<IUserClassRoot> root;
        ComPtr<IUndoUnitSink> sink;
        if (!list || FAILED(list->QueryInterface(IID_PPV_ARGS(object.put()))) || FAILED(object->GetRoot(root.put())) ||
            !root || FAILED(root->QueryInterface(IID_PPV_ARGS(sink.put()))))
            return E_FAIL;
        ComPtr<CMeshVertexUndoUnit> unit;
        unit.Attach(new CMeshVertexUndoUnit());
        if (HRESULT hr = unit->Init(list, frame, first, end, description); FAILED(hr))
            return hr;
        return sink->AddUndoUnit(unit.Get());
    });
}

} // namespace kinovane
