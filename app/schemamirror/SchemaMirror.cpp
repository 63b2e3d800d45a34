/*
 * Copies schema objects into the type list of a property browser's edit manager and keeps that
 * copy current. Attach clears the list, walks the data types through MirrorTree, then subscribes
 * to the data type class; onEvent passes later creations, destructions and property changes to
 * handlers built on the same helpers. Browser entries are looked up by name through the object's
 * parents, so a rename has to work with the old name. In the other direction, sinks carry edit
 * requests back to OnEditValue. They hold an uncounted pointer to the mirror, which Detach must
 * clear before the mirror goes.
 */
#include "SchemaMirror.h"

#include "KeyNames.h"
#include "OleValues.h"
#include "UserEventRaiser.h"
#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "com/TypeInfo.h"
#include "tree/ValueEditor.h"

#include <ocidl.h>
#include <oleidl.h>

#include <cwchar>

namespace kinovane {
namespace {

// Names take part in lookups with at most 63 characters.
constexpr LONG kNameBuffer = 64;

// Reads the object's name once into a fixed buffer of 64 characters, terminator included. The text
// starts empty, so a null object yields an empty name rather than an unset buffer.
struct Name {
    wchar_t text[kNameBuffer] = L"";
    explicit Name(IUserObject* object) noexcept
    {
        if (object)
            object->GetName(text, kNameBuffer);
    }
    CBstr Bstr() const { return CBstr(SysAllocString(text)); }
};

CBstr BstrOf(const wchar_t* text)
{
    return CBstr(text ? SysAllocString(text) : nullptr);
}

ComPtr<IUserObject> ParentOf(IUserObject* object) noexcept
{
    ComPtr<IUserObject> parent;
    if (object)
        object->GetParent(parent.put());
    return parent;
}

// Every property of the schema object's class that the object gives a value
// for is put by name on the browser object; names the browser object does
// not know are passed over.
void CopyPropertiesByName(IUserObject* object, IDispatch* target) noexcept
{
    // Both pointers may be null: callers pass the result of DispatchOf straight in, and that is
    // null when no browser entry was found.
    if (!object || !target)
        return;
    ComPtr<IUserClass> cls;
    ComPtr<IEnumUserObjects> properties;
    LONG count = 0;
    if (FAILED(object->GetClass(cls.put())) || FAILED(cls->GetPropertiesAll(properties.put(), &count)))
        return;
    for (;;) {
        ComPtr<IUserObject> element;
        // One element is fetched per round, and whatever is not S_OK ends the loop, so the S_FALSE
        // of an exhausted enumerator and a real failure stop the copy alike. Properties copied
        // before that stay copied.
        if (properties->Next(1, element.put(), nullptr) != S_OK)
            break;
        ComPtr<IUserProperty> property;
        if (FAILED(element.As(&property)))
            continue;
        CVariant value;
        // The test is for exactly S_OK, not SUCCEEDED: a success code such as S_FALSE also means
        // there is nothing to copy, and the browser object then keeps its own value.
        if (object->GetValue(property.Get(), value.put()) != S_OK)
            continue;
        const Name name(element.Get());
        PutPropertyByDispatch(target, name.text, value.Get());
    }
}

// Turns a typed browser pointer into the IDispatch that puts by name need. A null pointer or a
// refused interface both come out as null, so callers need no check of their own in between.
template <class Interface>
ComPtr<IDispatch> DispatchOf(const ComPtr<Interface>& object)
{
    ComPtr<IDispatch> dispatch;
    if (object)
        object.As(&dispatch);
    return dispatch;
}

} // namespace

void ProgramDataTypeEditor(IEditCharacter* host, IUserObject* dataType, tagVornEvent* record) noexcept
{
    // preventDefault is only ever set here, never cleared. When the value editor does not take the
    // edit, the record goes back as it came.
    if (record && EditValueInProgram(host, dataType, record->beginEdit.src, record->beginEdit.propName,
                                     record->beginEdit.hwndParent))
        record->preventDefault = 1;
}

// ----- sink -----

CSchemaMirrorSink::CSchemaMirrorSink(CSchemaMirror* mirror, IUserObject* dataType, IQdPropertyType* type) noexcept
    : mirror_(mirror), dataType_(dataType), type_(type)
{
}

void CSchemaMirrorSink::Connect()
{
    // The allocation can throw std::bad_alloc, which is why MirrorObject calls this inside a try
    // block.
    advise_ = std::make_unique<CSinkAdvise>(type_.Get(), static_cast<IQdPropertyTypeEvents*>(this),
                                            __uuidof(IQdPropertyTypeEvents));
}

void CSchemaMirrorSink::Disconnect() noexcept
{
    // Ending the subscription can release the browser type's reference to this sink, which may be
    // the last one. The local reference keeps the object alive until mirror_ has been cleared.
    ComPtr<IQdPropertyTypeEvents> keepAlive(this);
    advise_.reset();
    mirror_ = nullptr;
}

STDMETHODIMP CSchemaMirrorSink::OnEditValue(IQdPropertyType*, IQdEditRequest* request) noexcept
{
    // After Disconnect the mirror pointer is null, so a request that still arrives fails instead
    // of reaching a mirror that may be gone.
    return mirror_ ? mirror_->OnEditValue(dataType_.Get(), request) : E_FAIL;
}

// ----- mirror -----

CSchemaMirror::~CSchemaMirror()
{
    // Sinks may outlive the mirror through references held elsewhere, so their plain pointers to
    // it have to be cleared here at the latest.
    Detach();
}

// Sorts an object by the built-in class it derives from, so objects of derived classes count as
// well. The first match wins; null and unrelated objects are Kind::None, which the callers treat
// as nothing to mirror.
CSchemaMirror::Kind CSchemaMirror::KindOf(IUserObject* object) noexcept
{
    if (!object)
        return Kind::None;
    if (object->DerivesFromID(kClassDataType) == S_OK)
        return Kind::DataType;
    if (object->DerivesFromID(kClassDropDown) == S_OK)
        return Kind::DropDown;
    if (object->DerivesFromID(kClassPopup) == S_OK)
        return Kind::Popup;
    if (object->DerivesFromID(kClassCtrlValue) == S_OK)
        return Kind::CtrlValue;
    return Kind::None;
}

// Finds the browser type by the name the data type bears now. Right after a rename this misses,
// because the type still has the old name; OnProperty therefore looks up the old name itself.
HRESULT CSchemaMirror::FindMirrorType(IUserObject* object, IQdPropertyType** type) const noexcept
{
    *type = nullptr;
    if (!manager_ || KindOf(object) != Kind::DataType)
        return E_FAIL;
    CBstr name = Name(object).Bstr();
    return manager_->GetTypeByName(name.Get(), type);
}

HRESULT CSchemaMirror::FindMirrorDropDown(IUserObject* object, IQdDropDownInfo** dropDown) const noexcept
{
    *dropDown = nullptr;
    ComPtr<IUserObject> parent = ParentOf(object);
    ComPtr<IQdPropertyType> type;
    // The parent must itself resolve to a browser type, so a drop-down that does not sit directly
    // under a data type is not found.
    if (KindOf(object) != Kind::DropDown || !parent || FAILED(FindMirrorType(parent.Get(), type.put())))
        return E_FAIL;
    CBstr name = Name(object).Bstr();
    return type->GetDropDownByName(name.Get(), dropDown);
}

HRESULT CSchemaMirror::FindMirrorPopup(IUserObject* object, IQdPopupInfo** popup) const noexcept
{
    *popup = nullptr;
    ComPtr<IUserObject> parent = ParentOf(object);
    ComPtr<IQdPropertyType> type;
    if (KindOf(object) != Kind::Popup || !parent || FAILED(FindMirrorType(parent.Get(), type.put())))
        return E_FAIL;
    CBstr name = Name(object).Bstr();
    return type->GetPopupByName(name.Get(), popup);
}

// Climbs one level per call. For a value Alpha in the drop-down Wheel of the data type Color, this
// asks FindMirrorDropDown for Wheel, which asks FindMirrorType for Color; the names are then
// resolved on the way back down. A failure at any level ends the search with E_FAIL.
HRESULT CSchemaMirror::FindMirrorCtrlValue(IUserObject* object, IQdControlValue** value) const noexcept
{
    *value = nullptr;
    ComPtr<IUserObject> parent = ParentOf(object);
    ComPtr<IQdDropDownInfo> dropDown;
    if (KindOf(object) != Kind::CtrlValue || !parent || FAILED(FindMirrorDropDown(parent.Get(), dropDown.put())))
        return E_FAIL;
    CBstr name = Name(object).Bstr();
    return dropDown->GetValueByName(name.Get(), value);
}

HRESULT CSchemaMirror::FindMirrorEntry(IUserObject* object, IDispatch** entry) const noexcept
{
    *entry = nullptr;
    ComPtr<IDispatch> found;
    switch (KindOf(object)) {
    case Kind::DataType: {
        ComPtr<IQdPropertyType> type;
        // The result codes of the finders can be ignored in this switch: on failure the typed
        // pointer stays null, DispatchOf passes the null on, and the end of the method turns it
        // into E_FAIL.
        FindMirrorType(object, type.put());
        found = DispatchOf(type);
        break;
    }
    case Kind::DropDown: {
        ComPtr<IQdDropDownInfo> dropDown;
        FindMirrorDropDown(object, dropDown.put());
        found = DispatchOf(dropDown);
        break;
    }
    case Kind::Popup: {
        ComPtr<IQdPopupInfo> popup;
        FindMirrorPopup(object, popup.put());
        found = DispatchOf(popup);
        break;
    }
    case Kind::CtrlValue: {
        ComPtr<IQdControlValue> value;
        FindMirrorCtrlValue(object, value.put());
        found = DispatchOf(value);
        break;
    }
    case Kind::None:
        break;
    }
    *entry = found.Detach();
    return *entry ? S_OK : E_FAIL;
}

// Makes the browser entry for one object, without its children. The parent is needed for the three
// nested kinds only, and its own entry must exist already; if it does not, the object is passed
// over and S_OK still returned. E_FAIL is left for a missing manager or a data type that could not
// be added.
HRESULT CSchemaMirror::MirrorObject(IUserObject* parent, IUserObject* object) noexcept
{
    if (!manager_)
        return E_FAIL;
    const Name name(object);
    CBstr nameText = name.Bstr();
    switch (KindOf(object)) {
    case Kind::DataType: {
        CBstr baseClass;
        // The browser type is created from its base class, so a data type that gives no BaseClass
        // gets no entry and no sink.
        if (FAILED(object->GetValueStringByName(L"BaseClass", baseClass.put())))
            return E_FAIL;
        ComPtr<IQdPropertyType> type;
        if (FAILED(manager_->AddType(nameText.Get(), baseClass.Get(), type.put())) || !type)
            return E_FAIL;
        // A new type can come with drop-downs and pop-ups of its base class. They are cleared
        // before the schema's own are added as children, so that just the schema's remain.
        type->RemoveAllDropDowns();
        type->RemoveAllPopups();
        CopyPropertiesByName(object, DispatchOf(type).Get());
        ComPtr<CSchemaMirrorSink> sink;
        sink.Attach(new (std::nothrow) CSchemaMirrorSink(this, object, type.Get()));
        // Without memory for a sink the type stays mirrored and shows its values; only its edit
        // requests do not reach the mirror.
        if (!sink)
            return S_OK;
        try {
            sink->Connect();
            sinks_.push_back(sink);
        } catch (const std::bad_alloc&) {
            // If the list cannot grow, the sink may already be connected. It is cut off here
            // because Detach reaches only sinks in the list, and this one would keep its pointer
            // to the mirror.
            sink->Disconnect();
        }
        return S_OK;
    }
    case Kind::DropDown: {
        ComPtr<IQdPropertyType> type;
        ComPtr<IQdDropDownInfo> dropDown;
        if (SUCCEEDED(FindMirrorType(parent, type.put())) &&
            SUCCEEDED(type->AddDropDown(nameText.Get(), nullptr, nullptr, nullptr, dropDown.put())))
            CopyPropertiesByName(object, DispatchOf(dropDown).Get());
        return S_OK;
    }
    case Kind::Popup: {
        ComPtr<IQdPropertyType> type;
        ComPtr<IQdPopupInfo> popup;
        if (SUCCEEDED(FindMirrorType(parent, type.put())) &&
            SUCCEEDED(type->AddPopup(nameText.Get(), nullptr, popup.put())))
            CopyPropertiesByName(object, DispatchOf(popup).Get());
        return S_OK;
    }
    case Kind::CtrlValue: {
        ComPtr<IQdDropDownInfo> dropDown;
        ComPtr<IQdControlValue> value;
        if (SUCCEEDED(FindMirrorDropDown(parent, dropDown.put())) &&
            SUCCEEDED(dropDown->AddValue(nameText.Get(), nullptr, value.put())))
            CopyPropertiesByName(object, DispatchOf(value).Get());
        return S_OK;
    }
    case Kind::None:
        break;
    }
    return S_OK;
}

void CSchemaMirror::MirrorTree(IUserObject* parent, IUserObject* object) noexcept
{
    // The object goes before its children, since each child finds its parent's browser entry by
    // name and would be skipped if that entry did not exist yet.
    MirrorObject(parent, object);
    ComPtr<IUserObject> child;
    for (HRESULT hr = object->GetFirstChild(child.put()); hr == S_OK && child;) {
        MirrorTree(object, child.Get());
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
}

void CSchemaMirror::AddVirtualKeyEnums() noexcept
{
    CBstr name = BstrOf(L"VirtualKey");
    ComPtr<IQdPropertyType> type;
    // The key names are added to an existing VirtualKey type, so Attach calls this after the data
    // types are mirrored. Without such a type nothing happens.
    if (!manager_ || FAILED(manager_->GetTypeByName(name.Get(), type.put())))
        return;
    int count = 0;
    const KeyNameEntry* table = GetKeyNameTable(&count);
    for (int i = 0; table && i < count; ++i) {
        CBstr keyName = BstrOf(table[i].name);
        // A VT_I4 variant owns no memory, so it needs no clearing after the call.
        VARIANT code;
        V_VT(&code) = VT_I4;
        V_I4(&code) = table[i].virtualKey;
        type->AddEnum(keyName.Get(), &code, nullptr, nullptr);
    }
}

HRESULT CSchemaMirror::Attach(IUserClassRoot* root, IQdEditManager* manager, IEditCharacter* host) noexcept
{
    if (!root)
        return E_INVALIDARG;
    // Listening ends before the members change, so no event of the former root can be applied to
    // the new manager.
    connection_.reset();
    root_ = ComPtr<IUserClassRoot>(root);
    manager_ = ComPtr<IQdEditManager>(manager);
    host_ = ComPtr<IEditCharacter>(host);
    // The manager may be null. No types are built then, but the root and host are kept and the
    // listener is still set up.
    if (manager_) {
        manager_->RemoveAllTypes();
        ComPtr<IEnumUserObjects> dataTypes;
        LONG count = 0;
        if (SUCCEEDED(root->GetDataTypes(dataTypes.put(), &count)) && dataTypes) {
            dataTypes->Reset();
            for (;;) {
                ComPtr<IUserObject> element;
                if (dataTypes->Next(1, element.put(), nullptr) != S_OK || !element)
                    break;
                // Data types are the top level of the mirror, and MirrorObject does not use the
                // parent for them, so null will do.
                MirrorTree(nullptr, element.Get());
            }
        }
        AddVirtualKeyEnums();
    }
    // The listener is set on the class object of the built-in data type class with ltClass, which
    // covers all data types rather than one instance. If a step fails, Attach still returns S_OK:
    // the types are built but not followed.
    ComPtr<IUserObject> top;
    ComPtr<IUserClass> dataTypeClass;
    ComPtr<IUserObject> classObject;
    if (SUCCEEDED(root->QueryInterface(__uuidof(IUserObject), top.put_void())) &&
        SUCCEEDED(top->GetClassByID(kClassDataType, dataTypeClass.put())) &&
        SUCCEEDED(dataTypeClass.As(&classObject))) {
        constexpr DWORD kEvents = eventConstructor | eventDestructor | eventRefresh | eventProperty;
        connection_.reset(new (std::nothrow)
                              CEventConnection(classObject.Get(), this, kEvents, 0xFFFFFFFF, nullptr, ltClass));
    }
    return S_OK;
}

void CSchemaMirror::Detach() noexcept
{
    connection_.reset();
    std::vector<ComPtr<CSchemaMirrorSink>> sinks;
    // The list is emptied before the first Disconnect, so a call that comes back into the mirror
    // meanwhile finds no half-processed sinks. Root, manager and host are kept.
    sinks.swap(sinks_);
    for (const ComPtr<CSchemaMirrorSink>& sink : sinks)
        sink->Disconnect();
}

void CSchemaMirror::RemoveSinkOf(IUserObject* dataType) noexcept
{
    for (auto at = sinks_.begin(); at != sinks_.end(); ++at) {
        // Two interface pointers to one object need not be equal, so COM identity is compared
        // instead of the raw pointers.
        if (SameComObject((*at)->DataType(), dataType)) {
            // Erasing drops the list's reference, so a local one holds the sink for Disconnect.
            // The loop must end afterwards, because erase invalidates the iterator.
            ComPtr<CSchemaMirrorSink> sink = *at;
            sinks_.erase(at);
            sink->Disconnect();
            return;
        }
    }
}

STDMETHODIMP CSchemaMirror::onEvent(tagVornEvent* event) noexcept
{
    if (!event)
        return E_POINTER;
    // A handler can lead to the release of the last outside reference to the mirror; this one
    // keeps it alive until the event is dealt with.
    ComPtr<IKinovaneEvents> keepAlive(this);
    switch (event->type) {
    case eventConstructor:
        OnConstructor(event);
        break;
    case eventDestructor:
        OnDestructor(event);
        break;
    case eventProperty:
        OnProperty(event);
        break;
    default:
        break;
    }
    return S_OK;
}

void CSchemaMirror::OnConstructor(tagVornEvent* event) noexcept
{
    MirrorObject(event->construct.parent, event->obj);
}

// The name is passed in because after a rename the object already answers with the new one, while
// the browser entry still has the old. The object itself serves only to tell the kind, and the
// parent is looked up by its current name.
void CSchemaMirror::RemoveMirrorEntry(IUserObject* parent, IUserObject* object, const wchar_t* name) noexcept
{
    CBstr nameText = BstrOf(name);
    switch (KindOf(object)) {
    case Kind::DataType:
        if (manager_)
            manager_->RemoveTypeByName(nameText.Get());
        break;
    case Kind::DropDown: {
        ComPtr<IQdPropertyType> type;
        if (SUCCEEDED(FindMirrorType(parent, type.put())))
            type->RemoveDropDownByName(nameText.Get());
        break;
    }
    case Kind::Popup: {
        ComPtr<IQdPropertyType> type;
        if (SUCCEEDED(FindMirrorType(parent, type.put())))
            type->RemovePopupByName(nameText.Get());
        break;
    }
    case Kind::CtrlValue: {
        ComPtr<IQdDropDownInfo> dropDown;
        if (SUCCEEDED(FindMirrorDropDown(parent, dropDown.put())))
            dropDown->RemoveValueByName(nameText.Get());
        break;
    }
    case Kind::None:
        break;
    }
}

void CSchemaMirror::OnDestructor(tagVornEvent* event) noexcept
{
    const Name name(event->obj);
    // The parent comes from the event record rather than from GetParent on the object being
    // destroyed.
    RemoveMirrorEntry(event->destruct.parent, event->obj, name.text);
    if (KindOf(event->obj) == Kind::DataType)
        RemoveSinkOf(event->obj);
}

void CSchemaMirror::OnProperty(tagVornEvent* event) noexcept
{
    const tagVornProperty& change = event->prop;
    // Without both values the change is ignored, whatever the property; a rename could not be
    // traced without the old name.
    if (!change.newValue || !change.oldValue || !change.Name)
        return;
    IUserObject* object = event->obj;
    const Kind kind = KindOf(object);
    const bool renamed = _wcsicmp(change.Name, L"Name") == 0;
    if (renamed && kind == Kind::DataType) {
        // The type still bears the old name.
        CVariant oldName;
        if (FAILED(VariantChangeType(oldName.put(), change.oldValue, 0, VT_BSTR)))
            return;
        ComPtr<IQdPropertyType> type;
        // The browser type is renamed in place: for Caption becoming Title, the type found as
        // Caption gets Title put as its Name. Its drop-downs and its sink stay valid, so neither
        // has to be built again.
        if (manager_ && SUCCEEDED(manager_->GetTypeByName(V_BSTR(&oldName.Get()), type.put())))
            PutPropertyByDispatch(DispatchOf(type).Get(), change.Name, *change.newValue);
        return;
    }
    if (renamed && kind != Kind::None) {
        // An editor description is made again under its new name, with
        // what it holds.
        CVariant oldName;
        if (FAILED(VariantChangeType(oldName.put(), change.oldValue, 0, VT_BSTR)) || !V_BSTR(&oldName.Get()))
            return;
        ComPtr<IUserObject> parent = ParentOf(object);
        // Removal has to come first and use the old name; MirrorTree then reads the new name from
        // the object and adds the children again.
        RemoveMirrorEntry(parent.Get(), object, V_BSTR(&oldName.Get()));
        MirrorTree(parent.Get(), object);
        return;
    }
    ComPtr<IDispatch> entry;
    if (SUCCEEDED(FindMirrorEntry(object, entry.put())))
        PutPropertyByDispatch(entry.Get(), change.Name, *change.newValue);
}

// Turns a browser request into an eventBeginEdit record, offers it to the listeners of the data
// type and then, if none handled it, to the editor. A request without a property, a name or a
// source object from the tree fails before any event is raised.
HRESULT CSchemaMirror::OnEditValue(IUserObject* dataType, IQdEditRequest* request) noexcept
{
    if (!request)
        return E_POINTER;
    HWND window = nullptr;
    ComPtr<IUnknown> browser;
    ComPtr<IOleWindow> oleWindow;
    // The parent window is the top-level window around the browser. If the browser is not
    // available or has no window, the host's window is used, and it may remain null.
    if (SUCCEEDED(request->get_Browser(browser.put())) && browser && SUCCEEDED(browser.As(&oleWindow)) &&
        SUCCEEDED(oleWindow->GetWindow(&window)) && window)
        window = GetAncestor(window, GA_ROOT);
    else if (host_)
        host_->GetWindow(&window);

    ComPtr<IQdProperty> property;
    if (FAILED(request->get_Property(property.put())) || !property)
        return E_FAIL;
    LONG button = 0, delta = 0;
    // Button, delta, flags and rectangle are extras: each starts at zero and keeps that if the
    // browser does not supply it, and the edit goes on.
    BestEffort(request->get_Button(&button));
    BestEffort(request->get_Delta(&delta));
    ComPtr<IUnknown> source;
    ComPtr<IUserObject> edited;
    if (FAILED(property->get_SourceObject(source.put())) || !source || FAILED(source.As(&edited)))
        return E_FAIL;
    CBstr name;
    if (FAILED(property->get_Name(name.put())) || !name.Get())
        return E_FAIL;
    LONG flags = 0;
    BestEffort(property->get_Flags(&flags));
    std::wstring propertyName(name.Get());
    // With bit 0x80 set, the displayed name has one character more than the real property name, so
    // the last one is cut: Heading* becomes Heading. The check for an empty name protects
    // pop_back.
    if ((flags & 0x80) && !propertyName.empty())
        propertyName.pop_back();
    RECT rect{};
    BestEffort(request->get_Left(&rect.left));
    BestEffort(request->get_Top(&rect.top));
    BestEffort(request->get_Right(&rect.right));
    BestEffort(request->get_Bottom(&rect.bottom));

    tagVornEvent record{};
    record.size = sizeof record;
    record.type = eventBeginEdit;
    record.canPreventDefault = 1;
    record.obj = dataType;
    record.beginEdit.src = edited.Get();
    // The record only borrows this text and the edited object. Both are locals that live until the
    // method returns, so listeners must copy what they want to keep.
    record.beginEdit.propName = propertyName.c_str();
    record.beginEdit.hwndParent = window;
    record.beginEdit.button = button;
    record.beginEdit.delta = delta;
    record.beginEdit.rc = rect;
    ComPtr<IUserEventRaiser> raiser;
    if (root_ && SUCCEEDED(root_->QueryInterface(__uuidof(IUserEventRaiser), raiser.put_void())))
        raiser->FireEvent(dataType, &record);
    // The editor is the fallback: a listener that set preventDefault keeps it from opening. The
    // editor reports through the same field, so the line below covers both.
    if (!record.preventDefault && editor_)
        editor_(host_.Get(), dataType, &record);
    BestEffort(request->put_Cancel(record.preventDefault ? VARIANT_TRUE : VARIANT_FALSE));
    return S_OK;
}

} // namespace kinovane
