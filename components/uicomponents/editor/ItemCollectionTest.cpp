// The editor's items and their collections: the operations, the put
// protocol, the change events, persistence, and markers that follow edits.
#include "EditorTestSupport.h"

#include "com/TypeInfo.h"

namespace kinovane::testing {
namespace {

// Writes the collection events down.
class CollectionEvents final : public CComObject<IQdCollectionEvents> {
public:
    // One entry per recorded call, in order of arrival, so a test can compare a whole sequence in
    // one check. Items and indices are not kept; a change carries its DISPID.
    std::vector<std::wstring> log;
    STDMETHODIMP ItemSelected(IUnknown*, IDispatch*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ItemChanged(IDispatch*, DISPID id, LPCWSTR, VARIANT*, LONG) noexcept override
    {
        log.push_back(L"changed " + std::to_wstring(id));
        return S_OK;
    }
    STDMETHODIMP ItemAdded(IDispatch*, IDispatch*, LONG) noexcept override
    {
        log.push_back(L"added");
        return S_OK;
    }
    STDMETHODIMP ItemRemoved(IDispatch*, IDispatch*) noexcept override
    {
        log.push_back(L"removed");
        return S_OK;
    }
    STDMETHODIMP ItemNotify(IDispatch*, IDispatch*, LONG, LONG, LONG) noexcept override { return S_OK; }
    STDMETHODIMP Batch(LONG, QdCollectionChange*) noexcept override { return S_OK; }
    STDMETHODIMP Reserved1() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved2() noexcept override { return E_NOTIMPL; }
};

// Reads out of range and removals that match nothing succeed without changing anything, so a
// caller has to look at the out value or the count, not at the HRESULT. Bad input to the adding
// methods, by contrast, gives a failure code.
TEST(ItemCollection, IndexesOutsideTheListGiveNothing)
{
    auto words = Make<IQdColoredTextCollection>(CLSID_QdColoredTextCollection);
    ComPtr<IUnknown> enumerator;
    // An empty collection answers S_OK with a null enumerator, so S_OK alone does not mean there
    // is something to enumerate.
    ASSERT_EQ(words->get__NewEnum(enumerator.put()), S_OK);
    EXPECT_FALSE(enumerator);
    ComPtr<IQdColoredText> a, b, c;
    ASSERT_EQ(words->AddColoredText(Bstr(L"end"), 0xFF, 0xFFFFFFFF, VARIANT_TRUE, a.put()), S_OK);
    ASSERT_EQ(words->AddColoredText(Bstr(L"if"), 0xFF, 0xFFFFFFFF, VARIANT_TRUE, b.put()), S_OK);
    // Empty text is refused and nothing is inserted, which is why the count further down is 3 and
    // not 4.
    EXPECT_EQ(words->AddColoredText(Bstr(L""), 0, 0, VARIANT_TRUE, nullptr), E_INVALIDARG);
    ASSERT_EQ(words->get__NewEnum(enumerator.put()), S_OK);
    ASSERT_EQ(words->AddColoredText(Bstr(L"then"), 0xFF, 0xFFFFFFFF, VARIANT_TRUE, c.put()), S_OK);
    // The enumerator was taken before the third item.
    ComPtr<IEnumVARIANT> items;
    ASSERT_EQ(enumerator.As(&items), S_OK);
    VARIANT item[4];
    ULONG fetched = 0;
    // Four are asked for and two come back, "end" and "if", because the enumerator keeps the list
    // as it stood when it was made. The array is not initialised, so only the fetched slots may be
    // cleared.
    items->Next(4, item, &fetched);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i)
        VariantClear(&item[i]);

