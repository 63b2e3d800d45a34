// Values read from object streams into plain objects (objects of classes
// without a native implementation) go straight to their value lists: they
// must still be converted by their data type, limited by their property and
// recorded as references, exactly as setting them would.
#include "StreamTestSupport.h"

#include "ValueSite.h"

namespace kinovane::testing {
namespace {

// Each test builds plain objects under source_ or in the folder, writes them to a stream and reads
// them back. target_ stands beside source_ in the same folder, so a copy read under it meets no
// sibling of its own name. The three properties cover a number, a text and a reference.
class PlainValuesRead : public StreamTest {
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        plain_ = DefineClass(L"Plain");
        amount_ = AddProperty(plain_.Get(), L"Amount", L"Long", 0, L"0");
        text_ = AddProperty(plain_.Get(), L"Text", L"Text");
        link_ = AddProperty(plain_.Get(), L"Link", L"ClassRef");
        source_ = Create(folder_.Get(), L"source", plain_.Get());
        target_ = Create(folder_.Get(), L"target", node_.Get());
    }

    // The link is set only when one is given, so an object made without it has no link set at all.
    ComPtr<IUserObject> MakePlain(IUserObject* parent, const wchar_t* name, LONG amount, const wchar_t* text,
                                  IUserObject* link = nullptr)
    {
        ComPtr<IUserObject> made = Create(parent, name, plain_.Get());
        SetValue(made.Get(), L"Amount", Var(amount));
        SetValue(made.Get(), L"Text", Var(text));
        if (link) {
            Var value(link);
            EXPECT_EQ(made->SetValue(link_.Get(), &value), S_OK);
        }
        return made;
    }

    // A failed read is recorded but does not end the test, so callers assert the returned pointer
    // before they use it.
    ComPtr<IUserObject> ReadUnder(IUserObject* parent, IStream* stream)
    {
        ComPtr<IUserObject> made;
        EXPECT_EQ(parent->CreateChildFromStream(nullptr, stream, nullptr, made.put()), S_OK);
        return made;
    }

    // Amount, text and link target of each object of a subtree, in pre-order.
    std::wstring Values(IUserObject* object)
    {
        // An object a with 5, "alpha" and a link to outside adds "a:5/alpha/outside ". The names
        // are part of the string, the root's too, so two subtrees compare equal only if names,
        // order and values agree.
        std::wstring text;
        Record(object)->Walk([&](CUserObject* o, WalkVisitor&) {
            IUserObject* face = o->AsUserObject();
            // Starts at -1, so a read that fails without touching it shows up in the string.
            LONG amount = -1;
            face->GetValueLong(amount_.Get(), &amount);
            BSTR label = nullptr;
            face->GetValueString(text_.Get(), &label);
            ComPtr<IUserObject> linked;
            face->GetValueObjectRef(link_.Get(), linked.put());
            // A null label and an empty one give the same string.
            text += NameOf(face) + L":" + std::to_wstring(amount) + L"/" + (label ? label : L"") + L"/" +
                    (linked ? NameOf(linked.Get()) : L"-") + L" ";
            SysFreeString(label);
            return S_OK;
        });
        return text;
    }

    LONG AmountOf(IUserObject* object)
    {
        LONG amount = -1;
        EXPECT_EQ(object->GetValueLong(amount_.Get(), &amount), S_OK);
        return amount;
    }

    // The name of the object that the link names, "-" for none.
    std::wstring LinkOf(IUserObject* object)
    {
        ComPtr<IUserObject> linked;
        object->GetValueObjectRef(link_.Get(), linked.put());
        return linked ? NameOf(linked.Get()) : L"-";
    }

