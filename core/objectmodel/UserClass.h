// A class of the schema as an object of the tree: its bases, the classes its
// instances may contain, the flags its new instances get, and the creation
// and destruction of instances.
#pragma once

#include "UserObject.h"

namespace kinovane {

// Joins the tree side of an object (CUserObject) with the COM interface for classes. The hierarchy
// is a graph of plain pointers between class objects: bases_ leads upwards, creatables_ names what
// instances may hold. The methods under "Internal" take CUserObject pointers and do the work; the
// COM methods resolve their arguments and call them.
class CUserClass : public CUserObject, public IUserClass {
public:
    CUserClass() noexcept;
    KINOVANE_FORWARD_IUNKNOWN(CUserObject)

    // ---- IDispatch ----
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) noexcept override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) noexcept override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) noexcept override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) noexcept override;

    // ---- IUserClass ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP put_Name(BSTR newVal) noexcept override;
    STDMETHODIMP get_CreateFlags(DWORD* pVal) noexcept override;
    STDMETHODIMP put_CreateFlags(DWORD newVal) noexcept override;
    // Gives S_OK with a null string when no icon file is set.
    STDMETHODIMP get_IconFile(BSTR* pVal) noexcept override;
    STDMETHODIMP put_IconFile(BSTR newVal) noexcept override;
    // Counts direct bases only, not the bases of those bases or "Instance" unless it was added by
    // AddBase.
    STDMETHODIMP GetInheritedClassCount(LONG* pVal) noexcept override;
    STDMETHODIMP GetInheritedClasses(IEnumUserObjects** ppRet, LONG* pCount) noexcept override;
    // Counts only the class's own list, while ClassCanContain also honours the lists of its bases.
    // A count of 0 therefore does not mean that nothing can be contained.
    STDMETHODIMP GetCreatableClassCount(LONG* pVal) noexcept override;
    STDMETHODIMP GetCreatableClasses(IEnumUserObjects** ppRet, LONG* pCount) noexcept override;
    STDMETHODIMP ClassGetObjectCount(LONG* pVal) noexcept override;
    STDMETHODIMP ClassGetObjectCountByClass(IUserClass* pclass, LONG* pVal) noexcept override;
    STDMETHODIMP ClassGetObjectCountByDerivedClass(IUserClass* pclass, LONG* pVal) noexcept override;
    STDMETHODIMP ClassGetObjectCountByClassID(DWORD classID, LONG* pVal) noexcept override;
    STDMETHODIMP ClassGetObjectCountByDerivedClassID(DWORD classID, LONG* pVal) noexcept override;
    STDMETHODIMP ClassGetObjects(IEnumUserObjects** ppRet, LONG* pCount, DWORD flags) noexcept override;
    STDMETHODIMP ClassGetObjectsByClass(IUserClass* pclass, IEnumUserObjects** ppRet, LONG* pCount,
                                        DWORD flags) noexcept override;
    STDMETHODIMP ClassGetObjectsByDerivedClass(IUserClass* pclass, IEnumUserObjects** ppRet, LONG* pCount,
                                               DWORD flags) noexcept override;
    STDMETHODIMP ClassGetObjectsByClassID(DWORD classID, IEnumUserObjects** ppRet, LONG* pCount,
                                          DWORD flags) noexcept override;
    STDMETHODIMP ClassGetObjectsByDerivedClassID(DWORD classID, IEnumUserObjects** ppRet, LONG* pCount,
                                                 DWORD flags) noexcept override;
    STDMETHODIMP ClassGetObjectByName(LPCWSTR Name, IUserObject** ppRet) noexcept override;
    STDMETHODIMP ClassGetNamedObjectByClass(LPCWSTR Name, IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP ClassGetNamedObjectByDerivedClass(LPCWSTR Name, IUserClass* pclass,
                                                   IUserObject** ppRet) noexcept override;
    STDMETHODIMP ClassGetNamedObjectByClassID(LPCWSTR Name, DWORD classID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP ClassGetNamedObjectByDerivedID(LPCWSTR Name, DWORD classID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetPropertyCount(LONG* pVal) noexcept override;
    STDMETHODIMP GetPropertyTotal(LONG* pVal) noexcept override;
    STDMETHODIMP GetProperties(IEnumUserObjects** ppRet, LONG* pCount) noexcept override;
    STDMETHODIMP GetPropertiesAll(IEnumUserObjects** ppRet, LONG* pCount) noexcept override;
    STDMETHODIMP ClassGetPropertyByName(LPCWSTR Name, IUserProperty** ppRet) noexcept override;
    STDMETHODIMP ClassGetMethodByName(LPCWSTR Name, IUserMethod** ppRet) noexcept override;
    // S_OK means yes, S_FALSE no, E_INVALIDARG an unknown class. Compare with S_OK: SUCCEEDED
    // would take S_FALSE for a yes.
    STDMETHODIMP ClassCanContain(IUserClass* pclass) noexcept override;
    STDMETHODIMP ClassCanContainID(DWORD classID) noexcept override;
    STDMETHODIMP ClassCanContainName(LPCWSTR className) noexcept override;
    // Answers like ClassCanContain, with S_OK or S_FALSE. A class derives from itself and also
    // from what its meta class derives from.
    STDMETHODIMP ClassDerivesFrom(IUserClass* pclass) noexcept override;
    STDMETHODIMP ClassDerivesFromID(DWORD classID) noexcept override;
    STDMETHODIMP ClassDerivesFromName(LPCWSTR className) noexcept override;

    // ---- Internal ----
    bool IsClassObject() const noexcept override { return true; }
    HRESULT CanRemoveSelf() noexcept override;
    // Searches the hierarchy for a creator and falls back to a plain object. The new object is not
    // counted until ConstructInstance gets it.
    CUserObject* NewInstance() noexcept override;
    // Asks only this class's own creator; null tells NewInstance to go on to the next class.
    CUserObject* NewNativeInstance() noexcept override;
    // Call it once the instance has its place in the tree, since parent, next sibling and root are
    // read from it. Without a root it only counts the instance and sets its flags.
    HRESULT ConstructInstance(CUserObject* instance, DWORD flags) noexcept override;
    // The counterpart of ConstructInstance, called while the instance still has its parent and
    // root. Each constructed instance needs exactly one call.
    HRESULT DestroyInstance(CUserObject* instance, DWORD flags) noexcept override;
    HRESULT AdmitsChildClass(CUserObject* cls) noexcept override;
    // Looks at the inheritance lists and "Instance" only; ClassDerivesFromObject adds the meta
    // class.
    HRESULT IsDerivedFromClass(CUserObject* cls) noexcept override;
    HRESULT ClassDerivesFromObject(CUserObject* cls) noexcept override;
    size_t GetBaseClassCount() const noexcept override { return bases_.size(); }
    CUserObject* GetBaseClass(size_t index) const noexcept override
    {
        // WalkFrom skips null, so an index past the end does no harm there.
        return index < bases_.size() ? bases_[index] : nullptr;
    }
    // The class, then its bases depth first in their order, "Instance" last;
    // a class reached by two paths is visited twice.
    HRESULT WalkClassHierarchy(const std::function<HRESULT(CUserObject*)>& visit) noexcept override;

    // Who makes the native instances of this class; none makes plain objects.
    using NativeCreator = CUserObject* (*)();
    // Classes derived from this one use the creator too, unless a class visited earlier has its
    // own.
    void SetNativeCreator(NativeCreator creator) noexcept { nativeCreator_ = creator; }
    void SetCreateFlags(DWORD flags) noexcept;
    DWORD CreateFlags() const noexcept;
    long InstanceCount() const noexcept { return instanceCount_; }
    // The inherited and creatable class lists. Refuses a base that would make
    // the hierarchy circular (E_INVALIDARG).
    HRESULT AddBase(CUserObject* base) noexcept;
    // Unlike AddBase it accepts the class itself, so that instances can nest in one another.
    HRESULT AddCreatable(CUserObject* target) noexcept;

protected:
    // Protected, so outside code cannot delete an object directly.
    ~CUserClass() override;
    void* FindInterface(REFIID iid) noexcept override;

private:
    // `depth` starts at 0 and grows by one for each base level; the walk fails with E_FAIL once it
    // passes the limit, which also ends a circular hierarchy.
    HRESULT WalkFrom(CUserObject* cls, const std::function<HRESULT(CUserObject*)>& visit, int depth) noexcept;

    // The order matters: earlier bases are visited first, so their creators win in NewInstance. No
    // references are held on the entries.
    std::vector<CUserObject*> bases_;
    std::vector<CUserObject*> creatables_;
    // Given to an instance when it is constructed; a later change does not touch existing
    // instances. Guarded by the property lock.
    DWORD createFlags_ = kDefaultCreateFlags;
    std::wstring iconFile_;
    // Instances of exactly this class; constructing an instance of a derived class does not raise
    // it.
    long instanceCount_ = 0;
    NativeCreator nativeCreator_ = nullptr;
};

// The class record behind a class object of any kind, or null.
CUserClass* AsClass(CUserObject* object) noexcept;

} // namespace kinovane
