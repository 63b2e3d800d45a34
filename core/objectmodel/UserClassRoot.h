// The root of one object tree and the owner of what the tree shares: the ID
// table, the sorted class and data-type lists, the event recording state and
// the connection to the undo handler.
#pragma once

#include "UserEventRaiser.h"
#include "UndoUnitSink.h"
#include "../com/TypeInfo.h"
#include "BuiltinClassIDs.h"
#include "UserObject.h"

#include "../com/ComPtr.h"

namespace kinovane {


class CUserClassRoot : public CUserObject,
                       public IUserClassRoot,
                       public IUserEventRaiser,
                       public IUndoUnitSink,
                       public IUserObjectName {
public:
    CUserClassRoot() noexcept;
    KINOVANE_FORWARD_IUNKNOWN(CUserObject)
    KINOVANE_IMPLEMENT_DISPATCH(IUserObjectName)
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyName(pVal); }

    // ---- IUserObject operations a root answers differently ----
    STDMETHODIMP IsRoot() noexcept override { return S_OK; }

    // ---- IUserClassRoot ----
    STDMETHODIMP Startup() noexcept override;
    STDMETHODIMP Shutdown() noexcept override;
    STDMETHODIMP GetUndoEventHandler(IUndoEvents** ppRet) noexcept override;
    STDMETHODIMP SetUndoEventHandler(IUndoEvents* newVal) noexcept override;
    STDMETHODIMP GetSchema(IUserObject** ppRet) noexcept override;
    STDMETHODIMP GetClassCount(LONG* pVal) noexcept override;
    STDMETHODIMP GetClasses(IEnumUserObjects** ppRet, LONG* pCount) noexcept override;
    STDMETHODIMP GetDerivedClasses(IUserClass* pclass, IEnumUserObjects** ppRet, LONG* pCount) noexcept override;
    STDMETHODIMP GetDataTypeCount(LONG* pVal) noexcept override;
    STDMETHODIMP GetDataTypes(IEnumUserObjects** ppRet, LONG* pCount) noexcept override;
    STDMETHODIMP RecordEvents(BOOL bRecord) noexcept override;
    STDMETHODIMP BlockEvents(BOOL bBlock) noexcept override;
    STDMETHODIMP GetSchemaXML(BSTR* pbstrXML) noexcept override;
    STDMETHODIMP MergeSchemaXML(LPCWSTR xml) noexcept override;
    STDMETHODIMP MergeSchemaXMLFile(LPCWSTR file) noexcept override;
    STDMETHODIMP SaveSchemaXMLToStream(IStream* pstm, ULONG* pSize) noexcept override;
    STDMETHODIMP MergeSchemaXMLFromStream(IStream* pstm, ULONG size) noexcept override;

    // ---- IUserEventRaiser ----
    STDMETHODIMP FireDblClick(IUserObject* pobj, LONG button) noexcept override;
    STDMETHODIMP FireSelChange(IUserObject* pobj, DWORD flags) noexcept override;
    STDMETHODIMP FireDropEffect(IUserObject* pobj, IUserObject* pdest, DWORD keys, DWORD* pEffect) noexcept override;
    STDMETHODIMP FireDrop(IUserObject* pobj, IUserObject* pdest, DWORD keys, DWORD effect) noexcept override;
    STDMETHODIMP FireRender(IEditCharacter* editChar, ICharacterView* viewer, SHORT pane,
                            SHORT viewDir) noexcept override;
    STDMETHODIMP FireEvent(IUserObject* pobj, tagVornEvent* pevent) noexcept override;
    STDMETHODIMP NotifyPropertyChangedByName(IUserObject* pobj, LPCWSTR name) noexcept override;
    STDMETHODIMP NotifyPropertyChanged(IUserObject* pobj, DISPID propID) noexcept override;

    // ---- IUndoUnitSink ----
    STDMETHODIMP AddUndoUnit(IOleUndoUnit* pUU) noexcept override;

    // ---- Internal ----
    HRESULT InitRoot(IUnknown* host, const wchar_t* name) noexcept;
    DWORD GetUserValue() const noexcept { return userValue_; }
    void SetUserValue(DWORD value) noexcept { userValue_ = value; }
    HRESULT GetHost(IEditCharacter** out) noexcept;

