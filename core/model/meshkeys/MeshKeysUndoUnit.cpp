// The undo unit of every key of a mesh's key lists, kept whole. A change of
// the mesh's shape fits its keys to it (their vertex counts and normals);
// the unit recorded with the change gives back the keys exactly as the
// change found them, and redoing the change exactly as it left them, however
// often the keys are read or fitted in between.
#include "meshkeys/MeshKeyUndo.h"

#include "UndoUnitSink.h"
#include "com/ComObject.h"
#include "meshkeys/MeshKeyList.h"

#include <string>
#include <vector>

namespace kinovane {

namespace {

class CMeshKeysUndoUnit final : public CComObject<IOleUndoUnit> {
public:
    HRESULT Init(const std::vector<ComPtr<CMeshKeyList>>& lists);

    STDMETHODIMP Do(IOleUndoManager*) noexcept override;
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override
    {
        if (!pBstr)
            return E_POINTER;
        *pBstr = SysAllocString(L"");
        return *pBstr ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    struct Key {
        LONG frame;
        MeshKeyState state;
    };
    // A list is found again by its object ID, its keys by their frames.
    struct List {
        DWORD id;
        std::vector<Key> keys;
    };

    ComPtr<IUserObject> root_;
    std::vector<List> lists_;
};

HRESULT CMeshKeysUndoUnit::Init(const std::vector<ComPtr<CMeshKeyList>>& lists)
{
    for (const ComPtr<CMeshKeyList>& list : lists) {
        IUserObject* object = list->AsUserObject();
        if (!root_) {
            ComPtr<IUserClassRoot> root;
            if (FAILED(object->GetRoot(root.put())) || !root || FAILED(root.As(&root_)))
                return E_FAIL;
        }
        List kept{0, {}};
        object->GetID(&kept.id);
        for (const auto& [frame, key] : list->LinkedKeys())
            kept.keys.push_back({frame, key->State()});
        lists_.push_back(std::move(kept));
    }
    return root_ ? S_OK : E_FAIL;
}

STDMETHODIMP CMeshKeysUndoUnit::Do(IOleUndoManager*) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        for (List& kept : lists_) {
            ComPtr<IUserObject> object;
            ComPtr<IMeshKeyList> face;
            if (FAILED(root_->GetObjectByID(kept.id, object.put())) || !object ||
                FAILED(object->QueryInterface(IID_PPV_ARGS(face.put()))))
                continue;
            auto* list = dynamic_cast<CMeshKeyList*>(face.Get());
            if (!list)
                continue;
            // A key that is no longer there keeps nothing: what the unit held
            // for it would no longer belong to either side of the step.
            std::erase_if(kept.keys, [list](Key& key) {
                ComPtr<CMeshKey> present = list->KeyAtFrame(key.frame);
                if (!present)
                    return true;
                present->ExchangeState(key.state);
                return false;
            });
            list->FireChangeEvent();
        }
        return S_OK;
    });
}

} // namespace

HRESULT AddMeshKeysUndoUnit(const std::vector<ComPtr<CMeshKeyList>>& lists) noexcept
{
    if (lists.empty())
        return S_FALSE;
    return ComBoundary([&]() -> HRESULT {
        ComPtr<IUserClassRoot> root;
        ComPtr<IUndoUnitSink> sink;
        if (FAILED(lists.front()->AsUserObject()->GetRoot(root.put())) || !root ||
            FAILED(root->QueryInterface(IID_PPV_ARGS(sink.put()))))
            return E_FAIL;
        ComPtr<CMeshKeysUndoUnit> unit;
        unit.Attach(new CMeshKeysUndoUnit());
        if (HRESULT hr = unit->Init(lists); FAILED(hr))
            return hr;
        return sink->AddUndoUnit(unit.Get());
    });
}

} // namespace kinovane
