// Listeners, an undo handler and small native objects that record what the
// object model tells them, for the tests of events, recording and undo.
#pragma once

#include "TestTree.h"

#include <functional>
#include <string>
#include <vector>

namespace kinovane::testing {

// One call of a listener, as the listener saw the record at that moment.
struct Heard {
    // Names the listener that was called, not the object of the event.
    std::wstring tag;
    tagVornEventType type;
    eEventPhase phase;
    // Empty when the event carries no object.
    std::wstring object;
    // This flag and the next are copied before the listener's own action runs, so they show what
    // earlier handling left behind.
    LONG handled;
    LONG preventDefault;
};

// Short labels that keep the expected strings in tests readable. A type without a case gives "?",
// so a new event type needs its own case to be told apart in the log.
inline const wchar_t* EventName(tagVornEventType type)
{
    switch (type) {
    case eventConstructor:
        return L"ctor";
    case eventDestructor:
        return L"dtor";
    case eventInsert:
        return L"insert";
    case eventRemove:
        return L"remove";
    case eventMove:
        return L"move";
    case eventRefresh:
        return L"refresh";
    case eventMerge:
        return L"merge";
    case eventProperty:
        return L"prop";
    case eventGetValue:
        return L"get";
    case eventSetValue:
        return L"set";
    case eventMethodCall:
        return L"call";
    case eventRender:
        return L"render";
    case eventPostRender:
        return L"post";
    case eventDropEffect:
        return L"dropEffect";
    case eventDrop:
        return L"drop";
    case eventSelChange:
        return L"sel";
    case eventDblClick:
        return L"dbl";
    case eventCustom:
        return L"custom";
    case eventBeginEdit:
        return L"beginEdit";
    case eventSerialize:
        return L"serialize";
    case eventDeserialize:
        return L"deserialize";
    default:
        return L"?";
    }
}

// Everything the fakes of a test report, in the order it happened.
struct EventLog {
    // Only listeners add here; lines also takes the notes of undo handlers, native objects and
    // sinks, so the order between different kinds of fakes can be read from lines alone.
    std::vector<Heard> heard;
    std::vector<std::wstring> lines;

    void Note(std::wstring line) { lines.push_back(std::move(line)); }
    // "tag tag ..." of the listener calls.
    std::wstring Tags() const
    {
        // Two calls by listeners "a" and "b" give "a b", without leading or trailing space; no
        // calls give an empty string.
        std::wstring joined;
        for (const Heard& h : heard)
            joined += (joined.empty() ? L"" : L" ") + h.tag;
        return joined;
    }
    // "kind(object)" of each call, "^" marking the bubble phase.
    std::wstring Events() const
    {
        // An insert of "box" heard first in another phase and then while bubbling reads
        // "insert(box) insert(box)^".
        std::wstring joined;
        for (const Heard& h : heard)
            joined += (joined.empty() ? L"" : L" ") + std::wstring(EventName(h.type)) + L"(" + h.object + L")" +
                      (h.phase == BUBBLE_PHASE ? L"^" : L"");
        return joined;
    }
    // Joins with single spaces, so a line that itself contains a space cannot be told from two
    // lines.
    std::wstring Lines() const
    {
        std::wstring joined;
        for (const std::wstring& line : lines)
            joined += (joined.empty() ? L"" : L" ") + line;
        return joined;
    }
    // Empties both lists together, so a test can set up its tree and then check only what follows.
    void Clear()
    {
        heard.clear();
        lines.clear();
    }
};

// Keeps a reference to the log, not a copy, so the log must outlive the listener.
class CTestListener : public CComObject<IKinovaneEvents> {
public:
    using Action = std::function<void(tagVornEvent&)>;
    // Without an action the listener only records and leaves the event untouched.
    CTestListener(EventLog& log, std::wstring tag, Action action = {})
        : log_(log), tag_(std::move(tag)), action_(std::move(action))
    {
    }

    // Notes the call first and runs the action second. If the action changes the tree and so
    // raises further events, their entries follow this one in the log.
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        log_.heard.push_back({tag_, event->type, event->phase, event->obj ? NameOf(event->obj) : std::wstring(),
                              event->handled, event->preventDefault});
        log_.Note(tag_ + L":" + EventName(event->type));
        // The action gets the event itself, so it can set handled or preventDefault for whoever
        // sees the event next.
        if (action_)
            action_(*event);
        // Read after the action, so an action that changes the answer affects this very call.
        return answer;
    }