    ComPtr<IUserClass> plain_;
    ComPtr<IUserProperty> amount_, text_, link_;
    ComPtr<IUserObject> source_, target_;
};

TEST_F(PlainValuesRead, ASubtreeReadsBackWithEveryValue)
{
    // It lies beside source_, not under it, so the links of a and b lead out of the written
    // subtree.
    ComPtr<IUserObject> outside = Create(folder_.Get(), L"outside", node_.Get());
    ComPtr<IUserObject> a = MakePlain(source_.Get(), L"a", 5, L"alpha", outside.Get());
    MakePlain(a.Get(), L"a1", -7, L"");
    // 2147483647 is the largest LONG.
    MakePlain(source_.Get(), L"b", 2147483647, L"a longer text than a short string holds", outside.Get());
    // No value is set here, so what the copy shows must equal what the original shows without
    // values of its own.
    Create(source_.Get(), L"bare", plain_.Get());

    ComPtr<IUserObject> copy = ReadUnder(target_.Get(), Write(source_.Get()).Get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(Values(copy.Get()), Values(source_.Get()));
    EXPECT_EQ(Describe(copy.Get()), Describe(source_.Get()));
}

TEST_F(PlainValuesRead, LimitsOfThePropertyApplyToReadValues)
{
    struct Case {
        const wchar_t* what;
        DWORD flags;
        const wchar_t* minimum;
        const wchar_t* maximum;
        LONG written;
        LONG read;
    };
    // The first row sets a minimum of 20 above a maximum of 10 with both flags off: 50 stays 50
    // only if neither limit is applied.
    const Case cases[] = {
        {L"no limits", 0, L"20", L"10", 50, 50},
        {L"above the maximum", kPropFlagUseMax, nullptr, L"10", 50, 10},
        {L"below the minimum", kPropFlagUseMin, L"20", nullptr, 5, 20},
        {L"within both", kPropFlagUseMin | kPropFlagUseMax, L"0", L"100", 42, 42},
    };
    for (const Case& c : cases) {
        // The limits of the case before come off first; otherwise setting the value could already
        // limit it, and the stream would not hold c.written.
        ASSERT_EQ(amount_->put_PropFlags(0), S_OK);
        ComPtr<IUserObject> original = MakePlain(folder_.Get(), L"original", c.written, L"x");
        ComPtr<IStream> stream = Write(original.Get());
        // The limits change after the value was written.
        BSTR minimum = SysAllocString(c.minimum ? c.minimum : L"");
        // A limit that the case lacks replaces the one left by the case before, and its flag stays
        // off below.
        BSTR maximum = SysAllocString(c.maximum ? c.maximum : L"");
        EXPECT_EQ(amount_->put_MinValue(minimum), S_OK);
        EXPECT_EQ(amount_->put_MaxValue(maximum), S_OK);
        SysFreeString(minimum);
        SysFreeString(maximum);
        ASSERT_EQ(amount_->put_PropFlags(c.flags), S_OK);

        ComPtr<IUserObject> copy = ReadUnder(target_.Get(), stream.Get());
        ASSERT_TRUE(copy) << c.what;
        EXPECT_EQ(AmountOf(copy.Get()), c.read) << c.what;
        // Attributes copied onto an existing object are limited the same way.
        ComPtr<IUserObject> existing = MakePlain(folder_.Get(), L"existing", 1, L"y");
        // The first read moved the stream's position.
        RewindStream(stream.Get());
        ASSERT_EQ(existing->CopyAttributesFromStream(stream.Get(), kCopyAttributes), S_OK) << c.what;
        EXPECT_EQ(AmountOf(existing.Get()), c.read) << c.what;
        // The next case uses the same names in the same folders again.
        for (IUserObject* object : {original.Get(), copy.Get(), existing.Get()})
            ASSERT_EQ(object->RemoveSelf(), S_OK);
    }
}

TEST_F(PlainValuesRead, ReadLinksAreKnownToTheirTargets)
{
    ComPtr<IUserObject> first = Create(folder_.Get(), L"first", node_.Get());
    ComPtr<IUserObject> second = Create(folder_.Get(), L"second", node_.Get());
    MakePlain(source_.Get(), L"holder", 1, L"h", first.Get());

    // A link read into a new object: removing its target clears it.
    ComPtr<IUserObject> copy = ReadUnder(target_.Get(), Write(source_.Get()).Get());
    ASSERT_TRUE(copy);
    ComPtr<IUserObject> holderCopy;
    ASSERT_EQ(copy->GetChildByName(L"holder", holderCopy.put()), S_OK);
    ASSERT_EQ(LinkOf(holderCopy.Get()), L"first");

    // A link read over another one: the replaced target lets go of the holder.
    ComPtr<IUserObject> other = MakePlain(folder_.Get(), L"other", 2, L"o", second.Get());
    // other now links to first instead of second.
    ASSERT_EQ(other->CopyAttributesFromStream(Write(holderCopy.Get()).Get(), kCopyAttributes), S_OK);
    ASSERT_EQ(LinkOf(other.Get()), L"first");
    // Removing an object clears the links recorded with it. Were other still recorded with second,
    // this removal would wipe the link that now names first.
    ASSERT_EQ(folder_->RemoveChild(second.Get()), S_OK);
    EXPECT_EQ(LinkOf(other.Get()), L"first") << "the old target is no longer referred to";

    // Both holders got this link from a stream, one as a new object and one over an older link,
    // and both must lose it.
    ASSERT_EQ(folder_->RemoveChild(first.Get()), S_OK);
    EXPECT_EQ(LinkOf(holderCopy.Get()), L"-") << "the read link was recorded";
    EXPECT_EQ(LinkOf(other.Get()), L"-");
}

} // namespace
} // namespace kinovane::testing
