// The saved layout: round trips into fresh splitters, a layout written down
// byte for byte, and refusal of every truncated or corrupted stream with
// the tree left exactly as it was.
#include "com/ComObject.h"
#include "EveryPrefix.h"
#include "SplitterFixture.h"

#include <olectl.h>
#include <cstring>
#include <span>

namespace kinovane::testing {
namespace {

using Bytes = std::vector<BYTE>;

// Little-endian fields, one call per field of the format.
struct LayoutBytes {
    Bytes bytes;
    // Copies the value's low two bytes as they lie in memory, which matches the format because
    // Windows runs little-endian; 300 (0x012C) goes in as 2C 01. Anything above 16 bits is
    // dropped, so 0xFFFF is the largest value that survives.
    LayoutBytes& U16(unsigned value) { return Put(&value, 2); }
    // unsigned long is four bytes on Windows, so the whole value is copied. A signed long from
    // Header converts modulo 2^32 and keeps its bit pattern.
    LayoutBytes& U32(unsigned long value) { return Put(&value, 4); }
    // Appends at the end and returns the object itself, so the order of calls in a chain is the
    // order of the fields in the stream.
    LayoutBytes& Put(const void* data, size_t size)
    {
        const auto* from = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), from, from + size);
        return *this;
    }
    // version, rect, Direction, SizerPos, FixedSize, CreatingLayout, MinSize, Workspace
    LayoutBytes& Header(long l, long t, long r, long b, short direction, short sizerPos)
    {
        // Together with the next statement this makes 36 bytes: 4 + 16 + 2 + 2 + 4 + 2 + 4 + 2.
        // The patch offsets of the corruption test rest on that sum: pane B's header starts at 66,
        // so its Direction is at 66 + 4 + 16 = 86.
        U32(100).U32(l).U32(t).U32(r).U32(b).U16(direction).U16(sizerPos);
        return U32(0xFFFFFFFF).U16(0).U32(0).U16(0);
    }
};

// Copies the array out, so the result stays valid after the caller clears the VARIANT. Anything
// but a byte array, an untouched VT_EMPTY included, gives an empty vector.
Bytes ToBytes(const VARIANT& value)
{
    Bytes bytes;
    if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray)
        return bytes;
    // These start values describe an empty array: upper - lower + 1 is -1 - 0 + 1 = 0, so nothing
    // is copied if the bounds cannot be read. For a real array the upper bound is inclusive, hence
    // the + 1.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    void* data = nullptr;
    SafeArrayAccessData(value.parray, &data);
    bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + (upper - lower + 1));
    SafeArrayUnaccessData(value.parray);
    return bytes;
}

Bytes Save(IQdSplitter* splitter)
{
    VARIANT saved;
    VariantInit(&saved);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. After a failure the test goes on with whatever
    // ToBytes makes of the VARIANT.
    EXPECT_EQ(splitter->SaveLayoutToByteArray(&saved), S_OK);
    Bytes bytes = ToBytes(saved);
    VariantClear(&saved);
    return bytes;
}

HRESULT Load(IQdSplitter* splitter, const Bytes& bytes)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    // The vector has lower bound 0 and exactly as many elements as there are bytes, so a truncated
    // layout reaches the splitter with its true, shorter length.
    value.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(value.parray, &data);
    // The data pointer of an empty vector may be null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (!bytes.empty())
        memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(value.parray);
    const HRESULT result = splitter->LoadLayoutFromByteArray(value);
    // Destroys the array together with the VARIANT, so the bytes handed to the splitter live only
    // for the duration of the load.
    VariantClear(&value);
    return result;
}

