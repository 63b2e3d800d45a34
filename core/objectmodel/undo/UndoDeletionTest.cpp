// A deletion is either undoable or refused: undo gives back the deleted
// subtree exactly, the links that named it included, and a deletion whose
// undo step cannot be recorded changes nothing.
#include "UndoTestSupport.h"

#include "classes/BuiltinClassIDs.h"
#include "streams/ObjectStreamFormat.h"
#include "streams/GrowingStream.h"
#include "StreamHelpers.h"

#include <cstring>
#include <functional>
#include <vector>

namespace kinovane::testing {
namespace {

// Fixture that compares states as text: Dump writes a subtree as one string and DeleteAndUndo
// compares such strings around a deletion, its undo and its redo. Because IDs are part of the
// text, an object that came back under a new ID would count as a difference.
class UndoDeletion : public UndoTest {
protected:
    // The subtree as text: ID, name and the values of the given properties
    // (a linked object by its ID; no link and an empty text both as "-"),
    // children in order.
    static std::wstring Dump(IUserObject* object, std::initializer_list<const wchar_t*> properties = {})
    {
        // An object 12 named "top" of width 2 with one child 13 named "low" of width 4 gives
        // "12:top[width=2](13:low[width=4] )".
        std::wstring text = std::to_wstring(IdOf(object)) + L":" + NameOf(object);
        for (const wchar_t* name : properties) {
            Var value;
            // An object without the property is passed over, so one list of names can serve a
            // subtree of mixed classes.
            if (object->GetValueByName(name, &value) != S_OK)
                continue;
            text += std::wstring(L"[") + name + L"=";
            // A null object falls through to "-": the second branch leaves out VT_DISPATCH, so no
            // conversion to text is tried on it.
            if (V_VT(&value) == VT_DISPATCH && V_DISPATCH(&value))
                text += L"#" + std::to_wstring(IdOf(V_DISPATCH(&value)));
            else if (V_VT(&value) != VT_DISPATCH && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR)) &&
                     SysStringLen(V_BSTR(&value)) > 0)
                text += V_BSTR(&value);
            else
                text += L"-";
            text += L"]";
        }
        ComPtr<IUserObject> child;
        if (object->GetFirstChild(child.put()) != S_OK)
            return text;
        text += L"(";
        while (child) {
            text += Dump(child.Get(), properties) + L" ";
            ComPtr<IUserObject> next;
            // Past the last sibling `next` becomes null, which ends the loop.
            if (child->GetNextSibling(next.put()) != S_OK)
                next = nullptr;
            child = next;
        }
        return text + L")";
    }

    // With a null `target` neither Target nor Value is set, which leaves the bare object that the
    // tests of missing targets need.
    ComPtr<IUserObject> MakeDefaultValue(IUserClass* cls, IUserProperty* target)
    {
        ComPtr<IUserObject> made;
        EXPECT_EQ(ClassObject(cls)->CreateChildByID(L"default", kClassDefaultValue, nullptr, made.put()), S_OK);
        if (target) {
            Var to(target);
            EXPECT_EQ(made->SetValueByName(L"Target", &to), S_OK);
            Var text(L"7");
            EXPECT_EQ(made->SetValueByName(L"Value", &text), S_OK);
        }
        return made;
    }

    // Deletes `victim` as one step, then checks that undo gives back `watched`
    // exactly and redo deletes again.
    void DeleteAndUndo(IUserObject* watched, IUserObject* victim, std::initializer_list<const wchar_t*> properties = {})
    {
        // The steps that built the objects must not count, since the second Undo below expects to
        // find nothing.
        StartHistory();
        const std::wstring before = Dump(watched, properties);
        ASSERT_EQ(victim->RemoveSelf(), S_OK);
        const std::wstring after = Dump(watched, properties);
        // Guards the comparisons that follow: if the dump did not show the deletion, they would
        // pass without proving anything.
        ASSERT_NE(after, before);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Dump(watched, properties), before);
        EXPECT_EQ(handler_->Undo(1), S_FALSE) << "the deletion was one step";
        ASSERT_EQ(handler_->Redo(1), S_OK);
        EXPECT_EQ(Dump(watched, properties), after);
        // Undoing after a redo catches a step that can give its content back only once. It also
        // leaves the victim in place for the caller.
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Dump(watched, properties), before) << "undone a second time";
    }
};

