// A class of the schema as an object of the tree: its bases, the classes its
// instances may contain, the flags its new instances get, and the creation
// and destruction of instances.
#pragma once

#include <atomic>

#include "com/TypeInfo.h"
#include "tree/Locks.h"
#include "tree/UserObject.h"

namespace kinovane {

class CUserReference;
class CUserProperty;

class CUserClass : public CComInterfaces<CUserObject, IUserClass, Alias<IDispatch, IUserClass>> {
public:
    CUserClass() noexcept;
    KINOVANE_IMPLEMENT_DISPATCH(IUserClass)

    // ---- IUserClass ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP put_Name(BSTR newVal) noexcept override;
    STDMETHODIMP get_CreateFlags(DWORD* pVal) noexcept override;
    STDMETHODIMP put_CreateFlags(DWORD newVal) noexcept override;
    STDMETHODIMP get_IconFile(BSTR* pVal) noexcept override;
    STDMETHODIMP put_IconFile(BSTR newVal) noexcept override;
    STDMETHODIMP GetInheritedClassCount(LONG* pVal) noexcept override;
    STDMETHODIMP GetInheritedClasses(IEnumUserObjects** ppRet, LONG* pCount) noexcept override;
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
    STDMETHODIMP ClassCanContain(IUserClass* pclass) noexcept override;
    STDMETHODIMP ClassCanContainID(DWORD classID) noexcept override;
    STDMETHODIMP ClassCanContainName(LPCWSTR className) noexcept override;
    STDMETHODIMP ClassDerivesFrom(IUserClass* pclass) noexcept override;
    STDMETHODIMP ClassDerivesFromID(DWORD classID) noexcept override;
    STDMETHODIMP ClassDerivesFromName(LPCWSTR className) noexcept override;

    // ---- Internal ----
    bool IsClassObject() const noexcept override { return true; }
    HRESULT CanRemoveSelf() noexcept override;
    CUserObject* NewInstance() noexcept override;
    CUserObject* NewNativeInstance() noexcept override;
    HRESULT ConstructInstance(CUserObject* instance, DWORD flags) noexcept override;
    HRESULT DestroyInstance(CUserObject* instance, DWORD flags) noexcept override;
    HRESULT AdmitsChildClass(CUserObject* cls) noexcept override;
    HRESULT IsDerivedFromClass(CUserObject* cls) noexcept override;
    HRESULT ClassDerivesFromObject(CUserObject* cls) noexcept override;
    size_t GetBaseClassCount() const noexcept override;
    // The class object that the i-th "Inherit" member names, or null.
    CUserObject* GetBaseClass(size_t index) const noexcept override;
    // The class, then its bases depth first in their order, "Instance" last;
    // a class reached by two paths is visited twice.
    HRESULT WalkClassHierarchy(const std::function<HRESULT(CUserObject*)>& visit) noexcept override;
    // The members of every class of the hierarchy, class by class.
    HRESULT WalkClassMembers(const WalkCallback& callback, bool recursive) noexcept;
    HRESULT OnChildInserted(CUserObject* child) noexcept override;
    HRESULT OnChildRemoved(CUserObject* child) noexcept override;
    CUserObject* FindClassProperty(std::wstring_view name, bool fallback) noexcept override;
    CUserObject* FindClassMember(std::wstring_view name, CUserObject* memberClass) noexcept override;
    // The member named `name` (class-qualified names allowed) that `accept`
    // takes, over the hierarchy, then over that of "Class" when `fallback`.
    CUserObject* FindMemberByName(std::wstring_view name, const std::function<bool(CUserObject*)>& accept,
                                  bool fallback) noexcept;
    HRESULT GetClassDefault(IUserProperty* property, VARIANT* value) noexcept override;
    HRESULT ResetClassValues(CUserObject* object, DWORD flags) noexcept override;
    HRESULT ApplyDefaultChildren(CUserObject* instance) noexcept override;
    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override;