// Eight panes made in one order, as the program makes them at every start.
std::vector<ComPtr<IQdPane>> MakePanes(HostedSplitter& splitter, bool arranged, size_t withButtons = 8)
{
    // The result is indexed by order of creation, the same in both branches: index 0 is Output and
    // index 7 is Tools. A saved layout names panes by ID, so two splitters can exchange layouts
    // only if their panes are made in the same order; keep the branches in step when adding one.
    std::vector<ComPtr<IQdPane>> panes;
    const wchar_t* names[] = {L"Output",   L"Animations", L"Skeleton",   L"Model",
                              L"Textures", L"Schema",     L"Properties", L"Tools"};
    EXPECT_EQ(splitter->put_CreatingLayout(VARIANT_TRUE), S_OK);
    if (!arranged) {
        // All panes go straight into the root array, each with the caption "unnamed" and no
        // buttons. Real captions, nesting and buttons seen after a load must therefore have come
        // from the stream.
        for (const wchar_t* name : names)
            panes.push_back(AddPane(splitter.root.Get(), -1, 0, arranged ? name : L"unnamed", splitter.Window()));
        EXPECT_EQ(splitter->put_CreatingLayout(VARIANT_FALSE), S_OK);
        return panes;
    }
    // Builds two levels of arrays: the root holds the array top and the Output pane, and top holds
    // the array left followed by Properties and Tools. The tab pane with panes 1 to 5 sits inside
    // left, so a saved layout contains each of the three child kinds.
    auto top = AddArray(splitter.root.Get(), -1, 0);
    panes.push_back(AddPane(splitter.root.Get(), -1, 84, names[0], splitter.Window()));
    auto left = AddArray(top.Get(), -1, 120);
    ComPtr<IQdTabPane> trees;
    EXPECT_EQ(left->CreateTabPane(-1, 0, trees.put()), S_OK);
    for (int i = 1; i <= 5; ++i) {
        ComPtr<IQdPane> pane;
        EXPECT_EQ(trees->CreatePane(nullptr, -1, i == 2 ? VARIANT_TRUE : VARIANT_FALSE, pane.put()), S_OK);
        BSTR caption = SysAllocString(names[i]);
        pane->put_Caption(caption);
        SysFreeString(caption);
        panes.push_back(pane);
    }
    panes.push_back(AddPane(top.Get(), -1, -2, names[6], splitter.Window()));
    panes.push_back(AddPane(top.Get(), -1, 250, names[7], splitter.Window()));
    EXPECT_EQ(AsChild(panes[0].Get())->put_MinSize(25), S_OK);
    // Only the first withButtons panes get buttons; the default of 8 covers them all. The IDs -1
    // and -2 are kCloseButton and kLockButton, so each of these panes ends up with two.
    for (size_t i = 0; i < withButtons && i < panes.size(); ++i) {
        auto& pane = panes[i];
        ComPtr<IQdPaneButton> button;
        EXPECT_EQ(pane->AddButton(-1, button.put()), S_OK);
        EXPECT_EQ(pane->AddButton(-2, button.put()), S_OK);
    }
    EXPECT_EQ(splitter->put_CreatingLayout(VARIANT_FALSE), S_OK);
    return panes;
}

