/*
 * Serves the key-frame list's COM calls by guarding a CKeyTrack that does the actual key work. A
 * typical call tests the enabled flag, checks its arguments, takes the tree lock and passes the
 * request to track_, whose result goes back to the caller. SetValues, CreateFrameEx and
 * RemoveFrame also call a hook once their own guard is released; the bulk paths LoadKeys and
 * CreateFrames skip the hooks. The shared state is track_, guarded by the tree lock, and enabled_,
 * which is read without a lock. For undo the track is either copied and exchanged whole, or
 * streamed and then patched with exact matrices, in which case LoadExtraData has to run before
 * RestoreExactState.
 */
#include "anim/KeyFrameList.h"

#include "anim/FrameTime.h"
#include "classes/UserClassRoot.h"
#include "com/MarkedObject.h"
#include "math/FiniteValues.h"
#include "tree/Locks.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace kinovane {

namespace {

constexpr DWORD kRefreshChanged = 1;

// The values are matched by position, so their order has to follow the members of KeyParams.
// GetParams lists the same six in the same order for the way back.
KeyParams ToParams(const tagKeyParams& p) noexcept
{
    return {p.flags, p.tension, p.continuity, p.bias, p.easeto, p.easefrom};
}

// Null parameters pass, because CreateFrameEx takes them to mean the defaults; SetParams has to
// test for null itself.
bool FiniteParams(const tagKeyParams* p) noexcept
{
    return !p || AllFinite(p->tension, p->continuity, p->bias, p->easeto, p->easefrom);
}

// Values given for a key that holds `held` of them: a negative count and
// values that are not finite are refused. Null values, or fewer than the key
// holds, stand for the default key.
bool AcceptableValues(const float* values, LONG numValues, int held) noexcept
{
    if (numValues < 0)
        return false;
    // Only values the key will hold are checked: for a key of 3 values given 16, the last 13 may
    // be anything, and given 2, only those 2 are read.
    return !values || FiniteArray(values, numValues < held ? numValues : held);
}

// How many keys at the front of a run have `held` finite values each. The
// numbers from the first key's values to the last's are checked in one
// sweep, which the compiler runs several numbers a step: when all of them
// are finite, so are the keys' (end to end, or in records with other
// numbers between them, as an importer's records lie). Only a run holding
// a bad number is walked key by key, to find the first bad key.
size_t FiniteKeys(const float* values, size_t count, size_t stride, int held) noexcept
{
    const size_t width = size_t(held);
    // Three keys of 3 values at a stride of 5 are swept as 2 x 5 + 3 = 13 numbers, so nothing
    // after the last key's values is read. The limit is tested by division so that the test cannot
    // itself overflow, and the sweep's length fits the long it is narrowed to. A stride of 0 gets
    // here only with a width of 0 and must not reach the division.
    if (count > 0 && stride >= width && (stride == 0 || count - 1 <= (size_t(LONG_MAX) - width) / stride) &&
        FiniteArray(values, long((count - 1) * stride + width)))
        return count;
    // The sweep also fails on a bad number lying between two keys, or is not tried for a run too
    // long for it. This walk looks at the keys' own values only, so it can still return count.
    // With the first bad number in the third key it returns 2.
    size_t n = 0;
    while (n < count && FiniteArray(values + n * stride, held))
        ++n;
    return n;
}

} // namespace

namespace {

constexpr DISPID kDispName = -800;
constexpr DISPID kDispClearFrames = 1;

} // namespace