    // What onEvent returns.
    HRESULT answer = S_OK;

private:
    EventLog& log_;
    std::wstring tag_;
    Action action_;
};

// An undo unit that undoes nothing: Do succeeds without effect, and the description is what
// identifies the unit in the log.
class CTestUndoUnit : public CComObject<IOleUndoUnit> {
public:
    explicit CTestUndoUnit(std::wstring name) : name_(std::move(name)) {}
    STDMETHODIMP Do(IOleUndoManager*) noexcept override { return S_OK; }
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override
    {
        *pBstr = SysAllocString(name_.c_str());
        return S_OK;
    }
    STDMETHODIMP GetUnitType(CLSID* pClsid, LONG* plID) noexcept override
    {
        *pClsid = CLSID_NULL;
        *plID = 0;
        return S_OK;
    }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    std::wstring name_;
};

// Turns a unit into text for the log: "null" for a missing unit, otherwise its description.
inline std::wstring UnitName(IOleUndoUnit* unit)
{
    if (!unit)
        return L"null";
    // Starts as null so that a unit which supplies no description yields an empty name;
    // SysFreeString accepts null too.
    BSTR text = nullptr;
    unit->GetDescription(&text);
    std::wstring name = text ? text : L"";
    SysFreeString(text);
    return name;
}

// Notes every request in the log; unit requests hand back a unit named after them.
class CTestUndoHandler : public CComObject<IUndoEvents> {
public:
    explicit CTestUndoHandler(EventLog& log) : log_(log) {}

    // The master switch: when false, IsUndoEnabled answers S_FALSE whatever the prevention count
    // is.
    bool enabled = true;
    // When false, IsUndoEnabled ignores the prevention count, like a handler that takes the calls
    // but does not act on them.
    bool honoursPrevention = true;
    // When false, unit requests still return unitResult but hand back a null unit, which lets a
    // test combine success with no unit.
    bool makeUnits = true;
    // A failure code here is returned by the unit requests and also keeps them from making a unit.
    HRESULT unitResult = S_OK;
    // Each prevention adds one and each release takes one away, so nested pairs must balance
    // before undo counts as enabled again.
    LONG preventCount = 0;
    // What IsExecutingUndoUnit answers: S_OK while a test plays an undo step.
    HRESULT executing = S_FALSE;