TEST(SplitterLayoutStream, ALayoutComesBackInAFreshSplitter)
{
    HostedSplitter first(640, 480);
    ASSERT_TRUE(first.root);
    auto panes = MakePanes(first, true);
    // The calls from here to the lock change open state, popup state, popup rectangle and lock
    // state on separate panes, so the round trip covers more than the default state of a pane.
    ASSERT_EQ(panes[7]->Open(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(panes[4]->Popup(VARIANT_TRUE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(panes[4]->SetPopupRect(40, 50, 200, 150), S_OK);
    ASSERT_EQ(panes[0]->put_LockState(VARIANT_TRUE), S_OK);
    // Described before the save, so the comparison below is against the tree that was meant to be
    // stored, not one that saving might have altered.
    const std::wstring tree = DescribeTree(first.root.Get());
    const Bytes saved = Save(first.splitter.Get());
    ASSERT_FALSE(saved.empty());

    HostedSplitter second(640, 480);
    ASSERT_TRUE(second.root);
    // Same panes and same order, but flat and unnamed. The load has to move these existing panes
    // into the saved arrangement, which is why the pointers in fresh can still be asked for their
    // state afterwards.
    auto fresh = MakePanes(second, false);
    ASSERT_EQ(Load(second.splitter.Get(), saved), S_OK);
    EXPECT_EQ(DescribeTree(second.root.Get()), tree);
    LONG x = 0, y = 0, width = 0, height = 0;
    fresh[4]->GetPopupRect(&x, &y, &width, &height);
    // SetPopupRect takes position and size, while the description shows edges: 40 + 200 = 240 and
    // 50 + 150 = 200.
    EXPECT_EQ(Describe(RECT{x, y, x + width, y + height}), L"40 50 240 200");
    VARIANT_BOOL locked = VARIANT_FALSE;
    fresh[0]->get_LockState(&locked);
    EXPECT_EQ(locked, VARIANT_TRUE);
    LONG buttons = 0;
    fresh[3]->get_ButtonCount(&buttons);
    // The fresh panes were made without buttons, so the two found here were created by the load.
    EXPECT_EQ(buttons, 2);
    // Saved again, the layout is the same bytes.
    EXPECT_TRUE(Save(second.splitter.Get()) == saved);
}

// Two panes made in the order A (ID 0), B (ID 1), stacked B over A.
Bytes WrittenDownLayout()
{
    // The finished layout is 264 bytes: 16 of layout head, 44 of root array up to and including
    // its child count, 100 for pane B, 96 for pane A and 8 of array tail. B is four bytes longer
    // than A because of its caption.
    LayoutBytes layout;
    layout.U32(100).U32(300).U32(200).U32(2);                    // version, client size, panes
    layout.U32(100).Header(0, 0, 300, 200, 0, 0).U32(2);         // root array, 2 children
    // Each child starts with its kind (0, a pane) and its pane ID, then the common header, then
    // the pane's own version. The children follow one another in stacking order, so B with ID 1
    // comes before A with ID 0.
    layout.U16(0).U32(1).Header(0, 0, 300, 80, 0, 2).U32(100);   // pane B, sizer at the bottom
    // The length counts bytes and includes the terminator: one character and one null, two bytes
    // each, make 4.
    layout.U32(4).U16(L'B').U16(0);                              // caption "B"
    layout.U32(0).U32(0).U32(0).U32(0);                          // PopupRect
    layout.U16(0).U16(4).U16(11).U16(0).U32(20);                 // appearances, style, position, size
    // The high bit marks an OLE system colour whose low byte is a GetSysColor index: 0x12 is 18,
    // button text, and 0x0F is 15, button face.
    layout.U32(0x80000012).U32(0x8000000F);                      // text and back colour
    // Visible state 3 is kShown | kOpen. With a button count of 0, no button records follow.
    layout.U16(0).U16(3).U16(0).U32(0);                          // lock, visible state, events, buttons
    layout.U16(0).U32(0).Header(0, 80, 300, 200, 0, 0).U32(100); // pane A
    layout.U32(0);                                               // no caption
    layout.U32(0).U32(0).U32(0).U32(0);
    layout.U16(0).U16(4).U16(11).U16(0).U32(20);
    layout.U32(0x80000012).U32(0x8000000F);
    layout.U16(0).U16(3).U16(0).U32(0);
    layout.U32(100).U16(0).U16(0xFFFF); // array tail: hosting, docking
    return layout.bytes;
}

struct TwoPanes {
    explicit TwoPanes(HostedSplitter& splitter)
    {
        // Creation order fixes the IDs that WrittenDownLayout relies on: A must be made first to
        // get 0 and B second to get 1. Swapping these lines would swap the panes in the loaded
        // tree.
        a = AddPane(splitter.root.Get(), -1, 0, L"A");
        b = AddPane(splitter.root.Get(), -1, 0, L"B");
    }
    ComPtr<IQdPane> a, b;
};

TEST(SplitterLayoutStream, ALayoutWrittenDownByteForByteLoads)
{
    HostedSplitter splitter(300, 200);
    ASSERT_TRUE(splitter.root);
    TwoPanes panes(splitter);
    const Bytes written = WrittenDownLayout();
    ASSERT_EQ(Load(splitter.splitter.Get(), written), S_OK);
    // The panes were made A over B, so B on top shows that the load reordered them. A appears as
    // "(pane)" because its record has a caption length of 0, which replaces the caption it was
    // created with.
    EXPECT_EQ(DescribeTree(splitter.root.Get()), L"array: 0 0 300 200\n  B: 0 0 300 80\n  (pane): 0 80 300 200\n");
    // Loading alone would pass if reader and writer disagreed on a field the tree description
    // leaves out; saving the same bytes again pins down the writer as well.
    EXPECT_TRUE(Save(splitter.splitter.Get()) == written);
}

TEST(SplitterLayoutStream, EveryTruncatedLayoutIsRefusedAndChangesNothing)
{
    HostedSplitter first(640, 480);
    ASSERT_TRUE(first.root);
    MakePanes(first, true, 1); // one pane with button pictures keeps the run short
    const Bytes saved = Save(first.splitter.Get());

    HostedSplitter second(640, 480);
    ASSERT_TRUE(second.root);
    // Eight panes here as in the first splitter, and the same client size, so neither of those
    // checks can be what refuses a prefix. The one splitter serves for the whole run, and the
    // description passed below shows whether an attempt left a trace.
    MakePanes(second, false);
    ExpectEveryPrefixRefused(
        saved,
        [&](std::span<const BYTE> prefix) {
            return SUCCEEDED(Load(second.splitter.Get(), Bytes(prefix.begin(), prefix.end())));
        },
        [&] { return DescribeTree(second.root.Get()); });
}

TEST(SplitterLayoutStream, CorruptedLayoutsAreRefusedAndChangeNothing)
{
    // A patch overwrites as many bytes as value holds, starting at offset. Since fields are
    // little-endian, a single byte replaces the low byte: a child count of 2 becomes 3, and 0x2D
    // 0x01 turns the client width 300 into 301.
    struct Patch {
        const char* what;
        size_t offset;
        Bytes value;
    };
    // Offsets into WrittenDownLayout: root body at 16, its count at 56; pane
    // B's kind at 60, ID at 62, header at 66, caption at 106, visible state
    // at 152, button count at 156; A's kind at 160, ID at 162.
    const Patch patches[] = {
        {"version", 0, {101}},
        {"client width", 4, {0x2D, 0x01}},
        {"pane count", 12, {3}},
        {"root version", 16, {99}},
        {"child count too big", 56, {3}},
        {"child count negative", 56, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"child count huge", 56, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"child kind", 60, {3}},
        {"unknown pane", 62, {7}},
        {"pane named twice", 162, {1}},
        {"header version", 66, {0}},
        {"direction", 86, {2}},
        {"caption length odd", 106, {3}},
        {"caption without end", 112, {1}},
        {"removed bit saved", 152, {0x0B}},
        {"button count", 156, {1}},
        {"tab pane child in an array kind", 160, {4}},
    };
    const Bytes written = WrittenDownLayout();
    // Guards the hand-counted offsets: if a field is added to WrittenDownLayout before this point,
    // the patches would hit other fields, and a refusal would no longer prove what its label says.
    ASSERT_EQ(written[162], 0); // A's ID
    for (const Patch& patch : patches) {
        // Each patch gets its own splitter, so a corrupt layout that was accepted by mistake
        // cannot disturb the cases after it.
        HostedSplitter splitter(300, 200);
        ASSERT_TRUE(splitter.root);
        TwoPanes panes(splitter);
        const std::wstring before = DescribeTree(splitter.root.Get());
        Bytes corrupt = written;
        std::copy(patch.value.begin(), patch.value.end(), corrupt.begin() + patch.offset);
        EXPECT_TRUE(FAILED(Load(splitter.splitter.Get(), corrupt))) << patch.what;
        EXPECT_EQ(DescribeTree(splitter.root.Get()), before) << patch.what;
    }
}

TEST(SplitterLayoutStream, OnlyStandardPicturesAreReadFromALayout)
{
    HostedSplitter first(640, 480);
    ASSERT_TRUE(first.root);
    MakePanes(first, true);
    Bytes saved = Save(first.splitter.Get());
    const BYTE* picture = reinterpret_cast<const BYTE*>(&CLSID_StdPicture);
    auto found = std::search(saved.begin(), saved.end(), picture, picture + sizeof(CLSID));
    // Must stop the test here: copying over the end iterator would write past the vector. It also
    // proves that the layout does contain a standard picture.
    ASSERT_NE(found, saved.end());
    // Both class IDs are 16 bytes long, so the stream keeps its length and every later offset. The
    // class of the first picture is the only thing wrong with it.
    const BYTE* other = reinterpret_cast<const BYTE*>(&CLSID_StdFont);
    std::copy(other, other + sizeof(CLSID), found);

    HostedSplitter second(640, 480);
    ASSERT_TRUE(second.root);
    MakePanes(second, false);
    const std::wstring before = DescribeTree(second.root.Get());
    EXPECT_EQ(Load(second.splitter.Get(), saved), E_FAIL);
    EXPECT_EQ(DescribeTree(second.root.Get()), before);
}

TEST(SplitterLayoutStream, TheSavedClientSizeAndPaneCountMustMatch)
{
    HostedSplitter splitter(800, 600);
    ASSERT_TRUE(splitter.root);
    TwoPanes panes(splitter);
    const Bytes saved = Save(splitter.splitter.Get());
    splitter.Resize(801, 600);
    EXPECT_EQ(Load(splitter.splitter.Get(), saved), E_FAIL);
    splitter.Resize(800, 600);
    // Loading at the original size succeeds with the very same bytes, so the refusal above was due
    // to the one pixel of extra width and not to the layout itself.
    EXPECT_EQ(Load(splitter.splitter.Get(), saved), S_OK);
    // A third pane makes the count differ from the 2 stored in the layout, while the client size
    // still matches.
    AddPane(splitter.root.Get(), -1, 0, L"C");
    EXPECT_EQ(Load(splitter.splitter.Get(), saved), E_FAIL);
    EXPECT_EQ(splitter->LoadLayout(nullptr), E_INVALIDARG);
    EXPECT_EQ(splitter->SaveLayout(nullptr), E_INVALIDARG);
}

TEST(SplitterLayoutStream, ANodeLoadedOutsideALayoutFindsNoPanes)
{
    HostedSplitter splitter(300, 200);
    ASSERT_TRUE(splitter.root);
    TwoPanes panes(splitter);
    ComPtr<IQdPaneArray> nested = AddArray(splitter.root.Get(), -1, 0);
    ASSERT_TRUE(nested);
    ComPtr<IQdPaneArray> inner = AddArray(nested.Get(), -1, 0);
    ASSERT_TRUE(inner);

    // The root's record names the panes A and B: only a layout being loaded
    // lists panes, so the record is refused and the tree stays as it is.
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    // Saves through the child interface, which writes the node's record without the head of a
    // whole layout.
    ASSERT_EQ(AsChild(splitter.root.Get())->Save(stream.Get()), S_OK);
    const std::wstring before = DescribeTree(splitter.root.Get());
    const LARGE_INTEGER start{};
    // Saving leaves the stream position at the end of the record, so it has to be rewound before
    // the same stream can be read.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(AsChild(splitter.root.Get())->Load(stream.Get()), E_FAIL);
    EXPECT_EQ(DescribeTree(splitter.root.Get()), before);

    // A record of containers only loads: the nested array takes the shape it
    // had, its own child array made anew.
    ComPtr<IStream> containers;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, containers.put()), S_OK);
    // Taken while inner is still empty, so the record says: one child array, itself without
    // children. The arrays added to inner afterwards are not in it.
    ASSERT_EQ(AsChild(nested.Get())->Save(containers.Get()), S_OK);
    // Two children make the outcomes distinguishable: a load that replaces them leaves 1, one that
    // appends would leave 3, and one that does nothing would leave 2.
    ASSERT_EQ(inner->CreateArray(-1, 0, nullptr), S_OK);
    ASSERT_EQ(inner->CreateArray(-1, 0, nullptr), S_OK);
    ComPtr<IQdSplitterParent> parent;
    ASSERT_EQ(inner.As(&parent), S_OK);
    long count = 0;
    parent->get_Count(&count);
    EXPECT_EQ(count, 2);
    containers->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(AsChild(inner.Get())->Load(containers.Get()), S_OK);
    parent->get_Count(&count);
    EXPECT_EQ(count, 1); // the record holds one child array
    ComPtr<IQdSplitterChild> child;
    ASSERT_EQ(parent->GetChild(0, child.put()), S_OK);
    short kind = -1;
    child->get_ChildType(&kind);
    // 2 is kKindArray.
    EXPECT_EQ(kind, 2);
    ComPtr<IQdSplitterParent> childParent;
    ASSERT_EQ(child.As(&childParent), S_OK);
    childParent->get_Count(&count);
    EXPECT_EQ(count, 0);
}

// A stream that takes no bytes.
class FullStream final : public CComObject<IStream> {
public:
    STDMETHODIMP Read(void*, ULONG, ULONG* read) noexcept override
    {
        if (read)
            *read = 0;
        return S_FALSE;
    }
    STDMETHODIMP Write(const void*, ULONG, ULONG* written) noexcept override
    {
        if (written)
            *written = 0;
        // The other methods that fail return E_NOTIMPL, so a caller that reports STG_E_MEDIUMFULL
        // can only have taken it from a write.
        return STG_E_MEDIUMFULL;
    }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Commit(DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Revert() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) noexcept override { return E_NOTIMPL; }
};

TEST(SplitterLayoutStream, WriteErrorsAreReported)
{
    HostedSplitter splitter(300, 200);
    ASSERT_TRUE(splitter.root);
    TwoPanes panes(splitter);
    ComPtr<FullStream> full;
    full.Attach(new FullStream);
    // Expects the stream's own error code, so the save has to pass it through unchanged rather
    // than turn it into a general failure such as E_FAIL.
    EXPECT_EQ(splitter->SaveLayout(static_cast<IStream*>(full.Get())), STG_E_MEDIUMFULL);
}

TEST(SplitterLayoutStream, FilesHoldTheLayout)
{
    HostedSplitter splitter(300, 200);
    ASSERT_TRUE(splitter.root);
    TwoPanes panes(splitter);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns the folder with a trailing backslash, so the file name can be appended
    // directly.
    const std::wstring path = std::wstring(folder) + L"kinovane-layout-test.bin";
    BSTR name = SysAllocString(path.c_str());
    ASSERT_EQ(splitter->SaveLayoutToFile(name), S_OK);
    // Moves the tree away from what the file holds, B over A instead of A over B; otherwise a file
    // load that did nothing would pass the comparison below.
    ASSERT_EQ(Load(splitter.splitter.Get(), WrittenDownLayout()), S_OK);
    const std::wstring moved = DescribeTree(splitter.root.Get());
    ASSERT_EQ(splitter->LoadLayoutFromFile(name), S_OK);
    EXPECT_NE(DescribeTree(splitter.root.Get()), moved);
    EXPECT_EQ(DescribeTree(splitter.root.Get()), L"array: 0 0 300 200\n  A: 0 0 300 100\n  B: 0 100 300 200\n");
    DeleteFileW(path.c_str());
    EXPECT_EQ(splitter->LoadLayoutFromFile(name), E_INVALIDARG);
    EXPECT_EQ(splitter->SaveLayoutToFile(nullptr), E_INVALIDARG);
    SysFreeString(name);
}

// A save that cannot replace the file leaves the old file as it was and
// nothing beside it.
TEST(SplitterLayoutStream, AFailedSaveKeepsTheOldFileAndLeavesNothingBeside)
{
    HostedSplitter splitter(300, 200);
    ASSERT_TRUE(splitter.root);
    TwoPanes panes(splitter);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process ID keeps test runs at the same time apart. A folder of its own also means that
    // any additional file found in it later was left by the save.
    const std::wstring folder =
        std::wstring(temp) + L"kinovane-layout-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring path = folder + L"layout.bin";
    // The array includes the terminating null, so 10 characters make 11 bytes. All 11 are written,
    // and the text read back is therefore terminated for the string comparison.
    const char old[] = "old layout";
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, old, sizeof old, &written, nullptr);
        CloseHandle(file);
    }
    // Held open without sharing, the file cannot be replaced.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    BSTR name = SysAllocString(path.c_str());
    EXPECT_TRUE(FAILED(splitter->SaveLayoutToFile(name)));
    SysFreeString(name);
    // Has to come before the checks: while this handle denies sharing, opening the file again to
    // read it or deleting it would fail too.
    CloseHandle(held);

    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    // The pattern also matches the "." and ".." entries, which the directory test skips. If the
    // search could not start, the loop body does not run and the comparison fails on an empty
    // list.
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found))
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(found.cFileName);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    EXPECT_EQ(files, std::vector<std::wstring>{L"layout.bin"});
    char read[sizeof old] = {};
    DWORD got = 0;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ReadFile(file, read, sizeof read, &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ(got, sizeof old);
    EXPECT_STREQ(read, old);

    DeleteFileW(path.c_str());
    // RemoveDirectoryW removes only an empty folder, so the file has to be deleted first.
    RemoveDirectoryW(folder.c_str());
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

// The control's own property stream (IPersistStream), as a container saves it.
Bytes SaveProperties(IQdSplitter* splitter)
{
    ComPtr<IPersistStream> persist;
    EXPECT_EQ(splitter->QueryInterface(IID_IPersistStream, persist.put_void()), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    EXPECT_EQ(persist->Save(stream.Get(), FALSE), S_OK);
    STATSTG stat{};
    // The new memory stream starts empty and grows as it is written, so its size is the number of
    // bytes saved. STATFLAG_NONAME leaves the name out, and with it a string that would have to be
    // freed.
    stream->Stat(&stat, STATFLAG_NONAME);
    Bytes bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    const LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

// Loads `bytes` followed by a marker; answers the result and whether the
// stream stands at the marker afterwards.
HRESULT LoadProperties(IQdSplitter* splitter, const Bytes& bytes, bool* atMarker = nullptr)
{
    ComPtr<IPersistStream> persist;
    EXPECT_EQ(splitter->QueryInterface(IID_IPersistStream, persist.put_void()), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    const DWORD marker = 0x5A5A1234;
    ULONG written = 0;
    // Without the marker the stream ends with the given bytes, so reading a truncated record runs
    // dry. Tests of truncation therefore leave atMarker null; with it, four more bytes would stand
    // where the missing ones belong.
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (atMarker)
        stream->Write(&marker, sizeof marker, &written);
    const LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    // Reads from the start; the position it leaves behind is what the marker check below examines.
    // Reading one byte too many or too few would make the next four bytes differ from the marker.
    const HRESULT result = persist->Load(stream.Get());
    if (atMarker) {
        DWORD next = 0;
        ULONG read = 0;
        *atMarker = SUCCEEDED(stream->Read(&next, sizeof next, &read)) && read == sizeof next && next == marker;
    }
    return result;
}

ComPtr<IFontDisp> MakeFont(const wchar_t* name, LONGLONG tenThousandthPoints, short weight, BOOL italic)
{
    // The size is a currency value counted in ten-thousandths of a point, so 120000 means 12
    // points. Only the low 32 bits are filled and the high part is 0, which holds for sizes from 0
    // up to 2^32 - 1.
    FONTDESC description{sizeof(FONTDESC),
                         const_cast<LPOLESTR>(name),
                         {{static_cast<ULONG>(tenThousandthPoints), 0}},
                         weight,
                         DEFAULT_CHARSET,
                         italic,
                         FALSE,
                         FALSE};
    ComPtr<IFontDisp> font;
    EXPECT_EQ(OleCreateFontIndirect(&description, IID_IFontDisp, font.put_void()), S_OK);
    return font;
}

// "name size weight italic" of a font property.
std::wstring DescribeFont(IFontDisp* disp)
{
    ComPtr<IFont> font;
    // A null pointer and an object that does not offer IFont both give "(none)", so an unset font
    // can be compared like any other.
    if (!disp || FAILED(disp->QueryInterface(IID_IFont, font.put_void())))
        return L"(none)";
    BSTR name = nullptr;
    CY size{};
    SHORT weight = 0;
    BOOL italic = FALSE;
    font->get_Name(&name);
    font->get_Size(&size);
    font->get_Weight(&weight);
    font->get_Italic(&italic);
    std::wstring text = std::wstring(name ? name : L"") + L" " + std::to_wstring(size.int64) + L" " +
                        std::to_wstring(weight) + (italic ? L" italic" : L"");
    // Freed only after the text has been copied into the string; SysFreeString accepts null, so a
    // failed get_Name needs no special case.
    SysFreeString(name);
    return text;
}

std::wstring DescribeFonts(IQdSplitter* splitter)
{
    ComPtr<IFontDisp> tab, header;
    splitter->get_TabFont(tab.put());
    splitter->get_HeaderFont(header.put());
    // The tab font comes first and " / " separates the two, which the test below relies on when it
    // searches for " 700 / " to find the weight of the tab font.
    return DescribeFont(tab.Get()) + L" / " + DescribeFont(header.Get());
}

// Fonts and a back colour other than the defaults.
void SetOtherProperties(IQdSplitter* splitter)
{
    // A failed ASSERT in a helper returns from the helper only; the calling test carries on with
    // the properties set so far.
    ASSERT_EQ(splitter->putref_TabFont(MakeFont(L"Courier New", 120000, 700, FALSE).Get()), S_OK);
    ASSERT_EQ(splitter->putref_HeaderFont(MakeFont(L"Arial", 140000, 400, TRUE).Get()), S_OK);
    ASSERT_EQ(splitter->put_BackColor(RGB(10, 20, 30)), S_OK);
}

TEST(SplitterPropertyStream, PropertiesAndFontsComeBackAndTheStreamEndsWhereSaveEnded)
{
    HostedSplitter first(300, 200);
    ASSERT_TRUE(first.splitter);
    SetOtherProperties(first.splitter.Get());
    ASSERT_EQ(first->put_SizerWidth(9), S_OK);
    ASSERT_EQ(first->put_DefaultTabHeight(31), S_OK);
    // The system may map the faces and round the sizes: what the fonts
    // became is what must come back.
    const std::wstring fonts = DescribeFonts(first.splitter.Get());
    ASSERT_NE(fonts.find(L" 700 / "), std::wstring::npos) << fonts;
    ASSERT_NE(fonts.find(L" italic"), std::wstring::npos) << fonts;
    const Bytes saved = SaveProperties(first.splitter.Get());
    ASSERT_GT(saved.size(), 50u);

    HostedSplitter second(300, 200);
    ASSERT_TRUE(second.splitter);
    // The second splitter must start with different fonts, or the equality after the load would
    // prove nothing.
    ASSERT_NE(DescribeFonts(second.splitter.Get()), fonts);
    bool atMarker = false;
    ASSERT_EQ(LoadProperties(second.splitter.Get(), saved, &atMarker), S_OK);
    EXPECT_TRUE(atMarker) << "Load reads exactly what Save wrote";
    EXPECT_EQ(DescribeFonts(second.splitter.Get()), fonts);
    OLE_COLOR back = 0;
    second->get_BackColor(&back);
    EXPECT_EQ(back, static_cast<OLE_COLOR>(RGB(10, 20, 30)));
    short sizer = 0;
    second->get_SizerWidth(&sizer);
    EXPECT_EQ(sizer, 9);
    LONG tabHeight = 0;
    second->get_DefaultTabHeight(&tabHeight);
    EXPECT_EQ(tabHeight, 31);
    // Compares everything the control saves, including properties that are not queried one by one
    // above.
    EXPECT_TRUE(SaveProperties(second.splitter.Get()) == saved);
}

TEST(SplitterPropertyStream, TruncatedOrDamagedStreamsAreRefusedAndChangeNothing)
{
    HostedSplitter first(300, 200);
    ASSERT_TRUE(first.splitter);
    SetOtherProperties(first.splitter.Get());
    const Bytes saved = SaveProperties(first.splitter.Get());

    HostedSplitter second(300, 200);
    ASSERT_TRUE(second.splitter);
    // The saved properties serve as the description of the control's state: a refused load that
    // altered any saved property would show up as different bytes.
    const Bytes before = SaveProperties(second.splitter.Get());
    // Runs from the empty stream to one byte short of the whole; the full length is left out
    // because it is a valid stream and would load.
    for (size_t length = 0; length < saved.size(); ++length) {
        const Bytes prefix(saved.begin(), saved.begin() + length);
        ASSERT_TRUE(FAILED(LoadProperties(second.splitter.Get(), prefix))) << length;
        ASSERT_TRUE(SaveProperties(second.splitter.Get()) == before) << length;
    }
    // A font record of another class than the standard font.
    Bytes damaged = saved;
    // XOR with 0xFF flips every bit, so the byte is certain to change whatever value it held. The
    // offset is counted by hand and has to move with the fields saved ahead of it.
    damaged[52] ^= 0xFF;
    EXPECT_TRUE(FAILED(LoadProperties(second.splitter.Get(), damaged)));
    EXPECT_TRUE(SaveProperties(second.splitter.Get()) == before);
}

} // namespace
} // namespace kinovane::testing
