// Paths of objects ("./Schema/Importers", "class:Importer/Import",
// "../Textures/Skin") and the lookups of members by name.
#include "tree/UserObject.h"

#include "com/ComPtr.h"
#include "classes/BuiltinClassIDs.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

namespace {

// The length test comes first because substr clamps to the end of a short text instead of failing.
// The comparison itself, case included, is left to NamesEqual.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) noexcept
{
    return text.size() >= prefix.size() && NamesEqual(text.substr(0, prefix.size()), prefix);
}

// An empty text still yields a non-null BSTR of length zero, so null can only mean that the
// allocation failed. The caller owns the string and frees it with SysFreeString.
HRESULT ToBstr(const std::wstring& text, BSTR* out) noexcept
{
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// Builds the text that ObjectByPath on this object reads back. From A/B to A/C/D it climbs once
// and goes down twice, giving "../C/D"; a non-root object asked for itself gives an empty path.
// The target must not be null, and path may hold a partial result after a failure.
HRESULT CUserObject::RelativePathTo(CUserObject* target, std::wstring& path) noexcept
{
    try {
        path.clear();
        if (this == root_) {
            // Inside a class or a data type the path starts at that object.
            for (CUserObject* up = target; up; up = up->parent_) {
                // The nearest class or data type above the target, or the target itself, wins;
                // anything higher is left out of the path.
                if (!up->IsClassObject() && !up->IsDataTypeObject())
                    continue;
                path = up->IsClassObject() ? L"class:" : L"datatype:";
                path += CutName(up->name_);
                std::wstring rest;
                if (HRESULT hr = up->RelativePathTo(target, rest); FAILED(hr))
                    return hr;
                // rest is empty when the target is the class or data type itself, so the path
                // stays "class:Importer" with no slash after it.
                if (!rest.empty())
                    path += L"/" + rest;
                return S_OK;
            }
        }
        CUserObject* common = this;
        int stepsUp = 0;
        // The test against target covers a target that lies straight above: two levels up gives
        // stepsUp 2 and no names, hence "../..".
        while (common && common != target && !common->IsAncestorOf(target)) {
            common = common->parent_;
            ++stepsUp;
        }
        // The climb ran past the top without meeting the target, so the two objects share no tree.
        if (!common)
            return E_FAIL;
        std::vector<CUserObject*> down;
        // Collected from the target upwards, which is why the names are written in reverse order
        // below.
        for (CUserObject* o = target; o && o != common; o = o->parent_)
            down.push_back(o);
        if (this == root_)
            path = L"./";
        for (int i = 0; i < stepsUp; ++i)
            path += L"../";
        for (auto it = down.rbegin(); it != down.rend(); ++it) {
            path += CutName((*it)->name_);
            path += L'/';
        }
        // Each part was written with a slash after it. Dropping the last one also turns "./" into
        // ".", the root's path to itself.
        if (!path.empty() && path.back() == L'/')
            path.pop_back();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CUserObject::GetRelativePath(IUserObject* pPathDest, BSTR* pbstrPath) noexcept
{
    if (!pbstrPath)
        return E_POINTER;
    *pbstrPath = nullptr;
    CTreeLockGuard lock;
    CUserObject* target = Resolve(pPathDest);
    if (!target)
        return E_INVALIDARG;
    std::wstring path;
    if (HRESULT hr = RelativePathTo(target, path); FAILED(hr))
        return hr;
    return ToBstr(path, pbstrPath);
}

STDMETHODIMP CUserObject::GetPath(BSTR* pbstrPath) noexcept
{
    if (!pbstrPath)
        return E_POINTER;
    *pbstrPath = nullptr;
    CTreeLockGuard lock;
    if (!root_)
        return E_FAIL;
    // GetRelativePath takes the tree lock again while this method holds it, so the lock must let
    // the same thread enter twice.
    return root_->GetRelativePath(this, pbstrPath);
}

// Walks the path one component at a time without allocating, and sets found only when the whole
// path resolves. The result carries no reference of its own, so callers hold the tree lock until
// they have handed it out.
HRESULT CUserObject::ObjectByPath(std::wstring_view path, CUserObject*& found) noexcept
{
    found = nullptr;
    for (std::wstring_view prefix : {std::wstring_view(L"class:"), std::wstring_view(L"datatype:")}) {
        if (!StartsWithNoCase(path, prefix))
            continue;
        // For "class:Importer/Import" rest is "Importer/Import" and slash is 8: the class is
        // looked up as "Importer", and "Import" is then resolved from it. Without a slash,
        // substr(0, npos) takes all of rest as the name.
        std::wstring_view rest = path.substr(prefix.size());
        const size_t slash = rest.find(L'/');
        const std::wstring_view name = CutName(rest.substr(0, slash));
        // prefix comes from the fixed list above, not from the caller's text, so its first letter
        // tells the two lookups apart however the caller wrote it.
        CUserObject* start = !root_              ? nullptr
                             : prefix[0] == L'c' ? root_->ClassByName(name)
                                                 : root_->DataTypeByName(name);
        if (!start)
            return E_FAIL;
        if (slash == std::wstring_view::npos) {
            found = start;
            return S_OK;
        }
        return start->ObjectByPath(rest.substr(slash + 1), found);
    }
    CUserObject* current = this;
    // A leading slash is skipped but does not move the start to the root: "/A" means the same as
    // "A" here.
    size_t position = 0;
    if (!path.empty() && path[0] == L'/')
        position = 1;
    const bool rootFirst = path.size() >= 1 && path[0] == L'.' && (path.size() == 1 || path[1] == L'/');
    bool first = true;
    while (true) {
        const size_t slash = path.find(L'/', position);
        // After a trailing slash position equals the path's length, which substr still accepts; it
        // yields an empty component.
        const std::wstring_view component =
            path.substr(position, slash == std::wstring_view::npos ? path.npos : slash - position);
        // Climbing from an object without a parent leaves current null, and the path fails below.
        if (component == L"..") {
            current = current->parent_;
        } else if (component == L".") {
            // "." names the root only as the very first character of the path.
            if (!(first && rootFirst && position == 0))
                return E_FAIL;
            current = root_;
        } else {
            const std::wstring_view wanted = CutName(component);
            // An empty component names nothing, so "A//B" and "A/" fail instead of being read as
            // "A/B" and "A".
            current = wanted.empty() ? nullptr : current->FindChildByName(wanted);
        }
        if (!current)
            return E_FAIL;
        first = false;
        if (slash == std::wstring_view::npos)
            break;
        position = slash + 1;
    }
    found = current;
    return S_OK;
}

STDMETHODIMP CUserObject::GetObjectByPath(LPCWSTR path, IUserObject** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    // A missing or empty path is reported as a bad argument, apart from the E_FAIL of a path that
    // leads nowhere.
    if (!path || !*path)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    CUserObject* found = nullptr;
    if (HRESULT hr = ObjectByPath(path, found); FAILED(hr))
        return hr;
    return HandOut(found, ppRet);
}

STDMETHODIMP CUserObject::GetMethodByName(LPCWSTR Name, IUserMethod** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    // The record of the method class narrows FindMember to members of that kind. A missing root,
    // record or name ends as a null object, which HandOutAs turns into E_FAIL.
    CUserObject* method = root_ ? root_->LookupID(kClassMethod) : nullptr;
    return HandOutAs((Name && method) ? FindMember(Name, method) : nullptr, IID_PPV_ARGS(ppRet));
}

STDMETHODIMP CUserObject::GetEventByName(LPCWSTR Name, IUserObject** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    CUserObject* customEvent = root_ ? root_->LookupID(kClassCustomEvent) : nullptr;
    return HandOut((Name && customEvent) ? FindMember(Name, customEvent) : nullptr, ppRet);
}

STDMETHODIMP CUserObject::InvokeMethod(LPCWSTR Name, VARIANT* pparams, LONG numParams, VARIANT* pretVals,
                                       LONG numRetVals) noexcept
{
    ComPtr<IUserMethod> method;
    // The lock taken by GetMethodByName ends with that call, so this method does not hold it while
    // Invoke runs. The ComPtr's reference keeps the method alive meanwhile.
    if (HRESULT hr = GetMethodByName(Name, method.put()); FAILED(hr))
        return hr;
    ComPtr<IUserClass> cls;
    GetClass(cls.put());
    return method->Invoke(AsUserObject(), cls.Get(), pparams, numParams, pretVals, numRetVals);
}

} // namespace kinovane
