#include "anim/KeyUndoUnit.h"
#include "anim/KeyFrameList.h"
#include "anim/UnitToRoot.h"

#include "UndoUnitSink.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "undo/UndoDescription.h"
#include "undo/UndoUnits.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kinovane {

namespace {

constexpr LONG kMaxValues = 16;

class CKeyUndoUnit final : public CComObject<IOleUndoUnit> {
public:
    HRESULT Init(IUserObject* object, IKeyFrameList* list, LONG frame, const float* values, const tagKeyParams* params,
                 KeyUndoMode mode, const wchar_t* description) noexcept
    {
        root_ = RootObjectOf(object);
        listId_ = ObjectIdOf(list);
        if (!root_ || !list || listId_ == kNoObjectID)
            return E_FAIL;
        try {
            description_ = description ? description : L"";
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        frame_ = frame;
        state_ = mode;
        if (params)
            params_ = *params;
        else if (FAILED(list->GetParams(frame, &params_)))
            params_ = {};
        LONG count = 0;
        list->GetNumValues(&count);
        count = std::clamp(count, LONG(0), kMaxValues);
        // A key that already exists is what a creation would overwrite: undo
        // gives its values back instead of removing it.
        if (mode == KeyUndoMode::Create && list->FrameExists(frame) == S_OK)
            state_ = KeyUndoMode::Change;
        if (state_ != KeyUndoMode::Create)
            list->GetValues(frame, values_, kMaxValues);
        else if (values)
            std::copy(values, values + count, values_);
        return S_OK;
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        ComPtr<IUserObject> object = LookupObject(root_.Get(), listId_);
        ComPtr<IKeyFrameList> list;
        if (!object || FAILED(object.As(&list)))
            return S_OK;
        switch (state_) {
        case KeyUndoMode::Create:
            // Undo of a creation: keep the key's values for the redo.
            list->GetValues(frame_, values_, kMaxValues);
            list->GetParams(frame_, &params_);
            list->RemoveFrame(frame_);
            state_ = KeyUndoMode::Remove;
            break;
        case KeyUndoMode::Remove:
            list->CreateFrameEx(frame_, &params_, values_, kMaxValues);
            state_ = KeyUndoMode::Create;
            break;
        case KeyUndoMode::Change: {
            float values[kMaxValues];
            std::copy(std::begin(values_), std::end(values_), values);
            const tagKeyParams params = params_;
            list->GetValues(frame_, values_, kMaxValues);
            list->GetParams(frame_, &params_);
            list->SetValues(frame_, values, kMaxValues);
            list->SetParams(frame_, &params);
            break;
        }
        }
        list->FireChangeEvent();
        return S_OK;
    }

    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override
    {
        if (!pBstr)
            return E_POINTER;
        return CopyUnitDescription(description_, pBstr);
    }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    std::wstring description_;
    KeyUndoMode state_ = KeyUndoMode::Change;
    LONG frame_ = 0;
    DWORD listId_ = kNoObjectID;
    float values_[kMaxValues] = {};
    tagKeyParams params_{};
    ComPtr<IUserObject> root_;
};

// The flags word of every key of one track, swapped with the present flags
// on every Do.
class CKeyFlagsUndoUnit final : public CComObject<IOleUndoUnit> {
public:
    HRESULT Init(IUserObject* object, IKeyFrameList* list, const wchar_t* description) noexcept
    {
        root_ = RootObjectOf(object);
        listId_ = ObjectIdOf(list);
        if (!root_ || !list || listId_ == kNoObjectID)
            return E_FAIL;
        try {
            description_ = description ? description : L"";
            LONG length = 0;
            if (SUCCEEDED(list->GetLength(&length)) && length > 0)
                keys_.reserve(size_t(length));
            LONG frame = -1;
            for (list->GetFirstFrame(&frame); frame >= 0;) {
                tagKeyParams params{};
                if (SUCCEEDED(list->GetParams(frame, &params)))
                    keys_.emplace_back(frame, params.flags);
                LONG next = -1;
                if (FAILED(list->GetNextFrame(frame, &next)) || next <= frame)
                    break;
                frame = next;
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        ComPtr<IUserObject> object = LookupObject(root_.Get(), listId_);
        ComPtr<IKeyFrameList> list;
        if (!object || FAILED(object.As(&list)))
            return S_OK;
        for (auto& [frame, flags] : keys_) {
            tagKeyParams params{};
            if (FAILED(list->GetParams(frame, &params)))
                continue;
            std::swap(params.flags, flags);
            list->SetParams(frame, &params);
        }
        list->FireChangeEvent();
        return S_OK;
    }

    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override
    {
        if (!pBstr)
            return E_POINTER;
        return CopyUnitDescription(description_, pBstr);
    }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    std::wstring description_;
    DWORD listId_ = kNoObjectID;
    std::vector<std::pair<LONG, ULONG>> keys_;
    ComPtr<IUserObject> root_;
};

// Every key of one track, kept whole and exchanged with the track on every Do.
class CKeyTrackUndoUnit final : public CComObject<IOleUndoUnit> {
public:
    HRESULT Init(IUserObject* object, CKeyFrameList* list, const wchar_t* description) noexcept
    {
        root_ = RootObjectOf(object);
        listId_ = ObjectIdOf(static_cast<IKeyFrameList*>(list));
        if (!root_ || listId_ == kNoObjectID)
            return E_FAIL;
        try {
            description_ = description ? description : L"";
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return list->CopyTrack(kept_) ? S_OK : E_OUTOFMEMORY;
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        ComPtr<IUserObject> object = LookupObject(root_.Get(), listId_);
        ComPtr<IKeyFrameList> face;
        if (!object || FAILED(object.As(&face)))
            return S_OK;
        if (auto* list = dynamic_cast<CKeyFrameList*>(face.Get())) {
            list->ExchangeTrack(kept_);
            face->FireChangeEvent();
        }
        return S_OK;
    }

    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override
    {
        if (!pBstr)
            return E_POINTER;
        return CopyUnitDescription(description_, pBstr);
    }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    std::wstring description_;
    DWORD listId_ = kNoObjectID;
    CKeyTrack kept_{KeyTrackKind::Rotation};
    ComPtr<IUserObject> root_;
};

} // namespace

HRESULT AddKeyTrackUndoUnit(IUserObject* object, IKeyFrameList* list, const wchar_t* description) noexcept
{
    auto* own = dynamic_cast<CKeyFrameList*>(list);
    if (!own)
        return object ? object->AddCopyUndoUnit(1, description) : E_POINTER;
    return AddUnitToRoot<CKeyTrackUndoUnit>(
        object, [&](CKeyTrackUndoUnit& unit) { return unit.Init(object, own, description); });
}

HRESULT AddKeyFlagsUndoUnit(IUserObject* object, IKeyFrameList* list, const wchar_t* description) noexcept
{
    return AddUnitToRoot<CKeyFlagsUndoUnit>(
        object, [&](CKeyFlagsUndoUnit& unit) { return unit.Init(object, list, description); });
}

HRESULT AddKeyUndoUnit(IUserObject* object, IKeyFrameList* list, LONG frame, const float* values,
                       const tagKeyParams* params, KeyUndoMode mode, const wchar_t* description) noexcept
{
    return AddUnitToRoot<CKeyUndoUnit>(
        object, [&](CKeyUndoUnit& unit) { return unit.Init(object, list, frame, values, params, mode, description); });
}

} // namespace kinovane