    // With three items the valid indices are 0 to 2, so 3 is the first one past the end. Insert
    // takes -1 or 3 as a request to append; Item gives them no such meaning.
    for (LONG index : {-1L, 3L, 100L}) {
        ComPtr<IQdColoredText> none;
        EXPECT_EQ(words->Item(index, none.put()), S_OK);
        EXPECT_FALSE(none) << index;
    }
    // A string is not an accepted index type even when it reads as a number: "0" does not remove
    // the first item, and the count stays 3.
    VARIANT which;
    VariantInit(&which);
    V_VT(&which) = VT_BSTR;
    V_BSTR(&which) = SysAllocString(L"0");
    EXPECT_EQ(words->Remove(which), S_OK);
    VariantClear(&which);
    LONG count = 0;
    words->get_Count(&count);
    EXPECT_EQ(count, 3);

    // Insert at the count appends; Find compares identity.
    ComPtr<IQdColoredText> made = Make<IQdColoredText>(CLSID_QdColoredText);
    ASSERT_EQ(words->Insert(3, made.Get()), S_OK);
    // Starting at -2 keeps an index that was never written apart from the -1 that means not found.
    LONG index = -2;
    ASSERT_EQ(words->Find(made.Get(), &index), S_OK);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(words->Add(nullptr), E_FAIL);
    // The marker is a valid item of another kind. Add goes through Insert, which requires the
    // collection's own item interface, so it ends in E_FAIL just as null does.
    auto marker = Make<IQdLineMarker>(CLSID_QdLineMarker);
    EXPECT_EQ(words->Add(marker.Get()), E_FAIL);
}

// A number matches across integer types, but a string is not turned into a number to make a match.
TEST(ItemCollection, FindByValueComparesValuesNotTypes)
{
    auto markers = Make<IQdLineMarkerCollection>(CLSID_QdLineMarkerCollection);
    VARIANT none;
    VariantInit(&none);
    ASSERT_EQ(markers->AddLineMarker(Bstr(L"a"), 3, &none, 0xFFFFFFFF, 0xFFFFFFFF, nullptr), S_OK);
    ASSERT_EQ(markers->AddLineMarker(Bstr(L"b"), 7, &none, 0xFFFFFFFF, 0xFFFFFFFF, nullptr), S_OK);
    VARIANT seven;
    VariantInit(&seven);
    // The line number is a LONG and the value sought a VT_I2, yet 7 matches the second marker, at
    // index 1.
    V_VT(&seven) = VT_I2;
    V_I2(&seven) = 7;
    LONG index = -2;
    ASSERT_EQ(markers->FindByValue(Bstr(L"LineNumber"), &seven, &index), S_OK);
    EXPECT_EQ(index, 1);

    auto words = Make<IQdColoredTextCollection>(CLSID_QdColoredTextCollection);
    ASSERT_EQ(words->AddColoredText(Bstr(L"5"), 0, 0, VARIANT_TRUE, nullptr), S_OK);
    VARIANT five;
    VariantInit(&five);
    V_VT(&five) = VT_I4;
    V_I4(&five) = 5;
    // The variable still holds 1 from the search above, so the -1 below also shows that an
    // unsuccessful search writes its result.
    ASSERT_EQ(words->FindByValue(Bstr(L"Text"), &five, &index), S_OK);
    EXPECT_EQ(index, -1);
}

// A put on an item notifies the item's own property sinks. The collection's link is one of them
// and turns the call into ItemChanged for the collection's sinks. The test follows that path from
// insertion until removal cuts it.
TEST(ItemCollection, ItemChangesReachTheCollectionsSinks)
{
    auto blocks = Make<IQdTextBlockCollection>(CLSID_QdTextBlockCollection);
    ComPtr<CollectionEvents> sink;
    sink.Attach(new CollectionEvents());
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(blocks.As(&container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(__uuidof(IQdCollectionEvents), point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IQdCollectionEvents*>(sink.Get()), &cookie), S_OK);

    // A block needs an end string as well as a beginning. This call is refused without an
    // ItemAdded, so the log begins with the next one.
    EXPECT_EQ(blocks->AddTextBlock(Bstr(L"--"), Bstr(L""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, 0, 0, nullptr),
              E_INVALIDARG);
    ComPtr<IQdTextBlock> block;
    ASSERT_EQ(blocks->AddTextBlock(Bstr(L"--"), Bstr(L"\r\n"), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, 0x8000,
                                   0xFFFFFFFF, block.put()),
              S_OK);
    EXPECT_EQ(block->put_TextColor(0x8000), S_OK); // unchanged: nothing fires
    EXPECT_EQ(block->put_TextColor(0x80), S_OK);
    EXPECT_EQ(block->put_BlockEnd(Bstr(L"\r\n")), S_OK); // strings fire even unchanged
    VARIANT which;
    VariantInit(&which);
    V_VT(&which) = VT_I4;
    V_I4(&which) = 0;
    // Removal ends the link between item and collection, while the test's own reference keeps the
    // block alive for one more put.
    EXPECT_EQ(blocks->Remove(which), S_OK);
    EXPECT_EQ(block->put_TextColor(0x81), S_OK); // no longer in the collection
    // Six calls on a valid block leave four entries: the insertion, the colour put of 0x80 (DISPID
    // 3), the end string (DISPID 2) and the removal. The put of the same colour and the put after
    // removal leave none.
    EXPECT_EQ(sink->log, (std::vector<std::wstring>{L"added", L"changed 3", L"changed 2", L"removed"}));
    point->Unadvise(cookie);
}

// Before a put takes effect the item asks its property sinks through OnRequestEdit, and an answer
// of S_FALSE vetoes the change. The put then returns S_FALSE, which is a success code, so a caller
// testing only with FAILED does not notice the refusal.
TEST(ItemCollection, ARefusedEditKeepsTheOldValue)
{
    class Refuse final : public CComObject<IPropertyNotifySink> {
    public:
        STDMETHODIMP OnChanged(DISPID) noexcept override { return S_OK; }
        STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_FALSE; }
    };
    auto word = Make<IQdColoredText>(CLSID_QdColoredText);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(word.As(&container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put()), S_OK);
    ComPtr<Refuse> sink;
    sink.Attach(new Refuse());
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IPropertyNotifySink*>(sink.Get()), &cookie), S_OK);
    EXPECT_EQ(word->put_TextColor(0x1234), S_FALSE);
    OLE_COLOR colour = 0;
    word->get_TextColor(&colour);
    // The variable started at 0 and the refused value was 0x1234, so this value can only be the
    // colour the item had before the put.
    EXPECT_EQ(colour, 0x80000008u);
    point->Unadvise(cookie);
}

// What survives a round trip is the number of items and their classes, not their properties.
TEST(ItemCollection, SavedCollectionsReloadTheirItems)
{
    auto markers = Make<IQdLineMarkerCollection>(CLSID_QdLineMarkerCollection);
    VARIANT none;
    VariantInit(&none);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(markers->AddLineMarker(Bstr(L"m"), i + 4, &none, 0, 0, nullptr), S_OK);
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(markers.As(&persist), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    // Two header words make 8 bytes, and each marker adds a 16-byte class ID and a 4-byte version:
    // 8 + 3 * 20 = 68.
    EXPECT_EQ(stat.cbSize.QuadPart, 8u + 3 * (16 + 4));

    auto loaded = Make<IQdLineMarkerCollection>(CLSID_QdLineMarkerCollection);
    ComPtr<IPersistStreamInit> loader;
    ASSERT_EQ(loaded.As(&loader), S_OK);
    LARGE_INTEGER zero = {};
    // Save leaves the stream position at the end, so without the rewind Load would find nothing to
    // read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(loader->Load(stream.Get()), S_OK);
    LONG count = 0;
    loaded->get_Count(&count);
    EXPECT_EQ(count, 3);
    ComPtr<IQdLineMarker> first;
    ASSERT_EQ(loaded->Item(0, first.put()), S_OK);
    LONG line = -1;
    first->get_LineNumber(&line);
    EXPECT_EQ(line, 0); // items persist no properties

    // A stream that names a class outside the library is refused.
    ComPtr<IStream> hostile;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, hostile.put()), S_OK);
    // The first word is not checked on loading, so its 100 does not stop the load. The second is
    // the count, one item, and the class ID written after it is what gets refused.
    const ULONG header[2] = {100, 1};
    hostile->Write(header, sizeof header, nullptr);
    const CLSID shell = {0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0, 0}};
    hostile->Write(&shell, sizeof shell, nullptr);
    hostile->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(loader->Load(hostile.Get()), CLASS_E_CLASSNOTAVAILABLE);
    loaded->get_Count(&count);
    EXPECT_EQ(count, 3); // the items loaded before stay

    // Items refuse a newer version.
    ComPtr<IStream> newer;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, newer.put()), S_OK);
    const ULONG version = 769;
    newer->Write(&version, sizeof version, nullptr);
    newer->Seek(zero, STREAM_SEEK_SET, nullptr);
    ComPtr<IPersistStreamInit> item;
    ASSERT_EQ(first.As(&item), S_OK);
    // An item's record is just its four-byte version, so this stream is complete and the refusal
    // is due to the number, not to a short read.
    EXPECT_EQ(item->Load(newer.Get()), E_FAIL);
}