    DWORD AllocateID() noexcept { return ids_.AllocateID(); }
    CUserObject* LookupID(DWORD id) const noexcept { return ids_.Lookup(id); }
    CUserObject* FindObject(IUnknown* object) const noexcept;
    // Makes sure the ID table can hold every ID of the subtree, giving a new
    // ID to any object whose ID is missing or held by another object, so that
    // registering it cannot fail. E_OUTOFMEMORY when a page cannot be made.
    HRESULT PrepareRegistration(CUserObject* object) noexcept;
    void RegisterObject(CUserObject* object) noexcept;
    void UnregisterObject(CUserObject* object) noexcept;
    void ResortObject(CUserObject* object) noexcept;
    const CIdTable& IdTable() const noexcept { return ids_; }

    CUserObject* ClassByName(std::wstring_view name) const noexcept;
    CUserObject* DataTypeByName(std::wstring_view name) const noexcept;
    CUserObject* InstanceClass() const noexcept { return LookupID(kClassInstance); }

    // The detach of a removed object: queued while events are recorded so
    // that it follows the events raised before it, else done at once.
    void DetachOrQueue(CUserObject* parent, CUserObject* child) noexcept;
    bool IsRecording() const noexcept { return recordDepth_ > 0; }
    // S_OK while the undo handler executes an undo or redo step.
    HRESULT IsExecutingUndoUnit() noexcept;

    CValueNodePool& ValuePool() noexcept { return valuePool_; }

    // Delivers an event raised on `source`: source phase there, then bubble
    // phase up its ancestors. `filter` is the member object (property, method,
    // custom event) that filtered listeners compare; `listenerClass` the class
    // whose hierarchy's class listeners hear it (null: each object's own).
    HRESULT DispatchEvent(tagVornEvent& event, CUserObject* source, CUserObject* filter,
                          CUserObject* listenerClass) noexcept;
    // Announces a changed property value, with an undo unit when `undo`.
    HRESULT RaisePropertyChange(CUserObject* object, IUserProperty* property, DISPID propID, const wchar_t* name,
                                VARIANT* newValue, VARIANT* oldValue, BOOL undo) noexcept;

    // Event raisers; delivery to listeners arrives with the event dispatch.
    HRESULT FireConstructor(CUserObject* parent, CUserObject* object, DWORD flags) noexcept;
    HRESULT FireDestructor(CUserObject* parent, CUserObject* object, DWORD flags) noexcept;
    HRESULT FireInsert(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept;
    HRESULT FireRemove(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept;
    HRESULT FireMove(CUserObject* object, CUserObject* oldParent, CUserObject* oldNext, CUserObject* newParent,
                     CUserObject* newNext) noexcept;
    HRESULT FireCustomEventByName(CUserObject* object, const wchar_t* name) noexcept;
    // Undo requests; the undo handler turns them into units.
    HRESULT RequestCreateUndo(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept;
    HRESULT RequestRemoveUndo(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept;
    HRESULT RequestMoveUndo(CUserObject* object, CUserObject* oldParent, CUserObject* oldNext) noexcept;

    // Creates a class object under "./Schema/Classes" (E_INVALIDARG for an ID
    // that is taken); the built-in classes and the schema loader make classes this way.
    HRESULT CreateClass(const wchar_t* name, DWORD fixedID, CUserObject** out) noexcept;

protected:
    ~CUserClassRoot() override;
    void* FindInterface(REFIID iid) noexcept override;

protected:
    CUserObject* ClassFolder() const noexcept { return classFolder_; }
    HRESULT InsertBuiltinClass(const struct BuiltinClassRow& row, CUserObject* folder, bool construct) noexcept;
    HRESULT CreatePlainChild(CUserObject* parent, const wchar_t* name, DWORD classID, CUserObject** out) noexcept;

private:
    struct DeferredDetach {
        CUserObject* parent;
        CUserObject* child;
    };
    HRESULT BootstrapMetaSchema() noexcept;
    void BuildVirtualKeys(CUserObject* enumLists) noexcept;
    void RunDeferredDetaches() noexcept;
    static void InsertSorted(std::vector<CUserObject*>& list, CUserObject* object);
    static CUserObject* FindSorted(const std::vector<CUserObject*>& list, std::wstring_view name) noexcept;

    CIdTable ids_;
    CValueNodePool valuePool_;
    DWORD userValue_ = 0;
    std::vector<CUserObject*> classes_;
    std::vector<CUserObject*> dataTypes_;
    long blockCount_ = 0;
    long recordDepth_ = 0;
    std::vector<DeferredDetach> deferredDetaches_;
    IUnknown* host_ = nullptr;
    ComPtr<IUndoEvents> undoHandler_;
    CUserObject* schema_ = nullptr;
    CUserObject* classFolder_ = nullptr;
    bool started_ = false;
};

} // namespace kinovane
