// The undo units of mesh-key edits: one key (created, removed or changed),
// the flags of every key of a list, and the whole set of a list's keys. Each
// finds its list again by object ID when it runs and swaps what it holds with
// what it finds, so one unit serves the undo and the following redo.
#include "meshkeys/MeshKeyUndo.h"

#include "anim/UnitToRoot.h"
#include "com/ComObject.h"
#include "undo/UndoDescription.h"
#include "undo/UndoUnits.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kinovane {

namespace {

constexpr ULONG kAllFlags = 0xFFFFFFFF;

using CMeshListUnit = CKeyEditUnit<IMeshKeyList>;

// The buffer is sized from the mesh's present vertex count, not from the key's own. A list without
// mesh vertices gives an empty vector, and the callers below take that to mean there are no
// positions to put back.
std::vector<tagVertex3d> ReadKey(IMeshKeyList* list, LONG frame)
{
    LONG count = 0;
    list->GetNumVertices(&count);
    // A negative count cast to size_t would become a huge allocation, so it is clamped to 0 first.
    std::vector<tagVertex3d> vertices(size_t(std::max<LONG>(count, 0)));
    if (!vertices.empty())
        list->GetVertices(frame, vertices.data(), nullptr, LONG(vertices.size()));
    return vertices;
}

// state_ names the edit that the next Do takes back. Create means the key is there and Do removes
// it, Remove means it is gone and Do makes it again, and each run flips the two. Change stays
// Change, because swapping positions is its own inverse.
class CMeshKeyUndoUnit final : public CMeshListUnit {
public:
    HRESULT Init(IUserObject* object, IMeshKeyList* list, LONG frame, const tagVertex3d* vertices, ULONG flags,
                 LPCWSTR description, KeyUndoMode mode) noexcept
    {
        if (HRESULT hr = Bind(object, list, description); FAILED(hr))
            return hr;
        frame_ = frame, flags_ = flags, state_ = mode;
        // Creating on a frame that already has a key just overwrites that key. Undo must then
        // bring back the old positions, not remove the key, so the unit turns into a Change.
        if (mode == KeyUndoMode::Create && list->FrameExists(frame) == S_OK)
            state_ = KeyUndoMode::Change;
        return ComBoundary([&]() -> HRESULT {
            LONG count = 0;
            list->GetNumVertices(&count);
            if (state_ != KeyUndoMode::Create) {
                // The key still exists here, so its positions and flags are taken from the list in
                // place of the caller's.
                vertices_ = ReadKey(list, frame);
                list->GetKeyFlags(frame, kAllFlags, &flags_);
            } else if (vertices && count > 0) {
                // The length comes from the list's vertex count, so the caller's array must hold
                // at least that many entries.
                vertices_.assign(vertices, vertices + count);
            }
            return S_OK;
        });
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        return OnList([&](IMeshKeyList* list) {
            switch (state_) {
            case KeyUndoMode::Create:
                // The flags stay those named at creation: a redo gives them back.
                vertices_ = ReadKey(list, frame_);
                // The positions were read just before, since the frame can no longer be asked for
                // them once it is removed.
                list->RemoveFrame(frame_);
                state_ = KeyUndoMode::Remove;
                break;
            case KeyUndoMode::Remove: {
                ComPtr<IMeshKey> key;
                // Null positions make CreateFrame blend the neighbouring keys. A count other than
                // the mesh's present vertex count is refused, and key then stays null.
                list->CreateFrame(frame_, vertices_.empty() ? nullptr : vertices_.data(), LONG(vertices_.size()),
                                  key.put());
                if (key)
                    key->SetFlags(kAllFlags, flags_);
                state_ = KeyUndoMode::Create;
                break;
            }
            case KeyUndoMode::Change: {
                // The saved positions move out first, so that vertices_ can take the present ones
                // for the opposite run.
                std::vector<tagVertex3d> old = std::move(vertices_);
                vertices_ = ReadKey(list, frame_);
                if (!old.empty())
                    list->SetVertices(frame_, old.data(), nullptr, LONG(old.size()));
                break;
            }
            }
            list->FireChangeEvent();
        });
    }

private:
    LONG frame_ = 0;
    KeyUndoMode state_ = KeyUndoMode::Change;
    ULONG flags_ = 0;
    std::vector<tagVertex3d> vertices_;
};

class CMeshKeyFlagsUndoUnit final : public CMeshListUnit {
public:
    HRESULT Init(IUserObject* object, IMeshKeyList* list, LPCWSTR description) noexcept
    {
        if (HRESULT hr = Bind(object, list, description); FAILED(hr))
            return hr;
        return ComBoundary([&]() -> HRESULT {
            ForEachKeyFrame(list, [&](LONG frame) {
                ULONG flags = 0;
                // A frame whose flags cannot be read is left out, so keys_ names just the keys
                // present at recording.
                if (SUCCEEDED(list->GetKeyFlags(frame, kAllFlags, &flags)))
                    keys_.emplace_back(frame, flags);
            });
            return S_OK;
        });
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        return OnList([&](IMeshKeyList* list) {
            for (auto& [frame, flags] : keys_) {
                ULONG present = 0;
                // A key removed since the recording is passed over, and its saved flags stay in
                // the unit for a later run.
                if (FAILED(list->GetKeyFlags(frame, kAllFlags, &present)))
                    continue;
                list->SetKeyFlags(frame, kAllFlags, flags);
                // Saved and present flags trade places. With 1 saved and 3 on the key, this run
                // writes 1 and keeps 3, and the next run writes 3 and keeps 1.
                flags = present;
            }
            list->FireChangeEvent();
        });
    }

private:
    std::vector<std::pair<LONG, ULONG>> keys_;
};

// Holds references to the key objects themselves, so keys taken out of the list stay alive for as
// long as the unit does.
class CMeshKeyListUndoUnit final : public CMeshListUnit {
public:
    HRESULT Init(IUserObject* object, IMeshKeyList* list, LPCWSTR description) noexcept
    {
        if (HRESULT hr = Bind(object, list, description); FAILED(hr))
            return hr;
        return ComBoundary([&]() -> HRESULT {
            keys_ = Record(list);
            return S_OK;
        });
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        return OnList([&](IMeshKeyList* list) {
            // The present keys are recorded before the list is emptied. After the swap, old holds
            // the set to put back and keys_ the set for the opposite run.
            std::vector<Key> old = Record(list);
            std::swap(old, keys_);
            // SetKeyValue refuses a key of this list that is still linked at another frame, so all
            // frames are cleared before the old keys return.
            list->RemoveAllFrames();
            // The same key objects go back, not copies: whoever holds one
            // still holds the list's key.
            for (const Key& key : old)
                list->SetKeyValue(key.first, key.second.Get());
            list->FireChangeEvent();
        });
    }

private:
    using Key = std::pair<LONG, ComPtr<IMeshKey>>;
    static std::vector<Key> Record(IMeshKeyList* list)
    {
        std::vector<Key> keys;
        ForEachKeyFrame(list, [&](LONG frame) {
            ComPtr<IMeshKey> key;
            if (SUCCEEDED(list->GetKeyValue(frame, key.put())) && key)
                keys.emplace_back(frame, std::move(key));
        });
        return keys;
    }

