/*
 * Undoes and redoes a change to a run of one key's vertices. AddMeshVertexUndoUnit finds the undo
 * sink at the root of the list's tree, has Init copy the key's present state into a new unit, and
 * hands that unit over, so it must be called before the vertices change. Do looks up the list and
 * key again, reads the key as it now stands, writes the recorded state and keeps what it read, so
 * one unit serves both directions.
 */
#include "meshkeys/MeshKeyUndo.h"

#include "UndoUnitSink.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "meshkeys/MeshKey.h"
#include "tree/Locks.h"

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
        // An empty description still gives a BSTR, so null here means that the allocation failed.
        // The caller frees the string.
        return *pBstr ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    // The key's vertex count, its vertices first .. end - 1 (those it has),
    // and its normals and flags as they were: a step that gives back the
    // vertices gives back the normals that went with them, bit for bit.
    struct State {
        LONG count = 0;
        std::vector<tagVertex3d> run;
        MeshKeyState rest;
    };
    void Read(CMeshKey* key, State& out);
    void Write(CMeshKey* key, State& state);

    std::wstring description_;
    LONG frame_ = 0, first_ = 0, end_ = 0;
    DWORD listID_ = 0xFFFFFFFF;
    ComPtr<IUserObject> root_;
    State recorded_;
};

// Gives null for a null key and for an IMeshKey that is not a CMeshKey; callers must check.
CMeshKey* KeyRecord(IMeshKey* key) noexcept
{
    return dynamic_cast<CMeshKey*>(key);
}

void CMeshVertexUndoUnit::Read(CMeshKey* key, State& out)
{
    CTreeLockGuard lock;
    const std::vector<tagVertex3d>& vertices = key->Vertices();
    out.count = LONG(vertices.size());
    // With 10 vertices and a run of 8 .. 11 (end_ 12), 2 are kept; a run that starts past the last
    // vertex keeps none. std::clamp needs end_ >= first_, which Init checks.
    const LONG have = std::clamp(out.count - first_, LONG(0), end_ - first_);
    out.run.clear();
    if (have > 0)
        out.run.assign(vertices.begin() + first_, vertices.begin() + first_ + have);
    out.rest.vertices.clear();
    out.rest.normals = key->Normals();
    out.rest.flags = key->flags;
    out.rest.normalTableBuild = key->NormalTableBuild();
}

// Vertices outside the run keep their present values. Undoing a cut from 10 vertices to 6,
// recorded with first 6 and end 10, resizes to 10 and refills 6 .. 9; the redo state has count 6
// and an empty run, so it only shrinks.
void CMeshVertexUndoUnit::Write(CMeshKey* key, State& state)
{
    CTreeLockGuard lock;
    std::vector<tagVertex3d> all = key->Vertices();
    all.resize(size_t(std::max<LONG>(state.count, 0)));
    for (size_t i = 0; i < state.run.size() && size_t(first_) + i < all.size(); ++i)
        all[size_t(first_) + i] = state.run[i];
    // Read leaves `rest.vertices` empty, so the full array has to be put there before the
    // exchange.
    state.rest.vertices = std::move(all);
    key->ExchangeState(state.rest);
    // What the exchange handed back is dropped, because Do keeps the other side from its own Read.
    state.rest = {};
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
    // Read works from first_ and end_, so they must be set before the call below.
    frame_ = frame, first_ = first, end_ = end;
    ComPtr<IMeshKey> key;
    if (HRESULT hr = keys->GetKeyValue(frame, key.put()); FAILED(hr))
        return hr;
    CMeshKey* record = KeyRecord(key.Get());
    if (!record)
        return E_FAIL;
    Read(record, recorded_);
    return S_OK;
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
        if (SUCCEEDED(list->GetKeyValue(frame_, key.put())))
            if (CMeshKey* record = KeyRecord(key.Get())) {
                // The present state is read before Write overwrites it, then becomes the recorded
                // one for the next run. If the key is gone, the unit keeps its state and the
                // change event still fires.
                State current;
                Read(record, current);
                Write(record, recorded_);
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
        // A unit whose Init fails, for instance because the list has no key at `frame`, never
        // reaches the sink.
        if (HRESULT hr = unit->Init(list, frame, first, end, description); FAILED(hr))
            return hr;
        return sink->AddUndoUnit(unit.Get());
    });
}

} // namespace kinovane
