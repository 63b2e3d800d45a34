/*
 * Builds the undo units for key-frame tracks, at three sizes: one key, the flags of a track's
 * keys, or a whole track. Each unit's Init binds it to the object and list and records state, so
 * it has to run before the edit it covers. Each Do then looks the track up again, exchanges the
 * recorded state with the present one and fires a change event, which leaves the unit ready to run
 * in the opposite direction. The Add functions at the end pass their arguments to the matching
 * Init through AddUnitToRoot.
 */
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

// Large enough for a rotation key's 16 floats; keys with three values use only the front of the
// buffers.
constexpr LONG kMaxValues = 16;

// state_ names the edit that the next Do reverses. A unit recorded as Create removes the key and
// becomes Remove; the next Do creates the key again and returns it to Create. Change stays Change,
// since a swap is its own inverse.
class CKeyUndoUnit final : public CKeyEditUnit<IKeyFrameList> {
public:
    HRESULT Init(IUserObject* object, IKeyFrameList* list, LONG frame, const float* values, const tagKeyParams* params,
                 KeyUndoMode mode, const wchar_t* description) noexcept
    {
        if (HRESULT hr = Bind(object, list, description); FAILED(hr))
            return hr;
        frame_ = frame;
        state_ = mode;
        if (params)
            params_ = *params;
        else if (FAILED(list->GetParams(frame, &params_)))
            params_ = {};
        LONG count = 0;
        list->GetNumValues(&count);
        // The clamp keeps the copy below inside values_ whatever count the list reports, and turns
        // a negative count into an empty copy.
        count = std::clamp(count, LONG(0), kMaxValues);
        // A key that already exists is what a creation would overwrite: undo
        // gives its values back instead of removing it.
        if (mode == KeyUndoMode::Create && list->FrameExists(frame) == S_OK)
            state_ = KeyUndoMode::Change;
        // For a removal or change the list is the source and the caller's values are ignored. For
        // a creation there is no key to read yet, so the caller's values are used; without them
        // values_ stays zero until Do reads the key.
        if (state_ != KeyUndoMode::Create)
            list->GetValues(frame, values_, kMaxValues);
        else if (values)
            std::copy(values, values + count, values_);
        return S_OK;
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        ComPtr<IKeyFrameList> list = FindList();
        // With no track found the step succeeds without effect, and state_ stays as it was.
        if (!list)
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
            // The recorded key moves to locals first, because reading the present key overwrites
            // the members. With 1 recorded and 5 in the track, Do writes 1 and keeps 5, so the
            // next Do writes 5 back.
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

private:
    KeyUndoMode state_ = KeyUndoMode::Change;
    LONG frame_ = 0;
    float values_[kMaxValues] = {};
    tagKeyParams params_{};
};

// The flags word of every key of one track, swapped with the present flags
// on every Do.
class CKeyFlagsUndoUnit final : public CKeyEditUnit<IKeyFrameList> {
public:
    HRESULT Init(IUserObject* object, IKeyFrameList* list, const wchar_t* description) noexcept
    {
        if (HRESULT hr = Bind(object, list, description); FAILED(hr))
            return hr;
        // Growing the vector can throw, and an exception leaving this noexcept method would end
        // the process.
        try {
            LONG length = 0;
            if (SUCCEEDED(list->GetLength(&length)) && length > 0)
                keys_.reserve(size_t(length));
            ForEachKeyFrame(list, [&](LONG frame) {
                tagKeyParams params{};
                if (SUCCEEDED(list->GetParams(frame, &params)))
                    keys_.emplace_back(frame, params.flags);
            });
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        ComPtr<IKeyFrameList> list = FindList();
        if (!list)
            return S_OK;
        for (auto& [frame, flags] : keys_) {
            // The present parameters are read in full so that only the flags word changes and
            // later edits to the other fields survive.
            tagKeyParams params{};
            if (FAILED(list->GetParams(frame, &params)))
                continue;
            std::swap(params.flags, flags);
            list->SetParams(frame, &params);
        }
        list->FireChangeEvent();
        return S_OK;
    }

private:
    // Frame and flags of each recorded key; Do finds keys by frame number.
    std::vector<std::pair<LONG, ULONG>> keys_;
};

// Every key of one track, kept whole and exchanged with the track on every Do.
class CKeyTrackUndoUnit final : public CKeyEditUnit<IKeyFrameList> {
public:
    HRESULT Init(IUserObject* object, CKeyFrameList* list, const wchar_t* description) noexcept
    {
        if (HRESULT hr = Bind(object, static_cast<IKeyFrameList*>(list), description); FAILED(hr))
            return hr;
        return list->CopyTrack(kept_) ? S_OK : E_OUTOFMEMORY;
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        ComPtr<IKeyFrameList> face = FindList();
        // Exchanging needs the concrete class. The cast also yields null for a null face, so this
        // one test covers a track that was not found.
        if (auto* list = dynamic_cast<CKeyFrameList*>(face.Get())) {
            list->ExchangeTrack(kept_);
            face->FireChangeEvent();
        }
        return S_OK;
    }

private:
    CKeyTrack kept_{KeyTrackKind::Rotation};
};

} // namespace

HRESULT AddKeyTrackUndoUnit(IUserObject* object, IKeyFrameList* list, const wchar_t* description) noexcept
{
    auto* own = dynamic_cast<CKeyFrameList*>(list);
    // A null list fails the cast too and takes this path.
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