// Load reads every item before it touches the collection. The test cuts a good stream at several
// places, checks that the target keeps its own items and fires no event, and then loads the uncut
// stream into the same target.
TEST(ItemCollection, ALoadThatFailsPartWayKeepsTheItemsThatWereThere)
{
    // A saved collection of three event strings: header, then per item its
    // class ID and the item's four-byte version.
    auto strings = Make<IQdEventStringCollection>(CLSID_QdEventStringCollection);
    for (const wchar_t* text : {L"a", L"b", L"c"})
        ASSERT_EQ(strings->AddEventString(Bstr(text), VARIANT_TRUE, nullptr), S_OK);
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(strings.As(&persist), S_OK);
    ComPtr<IStream> saved;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, saved.put()), S_OK);
    ASSERT_EQ(persist->Save(saved.Get(), FALSE), S_OK);
    HGLOBAL memory = nullptr;
    // The handle still belongs to the stream, which frees it on release, so here it is only locked
    // and unlocked. The length comes from Stat because the memory block can be larger than the
    // stream's content.
    ASSERT_EQ(GetHGlobalFromStream(saved.Get(), &memory), S_OK);
    const BYTE* raw = static_cast<const BYTE*>(GlobalLock(memory));
    STATSTG stat = {};
    ASSERT_EQ(saved->Stat(&stat, STATFLAG_NONAME), S_OK);
    ASSERT_EQ(stat.cbSize.QuadPart, 8u + 3 * 20);
    const std::vector<BYTE> bytes(raw, raw + stat.cbSize.QuadPart);
    GlobalUnlock(memory);

    // The collection that loads holds two items of its own, watched by a sink.
    auto target = Make<IQdEventStringCollection>(CLSID_QdEventStringCollection);
    ComPtr<IQdEventString> first, second;
    ASSERT_EQ(target->AddEventString(Bstr(L"x"), VARIANT_TRUE, first.put()), S_OK);
    ASSERT_EQ(target->AddEventString(Bstr(L"y"), VARIANT_TRUE, second.put()), S_OK);
    // The sink is attached after both items are in, so the log starts empty and an entry found
    // after a failed load must come from a load.
    ComPtr<CollectionEvents> sink;
    sink.Attach(new CollectionEvents());
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(target.As(&container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(__uuidof(IQdCollectionEvents), point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IQdCollectionEvents*>(sink.Get()), &cookie), S_OK);
    ComPtr<IPersistStreamInit> loader;
    ASSERT_EQ(target.As(&loader), S_OK);

    // The full stream has its header at 0 to 7 and items at offsets 8, 28 and 48, 68 bytes in all.
    // The cuts fall at 6, 35, 46 and 48. The last one ends cleanly after two complete items, yet
    // has to fail because the header promises three.
    struct Case {
        const char* name;
        size_t length; // of the saved bytes
    } cases[] = {
        {"inside the header", 6},
        {"inside the second item's class ID", 8 + 20 + 7},
        {"inside the second item's version", 8 + 20 + 16 + 2},
        {"before the third item", 8 + 2 * 20},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> truncated;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, truncated.put()), S_OK);
        ASSERT_EQ(truncated->Write(bytes.data(), static_cast<ULONG>(c.length), nullptr), S_OK);
        const LARGE_INTEGER zero = {};
        truncated->Seek(zero, STREAM_SEEK_SET, nullptr);
        EXPECT_TRUE(FAILED(loader->Load(truncated.Get()))) << c.name;
        LONG count = 0;
        target->get_Count(&count);
        EXPECT_EQ(count, 2) << c.name;
        ComPtr<IQdEventString> now;
        ASSERT_EQ(target->Item(1, now.put()), S_OK);
        // Comparing pointers, not just the count, tells the original item from an equal one put in
        // its place.
        EXPECT_TRUE(now.Get() == second.Get()) << c.name;
        EXPECT_TRUE(sink->log.empty()) << c.name;
    }

    // The whole stream replaces the items: two removals, then three additions.
    ComPtr<IStream> whole;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, whole.put()), S_OK);
    ASSERT_EQ(whole->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    const LARGE_INTEGER zero = {};
    whole->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(loader->Load(whole.Get()), S_OK);
    EXPECT_EQ(sink->log, (std::vector<std::wstring>{L"removed", L"removed", L"added", L"added", L"added"}));
    point->Unadvise(cookie);
}