// An object that counts how often it is written, and can refuse to be.
class CCountedWrites : public CUserObject {
public:
    // Objects of this class are made through this function by the class, also when undo re-creates
    // them, so the tests cannot reach every instance. That is why the counter and the switch are
    // static.
    static CUserObject* Make() { return new CCountedWrites(); }
    static inline int writes = 0;
    static inline bool refuse = false;
    HRESULT SaveExtraData(IStream*) noexcept override
    {
        // Counted before the refusal is looked at, so a refused write counts as well.
        ++writes;
        return refuse ? E_FAIL : S_OK;
    }
};

// Adds a class whose objects report their writes, with a "width" property by which the dumps can
// tell them apart.
class UndoDeletionWrites : public UndoDeletion {
protected:
    void SetUp() override
    {
        UndoDeletion::SetUp();
        counted_ = DefineNativeClass(L"Counted", &CCountedWrites::Make);
        AddProperty(counted_.Get(), L"width", L"Long");
        // The statics outlive a test, so each one starts them afresh.
        CCountedWrites::writes = 0;
        CCountedWrites::refuse = false;
    }
    void TearDown() override
    {
        // Cleared before the base fixture takes its objects down, also when a failed assertion
        // ended the test with the switch still on.
        CCountedWrites::refuse = false;
        UndoDeletion::TearDown();
    }
    // A counted object with a value of its own under `parent`.
    ComPtr<IUserObject> Counted(IUserObject* parent, const wchar_t* name, LONG width)
    {
        auto made = Create(parent, name, counted_.Get());
        Set(made.Get(), L"width", width);
        return made;
    }
    ComPtr<IUserClass> counted_;
};

