/*
 * Starts and ends one object tree and keeps its shared tables in step: the ID table and two lists,
 * of classes and of data types, sorted by name. Startup registers the root itself, then Bootstrap
 * makes the schema folders and the first classes by hand; CreateClass works only once the class
 * folder exists. PrepareRegistration has to secure IDs for a subtree before RegisterObject enters
 * it into the table and the lists, and UnregisterObject takes it out again. Each list entry owns
 * one reference, while pointers returned by the internal lookups are borrowed.
 */
#include "UserClassRoot.h"

#include "Locks.h"
#include "UserClass.h"

namespace kinovane {

namespace {

// Makes class objects while no "Class" is registered yet, and later serves as the native creator
// of "Class". The caller owns the first reference.
CUserObject* NewClassObject()
{
    return new (std::nothrow) CUserClass();
}

// Flags of the "Schema" folder (System, Merge, StopRender, Expanded) and of
// its "Classes" folder (System, Merge, Expanded).
constexpr DWORD kSchemaFolderFlags = 0x330;
// Differs from the schema's flags only in bit 0x100: 0x330 - 0x230 = 0x100.
constexpr DWORD kClassFolderFlags = 0x230;
// Folders show their contents expanded.
constexpr DWORD kFolderCreateFlags = 558;

} // namespace

CUserClassRoot::CUserClassRoot() noexcept
{
    // A root is its own root, so inherited code that goes through root_ works here from the start.
    root_ = this;
}

// Gives back the references of classes and data types still listed. After Shutdown both lists are
// empty and the loops do nothing.
CUserClassRoot::~CUserClassRoot()
{
    for (CUserObject* c : classes_)
        c->Release();
    for (CUserObject* d : dataTypes_)
        d->Release();
}

// The result is a void pointer, which gets no adjustment later. Each cast must therefore pick the
// exact interface base first, because with several bases their addresses differ.
void* CUserClassRoot::FindInterface(REFIID iid) noexcept
{
    if (iid == __uuidof(IUserClassRoot))
        return static_cast<IUserClassRoot*>(this);
    if (iid == __uuidof(IUserEventRaiser))
        return static_cast<IUserEventRaiser*>(this);
    if (iid == __uuidof(IUndoUnitSink))
        return static_cast<IUndoUnitSink*>(this);
    return CUserObject::FindInterface(iid);
}

HRESULT CUserClassRoot::InitRoot(IUnknown* host, const wchar_t* name) noexcept
{
    CTreeLockGuard lock;
    root_ = this;
    // Kept as a plain pointer without a reference, so the host must outlive its use by this root.
    host_ = host;
    if (name)
        SetNameRaw(name);
    return S_OK;
}

// On success the caller owns the reference that QueryInterface added. Without a host the answer is
// E_FAIL and a null pointer.
HRESULT CUserClassRoot::GetHost(IEditCharacter** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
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
    if (!classFolder_)
        return E_FAIL;
    // kNoID asks for no particular ID, so there is nothing to clash with.
    if (fixedID != kNoID && LookupID(fixedID))
        return E_INVALIDARG;
    // Null only until "Class" itself is registered; then the object is made directly and has no
    // class.
    CUserObject* metaClass = LookupID(kClassClass);
    CUserObject* made = metaClass ? metaClass->NewInstance() : NewClassObject();
    if (!made)
        return E_OUTOFMEMORY;
    ComPtr<IUserObject> hold;
    // Takes over the creation reference, so a failed insertion below releases the new object.
    hold.Attach(made->AsUserObject());
    made->InitChild(this, metaClass, name);
    // Name and ID are set before insertion because RegisterObject files an object under the ID and
    // name it has at that moment.
    if (fixedID != kNoID)
        made->SetID(fixedID);
    if (HRESULT hr = classFolder_->InsertChild(made, nullptr); FAILED(hr))
        return hr;
    if (metaClass)
        classFolder_->NotifySubtreeCreated(made, 0);
    // Handed out without AddRef: the tree keeps the object alive once the local reference is gone.
    if (out)
        *out = made;
    return S_OK;
}

HRESULT CUserClassRoot::Bootstrap() noexcept
{
    // "Class" is an instance of itself: it is made and linked by hand, and the
    // folders that hold it are linked before their classes exist.
    CUserObject* schema = new (std::nothrow) CUserObject();
    CUserObject* classFolder = new (std::nothrow) CUserObject();
    CUserObject* classClass = NewClassObject();
    // All three are allocated before any is linked, so a failure here leaves nothing in the tree
    // to undo.
    if (!schema || !classFolder || !classClass) {
        for (CUserObject* o : {schema, classFolder, classClass})
            if (o)
                o->Release();
        return E_OUTOFMEMORY;
    }
    schema->InitChild(this, nullptr, L"Schema");
    schema->SetFlags(0xFFFFFFFF, kSchemaFolderFlags);
    InsertChild(schema, nullptr);
    schema_ = schema;
    classFolder->InitChild(this, nullptr, L"Classes");
    classFolder->SetFlags(0xFFFFFFFF, kClassFolderFlags);
    schema->InsertChild(classFolder, nullptr);
    // CreateClass answers E_FAIL while this is null, so it must be set before the first call
    // below.
    classFolder_ = classFolder;
    classClass->InitChild(this, classClass, L"Class");
    classClass->SetID(kClassClass);
    static_cast<CUserClass*>(classClass)->SetNativeCreator(&NewClassObject);
    classFolder->InsertChild(classClass, nullptr);
    NotifySubtreeCreated(classClass, 0);

    CUserObject* instance = nullptr;
    CUserObject* folder = nullptr;
    CUserObject* classFolderClass = nullptr;
    // Any failure is reported as E_OUTOFMEMORY, whatever CreateClass answered; Startup then tears
    // down the partly built tree.
    if (FAILED(CreateClass(L"Instance", kClassInstance, &instance)) ||
        FAILED(CreateClass(L"Folder", kClassFolder, &folder)) ||
        FAILED(CreateClass(L"ClassFolder", kClassClassFolder, &classFolderClass)))
        return E_OUTOFMEMORY;
    AsClass(folder)->SetCreateFlags(kFolderCreateFlags);
    AsClass(classFolderClass)->SetCreateFlags(kFolderCreateFlags);
    AsClass(classFolderClass)->AddBase(folder);
    AsClass(classFolderClass)->AddCreatable(classClass);
    // The root and its two folders were made before these classes existed, so they receive their
    // classes only now.
    class_ = instance;
    schema->SetRootAndClass(this, folder);
    classFolder->SetRootAndClass(this, classFolderClass);
    AsClass(folder)->ConstructInstance(schema, 0);
    AsClass(classFolderClass)->ConstructInstance(classFolder, 0);
    // Set again with the full mask, so the folders end with exactly these flags whatever
    // ConstructInstance applied from their classes.
    schema->SetFlags(0xFFFFFFFF, kSchemaFolderFlags);
    classFolder->SetFlags(0xFFFFFFFF, kClassFolderFlags);
    return S_OK;
}

STDMETHODIMP CUserClassRoot::Startup() noexcept
{
    // CreateClass and Shutdown take the same lock again on this thread, so it has to allow
    // re-entry.
    CTreeLockGuard lock;
    if (started_)
        return E_FAIL;
    // The root is the first object of its tree: a fresh root takes ID 256.
    id_ = AllocateID();
    // The table's slot is secured first, so that the Register call below cannot fail.
    if (id_ == kNoID || FAILED(PrepareRegistration(this)))
        return E_OUTOFMEMORY;
    ids_.Register(id_, this);
    started_ = true;
    if (HRESULT hr = Bootstrap(); FAILED(hr)) {
        Shutdown();
        return hr;
    }
    return S_OK;
}

STDMETHODIMP CUserClassRoot::Shutdown() noexcept
{
    CTreeLockGuard lock;
    // Objects are told while the tree, the lists and the undo handler are still in place;
    // everything after this line takes them apart.
    Walk([](CUserObject* o, WalkVisitor&) {
        o->OnRootShutdown();
        return S_OK;
    });
    undoHandler_.Reset();
    EndEventsAtShutdown();
    // These are borrowed pointers into the tree and would dangle once the children are released.
    schema_ = classFolder_ = nullptr;
    ReleaseChildren();
    for (CUserObject* c : classes_)
        c->Release();
    classes_.clear();
    for (CUserObject* d : dataTypes_)
        d->Release();
    dataTypes_.clear();
    started_ = false;
    return S_OK;
}

// ---- Registration ----

CUserObject* CUserClassRoot::FindObject(IUnknown* object) const noexcept
{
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

HRESULT CUserClassRoot::PrepareRegistration(CUserObject* object) noexcept
{
    // An object that already holds its own ID keeps it. If two objects of a subtree both carry ID
    // 300 and it is free, the first keeps 300 and is entered in the table; the second then finds
    // another holder and gets a new ID.
    return object->Walk([this](CUserObject* o, WalkVisitor&) -> HRESULT {
        CUserObject* holder = LookupID(o->ID());
        if (o->ID() == kNoID || (holder && holder != o))
            o->SetID(AllocateID());
        // When Get fails, setting a null entry makes room for the ID now, where running out of
        // memory can still be reported.
        if (o->ID() == kNoID || (FAILED(ids_.Get(o->ID(), nullptr)) && FAILED(ids_.Set(o->ID(), nullptr))))
            return E_OUTOFMEMORY;
        // Held until registration, so that the next object of the subtree gets another ID.
        if (!LookupID(o->ID()))
            ids_.Set(o->ID(), o);
        return S_OK;
    });
}

// Equal names go after those already present. Takes no reference and may throw std::bad_alloc,
// which the callers handle. Names are cut the same way as in FindSorted; the two must agree or the
// binary search misses entries.
void CUserClassRoot::InsertSorted(std::vector<CUserObject*>& list, CUserObject* object)
{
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
    // The search gives the first name that is not smaller, which need not be a match: looking for
    // "B" among "A" and "C" stops at "C", and the comparison turns that into null.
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

void CUserClassRoot::RegisterObject(CUserObject* object) noexcept
{
    ids_.Register(object->ID(), object);
    try {
        for (auto* list : {&classes_, &dataTypes_}) {
            const bool belongs = list == &classes_ ? object->IsClassObject() : object->IsDataTypeObject();
            if (!belongs)
                continue;
            CNameTable names;
            names.Reserve(list->size());
            for (CUserObject* o : *list)
                names.InsertSorted(o->Name());
            // Renamed before insertion because the name is the sort key. It is made unique within
            // its list because FindSorted returns just one object per name.
            object->SetNameRaw(MakeUniqueName(names, CutName(object->Name())));
            InsertSorted(*list, object);
            // Taken only after the insertion succeeded, so a throw above leaves no extra
            // reference.
            object->AddRef();
        }
    } catch (const std::bad_alloc&) {
        // The class stays out of the name lookup; it is still found by ID.
    }
    object->OnRegistered();
    for (CUserObject* c = object->FirstChild(); c; c = c->NextSibling())
        RegisterObject(c);
}

// The caller must keep the object alive throughout: it is still used after the list's reference is
// released.
void CUserClassRoot::UnregisterObject(CUserObject* object) noexcept
{
    // The slot is cleared only if it holds this very object, as the ID may belong to another one.
    if (ids_.Lookup(object->ID()) == object)
        ids_.Set(object->ID(), nullptr), ids_.Unregister(object->ID());
    for (auto* list : {&dataTypes_, &classes_}) {
        auto at = std::find(list->begin(), list->end(), object);
        if (at != list->end()) {
            list->erase(at);
            object->Release();
        }
    }
    object->OnUnregistered();
    for (CUserObject* c = object->FirstChild(); c; c = c->NextSibling())
        UnregisterObject(c);
    ids_.Unregister(object->ID());
}

// For use after a name change. The entry is searched by pointer from end to end, because its
// position no longer fits its name and a binary search could miss it.
void CUserClassRoot::ResortObject(CUserObject* object) noexcept
{
    for (auto* list : {&classes_, &dataTypes_}) {
        auto at = std::find(list->begin(), list->end(), object);
        if (at == list->end())
            continue;
        list->erase(at);
        try {
            InsertSorted(*list, object);
        } catch (const std::bad_alloc&) {
            // The entry is already gone from the list, so the reference it owned must go too.
            // Otherwise the reference simply moves with the entry.
            object->Release();
        }
    }
}

// ---- IUserClassRoot ----

STDMETHODIMP CUserClassRoot::GetUndoEventHandler(IUndoEvents** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    // Held until the reference is added, so that SetUndoEventHandler cannot replace and release
    // the handler in between.
    CTreeLockGuard lock;
    *ppRet = undoHandler_.Get();
    if (!*ppRet)
        return E_FAIL;
    (*ppRet)->AddRef();
    return S_OK;
}

STDMETHODIMP CUserClassRoot::SetUndoEventHandler(IUndoEvents* newVal) noexcept
{
    CTreeLockGuard lock;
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
    return EnumerateObjects(classes_, AsUserObject(), ppRet, pCount);
}

STDMETHODIMP CUserClassRoot::GetDerivedClasses(IUserClass* pclass, IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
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