    // Who makes the native instances of this class; none makes plain objects.
    using NativeCreator = CUserObject* (*)();
    void SetNativeCreator(NativeCreator creator) noexcept
    {
        nativeCreator_ = creator;
        NoteHierarchyChange();
    }
    // Whatever may change what the hierarchy walk of some class visits, or
    // what it finds there (a link added, removed or retargeted, a class
    // registered or unregistered, a native creator, a default child), moves
    // a count; what a class works out from its walk is kept with the count.
    static void NoteHierarchyChange() noexcept { hierarchyStamp_.fetch_add(1, std::memory_order_relaxed); }
    // Built-in members that the class creates when it is constructed itself.
    using MemberBuilder = HRESULT (*)(CUserClass& cls);
    void SetMemberBuilder(MemberBuilder builder) noexcept { memberBuilder_ = builder; }
    HRESULT OnConstructed(CUserObject* parent, DWORD flags) noexcept override;
    void SetCreateFlags(DWORD flags) noexcept;
    DWORD CreateFlags() const noexcept;
    void SetIconIndex(int index) noexcept { iconIndex_ = index; }
    // Its own icon, else that of its first base that has one, else the default.
    HICON ClassIcon() noexcept override;
    long InstanceCount() const noexcept { return instanceCount_; }
    const std::vector<CUserProperty*>& PropertyRecords() const noexcept { return properties_; }
    // The property objects of every class of the hierarchy walk, class by
    // class in walk order (the order of GetPropertiesAll). Throws std::bad_alloc.
    void CollectPropertiesAll(std::vector<CUserObject*>& out);
    // Adds an "Inherit" or "Create" member naming `target`. A base that would
    // make the hierarchy circular is refused with E_FAIL and leaves no member.
    HRESULT AddBase(CUserObject* target) noexcept;
    HRESULT AddCreatable(CUserObject* target) noexcept;

protected:
    ~CUserClass() override;

private:
    // What creating and constructing an instance needs from the hierarchy
    // walk: the first native creator met and whether any class has default
    // children. Worked out again once the count has moved.
    struct InstanceRecipe {
        uint64_t stamp = 0;
        NativeCreator creator = nullptr;
        bool defaultChildren = false;
    };
    const InstanceRecipe& Recipe() noexcept
    {
        CTreeLockGuard lock;
        return recipe_.stamp == hierarchyStamp_.load(std::memory_order_relaxed) ? recipe_ : WorkOutRecipe();
    }
    const InstanceRecipe& WorkOutRecipe() noexcept;
    // Starts above the stamp of a recipe never worked out.
    static inline std::atomic<uint64_t> hierarchyStamp_{1};
    HRESULT WalkFrom(CUserObject* cls, const std::function<HRESULT(CUserObject*)>& visit, int depth) noexcept;
    HRESULT AddLink(DWORD linkClassID, CUserObject* target) noexcept;
    // The containment and derivation tests on a resolved class; E_INVALIDARG for none.
    HRESULT CanContainRecord(CUserObject* cls) noexcept;
    HRESULT DerivesFromRecord(CUserObject* cls) noexcept;
    HRESULT CountOverHierarchy(const std::function<LONG(CUserClass&)>& count, LONG* out) noexcept;
    HRESULT ListOverHierarchy(const std::function<void(CUserClass&, std::vector<CUserObject*>&)>& collect,
                              IEnumUserObjects** out, LONG* count) noexcept;
    HRESULT NamedMember(LPCWSTR name, const ClassFilter* filter, IUserObject** out) noexcept;

    std::vector<CUserReference*> baseLinks_;
    std::vector<CUserReference*> creatableLinks_;
    std::vector<CUserObject*> childDefinitions_;
    std::vector<CUserProperty*> properties_;
    std::atomic<DWORD> createFlags_{kDefaultCreateFlags};
    std::wstring iconFile_;
    int iconIndex_ = -1;
    HICON iconFromFile_ = nullptr; // belongs to the icon cache
    long instanceCount_ = 0;
    NativeCreator nativeCreator_ = nullptr;
    MemberBuilder memberBuilder_ = nullptr;
    InstanceRecipe recipe_;
};

// The class record behind a class object of any kind, or null.
CUserClass* AsClass(CUserObject* object) noexcept;

} // namespace kinovane