    STDMETHODIMP addUndoUnit(IOleUndoUnit* pUU) noexcept override
    {
        log_.Note(L"add(" + UnitName(pUU) + L")");
        return S_OK;
    }
    STDMETHODIMP undoGroupBegin(LPCWSTR Desc) noexcept override
    {
        log_.Note(L"begin(" + std::wstring(Desc ? Desc : L"null") + L")");
        return S_OK;
    }
    STDMETHODIMP undoGroupEnd(BOOL Commit) noexcept override
    {
        log_.Note(L"end(" + std::to_wstring(Commit) + L")");
        return S_OK;
    }
    // Flags 3 with prevent 1 are noted as "make(updates3.1)".
    STDMETHODIMP undoUpdates(DWORD flags, BOOL prevent, IOleUndoUnit** ppRet) noexcept override
    {
        return Unit(L"updates" + std::to_wstring(flags) + L"." + std::to_wstring(prevent), ppRet);
    }
    // Does not go through Unit: it never makes a unit, is unaffected by makeUnits and unitResult,
    // and accepts a null ppRet.
    STDMETHODIMP undoProperty(IUserObject* pobj, IUserProperty*, LONG, LPCWSTR Name, VARIANT*, VARIANT*,
                              IOleUndoUnit** ppRet) noexcept override
    {
        log_.Note(L"property(" + NameOf(pobj) + L"." + (Name ? Name : L"") + L")");
        if (ppRet)
            *ppRet = nullptr;
        return S_OK;
    }
    STDMETHODIMP undoCreate(IUserObject*, IUserObject* pobj, IUserObject*) noexcept override
    {
        log_.Note(L"create(" + NameOf(pobj) + L")");
        return S_OK;
    }
    STDMETHODIMP undoRemove(IUserObject*, IUserObject* pobj, IUserObject*) noexcept override
    {
        log_.Note(L"removal(" + NameOf(pobj) + L")");
        return S_OK;
    }
    // Moving "box" to "folder" is noted as "make(moveboxtofolder)"; the old parent and the
    // siblings are not recorded.
    STDMETHODIMP undoMove(IUserObject* pobj, IUserObject*, IUserObject*, IUserObject* newParent, IUserObject*,
                          IOleUndoUnit** ppRet) noexcept override
    {
        return Unit(L"move" + NameOf(pobj) + L"to" + NameOf(newParent), ppRet);
    }
    STDMETHODIMP undoCopy(IUserObject* pobj, DWORD, LPCWSTR, IOleUndoUnit** ppRet) noexcept override
    {
        return Unit(L"copy" + NameOf(pobj), ppRet);
    }
    STDMETHODIMP undoMesh(IUserObject*, DWORD, LPCWSTR, IOleUndoUnit** ppRet) noexcept override
    {
        return Unit(L"mesh", ppRet);
    }
    STDMETHODIMP undoMeshEx(IUserObject*, DWORD, DWORD, DWORD, LPCWSTR, IOleUndoUnit** ppRet) noexcept override
    {
        return Unit(L"meshEx", ppRet);
    }
    STDMETHODIMP undoTexture(IUserObject*, LPCWSTR, IOleUndoUnit** ppRet) noexcept override
    {
        return Unit(L"texture", ppRet);
    }
    STDMETHODIMP undoTextureEx(IUserObject*, LONG, LONG, LONG, LONG, LPCWSTR, IOleUndoUnit** ppRet) noexcept override
    {
        return Unit(L"textureEx", ppRet);
    }
    // Two preventions and one release leave the count at 1, so undo stays disabled until the
    // second release.
    STDMETHODIMP PreventUndoUnits(BOOL bPrevent) noexcept override
    {
        preventCount += bPrevent ? 1 : -1;
        log_.Note(L"prevent(" + std::to_wstring(bPrevent) + L")");
        return S_OK;
    }
    STDMETHODIMP IsExecutingUndoUnit() noexcept override { return executing; }
    // Answers S_OK only if enabled is set and either the count is zero or prevention is not
    // honoured.
    STDMETHODIMP IsUndoEnabled() noexcept override
    {
        return (enabled && (!honoursPrevention || preventCount == 0)) ? S_OK : S_FALSE;
    }

private:
    // Logs the request before deciding its outcome, so refused requests show up as well. The
    // caller takes over the reference of a new unit; ppRet must not be null, since it is written
    // in every case.
    HRESULT Unit(const std::wstring& name, IOleUndoUnit** ppRet)
    {
        log_.Note(L"make(" + name + L")");
        *ppRet = (makeUnits && SUCCEEDED(unitResult)) ? new CTestUndoUnit(name) : nullptr;
        return unitResult;
    }

    EventLog& log_;
};

// Takes a whole signature as one argument; its commas do no harm because they stand inside the
// signature's own parentheses.
#define KINOVANE_TEST_NOTIMPL(Signature)                                                                               \
    STDMETHODIMP Signature noexcept override                                                                           \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }

// A property object whose values are 32-bit integers: every value that
// converts to one is accepted, anything else is refused.
class CTestProperty : public CComInterfaces<CUserObject, IUserProperty, Alias<IDispatch, IUserProperty>> {
public:
    // Has the shape of a native creator, so DefineNativeClass can take its address.
    static CUserObject* Make() { return new CTestProperty(); }