    std::vector<Key> keys_;
};

// The list's object and key-list faces; false when it lacks either.
bool Faces(IUnknown* list, ComPtr<IUserObject>& object, ComPtr<IMeshKeyList>& keys) noexcept
{
    return list && SUCCEEDED(list->QueryInterface(IID_PPV_ARGS(object.put()))) &&
           SUCCEEDED(list->QueryInterface(IID_PPV_ARGS(keys.put())));
}

} // namespace

// Call this before the edit. Init reads the present key for Change and Remove, and for Create it
// checks whether the frame is still free; after the edit it would record the new state. The vertex
// count argument is not used, because Init takes the count from the list.
HRESULT AddMeshKeyUndoUnit(IUnknown* list, LONG frame, const tagVertex3d* vertices, LONG /*vertexCount*/, ULONG flags,
                           LPCWSTR description, KeyUndoMode mode) noexcept
{
    ComPtr<IUserObject> object;
    ComPtr<IMeshKeyList> keys;
    if (!Faces(list, object, keys))
        return E_FAIL;
    return AddUnitToRoot<CMeshKeyUndoUnit>(object.Get(), [&](CMeshKeyUndoUnit& unit) {
        return unit.Init(object.Get(), keys.Get(), frame, vertices, flags, description, mode);
    });
}

HRESULT AddMeshKeyFlagsUndoUnit(IUnknown* list, LPCWSTR description) noexcept
{
    ComPtr<IUserObject> object;
    ComPtr<IMeshKeyList> keys;
    if (!Faces(list, object, keys))
        return E_FAIL;
    return AddUnitToRoot<CMeshKeyFlagsUndoUnit>(
        object.Get(), [&](CMeshKeyFlagsUndoUnit& unit) { return unit.Init(object.Get(), keys.Get(), description); });
}

// Must run before the keys change, since Init records the set of keys it finds at that moment.
HRESULT AddMeshKeyListUndoUnit(IUnknown* list, LPCWSTR description) noexcept
{
    ComPtr<IUserObject> object;
    ComPtr<IMeshKeyList> keys;
    if (!Faces(list, object, keys))
        return E_FAIL;
    return AddUnitToRoot<CMeshKeyListUndoUnit>(
        object.Get(), [&](CMeshKeyListUndoUnit& unit) { return unit.Init(object.Get(), keys.Get(), description); });
}

} // namespace kinovane
