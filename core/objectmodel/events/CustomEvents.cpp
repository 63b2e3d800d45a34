// Custom events: named events that classes declare as "CustomEvent" members,
// raised with parameters that the event's "Parameter" members convert.
#include "events/EventDispatch.h"
#include "events/EventRecorder.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"

#include <memory>

namespace kinovane {

namespace {

constexpr DWORD kParameterClassID = 4;
constexpr DWORD kCustomEventClassID = 14;

// The converted parameters of one custom event, cleared when it is done.
class CConvertedParams {
public:
    // A failed allocation leaves count_ at 0, so the caller detects it by comparing Count() with
    // the number it asked for; a count of 0 allocates nothing and is no failure.
    explicit CConvertedParams(LONG count) noexcept
        : values_(count > 0 ? new (std::nothrow) VARIANT[size_t(count)] : nullptr), count_(values_ ? count : 0)
    {
        // Every value starts empty, so the destructor can clear those that no parameter filled.
        for (LONG i = 0; i < count_; ++i)
            VariantInit(&values_[i]);
    }
    ~CConvertedParams()
    {
        for (LONG i = 0; i < count_; ++i)
            VariantClear(&values_[i]);
    }
    CConvertedParams(const CConvertedParams&) = delete;
    CConvertedParams& operator=(const CConvertedParams&) = delete;

    VARIANT* Values() const noexcept { return values_.get(); }
    LONG Count() const noexcept { return count_; }

private:
    // Declared before count_, whose initial value depends on it.
    std::unique_ptr<VARIANT[]> values_;
    LONG count_;
};

// Called with the lock held by `lock`, which it gives up before delivery.
HRESULT RaiseCustomEvent(CUserObject& object, CUserObject* eventObject, std::wstring_view name, VARIANT* params,
                         LONG count, CTreeLockGuard& lock) noexcept
{
    if (count < 0 || (count > 0 && !params))
        return E_INVALIDARG;
    CConvertedParams converted(count);
    if (converted.Count() != count)
        return E_OUTOFMEMORY;
    // Delivery runs without the lock, so the event object is held by reference and its name, a
    // view of characters owned elsewhere, is copied to the stack.
    ComPtr<CUserObject> holdEvent(eventObject);
    wchar_t eventName[kMaxNameLength + 1];
    CopyWideN(eventName, int(std::size(eventName)), name.data(), int(name.size()));
    // Given values beyond the event's parameters stay empty.
    LONG converting = 0;
    // Pairs values with Parameter children in order and skips other members. With children first,
    // label and second, where label is not a Parameter, and the values "12", 3.0 and 5, "12" goes
    // to first and 3.0 to second; 5 finds no parameter left and its slot stays VT_EMPTY.
    for (CUserObject* child = eventObject->FirstChild(); child && converting < count; child = child->NextSibling()) {
        CUserObject* childClass = child->ClassObject();
        if (!childClass || childClass->ID() != kParameterClassID)
            continue;
        ComPtr<IUserProperty> parameter;
        if (FAILED(child->QueryInterface(IID_PPV_ARGS(parameter.put()))) ||
            FAILED(parameter->CoerceValue(object.AsUserObject(), &params[converting], &converted.Values()[converting])))
            return E_INVALIDARG;
        ++converting;
    }
    CUserClassRoot* root = object.Root();
    lock.Unlock();
    // Anything but S_OK, such as E_FAIL when no listener prevented the event, runs the object's
    // default handling. The raise itself still succeeds.
    if (root->FireCustomEvent(&object, eventObject, eventName, converted.Values(), count) != S_OK)
        object.OnCustomEventDefault(eventObject, eventName, converted.Values(), count);
    return S_OK;
}

} // namespace

STDMETHODIMP CUserObject::FireCustomEvent(IUserObject* pevent, VARIANT* pparams, LONG numParams) noexcept
{
    CTreeLockGuard lock;
    if (!pevent || !root_ || root_->EventsBlocked())
        return E_FAIL;
    CUserObject* eventObject = Resolve(pevent);
    if (!eventObject)
        return E_FAIL;
    return RaiseCustomEvent(*this, eventObject, CutName(eventObject->Name()), pparams, numParams, lock);
}

STDMETHODIMP CUserObject::FireCustomEventByName(LPCWSTR Name, VARIANT* pparams, LONG numParams) noexcept
{
    CTreeLockGuard lock;
    if (!root_ || root_->EventsBlocked())
        return E_FAIL;
    // A null name or a root without the custom event class is treated like an unknown event.
    CUserObject* customEventClass = root_->LookupID(kCustomEventClassID);
    CUserObject* member = (Name && customEventClass) ? FindMember(Name, customEventClass) : nullptr;
    if (!member)
        return E_FAIL;
    return RaiseCustomEvent(*this, member, Name, pparams, numParams, lock);
}

HRESULT CUserClassRoot::FireCustomEvent(CUserObject* object, CUserObject* eventObject, const wchar_t* name,
                                        VARIANT* params, LONG count) noexcept
{
    // Keeps the class alive once the lock is gone, since FireFiltered is called without it.
    ComPtr<CUserObject> cls;
    {
        CTreeLockGuard lock;
        if (auto queued = BlockedOrQueued<CCustomEventEntry>(object, eventObject, name, params, count))
            return *queued;
        if (!object || !eventObject)
            return E_FAIL;
        cls = ComPtr<CUserObject>(object->ClassObject());
    }
    // "Propagate" defaults to true: an event that does not say otherwise bubbles.
    BOOL propagate = TRUE;
    if (FAILED(eventObject->AsUserObject()->GetValueBoolByName(L"Propagate", &propagate)))
        propagate = TRUE;
    tagVornEvent event = MakeEvent(eventCustom, object);
    // The record only points at the name and the values, which the caller must keep alive through
    // the delivery.
    event.custom.Name = name;
    event.custom.eventObj = eventObject->AsUserObject();
    event.custom.numParams = count;
    event.custom.paramValues = params;
    HRESULT hr = dispatch::FireFiltered(*this, object, cls.Get(), eventObject, event, propagate != FALSE);
    if (FAILED(hr))
        return hr;
    // Success means that a listener prevented the default, not merely that the event was
    // delivered; RaiseCustomEvent relies on this to choose whether the default handling runs.
    return event.preventDefault ? S_OK : E_FAIL;
}

HRESULT CUserClassRoot::FireCustomEventByName(CUserObject* object, const wchar_t* name) noexcept
{
    return object ? object->FireCustomEventByName(name, nullptr, 0) : E_FAIL;
}

} // namespace kinovane