    // The members in this group refuse without touching their output parameters. Only CoerceValue
    // below does real work.
    KINOVANE_TEST_NOTIMPL(GetTypeInfoCount(UINT*))
    KINOVANE_TEST_NOTIMPL(GetTypeInfo(UINT, LCID, ITypeInfo**))
    KINOVANE_TEST_NOTIMPL(GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*))
    KINOVANE_TEST_NOTIMPL(Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))
    KINOVANE_TEST_NOTIMPL(get_Name(BSTR*))
    KINOVANE_TEST_NOTIMPL(put_Name(BSTR))
    KINOVANE_TEST_NOTIMPL(get_Desc(BSTR*))
    KINOVANE_TEST_NOTIMPL(put_Desc(BSTR))
    KINOVANE_TEST_NOTIMPL(get_DataType(IUserDataType**))
    KINOVANE_TEST_NOTIMPL(putref_DataType(IUserDataType*))
    KINOVANE_TEST_NOTIMPL(get_EnumValues(IUserObject**))
    KINOVANE_TEST_NOTIMPL(putref_EnumValues(IUserObject*))
    KINOVANE_TEST_NOTIMPL(get_MinValue(BSTR*))
    KINOVANE_TEST_NOTIMPL(put_MinValue(BSTR))
    KINOVANE_TEST_NOTIMPL(get_MaxValue(BSTR*))
    KINOVANE_TEST_NOTIMPL(put_MaxValue(BSTR))
    KINOVANE_TEST_NOTIMPL(get_DefaultValue(BSTR*))
    KINOVANE_TEST_NOTIMPL(put_DefaultValue(BSTR))
    KINOVANE_TEST_NOTIMPL(get_PropFlags(DWORD*))
    KINOVANE_TEST_NOTIMPL(put_PropFlags(DWORD))
    KINOVANE_TEST_NOTIMPL(get_Dispid(LONG*))
    KINOVANE_TEST_NOTIMPL(put_Dispid(LONG))
    KINOVANE_TEST_NOTIMPL(EditValue(HWND, IUserObject*))
    STDMETHODIMP CoerceValue(IUserObject*, VARIANT* psrc, VARIANT* pdest) noexcept override
    {
        // The text "12" becomes the integer 12, while "abc" fails and the conversion's error goes
        // straight back to the caller.
        return VariantChangeType(pdest, psrc, 0, VT_I4);
    }
};

#undef KINOVANE_TEST_NOTIMPL

// An object that draws itself, answers "Propagate" as told and reacts to
// custom events, noting both in the log.
class CTestNativeObject : public CUserObject {
public:
    static CUserObject* Make() { return new CTestNativeObject(); }

    // Static because Make takes no arguments and so cannot pass a log to the object it creates.
    // EventTest sets it for the length of one test; while it is null, the objects work without
    // noting anything.
    static inline EventLog* log = nullptr;
    // Belongs to each object, so a test can stop propagation at one object and leave the others
    // alone.
    BOOL propagate = TRUE;

    // Answers this one name and fails for any other without touching pVal. The name must not be
    // null, as a string is built from it.
    STDMETHODIMP GetValueBoolByName(LPCWSTR Name, BOOL* pVal) noexcept override
    {
        if (std::wstring(Name) != L"Propagate")
            return E_FAIL;
        *pVal = propagate;
        return S_OK;
    }
    HRESULT Draw(const tagVornEvent*) noexcept override
    {
        if (log)
            log->Note(L"draw(" + name_ + L")");
        return S_OK;
    }
    // For an object "child" and an event "Ping" from "folder" the line reads
    // "default(child.Ping@folder)": the reacting object comes first, the event's object last.
    HRESULT OnCustomEventDefault(CUserObject* eventObject, const wchar_t* name, VARIANT*, LONG) noexcept override
    {
        if (log)
            log->Note(L"default(" + name_ + L"." + name + L"@" + eventObject->Name() + L")");
        return S_OK;
    }
};

// Notes property changes: tag "sink" with id 5 gives "sink(5)". It keeps a reference to the log,
// which must outlive it.
class CTestSink : public CComObject<IPropertyNotifySink> {
public:
    CTestSink(EventLog& log, std::wstring tag) : log_(log), tag_(std::move(tag)) {}
    STDMETHODIMP OnChanged(DISPID dispID) noexcept override
    {
        log_.Note(tag_ + L"(" + std::to_wstring(dispID) + L")");
        return S_OK;
    }
    // S_OK lets the edit go ahead; in this interface S_FALSE would refuse it. The request itself
    // is not noted.
    STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }

private:
    EventLog& log_;
    std::wstring tag_;
};

// A tree with a folder to work in, classes with native test objects, and a
// log that the fakes write into.
class EventTest : public TreeTest {
protected:
    // The base fixture goes first because the class definitions below work on its root. The log is
    // set before any native object can be created.
    void SetUp() override
    {
        TreeTest::SetUp();
        CTestNativeObject::log = &log_;
        node_ = DefineClass(L"Node");
        native_ = DefineNativeClass(L"Native", &CTestNativeObject::Make);
        property_ = DefineNativeClass(L"TestProperty", &CTestProperty::Make);
        folder_ = Create(top_.Get(), L"folder", node_.Get());
    }
    // The tree goes down before the log pointer is cleared, so native objects that react during
    // the teardown still find the log.
    void TearDown() override
    {
        TreeTest::TearDown();
        CTestNativeObject::log = nullptr;
    }