TEST(ItemCollection, MarkerPicturesComeOnlyFromLocalFiles)
{
    auto markers = Make<IQdLineMarkerCollection>(CLSID_QdLineMarkerCollection);
    for (const wchar_t* path : {L"http://example.invalid/marker.bmp", L"\\\\server\\share\\marker.bmp"}) {
        VARIANT picture;
        VariantInit(&picture);
        V_VT(&picture) = VT_BSTR;
        V_BSTR(&picture) = SysAllocString(path);
        ComPtr<IQdLineMarker> marker;
        // A refused path is not reported here: the marker is still added and the call gives S_OK.
        // Only get_Picture shows it, by returning S_OK with a null picture.
        ASSERT_EQ(markers->AddLineMarker(Bstr(L"m"), 0, &picture, 0, 0, marker.put()), S_OK);
        ComPtr<IPictureDisp> got;
        ASSERT_EQ(marker->get_Picture(got.put()), S_OK);
        EXPECT_FALSE(got);
        VariantClear(&picture);
    }
}

TEST_F(EditorTest, MarkersFollowTheLinesAndLeaveWithThem)
{
    SetText("a\r\nb\r\nc\r\nd");
    ComPtr<IQdLineMarkerCollection> markers;
    ASSERT_EQ(editor_->get_LineMarkers(markers.put()), S_OK);
    VARIANT none;
    VariantInit(&none);
    ComPtr<IQdLineMarker> onB, onD;
    ASSERT_EQ(markers->AddLineMarker(Bstr(L"b"), 1, &none, 0xFFFFFFFF, 0xFF, onB.put()), S_OK);
    ASSERT_EQ(markers->AddLineMarker(Bstr(L"d"), 3, &none, 0xFFFFFFFF, 0xFF, onD.put()), S_OK);
    selection_->MoveTo(0, 0, selMove, 0);
    Key(VK_RETURN);
    LONG line = -1;
    onB->get_LineNumber(&line);
    EXPECT_EQ(line, 2);
    // Deleting the marked line deletes its marker.
    selection_->MoveTo(0, 2, selMove, 0);
    selection_->SelectLine();
    Key(VK_DELETE);
    EXPECT_EQ(Text(), "\r\na\r\nc\r\nd");
    LONG count = 0;
    markers->get_Count(&count);
    EXPECT_EQ(count, 1);
    onD->get_LineNumber(&line);
    EXPECT_EQ(line, 3);
}

} // namespace
} // namespace kinovane::testing
