/*
 * Runs a call of a schema method by converting the arguments through its parameter members,
 * letting listeners handle the call, and falling back on the target's built-in body. Invoke works
 * on private VARIANT arrays, so the caller's arguments stay untouched and listener results reach
 * the caller's slots only after conversion. The tree lock is held while the method's children are
 * walked and let go while listeners or the built-in body run.
 */
#include "classes/UserMethod.h"

#include "com/ComPtr.h"
#include "classes/BuiltinClassIDs.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"

#include <vector>

namespace kinovane {

namespace {

// VARIANTs cleared together when they go out of scope.
class CVariantArray {
public:
    explicit CVariantArray(LONG count) : values_(size_t(count > 0 ? count : 0))
    {
        for (VARIANT& v : values_)
            VariantInit(&v);
    }
    ~CVariantArray()
    {
        for (VARIANT& v : values_)
            VariantClear(&v);
    }
    VARIANT* Data() noexcept { return values_.empty() ? nullptr : values_.data(); }
    VARIANT& operator[](size_t i) noexcept { return values_[i]; }

private:
    std::vector<VARIANT> values_;
};

// Calls `each` with every member of the exact class `classID` and its index,
// in child order, while the index is below `limit`.
template <typename Each>
HRESULT ForEachMemberOf(CUserObject& method, DWORD classID, LONG limit, Each&& each)
{
    LONG index = 0;
    // Other members are skipped without using up an index: with children Parameter, ReturnValue,
    // Parameter and a limit of 2, the first and third child get indices 0 and 1.
    for (CUserObject* m = method.FirstChild(); m && index < limit; m = m->NextSibling()) {
        if (!m->ClassObject() || m->ClassObject()->ID() != classID)
            continue;
        if (HRESULT hr = each(m, index++); FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

STDMETHODIMP CUserMethod::GetParameterCount(LONG* pCount) noexcept
{
    return CUserObject::GetChildCountByClassID(kClassParameter, pCount, 0);
}

STDMETHODIMP CUserMethod::GetReturnValueCount(LONG* pCount) noexcept
{
    return CUserObject::GetChildCountByClassID(kClassReturnValue, pCount, 0);
}

STDMETHODIMP CUserMethod::Invoke(IUserObject* pobj, IUserClass* pclass, VARIANT* pparams, LONG numParams,
                                 VARIANT* pretVals, LONG numRetVals) noexcept
{
    // A null array is accepted only with a count of zero.
    if (!pobj || numParams < 0 || numRetVals < 0 || (numParams && !pparams) || (numRetVals && !pretVals))
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        ComPtr<IUserClass> cls(pclass);
        if (cls) {
            if (pobj->DerivesFrom(pclass) != S_OK)
                return E_INVALIDARG;
        } else {
            pobj->GetClass(cls.put());
        }
        // Declared before the lock guard, so both arrays are cleared after the guard has gone.
        CVariantArray arguments(numParams);
        CVariantArray results(numRetVals);
        CTreeLockGuard lock;
        // Arguments beyond the declared parameters stay empty but still count: with numParams 3
        // and two Parameter members, listeners receive three values, the last VT_EMPTY.
        HRESULT converted = ForEachMemberOf(*this, kClassParameter, numParams, [&](CUserObject* member, LONG i) {
            ComPtr<IUserProperty> parameter;
            if (FAILED(member->QueryInterface(IID_PPV_ARGS(parameter.put()))) ||
                FAILED(parameter->CoerceValue(pobj, &pparams[i], &arguments[size_t(i)])))
                return E_INVALIDARG;
            return S_OK;
        });
        if (FAILED(converted))
            return E_INVALIDARG;
        // Listeners run without the lock and may change the tree, so references to the method and
        // target and a copy of the name are taken first.
        ComPtr<IUserObject> keepAlive(AsUserObject());
        const std::wstring name(CutName(Name()));
        CUserObject* target = root_ ? root_->FindObject(pobj) : nullptr;
        ComPtr<IUserObject> keepTarget(target ? target->AsUserObject() : nullptr);
        bool prevented = false;
        // A listener registered for this method carries it out: its refusal
        // is the call's answer. Unfiltered listeners of every method only
        // look on, so their answers are not the call's.
        HRESULT ownFailure = S_OK;
        if (root_ && target) {
            CLockRelease unlocked(TreeLock());
            root_->FireMethodCall(target, root_->FindObject(cls.Get()), this, name.c_str(), arguments.Data(), numParams,
                                  results.Data(), numRetVals, &prevented, &ownFailure);
        }
        ForEachMemberOf(*this, kClassReturnValue, numRetVals, [&](CUserObject* member, LONG i) {
            ComPtr<IUserProperty> result;
            // VariantClear reads the old content, so the caller must pass initialised VARIANTs.
            VariantClear(&pretVals[i]);
            if (SUCCEEDED(member->QueryInterface(IID_PPV_ARGS(result.put()))))
                result->CoerceValue(pobj, &results[size_t(i)], &pretVals[i]);
            return S_OK; // a result that does not convert leaves the slot empty
        });
        // The built-in body writes straight into the caller's slots, over the converted listener
        // results, and does not alter the returned HRESULT.
        if (!prevented && target) {
            lock.Unlock();
            target->InvokeBuiltIn(this, name.c_str(), arguments.Data(), numParams, pretVals, numRetVals);
        }
        return ownFailure;
    });
}

} // namespace kinovane