// Zero tells automation clients that there is no type information, so they have to go through
// GetIDsOfNames and Invoke.
STDMETHODIMP CKeyFrameList::GetTypeInfoCount(UINT* pctinfo) noexcept
{
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP CKeyFrameList::GetTypeInfo(UINT, LCID, ITypeInfo** out) noexcept
{
    if (out)
        *out = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
}

// Only names[0] is a member name; the rest name arguments, and no argument here has a name. Asking
// for "ClearFrames" with one argument name thus fills ids with 1 and DISPID_UNKNOWN and returns
// DISP_E_UNKNOWNNAME. Case is ignored.
STDMETHODIMP CKeyFrameList::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (i == 0 && names[0] && _wcsicmp(names[0], L"Name") == 0)
            ids[0] = kDispName;
        else if (i == 0 && names[0] && _wcsicmp(names[0], L"ClearFrames") == 0)
            ids[0] = kDispClearFrames;
        else
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

STDMETHODIMP CKeyFrameList::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT* argErr) noexcept
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    const UINT given = params ? params->cArgs : 0;
    if (id == kDispName) {
        // The flags are bits and are tested singly, so a caller that asks for a method call and a
        // property read at once, as some script hosts do, is served for either member.
        if (!(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        if (given != 0)
            return DISP_E_BADPARAMCOUNT;
        BSTR name = nullptr;
        if (HRESULT hr = CopyName(&name); FAILED(hr))
            return hr;
        // A caller may ignore the result; the string then has no owner and is freed here.
        // Otherwise it passes to the caller with the variant.
        if (!result) {
            SysFreeString(name);
            return S_OK;
        }
        // The result is initialised, not cleared: what it held before is taken as uninitialised
        // and is not freed.
        VariantInit(result);
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = name;
        return S_OK;
    }
    if (id == kDispClearFrames) {
        if (!(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        if (given > 1 || (params && params->cNamedArgs != 0))
            return DISP_E_BADPARAMCOUNT;
        // Without an argument the clearing is recorded as events. An argument is converted to a
        // boolean first, so a script may pass a number as well.
        bool fire = true;
        if (given == 1) {
            VARIANT flag;
            VariantInit(&flag);
            if (FAILED(VariantChangeType(&flag, &params->rgvarg[0], 0, VT_BOOL))) {
                // The position reported is an index into rgvarg, and the only argument is at 0.
                if (argErr)
                    *argErr = 0;
                return DISP_E_TYPEMISMATCH;
            }
            fire = V_BOOL(&flag) != VARIANT_FALSE;
        }
        if (result)
            VariantInit(result);
        // A bool argument selects the overload that does the work; a LONG would select the
        // interface method, which forwards to it.
        return ClearFrames(fire);
    }
    return DISP_E_MEMBERNOTFOUND;
}

// Both -1 and 1 count as enabled. Relaxed order is enough because the flag publishes no other
// data: the keys are read under the tree lock.
bool CKeyFrameList::Enabled() const noexcept
{
    return enabled_.load(std::memory_order_relaxed) != 0;
}

STDMETHODIMP CKeyFrameList::LockFrames(ULONG flags) noexcept
{
    return frameLock_.Lock(root_, flags);
}

// The last unlock calls FireChangeEvent while the tree lock is still held and the root still
// records, so the refresh becomes part of the recorded run.
STDMETHODIMP CKeyFrameList::UnlockFrames() noexcept
{
    return frameLock_.Unlock(root_, [this] { FireChangeEvent(); });
}

STDMETHODIMP CKeyFrameList::GetNumValues(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = track_.NumValues();
    return S_OK;
}

// Answers for a disabled list too; the enabled flag guards the keys, not the number of frames.
STDMETHODIMP CKeyFrameList::GetNumFrames(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = track_.NumFrames();
    return S_OK;
}

STDMETHODIMP CKeyFrameList::SetNumFrames(LONG numFrames) noexcept
{
    // A count of no frames counts as one (the track clamps it); more frames
    // than a track holds are refused.
    if (numFrames > kMaxTrackFrames)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    return track_.SetNumFrames(numFrames);
}

// The length is the number of keys, not of frames: a track with keys at 4 and 8 has length 2. A
// disabled list leaves 0 in the output along with the error.
STDMETHODIMP CKeyFrameList::GetLength(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = 0;
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    *pVal = track_.KeyCount();
    return S_OK;
}

STDMETHODIMP CKeyFrameList::GetValues(LONG frame, float* pvalues, LONG numValues) noexcept
{
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    return track_.GetValues(frame, pvalues, numValues);
}

STDMETHODIMP CKeyFrameList::SetValues(LONG frame, const float* pvalues, LONG numValues) noexcept
{
    if (!Enabled())
        return E_FAIL;
    if (!AcceptableValues(pvalues, numValues, track_.NumValues()))
        return E_INVALIDARG;
    bool existed;
    HRESULT hr;
    {
        CTreeLockGuard lock;
        // This has to be asked before the edit, since afterwards a new key could not be told from
        // an old one. It shares one hold of the lock with the edit, so no other thread can add or
        // remove the key in between.
        existed = track_.IsFrame(frame) && track_.IsKey(frame);
        hr = track_.SetValues(frame, pvalues, numValues);
    }
    if (SUCCEEDED(hr))
        existed ? OnKeyChanged(frame) : OnKeyCreated(frame);
    return hr;
}

STDMETHODIMP CKeyFrameList::GetInterpolatedValuesByFrame(LONG frame, float* pvalues, LONG numValues) noexcept
{
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    return track_.ValueAtFrame(frame, pvalues, numValues);
}

STDMETHODIMP CKeyFrameList::GetInterpolatedValuesByTime(ULONG Time, float framesPerSec, float* pvalues,
                                                        LONG numValues) noexcept
{
    if (!Enabled())
        return E_FAIL;
    // A NaN rate fails the comparison with zero and an infinite one the upper bound, so both are
    // refused along with zero and negative rates.
    if (!UsableFrameRate(framesPerSec))
        return E_INVALIDARG;
    CTreeLockGuard lock;
    return track_.ValueAtTime(Time, framesPerSec, pvalues, numValues);
}

// The output is -1 before anything can fail, so a loop that watches only the frame number ends at
// once on a disabled list.
STDMETHODIMP CKeyFrameList::GetFirstFrame(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = -1;
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    *pVal = track_.FirstKey();
    return S_OK;
}

STDMETHODIMP CKeyFrameList::GetLastFrame(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = -1;
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    *pVal = track_.LastKey();
    return S_OK;
}

STDMETHODIMP CKeyFrameList::GetPrevFrame(LONG frame, LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = -1;
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    // The track writes an int32_t, a different type from LONG even at the same size, hence the
    // local. It is copied out even on failure and is then -1 unless the track wrote something
    // else.
    int32_t out = -1;
    const HRESULT hr = track_.PrevKey(frame, &out);
    *pVal = out;
    return hr;
}

STDMETHODIMP CKeyFrameList::GetNextFrame(LONG frame, LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = -1;
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    int32_t out = -1;
    const HRESULT hr = track_.NextKey(frame, &out);
    *pVal = out;
    return hr;
}

STDMETHODIMP CKeyFrameList::CreateFrame(LONG frame, const float* pvalues, LONG numValues) noexcept
{
    return CreateFrameEx(frame, nullptr, pvalues, numValues);
}

STDMETHODIMP CKeyFrameList::CreateFrameEx(LONG frame, const tagKeyParams* pparams, const float* pvalues,
                                          LONG numValues) noexcept
{
    // The checks come before the lock, so a refused key leaves the track untouched and calls no
    // hook. Null parameters leave params at its defaults.
    if (!Enabled())
        return E_FAIL;
    if (!AcceptableValues(pvalues, numValues, track_.NumValues()) || !FiniteParams(pparams))
        return E_INVALIDARG;
    KeyParams params;
    if (pparams)
        params = ToParams(*pparams);
    bool existed;
    HRESULT hr;
    {
        CTreeLockGuard lock;
        existed = track_.IsFrame(frame) && track_.IsKey(frame);
        hr = track_.CreateKey(frame, &params, pvalues, numValues);
    }
    if (SUCCEEDED(hr))
        existed ? OnKeyChanged(frame) : OnKeyCreated(frame);
    return hr;
}

HRESULT CKeyFrameList::LoadKeys(const LoadedKey* keys, size_t count) noexcept
{
    if (!Enabled())
        return E_FAIL;
    HRESULT first = S_OK;
    CTreeLockGuard lock;
    for (size_t i = 0; i < count; ++i) {
        KeyParams params;
        if (keys[i].params)
            params = ToParams(*keys[i].params);
        // The hooks that follow a created or changed key do nothing in the
        // lists of this library: none is called.
        const HRESULT hr = track_.CreateKey(keys[i].frame, &params, keys[i].values, keys[i].numValues);
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}

STDMETHODIMP CKeyFrameList::CreateFrames(LONG count, const LONG* frames, const float* values, LONG numValues) noexcept
{
    if (count < 0 || numValues < 0)
        return E_INVALIDARG;
    if (count > 0 && !frames)
        return E_POINTER;
    if (!Enabled())
        return E_FAIL;
    const KeyParams params;
    HRESULT first = S_OK;
    CTreeLockGuard lock;
    LONG i = 0;
    // The keys of a take come after the track's last, with every value
    // given: those at the front of the run are appended in one go.
    if (values && numValues >= track_.NumValues()) {
        const size_t appendable = track_.AppendableKeys(frames, size_t(count));
        const int held = track_.NumValues();
        // With five appendable keys and a NaN in the third, finite is 2: two keys are appended at
        // once, then the loop starts at index 2, refuses that key with E_INVALIDARG and still
        // creates the last two one by one. If the append fails, i stays 0 and the loop tries the
        // whole run.
        const size_t finite = FiniteKeys(values, appendable, size_t(numValues), held);
        if (SUCCEEDED(track_.AppendKeys(frames, values, finite, size_t(numValues))))
            i = LONG(finite);
    }
    for (; i < count; ++i) {
        // numValues is also the stride, so with 3 values a key the third key's begin at values +
        // 6. The product is taken in size_t because it can exceed a LONG.
        const float* own = values ? values + size_t(i) * size_t(numValues) : nullptr;
        // The hooks that follow a created or changed key do nothing in the
        // lists of this library: none is called.
        const HRESULT hr = AcceptableValues(own, numValues, track_.NumValues())
                               ? track_.CreateKey(frames[i], &params, own, numValues)
                               : E_INVALIDARG;
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}

CKeyFrameList* KeyFrameListRecord(IUnknown* object) noexcept
{
    return MarkedObject<kKeyFrameListRecordIID, CKeyFrameList>(object);
}

STDMETHODIMP CKeyFrameList::RemoveFrame(LONG frame) noexcept
{
    if (!Enabled())
        return E_FAIL;
    HRESULT hr;
    {
        CTreeLockGuard lock;
        hr = track_.RemoveKey(frame);
    }
    if (SUCCEEDED(hr))
        OnKeyRemoved(frame);
    return hr;
}

STDMETHODIMP CKeyFrameList::RemoveAllFrames() noexcept
{
    if (!Enabled())
        return E_FAIL;
    return ClearFrames(true);
}

// Recording starts before the tree lock is taken and ends after it is released, the same nesting
// as in CFrameLock. The flag decides only about the recording: the keys go either way, and neither
// OnKeyRemoved nor FireChangeEvent is called.
HRESULT CKeyFrameList::ClearFrames(bool fire) noexcept
{
    if (fire && root_)
        root_->RecordEvents(TRUE);
    {
        CTreeLockGuard lock;
        track_.Clear();
    }
    if (fire && root_)
        root_->RecordEvents(FALSE);
    return S_OK;
}

STDMETHODIMP CKeyFrameList::CopyFrame(LONG srcFrame, LONG destFrame) noexcept
{
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    return track_.CopyKey(srcFrame, destFrame);
}

STDMETHODIMP CKeyFrameList::MoveFrame(LONG frame, LONG destFrame) noexcept
{
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    return track_.MoveKey(frame, destFrame);
}

STDMETHODIMP CKeyFrameList::ReverseFrames(LONG frame0, LONG frame1) noexcept
{
    if (!Enabled())
        return E_FAIL;
    // Taken before the range test, so that the number of frames cannot change between the test and
    // the reversal.
    CTreeLockGuard lock;
    // A range outside the frames reverses nothing: the caller is told.
    if (!track_.IsFrame(frame0) || !track_.IsFrame(frame1))
        return E_INVALIDARG;
    return track_.Reverse(frame0, frame1);
}

STDMETHODIMP CKeyFrameList::ScaleList(float scale) noexcept
{
    if (!Enabled())
        return E_FAIL;
    CTreeLockGuard lock;
    return track_.Scale(scale);
}

// A list without a root has no one to tell, which counts as success.
STDMETHODIMP CKeyFrameList::FireChangeEvent() noexcept
{
    return root_ ? root_->FireRefresh(this, kRefreshChanged) : S_OK;
}

// S_OK means a key, S_FALSE no key or a disabled list, and E_INVALIDARG a frame outside the track.
// SUCCEEDED is true for S_FALSE as well, so callers have to compare with S_OK.
STDMETHODIMP CKeyFrameList::FrameExists(LONG frame) noexcept
{
    if (!Enabled())
        return S_FALSE;
    CTreeLockGuard lock;
    if (!track_.IsFrame(frame))
        return E_INVALIDARG;
    return track_.IsKey(frame) ? S_OK : S_FALSE;
}

STDMETHODIMP CKeyFrameList::GetParams(LONG frame, tagKeyParams* pVal) noexcept
{
    if (!Enabled())
        return E_FAIL;
    if (!pVal)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    KeyParams params;
    // On failure the caller's structure is left as it was.
    if (HRESULT hr = track_.GetParams(frame, &params); FAILED(hr))
        return hr;
    *pVal = {params.flags, params.tension, params.continuity, params.bias, params.easeto, params.easefrom};
    return S_OK;
}

STDMETHODIMP CKeyFrameList::SetParams(LONG frame, const tagKeyParams* pVal) noexcept
{
    if (!Enabled())
        return E_FAIL;
    if (!pVal || !FiniteParams(pVal))
        return E_INVALIDARG;
    CTreeLockGuard lock;
    return track_.SetParams(frame, ToParams(*pVal));
}

STDMETHODIMP CKeyFrameList::get_Enabled(VARIANT_BOOL* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = Enabled() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CKeyFrameList::put_Enabled(VARIANT_BOOL newVal) noexcept
{
    SHORT old = 0;
    {
        CLockGuard lock(PropertyLock());
        old = enabled_.load(std::memory_order_relaxed);
        // Compared as truth values, so enabling a new list, which holds -1, changes nothing and
        // fires nothing. Test and store share the lock, so of two threads making the same change
        // only one announces it.
        if ((newVal != 0) == (old != 0))
            return S_OK;
        enabled_.store(newVal != 0 ? 1 : 0, std::memory_order_relaxed);
    }
    // The event is fired after the value lock is released. Disabling a new list reports old -1 and
    // new 0; enabling it again reports old 0 and new 1. Both are VT_I2 and own no memory, so
    // neither needs clearing.
    VARIANT newValue, oldValue;
    V_VT(&newValue) = V_VT(&oldValue) = VT_I2;
    V_I2(&newValue) = newVal != 0 ? 1 : 0;
    V_I2(&oldValue) = old;
    if (root_)
        FirePropertyChangeByName(L"Enabled", &newValue, &oldValue, TRUE);
    return S_OK;
}

HRESULT CKeyFrameList::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (name && out && _wcsicmp(name, L"Enabled") == 0) {
        V_VT(out) = VT_BOOL;
        V_BOOL(out) = Enabled() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    return CUserObject::GetSystemAttribute(name, property, out);
}

HRESULT CKeyFrameList::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    if (name && value && _wcsicmp(name, L"Enabled") == 0) {
        VARIANT flag;
        VariantInit(&flag);
        if (FAILED(VariantChangeType(&flag, const_cast<VARIANT*>(value), 0, VT_BOOL)))
            return DISP_E_TYPEMISMATCH;
        // Going through put_Enabled gives the attribute the same change test and the same event as
        // the property.
        return put_Enabled(V_BOOL(&flag));
    }
    return CUserObject::SetSystemAttribute(name, property, value);
}

// The enabled flag is not asked here or in LoadExtraData, so a disabled list still saves and loads
// its keys.
HRESULT CKeyFrameList::SaveExtraData(IStream* stream) noexcept
{
    CTreeLockGuard lock;
    return track_.Save(stream);
}

namespace {

// One rotation key as undo keeps it: its frame and its 16 values.
struct ExactKey {
    // The record is 4 + 16 x 4 = 68 bytes without padding, and RestoreExactState relies on that
    // size to split the saved bytes.
    int32_t frame;
    float values[16];
};

} // namespace

bool CKeyFrameList::CopyTrack(CKeyTrack& out) const noexcept
{
    CTreeLockGuard lock;
    // The method is noexcept, so running out of memory has to be caught here or it would end the
    // program. After false, out must not be used as a copy.
    try {
        out = track_;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Afterwards kept holds the track that was replaced, so a second exchange with the same object
// brings it back: one call serves undo, the next redo.
void CKeyFrameList::ExchangeTrack(CKeyTrack& kept) noexcept
{
    CTreeLockGuard lock;
    std::swap(track_, kept);
}

// False means that nothing was saved, either because the track is not a rotation or because memory
// ran out; the latter also empties out, so no partial state remains. A rotation track without keys
// returns true and adds nothing.
bool CKeyFrameList::SaveExactState(std::vector<BYTE>& out) noexcept
{
    CTreeLockGuard lock;
    if (track_.Kind() != KeyTrackKind::Rotation)
        return false;
    try {
        for (int32_t k = track_.FirstKey(); k >= 0;) {
            ExactKey key{k, {}};
            track_.GetValues(k, key.values, 16);
            const auto* bytes = reinterpret_cast<const BYTE*>(&key);
            out.insert(out.end(), bytes, bytes + sizeof key);
            // Reset on each turn, so that the walk ends if NextKey finds no further key and writes
            // nothing.
            int32_t next = -1;
            track_.NextKey(k, &next);
            k = next;
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

void CKeyFrameList::RestoreExactState(const std::vector<BYTE>& state) noexcept
{
    CTreeLockGuard lock;
    // A size that is no multiple of 68 cannot be whole records and is ignored altogether: 204
    // bytes are three keys, 200 are refused. An empty state passes and restores nothing.
    if (track_.Kind() != KeyTrackKind::Rotation || state.size() % sizeof(ExactKey) != 0)
        return;
    // Only keys the stream brought back are given their exact values.
    for (size_t at = 0; at < state.size(); at += sizeof(ExactKey)) {
        ExactKey key;
        // Copied out because a byte vector promises no alignment for the record's integer and
        // floats.
        std::memcpy(&key, state.data() + at, sizeof key);
        if (track_.IsKey(key.frame))
            track_.SetValues(key.frame, key.values, 16);
    }
}

HRESULT CKeyFrameList::LoadExtraData(IStream* stream, DWORD version) noexcept
{
    CTreeLockGuard lock;
    return track_.Load(stream, version);
}

} // namespace kinovane
