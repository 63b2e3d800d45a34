// The root of one object tree and the owner of what the tree shares: the ID
// table, the sorted class and data-type lists, the event recording state and
// the connection to the undo handler.
#pragma once

#include "UserEventRaiser.h"
#include "UndoUnitSink.h"
#include "com/TypeInfo.h"
#include "classes/BuiltinClassIDs.h"
#include "tree/UserObject.h"
#include "events/ConnectionPoints.h"

#include "com/ComPtr.h"
#include "schema/SchemaExtension.h"

#include <map>
#include <string>

class CXmlDocument;
class CXmlElement;

#include <memory>
#include <optional>
#include <span>

namespace kinovane {

class CEventRecorder;
class CRecordedEntry;

// The RT_MANIFEST resources of the program that hold the built-in schemas.
inline constexpr UINT kCoreSchemaResource = 333;
inline constexpr UINT kUserInterfaceSchemaResource = 352;
inline constexpr UINT kDialogSchemaResource = 357;

class CUserClassRoot : public CComInterfaces<CUserObject, IUserClassRoot, IUserEventRaiser, IUndoUnitSink,
                                             IUserObjectName, Alias<IDispatch, IUserObjectName>> {
public:
    CUserClassRoot() noexcept;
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
    // The class that `cls` stands for when it is the class interface of the
    // class resolved last, still registered here; null otherwise. Creating
    // many children of one class resolves it once instead of asking the
    // argument for its interface and ID every time.
    CUserObject* RecentClass(IUnknown* cls) const noexcept;
    void NoteRecentClass(CUserObject* cls) noexcept;
    // Makes sure the ID table can hold every ID of the subtree, giving a new
    // ID to any object whose ID is missing, beyond the table's pages or held
    // by another object, so that registering it cannot fail. E_OUTOFMEMORY when a page cannot be made.
    HRESULT PrepareRegistration(CUserObject* object) noexcept;
    void RegisterObject(CUserObject* object) noexcept;
    // RegisterObject of one object of the subtree.
    void RegisterOne(CUserObject* object) noexcept;
    void UnregisterObject(CUserObject* object) noexcept;
    void ResortObject(CUserObject* object) noexcept;
    const CIdTable& IdTable() const noexcept { return ids_; }

    CUserObject* ClassByName(std::wstring_view name) const noexcept;
    CUserObject* DataTypeByName(std::wstring_view name) const noexcept;
    CUserObject* InstanceClass() const noexcept { return LookupID(kClassInstance); }

    // ---- Removal, recording and blocking ----
    // The detach of a removed object: queued while events are recorded so
    // that it follows the events raised before it, else done at once.
    void DetachOrQueue(CUserObject* parent, CUserObject* child) noexcept;
    // The removal step itself: the parent lets the child go and the child's
    // subtree drops its values and listeners.
    void DetachRemoved(CUserObject* parent, CUserObject* child) noexcept;
    bool IsRecording() const noexcept { return recordDepth_ > 0; }
    // The recorder of the present recording, made when the first entry
    // comes; null when the root does not record or it cannot be made (what
    // would have been queued is then done at once).
    CEventRecorder* ActiveRecorder() noexcept;
    // Whether any registration of this root listens to an event of the kinds
    // in `types`; when none does, events of those kinds are skipped whole.
    bool MayHear(DWORD types) const noexcept { return !census_ || census_->MayHear(types); }
    CListenerCensus* ListenerCensus() const noexcept { return census_.Get(); }
    bool EventsBlocked() const noexcept;
    // The cookie of a new listener registration; never 0.
    DWORD TakeListenerCookie() noexcept;

    CValueNodePool& ValuePool() noexcept { return valuePool_; }

    // ---- The streams of removals ----
    // A removal writes its subtree before anything changes, to learn that
    // its undo step can be recorded; the stream is kept for that step, so
    // that the subtree is written once.
    void KeepRemovalStream(CUserObject* object, ComPtr<IStream> stream) noexcept;
    // The stream kept for the removal of `object`, taken once; null when none
    // is kept or the subtree no longer holds the objects it wrote (a listener
    // changed it meanwhile): the step then writes the subtree as it is.
    ComPtr<IStream> TakeRemovalStream(IUserObject* object) noexcept;
    // Lets go of the streams no step took (its units were prevented).
    void DropRemovalStreams() noexcept;

    // ---- Event raisers ----
    // Each takes the tree lock, refuses with E_FAIL while events are
    // blocked, and while the root records queues the event and answers the
    // queue's result; else it delivers and answers S_OK (E_FAIL when an
    // object it needs is not registered here).
    HRESULT FireConstructor(CUserObject* parent, CUserObject* object, DWORD flags) noexcept;
    HRESULT FireDestructor(CUserObject* parent, CUserObject* object, DWORD flags) noexcept;
    // With `undo`, the property's undo unit is requested first. The property
    // ID is the property object's ID (-800 for a rename).
    HRESULT FirePropertyChange(CUserObject* object, CUserObject* property, LONG propID, const wchar_t* name,
                               VARIANT* newValue, VARIANT* oldValue, BOOL undo) noexcept;
    HRESULT FirePropertyChangeByName(CUserObject* object, const wchar_t* name, VARIANT* newValue, VARIANT* oldValue,
                                     BOOL undo) noexcept;
    HRESULT FireInsert(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept;
    HRESULT FireRemove(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept;
    // The move's undo unit is requested by the mover (RequestMoveUndo) before this.
    HRESULT FireMove(CUserObject* object, CUserObject* oldParent, CUserObject* oldNext, CUserObject* newParent,
                     CUserObject* newNext) noexcept;
    HRESULT FireRefresh(CUserObject* object, DWORD flags) noexcept;
    // S_OK when a listener prevented the default (or the event was queued),
    // E_FAIL otherwise; the event object's "Propagate" decides whether it bubbles.
    HRESULT FireCustomEvent(CUserObject* object, CUserObject* eventObject, const wchar_t* name, VARIANT* params,
                            LONG count) noexcept;
    HRESULT FireCustomEventByName(CUserObject* object, const wchar_t* name) noexcept;
    HRESULT NotifyPropertyChangedOf(CUserObject* object, DISPID propID) noexcept;
    // Tells the sinks of `object` that each named property changed, as
    // NotifyPropertyChangedByName does one by one. The names are looked up
    // only when some sink can hear them: an object nobody watches (a mesh
    // edited by a tool gesture) pays for none of the lookups.
    void NotifyPropertiesChangedByName(CUserObject* object, std::span<const wchar_t* const> names) noexcept;

    // Delivered at once, never blocked nor queued, so that the caller learns
    // from `prevented` whether a listener took over. Callable with the tree
    // lock held (a merge holds it throughout).
    HRESULT FireMerge(CUserObject* object, IUserObject* source, IMappingTable* table, bool* prevented) noexcept;
    // eventSerialize (writing) or eventDeserialize (reading) on the object,
    // bubbling. Delivered at once even while events are blocked or recorded:
    // listeners write or read at the stream's present position, and what they
    // wrote must be read back.
    HRESULT FireSerialize(CUserObject* object, IStream* stream, DWORD version, bool reading) noexcept;
    // Value requests of Emulated properties, filtered by the property object:
    // a listener may fill or change *value.
    HRESULT FireGetValue(CUserObject* object, CUserObject* property, const wchar_t* name, VARIANT* value,
                         bool* prevented) noexcept;
    HRESULT FireSetValue(CUserObject* object, CUserObject* property, const wchar_t* name, VARIANT* value,
                         bool* prevented) noexcept;
    // A schema method call, filtered by the method object; `cls` picks the
    // class listeners asked at the object and its ancestors. `ownFailure`,
    // when given, receives the first failure that a listener registered for
    // this method answered (S_OK when none failed).
    HRESULT FireMethodCall(CUserObject* object, CUserObject* cls, CUserObject* method, const wchar_t* name,
                           VARIANT* params, LONG numParams, VARIANT* returnValues, LONG numReturnValues,
                           bool* prevented, HRESULT* ownFailure = nullptr) noexcept;

    // ---- Undo requests ----
    // E_FAIL without an undo handler or while it has undo disabled. The plain
    // requests call the handler without the lock and are queued while the
    // root records; the unit requests make their unit under the lock and
    // queue the unit instead of adding it while the root records.
    bool IsUndoEnabled() noexcept;
    // S_OK while the undo handler executes an undo or redo step.
    HRESULT IsExecutingUndoUnit() noexcept;
    // Whether textures load their pixels and smoothing changes rebuild normals
    // in this tree; temporary roots leave it off.
    bool GetCacheTextures() const noexcept { return cacheTextures_; }
    void SetCacheTextures(bool cache) noexcept { cacheTextures_ = cache; }
    HRESULT PreventUndoUnitsOfHandler(BOOL prevent) noexcept;
    HRESULT RequestUndoGroupBegin(const wchar_t* description) noexcept;
    HRESULT RequestUndoGroupEnd(BOOL commit) noexcept;
    HRESULT RequestCreateUndo(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept;
    // The construction of an object whose creation is one undo step. The
    // creation's unit is written once the recording ends and so holds what
    // the construction added below the object: the steps of those changes
    // are left out, and whatever other steps the construction records join
    // the creation in one group. Begin requests the creation's step (none
    // when the object is itself inside such a creation); End takes what
    // Begin gave.
    struct UndoableConstruction {
        bool active = false;
        CRecordedEntry* mark = nullptr;
    };
    UndoableConstruction BeginUndoableConstruction(CUserObject* parent, CUserObject* instance,
                                                   CUserObject* next) noexcept;
    void EndUndoableConstruction(CUserObject* instance, const UndoableConstruction& step) noexcept;
    // Whether a step about the object is part of a creation being recorded.
    bool CapturedByConstruction(const CUserObject* object) const noexcept;
    HRESULT RequestRemoveUndo(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept;
    HRESULT RequestPropertyUndo(CUserObject* object, CUserObject* property, LONG propID, const wchar_t* name,
                                VARIANT* newValue, VARIANT* oldValue) noexcept;
    HRESULT RequestUpdatesUndo(DWORD preventFlags, BOOL prevent) noexcept;
    // Called right after the move, under the lock: the new place is the object's current one.
    HRESULT RequestMoveUndo(CUserObject* object, CUserObject* oldParent, CUserObject* oldNext) noexcept;
    HRESULT RequestCopyUndo(CUserObject* object, DWORD copyFlags, const wchar_t* description) noexcept;
    HRESULT RequestMeshUndo(CUserObject* object, DWORD meshFlags, const wchar_t* description) noexcept;
    HRESULT RequestMeshUndoEx(CUserObject* object, DWORD vertexFlags, DWORD faceFlags, DWORD meshFlags,
                              const wchar_t* description) noexcept;
    HRESULT RequestTextureUndo(CUserObject* object, const wchar_t* description) noexcept;
    HRESULT RequestTextureUndoEx(CUserObject* object, LONG left, LONG top, LONG right, LONG bottom,
                                 const wchar_t* description) noexcept;
    // Update prevention: E_FAIL while events are blocked, queued while
    // recording, else the updates unit request; S_OK.
    HRESULT RequestPreventUpdates(DWORD preventFlags, BOOL prevent) noexcept;

    // ---- Merging ----
    // The mapping table of the merge running on this root (one at a time), or null.
    IMappingTable* MergeTable() const noexcept { return mergeTable_.Get(); }
    // `withinTree`: the merged objects are this root's own, so an object ID
    // that the table does not map still names this root's object.
    void SetMergeTable(IMappingTable* table, bool withinTree = false) noexcept
    {
        mergeTable_ = ComPtr<IMappingTable>(table);
        mergeWithinTree_ = table && withinTree;
    }
    bool MergesWithinTree() const noexcept { return mergeWithinTree_; }

    // ---- Connection points of the objects of this tree ----
    CConnectionPointTable& ConnectionPoints() noexcept { return connectionPoints_; }

    // Creates a class object under "./Schema/Classes" (E_INVALIDARG for an ID
    // that is taken); the built-in classes and the schema loader make classes this way.
    HRESULT CreateClass(const wchar_t* name, DWORD fixedID, CUserObject** out) noexcept;

    // ---- Schema XML ----
    // In GUID mode schema application honours "_guid", "_version",
    // "removeObject" and extension records; the host turns it on for the
    // user-interface root.
    void SetGuidMode(bool on) noexcept;
    bool GuidMode() const noexcept;
    // The folder below the program folder ('/' or '\\' separators, for example
    // "schema/ui") whose localised overlay belongs to this root; empty for none.
    HRESULT SetExtensionFolder(const wchar_t* folder) noexcept;
    // While a GUID property is held, every newly registered object gets a fresh GUID.
    void SetGuidProperty(IUserProperty* property) noexcept;
    // The object that schema application entered under the GUID; null when it
    // is gone or carries another GUID now.
    CUserObject* FindObjectByGuid(const GUID& guid) const noexcept;
    // Enters the GUID for the object ID; a live entry is kept.
    void MapGuid(const GUID& guid, DWORD id) noexcept;

    // Applies every top-level element of the document under `parent`;
    // `flags` are the creation flags of new objects (bit 0x2 also lets the
    // attributes of existing objects be set with events), `mask` and `value`
    // the object flags every found or created object gets, `version` the
    // element version (null: each element's own "_mod_version"). The host
    // hears "BeforeLoad" before and "Loaded" after.
    virtual HRESULT ApplySchema(CXmlDocument& document, CUserObject* parent, DWORD flags, DWORD mask, DWORD value,
                                bool move, const char* version) noexcept;
    // Parses the bytes strictly (E_FAIL and no change on any parse error),
    // registers the document's extension record and applies it under the
    // schema object. `version` (may be null) receives the version applied.
    HRESULT ParseAndApplySchema(const char* bytes, size_t length, DWORD mask, DWORD value, bool move,
                                BSTR* version) noexcept;
    // As ParseAndApplySchema for a file; a path beginning with '@' is relative
    // to the program folder.
    HRESULT LoadSchemaFile(const wchar_t* path, DWORD mask, DWORD value, bool move, BSTR* version) noexcept;
    // As ParseAndApplySchema for an RT_MANIFEST resource of the program; E_FAIL when missing.
    HRESULT MergeSchemaResource(UINT id, DWORD mask, DWORD value, bool move, BSTR* version) noexcept;
    // Collects every "*.xml" file of the folder below the program folder into
    // one document and applies it; S_OK when no file matches.
    HRESULT LoadSchemaFolder(const wchar_t* folder) noexcept;
    // Appends one schema to a document that collects several, marks its
    // top-level elements with the version of its extension ("_mod_version")
    // and returns the document's new last element. A schema that does not
    // parse adds nothing.
    CXmlElement* MergeSchemaFile(const wchar_t* path, CXmlDocument& document, CXmlElement* lastChild) noexcept;
    CXmlElement* MergeSchemaBuffer(const char* bytes, size_t length, CXmlDocument& document,
                                   CXmlElement* lastChild) noexcept;
    CXmlElement* MergeSchemaResourceDom(UINT id, CXmlDocument& document, CXmlElement* lastChild) noexcept;
    CXmlElement* MergeSchemaFolderDom(const wchar_t* folder, CXmlDocument& document, CXmlElement* lastChild) noexcept;
    // Finds or makes the record of the document's extension under
    // "./Schema/Extensions"; `version` receives the version recorded before
    // ("0.0.0" for a new one). 1 when the document has a guid and the root
    // the folder, else 0.
    int RegisterSchemaExtension(CXmlDocument& document, std::string& version) noexcept;
    // Writes the children of the schema object whose flags masked with `mask`
    // equal `value`; `size` receives the bytes written.
    HRESULT WriteSchemaXml(IStream* stream, ULONG* size, DWORD mask, DWORD value, bool insertAfter,
                           const SchemaExtensionRecord* record) noexcept;
    // Writes the schema to a file; the file is replaced only once the whole text is written.
    HRESULT SaveSchemaXMLFile(const wchar_t* path, DWORD mask, DWORD value, bool insertAfter,
                              const SchemaExtensionRecord* record) noexcept;
    // Clears the flag bits of `mask` on the schema object and every object below it.
    HRESULT ClearSchemaFlags(DWORD mask) noexcept;
    // Applies the overlay of the language named in "language.txt" of the
    // program folder from "<extension folder>\\localize\\<language>\\".
    HRESULT LoadLocalizedSchema() noexcept;

    // Nesting of schema application, shared by the applications that run
    // inside one another (default children of new objects): false once the
    // bound is reached, so that a schema that nests without end stops.
    bool EnterSchemaLevel() noexcept;
    void LeaveSchemaLevel() noexcept;
    bool EnterSchemaApplication() noexcept;
    void LeaveSchemaApplication() noexcept;

protected:
    ~CUserClassRoot() override;

protected:
    CUserObject* ClassFolder() const noexcept { return classFolder_; }
    HRESULT InsertBuiltinClass(const struct BuiltinClassRow& row, CUserObject* folder, bool construct) noexcept;
    HRESULT CreatePlainChild(CUserObject* parent, const wchar_t* name, DWORD classID, CUserObject** out) noexcept;

private:
    struct RecorderDeleter {
        void operator()(CEventRecorder* recorder) const noexcept;
    };
    HRESULT BootstrapMetaSchema() noexcept;
    HRESULT BuildMetaClasses() noexcept;
    HRESULT ApplySchemaDocument(CXmlDocument& document, CUserObject* parent, DWORD flags, DWORD mask, DWORD value,
                                bool move, const char* version) noexcept;
    HRESULT ApplyRegisteredDocument(CXmlDocument& document, DWORD mask, DWORD value, bool move, BSTR* version) noexcept;
    void FireRootEvent(DWORD code, const wchar_t* name) noexcept;
    void BuildVirtualKeys(CUserObject* enumLists) noexcept;
    using RecorderPtr = std::unique_ptr<CEventRecorder, RecorderDeleter>;
    // Drops what recording and listening still hold when the root shuts down.
    void EndEventsAtShutdown() noexcept;
    // E_FAIL while events are blocked, the queue's answer while recording,
    // nothing when the caller is to deliver. Under the lock.
    template <typename Entry, typename... Args>
    std::optional<HRESULT> BlockedOrQueued(Args&&... args) noexcept;
    // Queues or refuses like BlockedOrQueued, else delivers the event at the
    // object, bubbling.
    template <typename Entry, typename... Args>
    HRESULT RaiseOrQueue(tagVornEvent& event, CUserObject* object, Args&&... args) noexcept;
    // What raising an event of the kind would answer when no listener can
    // hear it (E_FAIL while blocked or for an object not registered here,
    // else S_OK); nothing when it has to be raised. Under the lock.
    std::optional<HRESULT> Unheard(DWORD type, CUserObject* object) const noexcept;
    // Builds and raises (or queues) an event of the kind only when some
    // listener can hear it; `fill` sets the kind's own fields.
    template <typename Entry, typename Fill, typename... Args>
    HRESULT RaiseIfHeard(DWORD type, CUserObject* object, Fill&& fill, Args&&... args) noexcept;
    template <typename Entry, typename Call, typename... Args>
    HRESULT RequestPlain(Call&& call, Args&&... args) noexcept;
    template <typename Call>
    HRESULT RequestUnit(Call&& call) noexcept;
    static void InsertSorted(std::vector<CUserObject*>& list, CUserObject* object);
    static CUserObject* FindSorted(const std::vector<CUserObject*>& list, std::wstring_view name) noexcept;
    // Whether `object` is of the kind that `list` (classes_ or dataTypes_) keeps by name.
    bool InNameList(const std::vector<CUserObject*>& list, const CUserObject& object) const noexcept;

    CIdTable ids_;
    // Compared with the table before it is touched: it may be gone.
    CUserObject* recentClass_ = nullptr;
    DWORD recentClassID_ = kNoID;
    CValueNodePool valuePool_;
    DWORD userValue_ = 0;
    std::vector<CUserObject*> classes_;
    std::vector<CUserObject*> dataTypes_;
    long blockCount_ = 0;
    long recordDepth_ = 0;
    RecorderPtr recorder_;
    std::vector<CUserObject*> undoableConstructions_;
    struct KeptRemovalStream {
        ComPtr<IUserObject> object;
        ComPtr<IStream> stream;
        size_t savedObjects = 0;
    };
    std::vector<KeptRemovalStream> removalStreams_;
    ComPtr<CListenerCensus> census_;
    DWORD nextCookie_ = 1;
    CConnectionPointTable connectionPoints_;
    IUnknown* host_ = nullptr;
    ComPtr<IUndoEvents> undoHandler_;
    bool cacheTextures_ = false;
    ComPtr<IMappingTable> mergeTable_;
    bool mergeWithinTree_ = false;
    CUserObject* schema_ = nullptr;
    CUserObject* classFolder_ = nullptr;
    bool started_ = false;

    struct GuidLess {
        bool operator()(const GUID& a, const GUID& b) const noexcept { return memcmp(&a, &b, sizeof(GUID)) < 0; }
    };
    std::map<GUID, DWORD, GuidLess> guidMap_;
    ComPtr<IUserProperty> guidProperty_;
    bool guidMode_ = false;
    std::wstring extensionFolder_;
    int schemaLevels_ = 0;
    int schemaApplications_ = 0;
};

} // namespace kinovane