TEST_F(UndoDeletionWrites, ADeletionWritesItsSubtreeOnceAndUndoGivesItBack)
{
    // Added to the node class, of which the "holder" object in the third case is an instance.
    auto link = AddProperty(node_.Get(), L"link", L"ClassRef");
    struct Case {
        const char* what;
        int objects;
        // A function, so that the objects are built only when their case runs. Victims of earlier
        // cases are back in the folder by then and appear in the dumps as unchanged siblings.
        std::function<ComPtr<IUserObject>()> make;
    };
    const Case cases[] = {
        {"one object", 1, [&] { return Counted(folder_.Get(), L"single", 1); }},
        {"a subtree", 4,
         [&] {
             auto top = Counted(folder_.Get(), L"top", 2);
             auto middle = Counted(top.Get(), L"middle", 3);
             Counted(middle.Get(), L"low", 4);
             Counted(top.Get(), L"last", 5);
             return top;
         }},
        {"a subtree named from outside", 2,
         [&] {
             auto top = Counted(folder_.Get(), L"named", 6);
             auto inner = Counted(top.Get(), L"inner", 7);
             auto holder = Create(folder_.Get(), L"holder", node_.Get());
             // The holder lies outside the deleted subtree, so its link must be restored along
             // with the object it names; the folder's dump shows it as "link=#" and the ID.
             Var to(inner.Get());
             EXPECT_EQ(holder->SetValue(link.Get(), &to), S_OK);
             return top;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto victim = c.make();
        // Reset after the objects are made, so that only the deletion and what follows it are
        // counted.
        CCountedWrites::writes = 0;
        DeleteAndUndo(folder_.Get(), victim.Get(), {L"width", L"link"});
        // The count spans delete, undo, redo and undo, so the redo may not write again either. The
        // second case expects 4: top, middle, low and last.
        EXPECT_EQ(CCountedWrites::writes, c.objects) << "the deletion wrote each object once";
    }
}

TEST_F(UndoDeletionWrites, ASubtreeThatCannotBeWrittenIsNotDeleted)
{
    auto top = Counted(folder_.Get(), L"top", 2);
    Counted(top.Get(), L"child", 3);
    StartHistory();
    const std::wstring before = Dump(folder_.Get(), {L"width"});
    CCountedWrites::refuse = true;
    // The very code returned by SaveExtraData must reach the caller, not just some failure.
    EXPECT_EQ(top->RemoveSelf(), E_FAIL);
    EXPECT_EQ(Dump(folder_.Get(), {L"width"}), before);
    EXPECT_EQ(handler_->Undo(1), S_FALSE) << "nothing was recorded";

    // Without an undo step to record, nothing is written and nothing refuses.
    ASSERT_EQ(handler_->PreventUndoUnits(TRUE), S_OK);
    // The switch is still on here, so success with a count of 0 shows that the deletion did not
    // try to write at all.
    CCountedWrites::writes = 0;
    EXPECT_EQ(top->RemoveSelf(), S_OK);
    EXPECT_EQ(CCountedWrites::writes, 0);
    EXPECT_EQ(ChildNames(folder_.Get()), L"");
    ASSERT_EQ(handler_->PreventUndoUnits(FALSE), S_OK);
}

TEST_F(UndoDeletionWrites, ASubtreeChangedByAListenerDuringItsDeletionComesBackOnce)
{
    // A listener takes a child away as its parent goes: the deletion's step
    // must hold the subtree without it, since the child's own step brings it back.
    auto top = Counted(folder_.Get(), L"top", 2);
    auto taken = Counted(top.Get(), L"taken", 3);
    Counted(top.Get(), L"kept", 4);
    // The lambda holds `taken` by reference and clears it after the removal, so a further call of
    // the listener does nothing.
    Listen(top.Get(), L"destructor", eventDestructor, SOURCE_PHASE, ltInstance, nullptr, [&](tagVornEvent&) {
        if (taken) {
            EXPECT_EQ(taken->RemoveSelf(), S_OK);
        }
        taken = nullptr;
    });
    StartHistory();
    const std::wstring before = Dump(folder_.Get(), {L"width"});
    ASSERT_EQ(top->RemoveSelf(), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"");
    // The child's removal inside the listener may be a step of its own, so the test undoes all
    // there is instead of a fixed number. A child restored by both steps would show up twice in
    // the dump.
    UndoAll();
    EXPECT_EQ(Dump(folder_.Get(), {L"width"}), before);
}

// The default value and the property it names both lie in the deleted class, so its Target has to
// be resolved among objects that are themselves just coming back.
TEST_F(UndoDeletion, AClassWithADefaultValueOfItsOwnPropertyComesBack)
{
    auto thing = DefineClass(L"Thing");
    auto size = AddProperty(thing.Get(), L"size", L"Long");
    MakeDefaultValue(thing.Get(), size.Get());
    auto keeper = Create(folder_.Get(), L"keeper", node_.Get());
    ComPtr<IUserObject> thingObject = ClassObject(thing.Get());
    // Under a keeper of its own the class can be dumped apart from the rest of the schema.
    ASSERT_EQ(keeper->MoveChild(thingObject.Get(), nullptr), S_OK) << "watched on its own";
    DeleteAndUndo(keeper.Get(), thingObject.Get(), {L"Target", L"Value"});
    ComPtr<IUserObject> restored;
    // Found by its ID, so the check looks at the object now in the tree and not at the pointer
    // from before the deletion.
    ASSERT_EQ(top_->GetObjectByID(IdOf(thing.Get()), restored.put()), S_OK);
    // Equal dumps would also result if Target had been empty from the start; this rules that out.
    EXPECT_EQ(Dump(restored.Get(), {L"Target"}).find(L"Target=-"), std::wstring::npos)
        << "the default value names the restored property";
}

TEST_F(UndoDeletion, DefaultValuesWithoutATargetAreWrittenAndComeBack)
{
    auto thing = DefineClass(L"Thing");
    auto size = AddProperty(thing.Get(), L"size", L"Long");
    struct Case {
        const char* what;
        std::function<ComPtr<IUserObject>()> make;
    };
    const Case cases[] = {
        {"a new bare default value", [&] { return MakeDefaultValue(thing.Get(), nullptr); }},
        {"a target that no longer resolves",
         [&] {
             // The target is set while the property exists and the property is removed afterwards,
             // which leaves the default value naming something that is gone.
             auto made = MakeDefaultValue(thing.Get(), size.Get());
             ComPtr<IUserObject> property;
             EXPECT_EQ(size.As(&property), S_OK);
             EXPECT_EQ(property->RemoveSelf(), S_OK);
             return made;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto made = c.make();
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
        // Writing is tried on its own first, so a failure there can be told from one in the undo
        // step.
        EXPECT_EQ(made->CopyToStream(stream.Get(), kCopyAttributes | kCopyChildren), S_OK);
        DeleteAndUndo(ClassObject(thing.Get()).Get(), made.Get(), {L"Target", L"Value"});
    }
}

// Dump shows a null object and an empty text both as "-", so this test also compares the type of
// the value.
TEST_F(UndoDeletion, ADefaultValueWithoutATargetComesBackWithTheSameKindOfValue)
{
    auto thing = DefineClass(L"Thing");
    auto made = MakeDefaultValue(thing.Get(), nullptr);
    const DWORD id = IdOf(made.Get());
    // Looks the object up by its ID on each call, because it is deleted and restored between the
    // calls.
    const auto target = [&] {
        ComPtr<IUserObject> object;
        EXPECT_EQ(top_->GetObjectByID(id, object.put()), S_OK);
        Var value;
        EXPECT_EQ(object->GetValueByName(L"Target", &value), S_OK);
        const bool isObject = V_VT(&value) == VT_DISPATCH;
        const bool empty = isObject ? !V_DISPATCH(&value) : V_VT(&value) == VT_BSTR && !SysStringLen(V_BSTR(&value));
        return std::make_pair(V_VT(&value), empty);
    };
    const auto before = target();
    EXPECT_TRUE(before.second);
    StartHistory();
    ASSERT_EQ(made->RemoveSelf(), S_OK);
    // The test gives up its reference, so undo has to work without the test keeping the deleted
    // object alive.
    made = nullptr;
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(target(), before);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(target(), before);
}

// The plain object's class does not declare "link"; it gets the value only through the attribute
// copy from an instance of Holder.
TEST_F(UndoDeletion, AReferenceThroughAnUndeclaredPropertyComesBackWithItsTarget)
{
    auto holder = DefineClass(L"Holder");
    auto link = AddProperty(holder.Get(), L"link", L"ClassRef");
    auto target = Create(folder_.Get(), L"target", node_.Get());
    auto source = Create(folder_.Get(), L"source", holder.Get());
    Var toTarget(target.Get());
    ASSERT_EQ(source->SetValue(link.Get(), &toTarget), S_OK);
    auto plain = Create(folder_.Get(), L"plain", node_.Get());
    ASSERT_EQ(plain->CopyAttributes(source.Get(), kCopyAttributes), S_OK);
    // With the source gone, the plain object is the only one here that still names the target.
    ASSERT_EQ(source->RemoveSelf(), S_OK);

    // Returns 0 when there is no link, so the result can be compared with the target's ID in both
    // cases.
    auto linkOf = [&] {
        ComPtr<IUserObject> read;
        plain->GetValueObjectRef(link.Get(), read.put());
        return read ? IdOf(read.Get()) : 0;
    };
    ASSERT_EQ(linkOf(), IdOf(target.Get())) << "the copy keeps the link as a stored value";
    // No properties are passed to the dump, so the link is checked separately by the line after
    // this one.
    DeleteAndUndo(folder_.Get(), target.Get());
    EXPECT_EQ(linkOf(), IdOf(target.Get()));
}

// Removing a member of the schema takes its values from every instance;
// undoing the removal gives them back in the same step.
TEST_F(UndoDeletion, SchemaMembersComeBackWithTheValuesTheyTookFromInstances)
{
    // Each case picks its victim from the schema that the loop builds anew, so it gets the members
    // as arguments instead of capturing them.
    struct Case {
        const char* what;
        std::function<ComPtr<IUserObject>(IUserClass* thing, IUserClass* sub, IUserProperty* size)> victim;
    };
    const Case cases[] = {
        {"a property",
         [](IUserClass*, IUserClass*, IUserProperty* size) {
             ComPtr<IUserObject> property;
             EXPECT_EQ(size->QueryInterface(IID_PPV_ARGS(property.put())), S_OK);
             return property;
         }},
        {"a base-class link",
         [this](IUserClass*, IUserClass* sub, IUserProperty*) {
             ComPtr<IUserObject> inherit;
             // Relies on the base-class link being the first child of the derived class; the name
             // check below reports it if that changes.
             EXPECT_EQ(ClassObject(sub)->GetFirstChild(inherit.put()), S_OK);
             EXPECT_EQ(NameOf(inherit.Get()), L"Inherit");
             return inherit;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an unused schema, so the fixture is restarted by hand. The calls stay
        // paired: the first TearDown answers the framework's SetUp, and the framework's last
        // TearDown answers the last SetUp here.
        TearDown();
        SetUp();
        auto thing = DefineClass(L"Thing");
        auto size = AddProperty(thing.Get(), L"size", L"Long");
        auto sub = DefineClass(L"Sub", {thing.Get()});
        // One instance has "size" from its own class, two have it through the base-class link of
        // Sub. The distinct values 5, 6 and 7 would reveal one given back to the wrong object.
        Set(Create(folder_.Get(), L"item", thing.Get()).Get(), L"size", 5);
        Set(Create(folder_.Get(), L"subItem", sub.Get()).Get(), L"size", 6);
        Set(Create(folder_.Get(), L"other", sub.Get()).Get(), L"size", 7);
        DeleteAndUndo(folder_.Get(), c.victim(thing.Get(), sub.Get(), size.Get()).Get(), {L"size"});
    }
}

TEST_F(UndoDeletion, ADeepSubtreeIsDeletedAndComesBackWhole)
{
    // Deeper than a stream of fixed nesting would hold, with values along
    // the chain and siblings near its bottom.
    auto top = Create(folder_.Get(), L"chain", node_.Get());
    ComPtr<IUserObject> at = top;
    // Levels 1 to 599 below the top make a chain of 600 objects, each level but the top with its
    // own number as width. Dump calls itself once per level, so it goes as deep.
    for (int level = 1; level < 600; ++level) {
        at = Create(at.Get(), (L"link" + std::to_wstring(level)).c_str(), node_.Get());
        Set(at.Get(), L"width", level);
    }
    Create(at.Get(), L"first", node_.Get());
    Create(at.Get(), L"second", node_.Get());
    DeleteAndUndo(folder_.Get(), top.Get(), {L"width"});

    // Without an undo step to record, the deletion goes as well.
    handler_->Clear();
    ASSERT_EQ(handler_->PreventUndoUnits(TRUE), S_OK);
    // Fetched anew by name: the cycle above ended with an undo, so the chain is in the folder
    // again.
    ComPtr<IUserObject> restored;
    ASSERT_EQ(folder_->GetChildByName(L"chain", restored.put()), S_OK);
    EXPECT_EQ(restored->RemoveSelf(), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"");
    ASSERT_EQ(handler_->PreventUndoUnits(FALSE), S_OK);
}

TEST_F(UndoDeletion, ARefusedAttributeCopyLeavesNoStep)
{
    auto source = Create(folder_.Get(), L"source", node_.Get());
    Set(source.Get(), L"width", 3);
    Create(source.Get(), L"child", node_.Get());
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(source->CopyToStream(stream.Get(), kCopyAttributes | kCopyChildren), S_OK);
    // The child's record names itself with more bytes than a name holds.
    ULONGLONG size = 0;
    // The whole stream is read into memory, so that single bytes of it can be changed.
    ASSERT_EQ(GetStreamSize(stream.Get(), &size), S_OK);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    ASSERT_EQ(stream->Read(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    DWORD childRecord = 0;
    // The value at byte 44 is used as the position of the child's record, and the name's length
    // lies 12 bytes into that record. With a position of 200, the length at byte 212 would be
    // overwritten.
    std::memcpy(&childRecord, &bytes[16 + 28], sizeof childRecord);
    const DWORD tooLong = 1000;
    std::memcpy(&bytes[childRecord + 12], &tooLong, sizeof tooLong);
    // The changed bytes go to a second stream; the first stays intact for the accepted copy at the
    // end.
    ComPtr<IStream> damaged;
    ASSERT_EQ(CreateMemoryStream(damaged.put()), S_OK);
    ASSERT_EQ(damaged->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    ASSERT_EQ(RewindStream(damaged.Get()), S_OK);

    auto target = Create(folder_.Get(), L"target", node_.Get());
    StartHistory();
    const std::wstring before = Dump(folder_.Get(), {L"width"});
    // The stream also carries a width of 3 and a child, and the refusal must leave neither of them
    // on the target.
    EXPECT_TRUE(FAILED(target->CopyAttributesFromStream(damaged.Get(), kCopyAttributes | kCopyChildren)));
    EXPECT_EQ(Dump(folder_.Get(), {L"width"}), before);
    EXPECT_EQ(handler_->Undo(1), S_FALSE) << "a refused copy records no step";

    // An accepted copy is one step, as before.
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    // Only attributes are asked for this time, so the child in the stream plays no part.
    ASSERT_EQ(target->CopyAttributesFromStream(stream.Get(), kCopyAttributes), S_OK);
    EXPECT_EQ(Get(target.Get(), L"width"), 3);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Dump(folder_.Get(), {L"width"}), before);
}

TEST_F(UndoDeletion, AnAcceptedCopyWithChildrenIsUndoneAndRedoneWhole)
{
    auto source = Create(folder_.Get(), L"source", node_.Get());
    Set(source.Get(), L"width", 3);
    Set(Create(source.Get(), L"first", node_.Get()).Get(), L"width", 4);
    Create(Create(source.Get(), L"second", node_.Get()).Get(), L"inner", node_.Get());
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(source->CopyToStream(stream.Get(), kCopyAttributes | kCopyChildren), S_OK);
    auto target = Create(folder_.Get(), L"target", node_.Get());
    // A child that the target had before the copy; undo must take away the added children and
    // leave this one with its width of 7.
    Set(Create(target.Get(), L"own", node_.Get()).Get(), L"width", 7);
    StartHistory();

    const std::wstring before = Dump(folder_.Get(), {L"width"});
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    ASSERT_EQ(target->CopyAttributesFromStream(stream.Get(), kCopyAttributes | kCopyChildren), S_OK);
    // The copied children are placed behind the target's own one, in the order of the source.
    EXPECT_EQ(ChildNames(target.Get()), L"own first second");
    const std::wstring after = Dump(folder_.Get(), {L"width"});
    // The second round undoes what the first redo made, so it fails if redo gave the children
    // other IDs or left something out.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Dump(folder_.Get(), {L"width"}), before) << "round " << round << ": the added children are gone";
        EXPECT_EQ(handler_->Undo(1), S_FALSE) << "the copy was one step";
        ASSERT_EQ(handler_->Redo(1), S_OK);
        EXPECT_EQ(Dump(folder_.Get(), {L"width"}), after) << "round " << round << ": the same IDs and values";
    }
}

} // namespace
} // namespace kinovane::testing
