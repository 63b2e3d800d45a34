/*
 * Runs the root of an object tree: it builds the built-in schema, keeps the table of object IDs
 * and two name-sorted lists of classes and data types, and takes it all apart at shutdown. Startup
 * registers the root itself, hangs an empty schema folder under it, has the classes built in code
 * and then merges a resource over them. A subtree's IDs are reserved by PrepareRegistration before
 * RegisterObject enters its objects, and UnregisterObject takes them out again. Each list entry
 * holds a counted reference of its own, while the schema and class folder pointers are borrowed
 * from the tree.
 */
#include "classes/UserClassRoot.h"
#include "tree/SubtreeWalk.h"
#include "com/HeldReference.h"

#include "tree/Locks.h"
#include "classes/BuiltinClasses.h"
#include "classes/PlainObject.h"
#include "tree/ProgramServices.h"
#include "classes/UserClass.h"
#include "KeyNames.h"

namespace kinovane {

namespace {

// Flags of the "Schema" folder (System, Merge, StopRender, Expanded) and of
// its "Classes" folder (System, Merge, Expanded).
constexpr DWORD kSchemaFolderFlags = 0x330;
// Lacks only 0x100 of the value above, the StopRender bit.
constexpr DWORD kClassFolderFlags = 0x230;

} // namespace

CUserClassRoot::CUserClassRoot() noexcept
{
    // The root is its own root, so code that goes through root_ works for it as for its
    // descendants.
    root_ = this;
    // Without a census every event counts as heard.
    census_.Attach(new (std::nothrow) CListenerCensus());
}

CUserClassRoot::~CUserClassRoot()
{
    // Values live in this root's pool: they go before the pool does.
    Detach();
    ReleaseChildren();
    // These are the references RegisterOne took for the list entries. After Shutdown both lists
    // are empty and the loops do nothing.
    for (CUserObject* c : classes_)
        ReleaseReference(c);
    for (CUserObject* d : dataTypes_)
        ReleaseReference(d);
}

HRESULT CUserClassRoot::InitRoot(IUnknown* host, const wchar_t* name) noexcept
{
    CTreeLockGuard lock;
    root_ = this;
    host_ = host;
    // A null name leaves the present name as it is.
    if (name)
        SetNameRaw(name);
    return S_OK;
}

HRESULT CUserClassRoot::GetHost(IEditCharacter** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Having no host is E_FAIL; with one, the result is that of the query for the interface.
    if (!host_)
        return E_FAIL;
    return host_->QueryInterface(IID_PPV_ARGS(out));
}

// ---- Start-up and shut-down ----

HRESULT CUserClassRoot::CreateClass(const wchar_t* name, DWORD fixedID, CUserObject** out) noexcept
{
    if (out)
        *out = nullptr;
    CTreeLockGuard lock;
    CUserObject* metaClass = LookupID(kClassClass);
    // Classes can be made only once BuildMetaClasses has set the folder and registered the class
    // of classes.
    if (!classFolder_ || !metaClass)
        return E_FAIL;
    // A fixed ID already in use is refused before anything is made. Otherwise registration would
    // quietly give the new class another ID.
    if (fixedID != kNoID && LookupID(fixedID))
        return E_INVALIDARG;
    CUserObject* made = metaClass->NewInstance();
    if (!made)
        return E_OUTOFMEMORY;
    ComPtr<IUserObject> hold;
    // Takes over the reference the object was created with, so the early return below lets go of a
    // class that could not be inserted.
    hold.Attach(made->AsUserObject());
    made->InitChild(this, metaClass, name);
    // Set before the insertion, because the object is registered under the ID it carries then.
    if (fixedID != kNoID)
        made->SetID(fixedID);
    if (HRESULT hr = classFolder_->InsertChild(made, nullptr); FAILED(hr))
        return hr;
    classFolder_->NotifySubtreeCreated(made, kCreateRaiseInsert);
    // The pointer handed out carries no reference; the tree keeps the class alive.
    if (out)
        *out = made;
    return S_OK;
}

HRESULT CUserClassRoot::InsertBuiltinClass(const BuiltinClassRow& row, CUserObject* folder, bool construct) noexcept
{
    CUserClass* cls = NewBuiltinClass(row);
    if (!cls)
        return E_OUTOFMEMORY;
    ComPtr<IUserClass> hold;
    hold.Attach(cls);
    CUserObject* classClass = LookupID(kClassClass);
    // Until kClassClass is registered, a new class stands as its own class. This lets the class of
    // classes be inserted when nothing exists yet to describe it.
    cls->SetRootAndClass(this, classClass ? classClass : cls);
    if (HRESULT hr = folder->InsertChild(cls, nullptr); FAILED(hr))
        return hr;
    // Without `construct` the class can be found by ID but is not constructed; the caller has to
    // make this call later.
    if (construct)
        folder->NotifySubtreeCreated(cls, kCreateRaiseInsert);
    return S_OK;
}

HRESULT CUserClassRoot::CreatePlainChild(CUserObject* parent, const wchar_t* name, DWORD classID,
                                         CUserObject** out) noexcept
{
    *out = nullptr;
    // The class must be registered already, which is why the folders and lists are made after the
    // class rows.
    CUserObject* cls = LookupID(classID);
    if (!cls)
        return E_FAIL;
    // This reference ends on return. The caller gets a borrowed pointer, found again through the
    // object's ID. `out` must not be null, since it is written without a test.
    ComPtr<IUserObject> made;
    if (HRESULT hr = parent->CreateChildInternal(name, cls, nullptr, 0, made.put()); FAILED(hr))
        return hr;
    *out = FindObject(made.Get());
    return S_OK;
}

HRESULT CUserClassRoot::BootstrapMetaSchema() noexcept
{
    // Only a failure here stops the start-up. A failed merge is logged, and the tree goes on with
    // the classes built in code.
    if (HRESULT hr = BuildMetaClasses(); FAILED(hr))
        return hr;
    // The built-in meta-schema completes the classes: every object it makes or
    // finds becomes System and Merge.
    if (FAILED(MergeSchemaResource(kCoreSchemaResource, kFlagSystem | kFlagMerge, kFlagSystem | kFlagMerge, false,
                                   nullptr)))
        WriteLog(L"The built-in meta-schema could not be merged");
    return S_OK;
}

HRESULT CUserClassRoot::BuildMetaClasses() noexcept
{
    CTreeLockGuard lock;
    CUserObject* classFolder = NewPlainObject();
    if (!classFolder)
        return E_FAIL;
    ComPtr<IUserObject> holdFolder;
    holdFolder.Attach(classFolder->AsUserObject());
    // No class exists yet, so the folder starts with a null class and gets its real one after the
    // first rows.
    classFolder->InitChild(this, nullptr, L"Classes");
    if (FAILED(schema_->InsertChild(classFolder, nullptr)))
        return E_FAIL;
    classFolder_ = classFolder;

    // The classes that describe classes come first; their members need data
    // types and enumeration lists that do not exist yet, so they are
    // constructed at the end.
    for (const BuiltinClassRow& row : MetaClassRows())
        InsertBuiltinClass(row, classFolder_, false);
    // The first rows are registered now, so the two folders made without a class can be given
    // theirs.
    schema_->SetRootAndClass(this, LookupID(kClassFolder));
    schema_->SetFlags(0xFFFFFFFF, kSchemaFolderFlags);
    classFolder_->SetRootAndClass(this, LookupID(kClassClassFolder));
    classFolder_->SetFlags(0xFFFFFFFF, kClassFolderFlags);
    for (const BuiltinClassRow& row : CommonClassRows())
        InsertBuiltinClass(row, classFolder_, true);

    CUserObject* dataTypes = nullptr;
    CUserObject* enumLists = nullptr;
    CreatePlainChild(schema_, L"DataTypes", kClassDataTypeFolder, &dataTypes);
    CreatePlainChild(schema_, L"EnumLists", kClassEnumListFolder, &enumLists);
    // Both folders are required, whereas a single data type or list that fails below is passed
    // over.
    if (!dataTypes || !enumLists)
        return E_FAIL;
    CUserObject* ignored = nullptr;
    for (const BuiltinDataTypeRow& row : BuiltinDataTypeRows())
        CreatePlainChild(dataTypes, row.name, row.classID, &ignored);
    for (const wchar_t* list : {L"ObjectFlags", L"PropertyFlags", L"FilterTypes"})
        CreatePlainChild(enumLists, list, kClassEnumList, &ignored);

    // The construction put off above. Looking each class up by ID skips a row whose insertion
    // failed.
    for (const BuiltinClassRow& row : MetaClassRows())
        if (CUserObject* cls = LookupID(row.id))
            classFolder_->NotifySubtreeCreated(cls, kCreateRaiseInsert);

    BuildVirtualKeys(enumLists);
    return S_OK;
}

// Fills the list as far as it can: without the list it does nothing, and an entry that cannot be
// made is passed over while the others go on.
void CUserClassRoot::BuildVirtualKeys(CUserObject* enumLists) noexcept
{
    CUserObject* keys = nullptr;
    if (FAILED(CreatePlainChild(enumLists, L"VirtualKeys", kClassEnumList, &keys)))
        return;
    int count = 0;
    const KeyNameEntry* table = GetKeyNameTable(&count);
    for (int i = 0; table && i < count; ++i) {
        CUserObject* entry = nullptr;
        if (FAILED(CreatePlainChild(keys, table[i].name, kClassEnumVal, &entry)))
            continue;
        ComPtr<IUserProperty> value;
        // An entry without a "Value" property stays in the list by name alone.
        if (SUCCEEDED(entry->GetPropertyByName(L"Value", value.put()))) {
            VARIANT code;
            V_VT(&code) = VT_I4;
            V_I4(&code) = table[i].virtualKey;
            entry->SetValueInternal(value.Get(), 0, &code);
        }
    }
    // Done last, so that one walk marks the list and all entries made above.
    keys->Walk([](CUserObject* o, WalkVisitor&) {
        o->SetFlags(kFlagSystem, kFlagSystem);
        return S_OK;
    });
}

STDMETHODIMP CUserClassRoot::Startup() noexcept
{
    {
        // Held only for this block; BuildMetaClasses takes the lock again for its own work.
        CTreeLockGuard lock;
        if (started_)
            return E_FAIL;
        // The root is the first object of its tree: a fresh root takes ID 256.
        id_ = AllocateID();
        // The root has no parent to insert it, so the reserving and registering of its ID are done
        // by hand here.
        if (id_ == kNoID || FAILED(PrepareRegistration(this)))
            return E_OUTOFMEMORY;
        ids_.Register(id_, this);
        // Set before the schema exists: if a later step fails, another Startup returns E_FAIL
        // until Shutdown has run.
        started_ = true;
        CUserObject* schema = NewPlainObject();
        if (!schema)
            return E_OUTOFMEMORY;
        ComPtr<IUserObject> hold;
        hold.Attach(schema->AsUserObject());
        // The class stays null until BuildMetaClasses has the folder class to give it.
        schema->InitChild(this, nullptr, L"Schema");
        if (FAILED(InsertChild(schema, nullptr)))
            return E_OUTOFMEMORY;
        schema_ = schema;
    }
    if (HRESULT hr = BootstrapMetaSchema(); FAILED(hr))
        return hr;
    // A generic root is an instance of "Instance".
    CTreeLockGuard lock;
    // Found only after the bootstrap, which registers the classes; the root therefore gets its
    // class and is constructed last.
    class_ = LookupID(kClassInstance);
    return OnConstructed(nullptr, 0);
}

STDMETHODIMP CUserClassRoot::Shutdown() noexcept
{
    CTreeLockGuard lock;
    // Every object is told first, while the tree, the lists and the handlers are still whole.
    Walk([](CUserObject* o, WalkVisitor&) {
        o->OnRootShutdown();
        return S_OK;
    });
    undoHandler_.Reset();
    mergeTable_.Reset();
    guidProperty_.Reset();
    guidMap_.clear();
    EndEventsAtShutdown();
    DropRemovalStreams();
    // Both point at objects in the tree without owning them, so they are cleared before the
    // children go.
    schema_ = classFolder_ = nullptr;
    ReleaseChildren();
    // The lists' own references go after the tree's, so a listed class outlives its place in the
    // tree up to here.
    for (CUserObject* c : classes_)
        ReleaseReference(c);
    classes_.clear();
    for (CUserObject* d : dataTypes_)
        ReleaseReference(d);
    dataTypes_.clear();
    // Allows Startup to be called again.
    started_ = false;
    return S_OK;
}

// ---- Registration ----

CUserObject* CUserClassRoot::FindObject(IUnknown* object) const noexcept
{
    // Maps an interface pointer to the object by asking for its ID. The result is whatever this
    // root holds under that ID, so the object must belong to this tree.
    if (!object)
        return nullptr;
    ComPtr<IUserObject> user;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
        return nullptr;
    DWORD id = kNoID;
    if (FAILED(user->GetID(&id)))
        return nullptr;
    return LookupID(id);
}

CUserObject* CUserClassRoot::RecentClass(IUnknown* cls) const noexcept
{
    CTreeLockGuard lock;
    // Registered, the object is alive; an interface pointer equal to its
    // class interface is then that object's.
    if (!cls || !recentClass_ || LookupID(recentClassID_) != recentClass_)
        return nullptr;
    CUserClass* recent = AsClass(recentClass_);
    // Compares addresses without a query. A pointer to another interface of the same class does
    // not match and simply counts as a miss.
    return recent && static_cast<IUnknown*>(static_cast<IUserClass*>(recent)) == cls ? recent : nullptr;
}

void CUserClassRoot::NoteRecentClass(CUserObject* cls) noexcept
{
    CTreeLockGuard lock;
    recentClass_ = cls;
    // No reference is taken. The ID is kept beside the pointer so that RecentClass can check that
    // the object is still registered before touching it.
    recentClassID_ = cls ? cls->ID() : kNoID;
}

// Gives each object of the subtree a free ID and makes room for it in the table. This is the step
// that may fail for want of memory, so it comes before registration.
HRESULT CUserClassRoot::PrepareRegistration(CUserObject* object) noexcept
{
    auto prepare = [this](CUserObject* o, WalkVisitor&) -> HRESULT {
        // If two objects of a subtree both carry 300 and it is free, the first reserves it; the
        // second then finds another holder and is given a new ID.
        CUserObject* holder = LookupID(o->ID());
        // An ID beyond the table's pages is not kept: every ID this root gave
        // out has its page, and one read from a damaged stream would make the
        // table allocate every page up to it.
        if (o->ID() == kNoID || (holder && holder != o) || FAILED(ids_.Get(o->ID(), nullptr)))
            o->SetID(AllocateID());
        // A failed Get means the ID has no page yet; writing null creates the page without
        // claiming the entry.
        if (o->ID() == kNoID || (FAILED(ids_.Get(o->ID(), nullptr)) && FAILED(ids_.Set(o->ID(), nullptr))))
            return E_OUTOFMEMORY;
        // Held until registration, so that the next object of the subtree gets another ID.
        if (!LookupID(o->ID()))
            ids_.Set(o->ID(), o);
        return S_OK;
    };
    // An object without children is handled directly, without a walk.
    if (object->FirstChild())
        return object->Walk(prepare);
    WalkVisitor visitor;
    return prepare(object, visitor);
}

void CUserClassRoot::InsertSorted(std::vector<CUserObject*>& list, CUserObject* object)
{
    // An equal name goes after those already there. Cut names are compared here and in FindSorted;
    // a different key in either would break the binary search.
    auto at = std::upper_bound(list.begin(), list.end(), object, [](CUserObject* a, CUserObject* b) {
        return CompareNames(CutName(a->Name()), CutName(b->Name())) < 0;
    });
    list.insert(at, object);
}

CUserObject* CUserClassRoot::FindSorted(const std::vector<CUserObject*>& list, std::wstring_view name) noexcept
{
    const std::wstring_view wanted = CutName(name);
    auto at = std::lower_bound(list.begin(), list.end(), wanted, [](CUserObject* a, std::wstring_view b) {
        return CompareNames(CutName(a->Name()), b) < 0;
    });
    // The lower bound is only the first name not below the wanted one. With "Camera" and "Light"
    // listed, "Cube" lands on "Light", and this test turns that into null.
    return (at != list.end() && NamesEqual(CutName((*at)->Name()), wanted)) ? *at : nullptr;
}

CUserObject* CUserClassRoot::ClassByName(std::wstring_view name) const noexcept
{
    return FindSorted(classes_, name);
}

CUserObject* CUserClassRoot::DataTypeByName(std::wstring_view name) const noexcept
{
    return FindSorted(dataTypes_, name);
}

bool CUserClassRoot::InNameList(const std::vector<CUserObject*>& list, const CUserObject& object) const noexcept
{
    // Tells the lists apart by address, so the member itself must be passed, not a copy. Any list
    // other than classes_ counts as the data types.
    return &list == &classes_ ? object.IsClassObject() : object.IsDataTypeObject();
}

// Expects PrepareRegistration to have run on the same subtree, so that each object has an ID of
// its own.
void CUserClassRoot::RegisterObject(CUserObject* top) noexcept
{
    ForEachInSubtree(top, [this](CUserObject* object) { RegisterOne(object); });
}

void CUserClassRoot::RegisterOne(CUserObject* object) noexcept
{
    const bool isClass = object->IsClassObject();
    // A class found by ID may be another's base or the instance class.
    if (isClass)
        CUserClass::NoteHierarchyChange();
    // Entered by ID before anything that can throw, so a shortage of memory below costs only the
    // GUID or the list entry.
    const bool returning = ids_.Register(object->ID(), object);
    try {
        // A new object (not one put back under its old ID) gets a GUID of its own.
        if (!returning && guidProperty_) {
            GUID guid;
            wchar_t text[64] = {};
            if (SUCCEEDED(CoCreateGuid(&guid)) && StringFromGUID2(guid, text, 64))
                object->SetGuid(text);
        }
        for (auto* list : {&classes_, &dataTypes_}) {
            if (list == &classes_ ? !isClass : !object->IsDataTypeObject())
                continue;
            // The list is sorted already: its names form the table as they are.
            CNameTable names;
            names.Reserve(list->size());
            for (CUserObject* o : *list)
                names.Append(o->Name());
            // The name is settled before the insertion, because the sort position depends on it.
            object->SetNameRaw(MakeUniqueName(names, CutName(object->Name())));
            InsertSorted(*list, object);
            // Counted only after the insertion has succeeded; if that throws, there is no entry
            // and no reference to give back.
            NewReference(object);
        }
    } catch (const std::bad_alloc&) {
        // The class stays out of the name lookup; it is still found by ID.
    }
    object->OnRegistered();
}

void CUserClassRoot::UnregisterObject(CUserObject* top) noexcept
{
    VisitSubtree(
        top,
        [this](CUserObject* object) {
            if (object->IsClassObject())
                CUserClass::NoteHierarchyChange();
            for (auto* list : {&dataTypes_, &classes_}) {
                // Only the kind a list keeps is searched for: a removal of
                // 100,000 plain objects searched the whole schema's classes
                // for each of them.
                if (!InNameList(*list, *object))
                    continue;
                auto at = std::find(list->begin(), list->end(), object);
                // An object can be missing from its list if memory ran out when it was registered;
                // then there is no reference to release either.
                if (at != list->end()) {
                    list->erase(at);
                    // The caller must still hold the subtree: the object is used again below,
                    // after the list has let go of it.
                    ReleaseReference(object);
                }
            }
            object->OnUnregistered();
            return VisitNext::Children;
        },
        [this](CUserObject* object) {
            // The object's own ID goes after its subtree's, so that the top's
            // is the first one reused; an entry that holds another object is
            // not this object's to clear.
            if (ids_.Lookup(object->ID()) == object)
                ids_.Unregister(object->ID());
        });
}

// Moves an object to its new place after its name has changed. The new name is not made unique
// here, unlike at registration.
void CUserClassRoot::ResortObject(CUserObject* object) noexcept
{
    for (auto* list : {&classes_, &dataTypes_}) {
        if (!InNameList(*list, *object))
            continue;
        // Searched by address from end to end, since an entry whose name has changed may be out of
        // order and a binary search could miss it.
        auto at = std::find(list->begin(), list->end(), object);
        if (at == list->end())
            continue;
        list->erase(at);
        try {
            // The new entry takes over the old one's reference, so none is counted. Only if the
            // insertion throws is that reference released, as the object is then in no list.
            InsertSorted(*list, object);
        } catch (const std::bad_alloc&) {
            ReleaseReference(object);
        }
    }
}

// ---- IUserClassRoot ----

STDMETHODIMP CUserClassRoot::GetUndoEventHandler(IUndoEvents** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    CTreeLockGuard lock;
    *ppRet = undoHandler_.Get();
    // No handler set is E_FAIL with a null result; otherwise the caller receives a reference to
    // release.
    if (!*ppRet)
        return E_FAIL;
    NewReference((*ppRet));
    return S_OK;
}

STDMETHODIMP CUserClassRoot::SetUndoEventHandler(IUndoEvents* newVal) noexcept
{
    CTreeLockGuard lock;
    // Replaces the earlier handler; null leaves the root without one.
    undoHandler_ = ComPtr<IUndoEvents>(newVal);
    return S_OK;
}

STDMETHODIMP CUserClassRoot::GetSchema(IUserObject** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    return HandOut(schema_, ppRet);
}

STDMETHODIMP CUserClassRoot::GetClassCount(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = LONG(classes_.size());
    return S_OK;
}

STDMETHODIMP CUserClassRoot::GetClasses(IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    CTreeLockGuard lock;
    // The classes come in name order, as the list is kept.
    return EnumerateObjects(classes_, AsUserObject(), ppRet, pCount);
}

STDMETHODIMP CUserClassRoot::GetDerivedClasses(IUserClass* pclass, IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    // Cleared first, so that an unresolved class leaves null behind with E_INVALIDARG.
    if (ppRet)
        *ppRet = nullptr;
    CTreeLockGuard lock;
    CUserObject* cls = ResolveClass(pclass);
    if (!cls)
        return E_INVALIDARG;
    // Growing the vector can throw, and an exception leaving this noexcept method would end the
    // program.
    return ComBoundary([&] {
        std::vector<CUserObject*> derived;
        for (CUserObject* c : classes_)
            if (c->ClassDerivesFromObject(cls) == S_OK)
                derived.push_back(c);
        return EnumerateObjects(derived, AsUserObject(), ppRet, pCount);
    });
}

STDMETHODIMP CUserClassRoot::GetDataTypeCount(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = LONG(dataTypes_.size());
    return S_OK;
}

STDMETHODIMP CUserClassRoot::GetDataTypes(IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    CTreeLockGuard lock;
    return EnumerateObjects(dataTypes_, AsUserObject(), ppRet, pCount);
}

} // namespace kinovane
