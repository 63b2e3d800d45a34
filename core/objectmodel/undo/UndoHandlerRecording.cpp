// The handler's side for the roots: every undoable change reported through
// IUndoEvents becomes a unit, added to the innermost open group or to the
// undo stack, or handed back to a root that queues it while recording events.
#include "undo/UndoHandler.h"
#include "undo/TextureUndoUnits.h"

#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"

#include <cstddef>
#include <cwchar>
#include <iterator>

namespace kinovane {

namespace {

// A pooled unit for the caller, released (back to its pool) unless kept.
template <typename Unit>
ComPtr<Unit> TakeUnit(const std::shared_ptr<CUndoUnitPool<Unit>>& pool) noexcept
{
    ComPtr<Unit> unit;
    unit.Attach(pool->Take());
    return unit;
}

// Setting a property of an Invoke data type triggers a command: nothing to undo.
bool IsInvokeProperty(IUserObject* object, LONG propertyID) noexcept
{
    ComPtr<IUserObject> found;
    ComPtr<IUserProperty> property;
    ComPtr<IUserDataType> dataType;
    ComPtr<IUserObject> dataTypeObject;
    return object && SUCCEEDED(object->GetObjectByID(DWORD(propertyID), found.put())) && found &&
           SUCCEEDED(found.As(&property)) && SUCCEEDED(property->get_DataType(dataType.put())) && dataType &&
           SUCCEEDED(dataType.As(&dataTypeObject)) && dataTypeObject->IsInstanceOfID(kClassInvoke) == S_OK;
}

// A description handed in as a BSTR that the callee only reads (and copies):
// a short one is laid out as a BSTR on the stack, a longer one allocated.
// Every gesture opens a group, and the allocation and its release would be
// most of the cost of opening one.
class CInBstr {
public:
    explicit CInBstr(LPCWSTR text) noexcept
    {
        if (!text)
            return;
        const size_t length = wcslen(text);
        if (length < std::size(local_.text)) {
            local_.bytes = UINT(length * sizeof(wchar_t));
            wmemcpy(local_.text, text, length + 1);
            bstr_ = local_.text;
        } else {
            bstr_ = allocated_ = SysAllocString(text);
        }
    }
    ~CInBstr() { SysFreeString(allocated_); }
    CInBstr(const CInBstr&) = delete;
    CInBstr& operator=(const CInBstr&) = delete;
    BSTR Get() const noexcept { return bstr_; }

private:
    struct Layout {
        UINT bytes = 0; // the length prefix a BSTR carries before its text
        wchar_t text[64];
    };
    static_assert(offsetof(Layout, text) == sizeof(UINT), "the text follows its length at once");
    Layout local_;
    BSTR bstr_ = nullptr;
    BSTR allocated_ = nullptr;
};

} // namespace

bool CUndoHandler::IsOfRoot(IUserObject* object) const noexcept
{
    ComPtr<IUserObject> root = RootObjectOf(object);
    return root && root_ && SameComObject(root.Get(), root_.Get());
}

void CUndoHandler::NotifyOutsideGroups() noexcept
{
    if (openGroups_.empty() && callback_)
        callback_->OnUndoChanged(FALSE);
}

HRESULT CUndoHandler::Record(IOleUndoUnit* unit, IOleUndoUnit** ppRet) noexcept
{
    if (ppRet) {
        NewReference(unit);
        *ppRet = unit;
        return S_OK;
    }
    const HRESULT hr = manager_->Add(unit);
    NotifyOutsideGroups();
    return hr;
}

STDMETHODIMP CUndoHandler::addUndoUnit(IOleUndoUnit* pUU) noexcept
{
    if (!pUU || !CanRecord())
        return E_FAIL;
    return Record(pUU, nullptr);
}

// ---- Groups ----

STDMETHODIMP CUndoHandler::undoGroupBegin(LPCWSTR Desc) noexcept
{
    if (!manager_)
        return E_FAIL;
    // A group begun while units are prevented opens nothing, but it holds
    // its place so that its end does not close an outer group.
    if (!CanRecord())
        return ComBoundary([&] {
            openGroups_.push_back(nullptr);
            return E_FAIL;
        });
    ComPtr<IOleParentUndoUnit> group;
    if (!newGroup_ || FAILED(newGroup_(IID_IOleParentUndoUnit, group.put_void())) || !group)
        return E_FAIL;
    if (HRESULT hr = ComBoundary([&] {
            openGroups_.push_back(group);
            return S_OK;
        });
        FAILED(hr))
        return hr;
    manager_->Open(group.Get());
    ComPtr<IQdParentUndoUnit> described;
    if (SUCCEEDED(group.As(&described)))
        BestEffort(described->put_Description(CInBstr(Desc).Get()));
    return S_OK;
}

STDMETHODIMP CUndoHandler::undoGroupEnd(BOOL Commit) noexcept
{
    // Closed even while units are prevented: a group left open would swallow
    // every later step.
    if (openGroups_.empty())
        return S_FALSE; // no group was open: nothing ended
    ComPtr<IOleParentUndoUnit> group = std::move(openGroups_.back());
    openGroups_.pop_back();
    if (!group)
        return S_OK;
    // Without commit the manager drops the group with its units.
    manager_->Close(group.Get(), Commit);
    NotifyOutsideGroups();
    return S_OK;
}

// ---- Units ----

STDMETHODIMP CUndoHandler::undoUpdates(DWORD dwPreventFlags, BOOL bPrevent, IOleUndoUnit** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    if (CanRecord()) {
        ComPtr<IOleUndoUnit> unit;
        unit.Attach(new (std::nothrow) CUpdatesUndoUnit(host_.Get(), dwPreventFlags, bPrevent));
        if (unit)
            Record(unit.Get(), ppRet);
    }
    // The views follow the request even when no unit can be recorded.
    return callback_ ? callback_->PreventUpdates(dwPreventFlags, bPrevent) : S_OK;
}

bool CUndoHandler::MergeIntoLastUnit(IUserObject* object, LPCWSTR name, VARIANT* value) noexcept
{
    ComPtr<IQdUndoMgr> stacks;
    ComPtr<IOleUndoUnit> last;
    ComPtr<IPropertyUndoUnit> property;
    if (FAILED(manager_.As(&stacks)) || FAILED(stacks->GetLastUndoUnit(last.put())) || !last ||
        FAILED(last.As(&property)) || property->IsSameProperty(object, name) != S_OK)
        return false;
    property->UpdateNewValue(value);
    return true;
}

STDMETHODIMP CUndoHandler::undoProperty(IUserObject* pobj, IUserProperty* pprop, LONG Dispid, LPCWSTR Name,
                                        VARIANT* pvarValue, VARIANT* pvarOld, IOleUndoUnit** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    if (!CanRecord() || !Name || Dispid == 0 || !pvarValue || !pvarOld)
        return S_OK;
    // A run of changes of one property outside any group (a slider being
    // dragged, a value typed key by key) stays one unit: the first old value
    // and the last new one.
    if (IsInvokeProperty(pobj, Dispid) || (openGroups_.empty() && MergeIntoLastUnit(pobj, Name, pvarValue))) {
        NotifyOutsideGroups();
        return S_OK;
    }
    return ComBoundary([&] {
        ComPtr<CPropertyUndoUnit> unit = TakeUnit(propertyUnits_);
        if (unit && SUCCEEDED(unit->Init(std::wstring(L"Change ") + Name, pobj, pprop, Name, pvarValue, pvarOld)))
            Record(unit.Get(), ppRet);
        return S_OK;
    });
}

HRESULT CUndoHandler::RecordObjectUnit(IUserObject* parent, IUserObject* object, IUserObject* next,
                                       CObjectUndoUnit::State state, const wchar_t* prefix) noexcept
{
    if (!IsOfRoot(object))
        return E_INVALIDARG;
    if (!CanRecord())
        return S_OK;
    return ComBoundary([&] {
        ComPtr<CObjectUndoUnit> unit = TakeUnit(objectUnits_);
        if (unit && SUCCEEDED(unit->Init(FormatUndoDescription(prefix, object), parent, object, next, state)))
            Record(unit.Get(), nullptr);
        return S_OK;
    });
}

STDMETHODIMP CUndoHandler::undoCreate(IUserObject* pParent, IUserObject* pobj, IUserObject* pNextObj) noexcept
{
    return RecordObjectUnit(pParent, pobj, pNextObj, CObjectUndoUnit::State::Present, L"Create ");
}

STDMETHODIMP CUndoHandler::undoRemove(IUserObject* pParent, IUserObject* pobj, IUserObject* pNextObj) noexcept
{
    return RecordObjectUnit(pParent, pobj, pNextObj, CObjectUndoUnit::State::Absent, L"Delete ");
}

STDMETHODIMP CUndoHandler::undoMove(IUserObject* pobj, IUserObject* pOldParent, IUserObject* pOldNext,
                                    IUserObject* pNewParent, IUserObject* pNewNext, IOleUndoUnit** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    if (!CanRecord())
        return S_OK;
    return ComBoundary([&] {
        ComPtr<CMoveUndoUnit> unit;
        unit.Attach(new CMoveUndoUnit());
        if (SUCCEEDED(
                unit->Init(FormatUndoDescription(L"Move ", pobj), pobj, pOldParent, pOldNext, pNewParent, pNewNext)))
            Record(unit.Get(), ppRet);
        return S_OK;
    });
}

STDMETHODIMP CUndoHandler::undoCopy(IUserObject* pobj, DWORD copyFlags, LPCWSTR Desc, IOleUndoUnit** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    if (!IsOfRoot(pobj))
        return E_INVALIDARG;
    if (!CanRecord())
        return S_OK;
    return ComBoundary([&] {
        ComPtr<CCopyUndoUnit> unit = TakeUnit(copyUnits_);
        std::wstring description = Desc ? std::wstring(Desc) : FormatUndoDescription(L"Copy ", pobj);
        if (unit && SUCCEEDED(unit->Init(std::move(description), host_.Get(), pobj, copyFlags)))
            Record(unit.Get(), ppRet);
        return S_OK;
    });
}

STDMETHODIMP CUndoHandler::undoMesh(IUserObject* pobj, DWORD meshFlags, LPCWSTR Desc, IOleUndoUnit** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    if (!IsOfRoot(pobj))
        return E_INVALIDARG;
    if (!CanRecord())
        return S_OK;
    return ComBoundary([&] {
        ComPtr<CMeshUndoUnit> unit;
        unit.Attach(new CMeshUndoUnit());
        HRESULT hr = unit->Init(Desc ? Desc : L"", host_.Get(), pobj, meshFlags);
        if (SUCCEEDED(hr))
            Record(unit.Get(), ppRet);
        return hr;
    });
}

STDMETHODIMP CUndoHandler::undoMeshEx(IUserObject* pobj, DWORD vertFlags, DWORD faceFlags, DWORD meshFlags,
                                      LPCWSTR Desc, IOleUndoUnit** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    if (!IsOfRoot(pobj))
        return E_INVALIDARG;
    if (!CanRecord())
        return S_OK;
    return ComBoundary([&] {
        ComPtr<CMeshFieldsUndoUnit> unit;
        unit.Attach(new CMeshFieldsUndoUnit());
        HRESULT hr = unit->Init(Desc ? Desc : L"", host_.Get(), pobj, vertFlags, faceFlags, meshFlags);
        if (SUCCEEDED(hr))
            Record(unit.Get(), ppRet);
        return hr;
    });
}

STDMETHODIMP CUndoHandler::undoTexture(IUserObject* pobj, LPCWSTR Desc, IOleUndoUnit** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    if (!IsOfRoot(pobj))
        return E_INVALIDARG;
    if (!CanRecord())
        return S_OK;
    return ComBoundary([&] {
        ComPtr<CTextureUndoUnit> unit;
        unit.Attach(new CTextureUndoUnit());
        HRESULT hr = unit->Init(Desc ? Desc : L"", host_.Get(), pobj);
        if (SUCCEEDED(hr))
            Record(unit.Get(), ppRet);
        return hr;
    });
}

STDMETHODIMP CUndoHandler::undoTextureEx(IUserObject* pobj, LONG left, LONG top, LONG right, LONG bottom, LPCWSTR Desc,
                                         IOleUndoUnit** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    if (!IsOfRoot(pobj))
        return E_INVALIDARG;
    if (!CanRecord())
        return S_OK;
    return ComBoundary([&] {
        ComPtr<CTextureRectUndoUnit> unit;
        unit.Attach(new CTextureRectUndoUnit());
        HRESULT hr = unit->Init(Desc ? Desc : L"", host_.Get(), pobj, left, top, right, bottom);
        if (SUCCEEDED(hr))
            Record(unit.Get(), ppRet);
        return hr;
    });
}

} // namespace kinovane
