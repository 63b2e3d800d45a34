// The object base: every object of every object tree (classes, properties,
// data types, model objects, user-interface objects) derives from CUserObject.
//
// A parent holds one reference to each child; parent, sibling, root and class
// links are plain pointers. Every object linked into a tree is registered in
// its root's ID table, and every IUserObject argument is resolved through its
// ID in the receiving object's root, so objects only mean something within
// their own root.
#pragma once

#include "Kinovane_h.h"
#include "TreeItem.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "tree/IdTable.h"
#include "events/ListenerRecords.h"
#include "tree/Naming.h"
#include "tree/ChildNameIndex.h"
#include "tree/RecordMemory.h"
#include "values/ValueNodePool.h"
#include "tree/ObjectFlags.h"

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace kinovane {

class CUserClassRoot;
class CUniqueNameScan;
struct SchemaExtensionRecord;
class CObjectStreamReader;
class CByteCursor;
class CObjectStreamWriter;
struct StreamProperty;

// Selects objects by their class: exactly the class, or the class and every
// class that derives from it.
struct ClassFilter {
    CUserObject* cls = nullptr;
    bool derived = false;
    bool Matches(CUserObject* object) const noexcept;
};

// What a walk callback may do with the subtree below the object it was given.
struct WalkVisitor {
    bool descend = true;
};
using WalkCallback = std::function<HRESULT(CUserObject* object, WalkVisitor& visitor)>;

class CUserObject : public CComObject<IUserObject, IConnectionPointContainer, ITreeItem> {
public:
    CUserObject() noexcept;

    // Records of every class come from pools that keep their memory.
    static void* operator new(size_t size)
    {
        if (void* memory = AllocateRecordMemory(size))
            return memory;
        throw std::bad_alloc();
    }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateRecordMemory(size); }
    static void operator delete(void* memory, size_t size) noexcept { FreeRecordMemory(memory, size); }

    // ---- IUserObject ----
    STDMETHODIMP GetName(WCHAR* Name, LONG max) noexcept override;
    STDMETHODIMP SetName(LPCWSTR newVal) noexcept override;
    STDMETHODIMP GetPath(BSTR* pbstrPath) noexcept override;
    STDMETHODIMP GetRelativePath(IUserObject* pPathDest, BSTR* pbstrPath) noexcept override;
    STDMETHODIMP GetIcon(HICON* pIcon) noexcept override;
    STDMETHODIMP GetID(DWORD* pVal) noexcept override;
    STDMETHODIMP GetFlags(DWORD mask, DWORD* pVal) noexcept override;
    STDMETHODIMP SetFlags(DWORD mask, DWORD newVal) noexcept override;
    STDMETHODIMP GetClass(IUserClass** ppRet) noexcept override;
    STDMETHODIMP GetValueByName(LPCWSTR Name, VARIANT* pVal) noexcept override;
    STDMETHODIMP GetValue(IUserProperty* pprop, VARIANT* pVal) noexcept override;
    STDMETHODIMP SetValueByName(LPCWSTR Name, VARIANT* pVal) noexcept override;
    STDMETHODIMP SetValue(IUserProperty* pprop, VARIANT* pVal) noexcept override;
    STDMETHODIMP GetValueBYTEByName(LPCWSTR Name, BYTE* pVal) noexcept override;
    STDMETHODIMP GetValueBYTE(IUserProperty* pprop, BYTE* pVal) noexcept override;
    STDMETHODIMP GetValueShortByName(LPCWSTR Name, SHORT* pVal) noexcept override;
    STDMETHODIMP GetValueShort(IUserProperty* pprop, SHORT* pVal) noexcept override;
    STDMETHODIMP GetValueWORDByName(LPCWSTR Name, WORD* pVal) noexcept override;
    STDMETHODIMP GetValueWORD(IUserProperty* pprop, WORD* pVal) noexcept override;
    STDMETHODIMP GetValueLongByName(LPCWSTR Name, LONG* pVal) noexcept override;
    STDMETHODIMP GetValueLong(IUserProperty* pprop, LONG* pVal) noexcept override;
    STDMETHODIMP GetValueDWORDByName(LPCWSTR Name, DWORD* pVal) noexcept override;
    STDMETHODIMP GetValueDWORD(IUserProperty* pprop, DWORD* pVal) noexcept override;
    STDMETHODIMP GetValueIntByName(LPCWSTR Name, INT* pVal) noexcept override;
    STDMETHODIMP GetValueInt(IUserProperty* pprop, INT* pVal) noexcept override;
    STDMETHODIMP GetValueUINTByName(LPCWSTR Name, UINT* pVal) noexcept override;
    STDMETHODIMP GetValueUINT(IUserProperty* pprop, UINT* pVal) noexcept override;
    STDMETHODIMP GetValueFloatByName(LPCWSTR Name, FLOAT* pVal) noexcept override;
    STDMETHODIMP GetValueFloat(IUserProperty* pprop, FLOAT* pVal) noexcept override;
    STDMETHODIMP GetValueDoubleByName(LPCWSTR Name, DOUBLE* pVal) noexcept override;
    STDMETHODIMP GetValueDouble(IUserProperty* pprop, DOUBLE* pVal) noexcept override;
    STDMETHODIMP GetValueStringByName(LPCWSTR Name, BSTR* pVal) noexcept override;
    STDMETHODIMP GetValueString(IUserProperty* pprop, BSTR* pVal) noexcept override;
    STDMETHODIMP GetValueBoolByName(LPCWSTR Name, BOOL* pVal) noexcept override;
    STDMETHODIMP GetValueBool(IUserProperty* pprop, BOOL* pVal) noexcept override;
    STDMETHODIMP GetValueObjectRefByName(LPCWSTR Name, IUserObject** pVal) noexcept override;
    STDMETHODIMP GetValueObjectRef(IUserProperty* pprop, IUserObject** pVal) noexcept override;
    STDMETHODIMP GetChildCount(LONG* pVal, DWORD flags) noexcept override;
    STDMETHODIMP GetChildCountByClass(IUserClass* pclass, LONG* pVal, DWORD flags) noexcept override;
    STDMETHODIMP GetChildCountByClassID(DWORD dwClassID, LONG* pVal, DWORD flags) noexcept override;
    STDMETHODIMP GetChildCountByDerivedClass(IUserClass* pclass, LONG* pVal, DWORD flags) noexcept override;
    STDMETHODIMP GetChildCountByDerivedClassID(DWORD dwClassID, LONG* pVal, DWORD flags) noexcept override;
    STDMETHODIMP GetFirstChildByClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetFirstChildByClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetFirstChildByDerivedClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetFirstChildByDerivedClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetLastChildByClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetLastChildByClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetLastChildByDerivedClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetLastChildByDerivedClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetNextByClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetNextByClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetNextByDerivedClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetNextByDerivedClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetPrevByClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetPrevByClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetPrevByDerivedClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetPrevByDerivedClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetParentByClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetParentByClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetParentByDerivedClass(IUserClass* pclass, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetParentByDerivedClassID(DWORD dwClassID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetChildByName(LPCWSTR Name, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetChildren(IEnumUserObjects** ppRet, LONG* pCount, DWORD flags) noexcept override;
    STDMETHODIMP GetChildrenByClassID(DWORD dwClassID, IEnumUserObjects** ppRet, LONG* pCount,
                                      DWORD flags) noexcept override;
    STDMETHODIMP GetChildrenByClass(IUserClass* pclass, IEnumUserObjects** ppRet, LONG* pCount,
                                    DWORD flags) noexcept override;
    STDMETHODIMP GetChildrenByDerivedClassID(DWORD dwClassID, IEnumUserObjects** ppRet, LONG* pCount,
                                             DWORD flags) noexcept override;
    STDMETHODIMP GetChildrenByDerivedClass(IUserClass* pclass, IEnumUserObjects** ppRet, LONG* pCount,
                                           DWORD flags) noexcept override;
    STDMETHODIMP GetFirstChild(IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetLastChild(IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetPrevSibling(IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetNextSibling(IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetParent(IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetRoot(IUserClassRoot** ppRet) noexcept override;
    STDMETHODIMP GetObjectByID(DWORD dwID, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetObjectByPath(LPCWSTR path, IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetClassByName(LPCWSTR Name, IUserClass** ppRet) noexcept override;
    STDMETHODIMP GetClassByID(DWORD dwID, IUserClass** ppRet) noexcept override;
    STDMETHODIMP GetDataTypeByName(LPCWSTR Name, IUserDataType** ppRet) noexcept override;
    STDMETHODIMP GetDataTypeByID(DWORD dwID, IUserDataType** ppRet) noexcept override;
    STDMETHODIMP GetPropertyByName(LPCWSTR Name, IUserProperty** ppRet) noexcept override;
    STDMETHODIMP GetMethodByName(LPCWSTR Name, IUserMethod** ppRet) noexcept override;
    STDMETHODIMP GetEventByName(LPCWSTR Name, IUserObject** ppRet) noexcept override;
    STDMETHODIMP MergeChildren(IUserObject* pobj, IMappingTable** ppRet) noexcept override;
    STDMETHODIMP CopyAttributesFromStream(IStream* pstm, DWORD copyFlags) noexcept override;
    STDMETHODIMP CopyAttributes(IUserObject* pcopy, DWORD copyFlags) noexcept override;
    STDMETHODIMP CreateChildByName(LPCWSTR Name, LPCWSTR className, IUserObject* pInsertBefore,
                                   IUserObject** ppRet) noexcept override;
    STDMETHODIMP CreateChild(LPCWSTR Name, IUserClass* pclass, IUserObject* pInsertBefore,
                             IUserObject** ppRet) noexcept override;
    STDMETHODIMP CreateChildByID(LPCWSTR Name, DWORD classID, IUserObject* pInsertBefore,
                                 IUserObject** ppRet) noexcept override;
    STDMETHODIMP CreateChildFromStream(LPCWSTR Name, IStream* pstmContents, IUserObject* pInsertBefore,
                                       IUserObject** ppRet) noexcept override;
    STDMETHODIMP CopyChild(LPCWSTR Name, IUserObject* pcopy, IUserObject* pInsertBefore, DWORD flags,
                           IUserObject** ppRet) noexcept override;
    STDMETHODIMP CopyToStream(IStream* pstm, DWORD copyFlags) noexcept override;
    STDMETHODIMP MoveChild(IUserObject* pobj, IUserObject* pInsertBefore) noexcept override;
    STDMETHODIMP RemoveSelf() noexcept override;
    STDMETHODIMP RemoveChild(IUserObject* pobj) noexcept override;
    STDMETHODIMP RemoveAll() noexcept override;
    STDMETHODIMP RemoveAllByClass(IUserClass* pclass) noexcept override;
    STDMETHODIMP RemoveAllByDerivedClass(IUserClass* pclass) noexcept override;
    STDMETHODIMP IsRoot() noexcept override;
    STDMETHODIMP IsChildOf(IUserObject* pParent) noexcept override;
    STDMETHODIMP CanContain(IUserClass* pclass) noexcept override;
    STDMETHODIMP CanContainID(DWORD classID) noexcept override;
    STDMETHODIMP CanContainName(LPCWSTR className) noexcept override;
    STDMETHODIMP IsInstanceOf(IUserClass* pclass) noexcept override;
    STDMETHODIMP IsInstanceOfID(DWORD classID) noexcept override;
    STDMETHODIMP IsInstanceOfName(LPCWSTR className) noexcept override;
    STDMETHODIMP DerivesFrom(IUserClass* pclass) noexcept override;
    STDMETHODIMP DerivesFromID(DWORD classID) noexcept override;
    STDMETHODIMP DerivesFromName(LPCWSTR className) noexcept override;
    STDMETHODIMP BeginUndoGroup(LPCWSTR undoDesc) noexcept override;
    STDMETHODIMP EndUndoGroup(BOOL Commit) noexcept override;
    STDMETHODIMP AddCopyUndoUnit(DWORD copyFlags, LPCWSTR undoDesc) noexcept override;
    STDMETHODIMP PreventUndoUnits(BOOL bPrevent) noexcept override;
    STDMETHODIMP PreventUpdates(DWORD dwPreventFlags, BOOL bPrevent) noexcept override;
    STDMETHODIMP InvokeMethod(LPCWSTR Name, VARIANT* pparams, LONG numParams, VARIANT* pretVals,
                              LONG numRetVals) noexcept override;
    STDMETHODIMP FirePropertyChange(IUserProperty* pprop, VARIANT* pvarNew, VARIANT* pvarOld,
                                    BOOL bUndo) noexcept override;
    STDMETHODIMP FirePropertyChangeByName(LPCWSTR Name, VARIANT* pvarNew, VARIANT* pvarOld,
                                          BOOL bUndo) noexcept override;
    STDMETHODIMP FireCustomEvent(IUserObject* pevent, VARIANT* pparams, LONG numParams) noexcept override;
    STDMETHODIMP FireCustomEventByName(LPCWSTR Name, VARIANT* pparams, LONG numParams) noexcept override;
    STDMETHODIMP Refresh(DWORD flags) noexcept override;
    STDMETHODIMP Listen(IKinovaneEvents* plistener, DWORD events, DWORD Filter, eListenerType type,
                        IUserObject* pfilterObj, DWORD* pCookie) noexcept override;
    STDMETHODIMP StopListening(DWORD cookie) noexcept override;

    // ---- IConnectionPointContainer ----
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) noexcept override;

    // ---- ITreeItem (SetName and GetIcon are shared with IUserObject) ----
    STDMETHODIMP CopyName(BSTR* pName) noexcept override;
    STDMETHODIMP IsExpanded(LONG* pExpanded) noexcept override;
    STDMETHODIMP SetExpanded(LONG expanded) noexcept override;
    STDMETHODIMP IsVisible(LONG* pVisible) noexcept override;
    STDMETHODIMP CanRename(LONG* pCanRename) noexcept override;
    STDMETHODIMP GetChildren(LONG kind, ULONG maxCount, IUserObject** items, ULONG* pFetched) noexcept override;
    STDMETHODIMP Reserved() noexcept override;
    STDMETHODIMP GetChildCount(LONG kind, LONG* pCount) noexcept override;

    // ---- Record access (under the tree lock) ----
    CUserClassRoot* Root() const noexcept { return root_; }
    CUserObject* ClassObject() const noexcept { return class_; }
    CUserObject* Parent() const noexcept { return parent_; }
    CUserObject* FirstChild() const noexcept { return firstChild_; }
    CUserObject* LastChild() const noexcept { return lastChild_; }
    CUserObject* NextSibling() const noexcept { return next_; }
    CUserObject* PrevSibling() const noexcept { return prev_; }
    const std::wstring& Name() const noexcept { return name_; }
    DWORD Flags() const noexcept { return flags_; }
    DWORD ID() const noexcept { return id_; }
    void SetID(DWORD id) noexcept { id_ = id; }
    // The value of the built-in attribute "_guid"; empty when none.
    const std::wstring& Guid() const noexcept;
    void SetGuid(std::wstring_view guid);
    IUserObject* AsUserObject() noexcept { return this; }
    bool IsAncestorOf(const CUserObject* object) const noexcept;
    // The listener registrations made on this object and those naming it as
    // filter; null while there are none (the first registration makes them).
    CListenerLists* ListenerLists() const noexcept { return extras_ ? &extras_->listeners : nullptr; }

    // Gives a fresh object its root, class, name and a new ID.
    void InitChild(CUserClassRoot* root, CUserObject* cls, const wchar_t* name) noexcept;
    // Sets the name as it is, without the sibling rule (bootstrap, stream reading during undo).
    void SetNameRaw(std::wstring_view name);
    // The first child, in sibling order, whose name equals `name` (stored
    // names cut to 63 characters; `name` compared as given); null for none.
    CUserObject* FindChildByName(std::wstring_view name) const noexcept;
    // The parent's name index leaves this child out while its name changes.
    void LeaveNameIndex() noexcept;
    void EnterNameIndex() noexcept;
    void SetRootAndClass(CUserClassRoot* root, CUserObject* cls) noexcept
    {
        root_ = root;
        class_ = cls;
    }

    // ---- Internal operations: derived objects override them ----
    virtual CUserObject* Self() noexcept { return this; }
    virtual bool IsClassObject() const noexcept { return false; }
    virtual bool IsDataTypeObject() const noexcept { return false; }
    // A property record (CUserProperty): asked per object read from a
    // stream, where a dynamic_cast compared type names.
    virtual bool IsPropertyObject() const noexcept { return false; }

    // ---- Merging (the source objects belong to any tree) ----
    // S_OK when this existing object stands for `source`: an instance of
    // exactly this class whose key properties (or, without keys, whose name)
    // hold the same values.
    virtual HRESULT MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>& keys) noexcept;
    // Takes the attributes of the object merged in; model classes merge their own data.
    virtual HRESULT MergeAttributes(IUserObject* source, IStream* stream) noexcept;
    // Called on every merged object once its children are merged.
    virtual HRESULT OnMerged(IUserObject* /*source*/, IMappingTable* /*table*/) noexcept { return S_OK; }
    // The four passes of MergeChildren over the subtrees of the source's
    // children, in pre-order and without recursion.
    void RunMergePasses(IUserObject* source, IStream* stream, IMappingTable* table);
    // The steps of the passes on one source object with this object as
    // destination; `below` receives the destination of the source's
    // children (null: they are left out). The attribute step answers the
    // merged object, whose OnMerged follows once its children are merged.
    // The match step needs no stream; it takes one to be driven as the others are.
    HRESULT MergeMatchStep(IUserObject* source, IStream* stream, IMappingTable* table, CUserObject*& below) noexcept;
    HRESULT MergeCopyStep(IUserObject* source, IStream* stream, IMappingTable* table, CUserObject*& below) noexcept;
    HRESULT MergeKeyStep(IUserObject* source, IStream* stream, IMappingTable* table, CUserObject*& below) noexcept;
    HRESULT MergeAttributeStep(IUserObject* source, IStream* stream, IMappingTable* table,
                               CUserObject*& merged) noexcept;
    // Maps `source` to this copy of it, created, and so on down both subtrees.
    HRESULT MapCopiedSubtree(IUserObject* source, IMappingTable* table) noexcept;
    // The merged object of the nearest following sibling of `source` that has one.
    HRESULT FindMappedNextSibling(IUserObject* source, IMappingTable* table, CUserObject** out) noexcept;

    // 0 when the object may be removed; kErrSystemObject for a System object.
    virtual HRESULT CanRemoveSelf() noexcept;
    // The object's own refusal unaltered, a descendant's as kErrSystemDescendant.
    HRESULT CanRemoveTree() noexcept;

    // Class operations; plain objects have none.
    virtual CUserObject* NewInstance() noexcept { return nullptr; }
    virtual CUserObject* NewNativeInstance() noexcept { return nullptr; }
    virtual HRESULT ConstructInstance(CUserObject* instance, DWORD flags) noexcept;
    virtual HRESULT DestroyInstance(CUserObject* instance, DWORD flags) noexcept;
    virtual HRESULT OnConstructed(CUserObject* parent, DWORD flags) noexcept;
    virtual HRESULT OnDestroying(CUserObject* parent, DWORD flags) noexcept;
    // True for objects whose OnDestroying records undo steps of its own
    // (elsewhere in the tree): their removal and those steps are one step.
    virtual bool RecordsUndoWhenRemoved() const noexcept { return false; }
    virtual HRESULT AdmitsChildClass(CUserObject* cls) noexcept;
    virtual HRESULT IsDerivedFromClass(CUserObject* cls) noexcept;
    virtual HRESULT ClassDerivesFromObject(CUserObject* cls) noexcept;
    virtual HRESULT ApplyDefaultChildren(CUserObject* instance) noexcept;
    virtual HRESULT GetClassDefault(IUserProperty* property, VARIANT* value) noexcept;
    virtual size_t GetBaseClassCount() const noexcept { return 0; }
    virtual CUserObject* GetBaseClass(size_t) const noexcept { return nullptr; }
    virtual HRESULT WalkClassHierarchy(const std::function<HRESULT(CUserObject*)>&) noexcept { return S_OK; }
    virtual CUserObject* FindClassProperty(std::wstring_view, bool) noexcept { return nullptr; }
    virtual CUserObject* FindClassMember(std::wstring_view, CUserObject*) noexcept { return nullptr; }
    virtual HRESULT ResetClassValues(CUserObject*, DWORD) noexcept { return S_OK; }
    // The icon that instances of this class show; plain objects have none.
    virtual HICON ClassIcon() noexcept { return nullptr; }

    // Appends the object and its descendants in pre-order, each with a reference.
    void CollectSubtree(std::vector<CUserObject*>& out);
    // Constructs a subtree that was linked in with its objects. With
    // `keepFlags` each object ends its construction with the flags it had
    // when its construction began, instead of its class's create flags.
    void NotifySubtreeCreated(CUserObject* object, DWORD flags, bool keepFlags = false) noexcept;
    void NotifySubtreeDestroying(CUserObject* object, DWORD flags) noexcept;

    virtual void OnRootShutdown() noexcept {}
    // Run on a removed object and its subtree: values, listeners and references go.
    void Detach() noexcept;
    // The part of Detach for one object, called for each object of the subtree.
    virtual void DetachSelf() noexcept;
    virtual void ReleaseObjectRefs() noexcept;
    virtual void ReleaseChildren() noexcept;
    virtual void OnRegistered() noexcept {}
    virtual void OnUnregistered() noexcept {}
    virtual void OnDependentRegistered(CUserObject*) noexcept {}
    virtual void OnDependentUnregistered(CUserObject*) noexcept {}
    virtual HRESULT OnChildInserted(CUserObject*) noexcept { return S_OK; }
    virtual HRESULT OnChildRemoved(CUserObject*) noexcept { return S_OK; }
    virtual HRESULT OnChildRefreshed(CUserObject*) noexcept { return S_OK; }
    virtual HRESULT OnChildMatrixChanged() noexcept { return S_OK; }
    // Called once CopyAttributesFromStream has written the stream's values
    // into this object (an undo or redo of a copy step among them): values
    // set that way pass no setter, so what the object derives from them is
    // brought up to date here.
    virtual void OnAttributesRead() noexcept {}

    // Makes the names of the object's descendants unique among their siblings.
    void UniquifyDescendantNames(CUserObject* object);
    // Whether every child has a name of its own (not empty, not longer than
    // names are kept) that no sibling shares.
    bool ChildNamesDistinct() const noexcept;
    // The name a child gets among this object's children, `except` left out,
    // when it wants `wanted`.
    std::wstring UniqueChildName(std::wstring_view wanted, const CUserObject* except);
    // Whether a child other than `except` has the name (its first 63 characters).
    bool ChildNameTaken(std::wstring_view name, const CUserObject* except) const noexcept;
    // Gives a child that its parent does not list yet the unique form of the
    // name it wants among its siblings. Returns the hash of the name taken
    // when the parent's name index worked it out, for the index entry.
    std::optional<uint64_t> TakeUniqueNameAsNewChild();
    // Renames a linked child to the unique form of `wanted` among its siblings.
    void RenameAmongSiblings(std::wstring_view wanted);
    // The exact name, even when a sibling has it (undo steps restore saved names).
    void TakeNameAmongSiblings(std::wstring_view exact);
    // The name the object asks for when it is made unique: its own, else its class's.
    std::wstring WantedOwnName() const;
    // Notes the names of the children other than `except` in the scan; false
    // when it overflowed.
    bool ScanChildNames(CUniqueNameScan& scan, const CUserObject* except) const noexcept;

    // Pre-order walk of the subtree, the object included; stops at the first
    // failing or non-S_OK callback result and returns it.
    HRESULT Walk(const WalkCallback& callback);
    HRESULT ForEachChild(const WalkCallback& callback, bool recursive);

    // No event: the removal bookkeeping of a child that leaves this parent.
    void DetachChild(CUserObject* child) noexcept;
    void UnlinkChild(CUserObject* child) noexcept;
    // The bookkeeping of a child just linked into the list of children;
    // `nameHash`, when known, is the hash of its name in the name index.
    void NoteLinkedChild(CUserObject* child, std::optional<uint64_t> nameHash = std::nullopt) noexcept;

    CUserObject* FindProperty(std::wstring_view name) noexcept;
    CUserObject* FindMember(std::wstring_view name, CUserObject* memberClass) noexcept;

    HRESULT CreateChildInternal(const wchar_t* name, CUserObject* cls, CUserObject* before, DWORD flags,
                                IUserObject** out) noexcept;

    // ---- Object streams ----
    // An object read from a stream and not yet linked into the tree.
    struct BuiltObject {
        ComPtr<IUserObject> hold;
        CUserObject* object = nullptr;
    };
    // Creates the object of the reader's entry (with the subtree the copy
    // flags ask for) as a child before `before`. The subtree is built
    // detached and linked only when complete; a child whose class this root
    // does not know is skipped with its subtree, any other failure leaves the
    // tree as it was.
    HRESULT CreateChildFromStreamInternal(const wchar_t* name, CObjectStreamReader& reader, size_t entry,
                                          CUserObject* before, DWORD creationFlags, DWORD copyFlags,
                                          IUserObject** out) noexcept;
    // Builds the object of the reader's entry and (copy flag 2) its subtree,
    // detached, without recursion; notes each object in the reader's built
    // list. A failure lets go of everything built and drops what it noted;
    // kErrStreamClassUnknown when the entry's own class is unknown here.
    HRESULT BuildSubtreeFromStream(CObjectStreamReader& reader, size_t entry, const wchar_t* name, DWORD copyFlags,
                                   BuiltObject& out) noexcept;
    // Creates the object of one entry alone: record header, then its
    // identifying values. `name` (when given) replaces the saved name.
    HRESULT ReadObjectFromStream(CObjectStreamReader& reader, size_t entry, const wchar_t* name,
                                 BuiltObject& out) noexcept;
    // Opens a reader on an object stream for this object's root: header and
    // entry table checked, saved IDs kept while an undo or redo step runs.
    HRESULT OpenStreamReader(CObjectStreamReader& reader) noexcept;
    // Constructs a subtree read from a stream as creation does, keeping the
    // flags its objects were saved with.
    void ConstructFromStream(CUserObject* top, DWORD creationFlags) noexcept;
    // CopyAttributes and CopyChild through a given stream.
    HRESULT CopyAttributesViaStream(IUserObject* source, IStream* stream, DWORD copyFlags) noexcept;
    HRESULT CopyChildViaStream(const wchar_t* name, IUserObject* source, CUserObject* before, DWORD copyFlags,
                               IStream* stream, IUserObject** out) noexcept;
    // Object ID, flags and name of a record (its class ID has been read).
    virtual HRESULT ReadRecordHeader(CByteCursor& cursor) noexcept;
    // What SaveExtraData wrote; the object base has none.
    virtual HRESULT LoadExtraData(IStream* /*stream*/, DWORD /*version*/) noexcept { return S_OK; }
    // Sets the values of the entry's property table whose property has
    // (PropFlags & mask) == value. A value record that cannot be read fails
    // the whole table before any value is set.
    virtual HRESULT LoadPropertyTable(CObjectStreamReader& reader, size_t entry, DWORD mask, DWORD value) noexcept;
    // Values, extra data and eventDeserialize of this object alone.
    virtual HRESULT LoadOwnAttributes(CObjectStreamReader& reader, size_t entry, DWORD mask, DWORD value) noexcept;
    // The attributes of this object, then (copy flag 2) of the objects
    // created from the entry's descendant entries, in pre-order.
    HRESULT LoadAttributes(CObjectStreamReader& reader, DWORD copyFlags, size_t entry, DWORD mask,
                           DWORD value) noexcept;
    // The reading part of CopyAttributesFromStream, once its stream was checked.
    HRESULT ReadAttributesFromStream(CObjectStreamReader& reader, DWORD copyFlags) noexcept;
    // The attributes of the objects created from the entry's descendant
    // entries that still stand where they were created, in pre-order and
    // without recursion.
    HRESULT LoadChildAttributes(CObjectStreamReader& reader, size_t entry, DWORD mask, DWORD value) noexcept;
    // Creates the children of the entry's child entries under this object.
    HRESULT CreateChildrenFromStream(CObjectStreamReader& reader, size_t entry) noexcept;
    // Writes this object alone under the writer's entry `index`: class ID,
    // record header and attributes. WriteToStream walks the subtree.
    HRESULT WriteObjectRecord(CObjectStreamWriter& writer, size_t index) noexcept;
    // Object ID, flags and name; the class ID is written by WriteObjectRecord.
    virtual HRESULT WriteRecordHeader(CObjectStreamWriter& writer) noexcept;
    // The class's own data after the values; the object base has none.
    virtual HRESULT SaveExtraData(IStream* /*stream*/) noexcept { return S_OK; }
    virtual HRESULT SavePropertyTable(CObjectStreamWriter& writer, size_t entry) noexcept;
    virtual HRESULT SaveAttributes(CObjectStreamWriter& writer, size_t entry) noexcept;
    // The object that a stream's object ID stands for: the merged object
    // during a merge on this root, else (and for reserved IDs, and for IDs
    // the table lacks in a merge within this tree) the object registered
    // under the ID.
    virtual HRESULT ResolveObjectID(DWORD id, CUserObject** out) noexcept;
    HRESULT InsertChild(CUserObject* child, CUserObject* before) noexcept;
    // Appends a child to an object that is not linked into the tree yet (a
    // subtree being read): nothing is registered and no name made unique;
    // InsertChild of the subtree's top does both for all of it.
    void AppendDetached(CUserObject* child) noexcept;
    // Whether the object is linked into its root's tree (its ID finds it).
    bool IsRegistered() const noexcept;
    HRESULT Rename(const wchar_t* name, IUserProperty* nameProperty, DWORD flags) noexcept;

    // ---- Values ----
    // Bit 2 of `flags` announces: events are raised and undo units recorded.
    virtual HRESULT GetValueInternal(IUserProperty* property, DWORD flags, VARIANT* out) noexcept;
    virtual HRESULT SetValueInternal(IUserProperty* property, DWORD flags, const VARIANT* value) noexcept;
    // Sets a value read from a stream, quietly, with what the reading knows of
    // its property: for objects whose SetValueInternal is the object base's,
    // and properties that are neither emulated nor commands.
    // A value that the data type would only copy is taken (left empty).
    HRESULT SetReadValue(const StreamProperty& property, VARIANT& value) noexcept;
    // Stores a converted value (taken over unless `announce`) in the value
    // list and keeps the referrer records; `old` receives the value it
    // replaces. S_FALSE when an empty value had nothing to replace.
    HRESULT StoreValue(IUserProperty* property, CUserObject* propertyObject, IUserDataType* dataType,
                       VARIANT& converted, VARIANT& old, bool announce) noexcept;
    // The built-in attributes "name" and "_guid"; derived objects supply their
    // Emulated properties here. E_FAIL for a name they do not know.
    virtual HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept;
    // 0: consumed; > 0: not handled, the object base stores the value; < 0: refused.
    virtual HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept;
    HRESULT GetDefaultValue(IUserProperty* property, VARIANT* out) noexcept;
    HRESULT GetDefaultValueByName(const wchar_t* name, VARIANT* out) noexcept;
    HRESULT GetValueCharByName(const wchar_t* name, CHAR* out) noexcept;
    HRESULT GetValueChar(IUserProperty* property, CHAR* out) noexcept;
    // The property object behind an interface, when it is registered in this root.
    CUserObject* ResolveProperty(IUserProperty* property) const noexcept;
    // The property of this object's class named `name`, as its interface.
    HRESULT FindPropertyFace(const wchar_t* name, ComPtr<IUserProperty>& out) noexcept;
    CValueNode* FindValueNode(const CUserObject* propertyObject) const noexcept;
    void RemoveValueNode(CValueNode* node) noexcept;
    void FreeValues() noexcept;
    virtual void OnValueChanged(IUserDataType* dataType, const VARIANT& newValue, const VARIANT& oldValue) noexcept;
    void OnReferenceChanged(IUnknown* newObject, IUnknown* oldObject) noexcept;
    void AddReferrer(CUserObject* object) noexcept;
    void RemoveReferrer(CUserObject* object) noexcept;
    void DropReferenceTo(IUnknown* object) noexcept;
    virtual HRESULT ClearReferencesTo(CUserObject* object) noexcept;
    // Asks, last first, every object whose values refer to this one to let go of it.
    void ClearReferrers() noexcept;
    // Before this subtree is removed: drops the records of links from inside
    // it and clears the links from outside.
    void ClearReferrersOfSubtree() noexcept;
    // Stores a value under a property without anything the property's own
    // class would do with it (emulation, commands, events); empty removes it.
    HRESULT SetStoredValue(CUserObject* propertyObject, IUserProperty* property, const VARIANT& value) noexcept;
    // CopyToStream; a trial write tells no serialize listener.
    HRESULT WriteToStream(IStream* stream, DWORD copyFlags, bool trial) noexcept;
    // Before `object` (a child) is removed: writes the subtree for the
    // removal's undo step and keeps it for the step (only tries when objects
    // of the subtree record steps of their own). A failure refuses the
    // removal; S_OK too when no step is recorded.
    HRESULT WriteRemovalStream(CUserObject* object, bool stepsOfItsOwn) noexcept;
    bool HasReferrers() const noexcept { return extras_ && !extras_->referrers.empty(); }
    // Schema changes reaching every instance of a class in this subtree.
    virtual HRESULT ResetPropertyInInstances(CUserObject* cls, IUserProperty* property) noexcept;
    HRESULT RecoercePropertyInInstances(CUserObject* cls, IUserProperty* property) noexcept;
    virtual HRESULT ResetClassValuesInInstances(CUserObject* cls, CUserObject* targetClass, DWORD arg) noexcept;

    // ---- Schema XML ----
    // Writes the object and its subtree as schema XML elements, indented by
    // `depth` tabs, when its flags masked with `mask` equal `value`; otherwise
    // writes nothing of the subtree. With `position` each element names its
    // previous sibling in "InsertAfter". Stream errors are returned.
    virtual HRESULT WriteXmlElement(IStream* stream, int& depth, DWORD mask, DWORD value, bool position,
                                    const SchemaExtensionRecord* record) noexcept;
    // The attributes of the object's persisted properties.
    virtual HRESULT WriteXmlAttributes(IStream* stream, const SchemaExtensionRecord* record) noexcept;

    virtual HRESULT Draw(const tagVornEvent*) noexcept { return S_OK; }
    // The built-in reaction to a custom event that no listener prevented.
    virtual HRESULT OnCustomEventDefault(CUserObject* /*eventObject*/, const wchar_t* /*name*/, VARIANT* /*params*/,
                                         LONG /*count*/) noexcept
    {
        return S_OK;
    }
    // The built-in body of a schema method; its result does not reach the caller.
    virtual HRESULT InvokeBuiltIn(CUserObject*, const wchar_t*, VARIANT*, LONG, VARIANT*, LONG) noexcept
    {
        return S_OK;
    }

    // Shows a message captioned "Error" when the root allows it and has a host; returns 0.
    int ShowErrorMessage(const wchar_t* text) noexcept;

    // Turns an interface of this root into its object record; null when it is
    // not registered here.
    CUserObject* Resolve(IUnknown* object) const noexcept;
    // Like Resolve, but only for the very object registered here: an object
    // of another tree that merely carries the same ID gives null.
    CUserObject* ResolveLocal(IUnknown* object) const noexcept;
    // An insert-before argument: null stays null (append); an object that is
    // not one of this tree's gives E_INVALIDARG.
    HRESULT ResolveInsertBefore(IUnknown* object, CUserObject** before) const noexcept;
    // S_OK when the object's class is `cls` or derives from it.
    HRESULT DerivesFromClass(CUserObject* cls) noexcept;
    CUserObject* ResolveClass(IUnknown* cls) const noexcept;
    // The class objects of this root with an ID or a name; null for none.
    CUserObject* ClassRecordByID(DWORD classID) const noexcept;
    CUserObject* ClassRecordByName(const wchar_t* className) const noexcept;

protected:
    ~CUserObject() override;

    HRESULT FilterFromClass(IUserClass* cls, bool derived, ClassFilter& filter) const noexcept;
    HRESULT FilterFromID(DWORD classID, bool derived, ClassFilter& filter) const noexcept;
    // Collects the matching objects below this one (see SearchFlag).
    void CollectMatches(const ClassFilter* filter, DWORD flags, std::vector<CUserObject*>& out, bool addRef);
    enum class Relation { FirstChild, LastChild, Next, Prev, Parent };
    HRESULT FindRelative(const ClassFilter& filter, Relation relation, IUserObject** out) noexcept;
    HRESULT CountMatches(HRESULT filterResult, const ClassFilter& filter, LONG* count, DWORD flags) noexcept;
    HRESULT EnumerateMatches(HRESULT filterResult, const ClassFilter* filter, IEnumUserObjects** out, LONG* count,
                             DWORD flags) noexcept;
    HRESULT RemoveAllMatching(HRESULT filterResult, const ClassFilter* filter) noexcept;
    HRESULT ContainsClass(CUserObject* cls) noexcept;
    HRESULT RelativePathTo(CUserObject* target, std::wstring& path) noexcept;
    HRESULT ObjectByPath(std::wstring_view path, CUserObject*& found) noexcept;

    CUserClassRoot* root_ = nullptr;
    CUserObject* class_ = nullptr;
    std::wstring name_;
    DWORD flags_ = kInitialObjectFlags;
    DWORD id_ = kNoID;
    CUserObject* parent_ = nullptr;
    CUserObject* firstChild_ = nullptr;
    CUserObject* lastChild_ = nullptr;
    CUserObject* prev_ = nullptr;
    CUserObject* next_ = nullptr;
    CValueNode* values_ = nullptr;
    // Kept once the object has many children; the few are simply scanned.
    std::unique_ptr<CChildNameIndex> nameIndex_;
    size_t childCount_ = 0;
    // What few objects of a large tree have, made on first use so that the
    // many others stay small: the "_guid" text, the objects whose values
    // refer to this one, and the listener registrations on or filtered by it.
    struct Extras {
        std::wstring guid;
        std::vector<CUserObject*> referrers;
        CListenerLists listeners;
    };
    // The record, made when missing; null when it cannot be made.
    Extras* MakeExtras() noexcept;
    std::unique_ptr<Extras> extras_;
};

// Hands an object record out as an interface with a new reference.
HRESULT HandOut(CUserObject* object, IUserObject** out) noexcept;
// Hands an object record out as another of its interfaces; E_FAIL for none.
HRESULT HandOutAs(CUserObject* object, REFIID iid, void** out) noexcept;
// An enumerator over a snapshot of the objects, owned by `owner`; `count`
// (may be null) receives their number.
HRESULT EnumerateObjects(const std::vector<CUserObject*>& objects, IUnknown* owner, IEnumUserObjects** out,
                         LONG* count) noexcept;

} // namespace kinovane
