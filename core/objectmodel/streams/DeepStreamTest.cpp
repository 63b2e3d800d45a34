// Object streams of a chain far deeper than any stack would hold a call per
// level for: written, read back, copied and applied as attributes on a small
// stack, with names, values, class data and order as they were.
#include "SmallStack.h"
#include "StreamTestSupport.h"

#include <functional>
#include <vector>

namespace kinovane::testing {
namespace {

constexpr int kDepth = 100000;

class DeepStreamTest : public StreamTest {
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        // Built by hand: items with values and class data at the top, in the
        // middle and at the bottom, plain links between them, and two items
        // side by side below the bottom.
        chain_ = MakeItem(folder_.Get(), L"chain", 1, L"top", "pt", 11);
        ComPtr<IUserObject> at = chain_;
        for (int level = 1; level < kDepth; ++level)
            at = level == kDepth / 2 ? MakeItem(at.Get(), L"middle", 2, L"half way", "pm", 12)
                                     : Create(at.Get(), L"link", node_.Get());
        MakeItem(at.Get(), L"first", 3, L"one", "p1", 13);
        MakeItem(at.Get(), L"second", 4, L"two", "p2", 14);
        target_ = Create(folder_.Get(), L"target", node_.Get());
        scratch_ = Create(folder_.Get(), L"scratch", node_.Get());
    }

    // Each level of a chain, following first children: its name, and at the
    // bottom the description of the last level with its children.
    std::vector<std::wstring> Levels(IUserObject* top)
    {
        std::vector<std::wstring> levels;
        ComPtr<IUserObject> at(top);
        for (;;) {
            ComPtr<IUserObject> below;
            if (at->GetFirstChild(below.put()) != S_OK || !below)
                break;
            ComPtr<IUserObject> beside;
            if (below->GetNextSibling(beside.put()) == S_OK && beside)
                break;
            levels.push_back(at->IsInstanceOf(item_.Get()) == S_OK ? DescribeAlone(at.Get()) : NameOf(at.Get()));
            at = below;
        }
        levels.push_back(Describe(at.Get()));
        return levels;
    }

    // An item's own description, without its children: that of a copy of
    // it alone, let go of at once so that the next copy keeps its name.
    std::wstring DescribeAlone(IUserObject* item)
    {
        ComPtr<IUserObject> alone;
        EXPECT_EQ(scratch_->CopyChild(nullptr, item, nullptr, kCopyAttributes, alone.put()), S_OK);
        if (!alone)
            return L"?";
        const std::wstring text = Describe(alone.Get());
        EXPECT_EQ(alone->RemoveSelf(), S_OK);
        return text;
    }

    // The chains' levels are the same; the first that differs is shown.
    static void ExpectSameLevels(const std::vector<std::wstring>& made, const std::vector<std::wstring>& source)
    {
        ASSERT_EQ(made.size(), source.size());
        for (size_t level = 0; level < made.size(); ++level)
            if (made[level] != source[level]) {
                EXPECT_EQ(made[level], source[level]) << "level " << level;
                return;
            }
    }

    // Runs the work on a small stack: any call per level would overflow it.
    static void Small(const std::function<void()>& work) { OnSmallStack(kSmallStackBytes, work); }

    ComPtr<IUserObject> chain_, target_;
    // Where the items of a chain are copied alone to be described.
    ComPtr<IUserObject> scratch_;
};

TEST_F(DeepStreamTest, AChainIsWrittenAndReadBackWhole)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    HRESULT written = E_FAIL, read = E_FAIL;
    ComPtr<IUserObject> copy;
    Small([&] {
        written = chain_->CopyToStream(stream.Get(), kCopyAttributes | kCopyChildren);
        RewindStream(stream.Get());
        read = target_->CreateChildFromStream(nullptr, stream.Get(), nullptr, copy.put());
    });
    ASSERT_EQ(written, S_OK);
    ASSERT_EQ(read, S_OK);
    EXPECT_EQ(FieldAt<DWORD>(BytesOf(stream.Get()), 12), DWORD(kDepth + 2)) << "one entry per object";
    const std::vector<std::wstring> source = Levels(chain_.Get()), made = Levels(copy.Get());
    ASSERT_EQ(made.size(), size_t(kDepth));
    ExpectSameLevels(made, source);
    EXPECT_NE(made.back().find(L"(first["), std::wstring::npos) << "the bottom has its two items in order";
    EXPECT_NE(made.back().find(L"'p1', second["), std::wstring::npos);

    // Outside an undo step every object of the copy has an ID of its own.
    const std::vector<DWORD> sourceIds = SubtreeIDs(chain_.Get()), copyIds = SubtreeIDs(copy.Get());
    ASSERT_EQ(copyIds.size(), sourceIds.size());
    for (size_t i = 0; i < copyIds.size(); ++i) {
        ComPtr<IUserObject> found;
        ASSERT_EQ(top_->GetObjectByID(copyIds[i], found.put()), S_OK) << i;
        ASSERT_NE(copyIds[i], sourceIds[i]) << i;
    }
}

TEST_F(DeepStreamTest, CopiesOfAChainTakeItWhole)
{
    const std::vector<std::wstring> source = Levels(chain_.Get());
    struct Case {
        const char* what;
        // Copies the chain under `into` and answers the copy's top.
        std::function<HRESULT(IUserObject* into, ComPtr<IUserObject>& copy)> copy;
    };
    const Case cases[] = {
        {"CopyChild",
         [&](IUserObject* into, ComPtr<IUserObject>& copy) {
             return into->CopyChild(nullptr, chain_.Get(), nullptr, kCopyAttributes | kCopyChildren, copy.put());
         }},
        {"CopyAttributes with children",
         [&](IUserObject* into, ComPtr<IUserObject>& copy) {
             ComPtr<IUserObject> holder = MakeItem(into, L"holder", 0, L"", "");
             const HRESULT hr = holder->CopyAttributes(chain_.Get(), kCopyAttributes | kCopyChildren);
             copy = holder;
             return hr;
         }},
        {"CopyAttributesFromStream with children",
         [&](IUserObject* into, ComPtr<IUserObject>& copy) {
             ComPtr<IUserObject> holder = MakeItem(into, L"holder", 0, L"", "");
             ComPtr<IStream> stream = Write(chain_.Get());
             const HRESULT hr = holder->CopyAttributesFromStream(stream.Get(), kCopyAttributes | kCopyChildren);
             copy = holder;
             return hr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IUserObject> into = Create(folder_.Get(), L"into", node_.Get());
        HRESULT hr = E_FAIL;
        ComPtr<IUserObject> copy;
        Small([&] { hr = c.copy(into.Get(), copy); });
        ASSERT_EQ(hr, S_OK);
        std::vector<std::wstring> made = Levels(copy.Get());
        // An attribute copy keeps the holder's own name.
        if (NameOf(copy.Get()) == L"holder")
            made.front().replace(0, 6, L"chain");
        ExpectSameLevels(made, source);
        Small([&] { EXPECT_EQ(into->RemoveSelf(), S_OK); });
    }
}

} // namespace
} // namespace kinovane::testing