    // Gives a class a native creator, so that its objects are made by that function.
    ComPtr<IUserClass> DefineNativeClass(const wchar_t* name, CUserClass::NativeCreator creator, DWORD fixedID = kNoID)
    {
        // If a class with this fixed ID exists already, it is reused and the name is ignored;
        // otherwise a new one is created.
        CUserObject* made = rootRecord_->LookupID(fixedID);
        if (!made) {
            EXPECT_EQ(rootRecord_->CreateClass(name, fixedID, &made), S_OK);
        }
        // Applies to a found class as well, replacing the creator it had.
        AsClass(made)->SetNativeCreator(creator);
        ComPtr<IUserClass> result;
        EXPECT_EQ(made->QueryInterface(IID_PPV_ARGS(result.put())), S_OK);
        return result;
    }

    // A property object in the folder, as the object and as the property.
    struct TestProperty {
        // Both pointers refer to the same object, seen through two interfaces.
        ComPtr<IUserObject> object;
        ComPtr<IUserProperty> property;
    };
    TestProperty CreateProperty(const wchar_t* name)
    {
        TestProperty made{Create(folder_.Get(), name, property_.Get()), nullptr};
        // Succeeds only because the class creates CTestProperty objects, which carry the property
        // interface.
        EXPECT_EQ(made.object.As(&made.property), S_OK);
        return made;
    }

    // A class is itself an object of the tree; listeners are registered through that interface, so
    // ListenToClass needs it.
    ComPtr<IUserObject> ClassObject(IUserClass* cls)
    {
        ComPtr<IUserObject> object;
        EXPECT_EQ(cls->QueryInterface(IID_PPV_ARGS(object.put())), S_OK);
        return object;
    }

    // Gives the native record behind a COM pointer, without adding a reference.
    CUserObject* Record(IUnknown* object) { return rootRecord_->FindObject(object); }

    ComPtr<CTestListener> MakeListener(const std::wstring& tag, CTestListener::Action action = {})
    {
        ComPtr<CTestListener> listener;
        // Attach takes over the reference a new object starts with; a plain assignment would add a
        // second one.
        listener.Attach(new CTestListener(log_, tag, std::move(action)));
        return listener;
    }

    // Registers a listener that notes its calls under `tag`; returns the cookie.
    DWORD Listen(IUserObject* on, const std::wstring& tag, DWORD events = DWORD(eventAll), DWORD phases = 3,
                 eListenerType type = ltInstance, IUserObject* filter = nullptr, CTestListener::Action action = {})
    {
        // The fixture keeps no pointer to this listener. A test that wants to change its answer
        // later should call MakeListener and register the result itself.
        auto listener = MakeListener(tag, std::move(action));
        DWORD cookie = 0;
        EXPECT_EQ(on->Listen(listener.Get(), events, phases, type, filter, &cookie), S_OK) << tag;
        return cookie;
    }
    DWORD ListenToClass(IUserClass* cls, const std::wstring& tag, DWORD events = DWORD(eventAll), DWORD phases = 3,
                        CTestListener::Action action = {})
    {
        // The temporary class object lives until the whole call has finished, so the raw pointer
        // is valid throughout.
        return Listen(ClassObject(cls).Get(), tag, events, phases, ltClass, nullptr, std::move(action));
    }

    // Installs the handler and also returns it, so a test can change its switches while it is in
    // use.
    ComPtr<CTestUndoHandler> SetUndoHandler()
    {
        ComPtr<CTestUndoHandler> handler;
        handler.Attach(new CTestUndoHandler(log_));
        EXPECT_EQ(root_->SetUndoEventHandler(handler.Get()), S_OK);
        return handler;
    }

    // Only S_OK counts as linked; S_FALSE is a success code too, so testing with SUCCEEDED would
    // be too weak.
    static bool IsLinked(IUserObject* object)
    {
        ComPtr<IUserObject> parent;
        return object->GetParent(parent.put()) == S_OK;
    }

    // Declared before the pointers below and so destroyed after them: an object released at that
    // point can still write to it.
    EventLog log_;
    ComPtr<IUserClass> node_, native_, property_;
    ComPtr<IUserObject> folder_;
};

} // namespace kinovane::testing
