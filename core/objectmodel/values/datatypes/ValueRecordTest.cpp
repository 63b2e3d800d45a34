// Value records on streams: round trips, the byte layouts, and refusal of
// truncated, corrupt or dangerous records without a partial value.
#include "ValueTestSupport.h"

#include "EveryPrefix.h"
#include "StreamTestSupport.h"
#include "TestTree.h"

#include <span>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the given bytes and then seeks back to the start, because a write leaves the pointer
// behind its last byte and a reader would find nothing there. Since each stream starts at offset
// 0, a later Position is the number of bytes read or written. TRUE makes the stream free its
// memory when it is released.
ComPtr<IStream> MemoryStream(const Bytes& bytes = {})
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    }
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

// A move by zero from the current place changes nothing but reports the offset.
ULONGLONG Position(IStream* stream)
{
    LARGE_INTEGER none{};
    ULARGE_INTEGER position{};
    stream->Seek(none, STREAM_SEEK_CUR, &position);
    return position.QuadPart;
}

// Takes the current position as the size, so call it right after writing: after a seek to the
// start it would return no bytes.
Bytes Contents(IStream* stream)
{
    const ULONGLONG size = Position(stream);
    Bytes bytes(size);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    // An empty vector may have a null data pointer, so nothing is read for it.
    if (size)
        stream->Read(bytes.data(), static_cast<ULONG>(size), &read);
    return bytes;
}

// A stream that takes no bytes, as a full disk does.
class FullStream final : public CStubStream {
public:
    STDMETHODIMP Read(void*, ULONG, ULONG* read) noexcept override
    {
        if (read)
            *read = 0;
        return S_FALSE;
    }
    // Reports zero bytes along with the error, so a writer can mistake the call neither for
    // success nor for partial progress.
    STDMETHODIMP Write(const void*, ULONG, ULONG* written) noexcept override
    {
        if (written)
            *written = 0;
        return STG_E_MEDIUMFULL;
    }
};

// VT_DATE keeps its days as a double in the same union storage as VT_R8, so changing the type tag
// is enough: 45000.5 is noon of day 45000.
TestValue Date(double days)
{
    TestValue value = R8(days);
    value.Get().vt = VT_DATE;
    return value;
}

// Shares one site that knows one object under ID 12, which reference records must hold as 0C 00 00
// 00. Tests add to the site what else they need.
class ValueRecords : public ::testing::Test {
protected:
    void SetUp() override { site_.objects.push_back({target_, L"/Root/Target", 12}); }

    // Reads from a fresh stream that is gone on return, so tests that also check how far the
    // reader went make their own stream instead.
    HRESULT Read(DataTypeKind kind, const Bytes& bytes, TestValue& result)
    {
        ComPtr<IStream> stream = MemoryStream(bytes);
        return ReadValueRecord(kind, stream.Get(), result.Out(), site_);
    }

    ComPtr<IUnknown> target_{FakeObject::Make().Get()};
    FakeSite site_;
};

TEST_F(ValueRecords, EveryKindReadsBackWhatItWrote)
{
    struct Case {
        const char* what;
        DataTypeKind kind;
        TestValue value;
    };
    // The kind picks the record format, but a variant record stores the value's own type, so Long
    // may carry text, a date or an error code. Unsigned values such as 4000000000 lie above the
    // signed range and show a lost sign bit. The VT_I8 case travels as text: -5000000000 has 11
    // characters, with the terminator 12, so its byte count is 24.
    const Case cases[] = {
        {"true", DataTypeKind::Bool, Bool(true)},
        {"false", DataTypeKind::Bool, Bool(false)},
        {"float", DataTypeKind::Float, R4(-0.125f)},
        {"percent", DataTypeKind::Percent, R4(0.75f)},
        {"double", DataTypeKind::Double, R8(0.1234567890123)},
        {"char", DataTypeKind::Char, I1(-56)},
        {"byte", DataTypeKind::Byte, UI1(200)},
        {"short", DataTypeKind::Short, I2(-30000)},
        {"word", DataTypeKind::Word, UI2(60000)},
        {"long", DataTypeKind::Long, I4(-123456789)},
        {"dword", DataTypeKind::Dword, UI4(4000000000u)},
        {"int", DataTypeKind::Int, Int(-7)},
        {"uint", DataTypeKind::Uint, Uint(4000000000u)},
        {"color", DataTypeKind::Color, UI4(0xFF8000)},
        {"enum", DataTypeKind::Enum, I4(3)},
        {"flags", DataTypeKind::Flags, UI4(0x30)},
        {"invoke", DataTypeKind::Invoke, Bool(false)},
        {"text in a variant record", DataTypeKind::Long, Text(L"x\x20AC")},
        {"null text in a variant record", DataTypeKind::Long, NullText()},
        {"empty value", DataTypeKind::Long, Empty()},
        {"64-bit number as text", DataTypeKind::Long, Typed(VT_I8, -5000000000LL)},
        {"currency", DataTypeKind::Double, Typed(VT_CY, 123456789012LL)},
        {"date", DataTypeKind::Double, Date(45000.5)},
        {"error code", DataTypeKind::Long, Typed(VT_ERROR, static_cast<uint32_t>(E_FAIL))},
        {"text", DataTypeKind::Text, Text(L"caf\x00E9")},
        {"empty text", DataTypeKind::Text, NullText()},
        {"file", DataTypeKind::File, Text(L"C:\\a.ugh")},
        {"static", DataTypeKind::Static, Text(L"s")},
        {"class ID", DataTypeKind::Clsid, Text(L"{00000000-0000-0000-0000-000000000000}")},
        {"object path", DataTypeKind::ObjectPath, Text(L"./Schema")},
        {"reference", DataTypeKind::ObjectRef, Object(VT_DISPATCH, target_.Get())},
        {"null reference", DataTypeKind::ObjectRef, Object(VT_DISPATCH, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IStream> stream = MemoryStream();
        ASSERT_EQ(WriteValueRecord(c.kind, stream.Get(), c.value.Get(), site_), S_OK);
        // Kept to compare with the reader's end position: reading one byte more or less would put
        // every following record of a stream out of step.
        const ULONGLONG written = Position(stream.Get());
        LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        TestValue result;
        ASSERT_EQ(ReadValueRecord(c.kind, stream.Get(), result.Out(), site_), S_OK);
        EXPECT_TRUE(SameValue(result.Get(), c.value.Get()));
        EXPECT_EQ(Position(stream.Get()), written) << "a reader takes exactly what the writer wrote";
    }
}

// The records as other programs see them, and every shorter prefix of each
// refused without a value.
TEST_F(ValueRecords, HaveTheirByteLayoutAndRefuseEveryTruncation)
{
    struct Case {
        const char* what;
        DataTypeKind kind;
        TestValue value;
        Bytes bytes;
    };
    // Numbers are stored low byte first, so 0x12345678 becomes 78 56 34 12, and true is the 16-bit
    // -1, FF FF. The same type 8 has two layouts: in a variant record "A" counts 4 bytes, two
    // UTF-16 units including the terminator, while in a text record three characters here count 3
    // bytes without one. A null reference is written as ID FFFFFFFF.
    const Case cases[] = {
        {"long", DataTypeKind::Long, I4(0x12345678), {0x03, 0x00, 0x78, 0x56, 0x34, 0x12}},
        {"true", DataTypeKind::Bool, Bool(true), {0x0B, 0x00, 0xFF, 0xFF}},
        {"char", DataTypeKind::Char, I1(-2), {0x10, 0x00, 0xFE}},
        {"double", DataTypeKind::Double, R8(1.0), {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        {"text in a variant record",
         DataTypeKind::Flags,
         Text(L"A"),
         {0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}},
        {"null text in a variant record", DataTypeKind::Flags, NullText(), {0x08, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"text", DataTypeKind::Text, Text(L"Ab\x00E9"), {0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x41, 0x62, 0xE9}},
        {"empty text", DataTypeKind::Text, Text(L""), {0x08, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"reference",
         DataTypeKind::ObjectRef,
         Object(VT_DISPATCH, target_.Get()),
         {0x09, 0x00, 0x0C, 0x00, 0x00, 0x00}},
        {"null reference", DataTypeKind::ObjectRef, Object(VT_DISPATCH, nullptr), {0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IStream> stream = MemoryStream();
        ASSERT_EQ(WriteValueRecord(c.kind, stream.Get(), c.value.Get(), site_), S_OK);
        EXPECT_EQ(Contents(stream.Get()), c.bytes);
        // The callback returns whether the read succeeded and checks the failure itself: a cut
        // record must give E_FAIL and leave the result empty. The prefix is copied into a stream
        // of its own, so the reader meets a real end of data.
        ExpectEveryPrefixRefused(c.bytes, [&](std::span<const BYTE> prefix) {
            TestValue result;
            const HRESULT hr = Read(c.kind, Bytes(prefix.begin(), prefix.end()), result);
            if (FAILED(hr)) {
                EXPECT_EQ(hr, E_FAIL);
                EXPECT_EQ(result.Get().vt, VT_EMPTY);
            }
            return SUCCEEDED(hr);
        });
    }
}

TEST_F(ValueRecords, CorruptRecordsAreRefusedWithoutAValue)
{
    struct Case {
        const char* what;
        DataTypeKind kind;
        Bytes bytes;
    };
    // Each record is wrong in one way. The count FFFFFFF0 is even, so the check for whole
    // characters alone would pass it and the missing bytes have to refuse it. The text without
    // terminator ends in 42 00, where both last bytes must be zero. Type 14 is VT_I8 with
    // well-formed text "A", which fails only when converted to a number. Types 4003 and 2003 are
    // VT_I4 with the by-reference and the array bit.
    const Case cases[] = {
        {"text record of another type", DataTypeKind::Text, {0x03, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"reference record of another type", DataTypeKind::ObjectRef, {0x08, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"odd byte count", DataTypeKind::Long, {0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00}},
        {"text without terminator", DataTypeKind::Long, {0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00}},
        {"huge count, few bytes", DataTypeKind::Long, {0x08, 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x41, 0x00, 0x00, 0x00}},
        {"huge text count, few bytes", DataTypeKind::Text, {0x08, 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x41}},
        {"text that is no number", DataTypeKind::Long, {0x14, 0x00, 0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}},
        {"by reference", DataTypeKind::Long, {0x03, 0x40, 0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}},
        {"array", DataTypeKind::Long, {0x03, 0x20, 0x00, 0x00, 0x00, 0x00}},
        {"variant", DataTypeKind::Long, {0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"record type", DataTypeKind::Long, {0x24, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"unknown type", DataTypeKind::Long, {0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestValue result;
        // Checks for any failure instead of one code, because text that does not convert returns
        // the system's conversion error, not a code of the record reader.
        EXPECT_TRUE(FAILED(Read(c.kind, c.bytes, result)));
        EXPECT_EQ(result.Get().vt, VT_EMPTY);
    }
}

// An object inside a variant record would name a class for the reader to
// create; no kind with that record holds objects, so none is ever read or
// written.
TEST_F(ValueRecords, ObjectsInVariantRecordsAreRefusedBothWays)
{
    // The persistent form of a standard font: a class that any machine could
    // create, followed by its data.
    Bytes record = {0x09, 0x00};
    const CLSID font = {0x0BE35203, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
    const uint8_t* id = reinterpret_cast<const uint8_t*>(&font);
    record.insert(record.end(), id, id + sizeof font);
    // With the 16 bytes of the class ID and 32 more after the type, the record has 50 bytes, so a
    // refusal cannot come from running out of data.
    record.resize(record.size() + 32, 0);
    for (VARTYPE type : {VT_DISPATCH, VT_UNKNOWN}) {
        SCOPED_TRACE(type);
        // Both types, 9 and 13, fit in the low byte, so the high byte stays zero.
        record[0] = static_cast<uint8_t>(type);
        ComPtr<IStream> stream = MemoryStream(record);
        TestValue result;
        EXPECT_EQ(ReadValueRecord(DataTypeKind::Long, stream.Get(), result.Out(), site_), E_FAIL);
        EXPECT_EQ(result.Get().vt, VT_EMPTY);
        EXPECT_EQ(Position(stream.Get()), 2u) << "nothing after the type may be read";

        ComPtr<IStream> written = MemoryStream();
        // The type is checked before anything is added to the record, so not even the two type
        // bytes may reach the stream.
        EXPECT_EQ(WriteValueRecord(DataTypeKind::Bool, written.Get(), Object(type, target_.Get()).Get(), site_),
                  E_FAIL);
        EXPECT_EQ(Position(written.Get()), 0u);
    }
}

TEST_F(ValueRecords, RecordsOfOneTypeRefuseOtherValuesAndWriteNothing)
{
    struct Case {
        const char* what;
        DataTypeKind kind;
        TestValue value;
    };
    // The number 12 equals the ID of the registered target: a writer that took a number for an ID
    // would produce a believable record. The unknown pointer is that same target, so only its
    // VT_UNKNOWN type is the reason to refuse it.
    const Case cases[] = {
        {"text record of a number", DataTypeKind::Text, I4(1)},
        {"reference record of a number", DataTypeKind::ObjectRef, I4(12)},
        {"reference record of an unknown pointer", DataTypeKind::ObjectRef, Object(VT_UNKNOWN, target_.Get())},
        {"variant record of an array", DataTypeKind::Long, Typed(VT_ARRAY | VT_I4, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IStream> stream = MemoryStream();
        EXPECT_TRUE(FAILED(WriteValueRecord(c.kind, stream.Get(), c.value.Get(), site_)));
        // Position 0 shows that the refusal came before the first byte, so a stream with earlier
        // records stays readable.
        EXPECT_EQ(Position(stream.Get()), 0u);
    }
}

TEST_F(ValueRecords, StreamWriteErrorsAreReported)
{
    ComPtr<IStream> full;
    full.Attach(new FullStream);
    // One kind for each of the three record formats, so every writer meets the full stream. The
    // stream's own error must come through unchanged, which lets a caller tell a full disk from a
    // value that has no record.
    for (DataTypeKind kind : {DataTypeKind::Long, DataTypeKind::Text, DataTypeKind::ObjectRef}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TestValue value = kind == DataTypeKind::Text        ? Text(L"abc")
                          : kind == DataTypeKind::ObjectRef ? Object(VT_DISPATCH, target_.Get())
                                                            : I4(5);
        EXPECT_EQ(WriteValueRecord(kind, full.Get(), value.Get(), site_), STG_E_MEDIUMFULL);
    }
}

// Text records hold the text in the caller's code page, as many bytes as it
// takes.
TEST_F(ValueRecords, TextRecordsHoldTheWholeTextInTheCodePage)
{
    // In code page 932 each of these two characters takes two bytes, 93 FA and 96 7B, so the count
    // must be 4. A writer that counted characters would store 2 and lose the second one.
    site_.conventions.codePage = 932;
    const TestValue japanese = Text(L"\x65E5\x672C");
    ComPtr<IStream> stream = MemoryStream();
    ASSERT_EQ(WriteValueRecord(DataTypeKind::Text, stream.Get(), japanese.Get(), site_), S_OK);
    EXPECT_EQ(Contents(stream.Get()), (Bytes{0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x93, 0xFA, 0x96, 0x7B}));
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    TestValue result;
    ASSERT_EQ(ReadValueRecord(DataTypeKind::Text, stream.Get(), result.Out(), site_), S_OK);
    EXPECT_TRUE(SameValue(result.Get(), japanese.Get()));
}

TEST_F(ValueRecords, ReferencesResolveThroughTheStreamIdsOfTheSite)
{
    ComPtr<IUnknown> mapped{FakeObject::Make().Get()};
    site_.objects.push_back({mapped, L"/Root/Mapped", 300});
    // The target is still registered under 12, so getting the mapped object back proves that the
    // stream's ID goes through the map first, and that 300 is then looked up instead of 12.
    site_.streamIdMap[12] = 300;
    const Bytes twelve = {0x09, 0x00, 0x0C, 0x00, 0x00, 0x00};
    TestValue result;
    ASSERT_EQ(Read(DataTypeKind::ObjectRef, twelve, result), S_OK);
    EXPECT_TRUE(SameValue(result.Get(), Object(VT_DISPATCH, mapped.Get()).Get()));

    // ID 0x63 is 99, which is neither mapped nor registered. The read still succeeds, so one lost
    // object does not stop the rest of a stream from loading.
    const Bytes missing = {0x09, 0x00, 0x63, 0x00, 0x00, 0x00};
    ASSERT_EQ(Read(DataTypeKind::ObjectRef, missing, result), S_OK);
    EXPECT_TRUE(SameValue(result.Get(), Object(VT_DISPATCH, nullptr).Get())) << "a lost object reads as none";
}

TEST_F(ValueRecords, UnknownAndCollectionHaveNoRecord)
{
    for (DataTypeKind kind : {DataTypeKind::Unknown, DataTypeKind::Collection}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The stream holds a complete Long record, so a reader that wrongly consumed something
        // would find valid data and move the position.
        ComPtr<IStream> stream = MemoryStream({0x03, 0x00, 0x01, 0x00, 0x00, 0x00});
        // Success with nothing written: these kinds take no space in a stream, and the reader has
        // to skip them in the same way to stay in step.
        EXPECT_EQ(WriteValueRecord(kind, stream.Get(), Object(VT_UNKNOWN, target_.Get()).Get(), site_), S_OK);
        EXPECT_EQ(Position(stream.Get()), 0u);
        // Starts at 7 so that a reader that cleared or replaced the value would be noticed.
        TestValue result = I4(7);
        EXPECT_EQ(ReadValueRecord(kind, stream.Get(), result.Get(), site_), S_OK);
        EXPECT_EQ(Position(stream.Get()), 0u);
        EXPECT_TRUE(SameValue(result.Get(), I4(7).Get())) << "the value stays as it was";
    }
}

// A null stream is the caller's mistake and gives E_INVALIDARG, apart from the E_FAIL of a
// truncated record. Both directions are tried, with different record formats.
TEST_F(ValueRecords, NullStreamsAreRefused)
{
    TestValue result;
    EXPECT_EQ(WriteValueRecord(DataTypeKind::Long, nullptr, I4(1).Get(), site_), E_INVALIDARG);
    EXPECT_EQ(ReadValueRecord(DataTypeKind::Text, nullptr, result.Out(), site_), E_INVALIDARG);
}

// Without overrides the site takes the ID from the object of the tree.
class TreeValueRecords : public TreeTest {};

TEST_F(TreeValueRecords, ObjectsOfATreeWriteTheirId)
{
    ComPtr<IUserClass> cls = DefineClass(L"Target");
    const DWORD id = IdOf(cls.Get());
    // A bare ValueSite, so the ID comes from its default IdOf, which asks the object for
    // IUserObject and calls GetID.
    ValueSite plain;
    ComPtr<IStream> stream = MemoryStream();
    ASSERT_EQ(WriteValueRecord(DataTypeKind::ObjectRef, stream.Get(), Object(VT_DISPATCH, cls.Get()).Get(), plain),
              S_OK);
    // The real ID is split low byte first: an ID of 300 would give 2C 01 00 00.
    const Bytes expected = {0x09,
                            0x00,
                            static_cast<uint8_t>(id),
                            static_cast<uint8_t>(id >> 8),
                            static_cast<uint8_t>(id >> 16),
                            static_cast<uint8_t>(id >> 24)};
    EXPECT_EQ(Contents(stream.Get()), expected);
}

// Records in memory read as streamed ones do, one after the other through
// one cursor, which a truncated record leaves failed without a value.
TEST_F(ValueRecords, RecordsInMemoryReadOneAfterAnother)
{
    struct Case {
        DataTypeKind kind;
        TestValue value;
    };
    const Case cases[] = {
        {DataTypeKind::Long, I4(-7)},      {DataTypeKind::Text, Text(L"abc")},
        {DataTypeKind::Flags, Text(L"A")}, {DataTypeKind::ObjectRef, Object(VT_DISPATCH, target_.Get())},
        {DataTypeKind::Double, R8(2.5)},
    };
    // The records are written back to back without a seek. They take 6, 9, 10, 6 and 10 bytes, 41
    // in all.
    ComPtr<IStream> stream = MemoryStream();
    for (const Case& c : cases)
        ASSERT_EQ(WriteValueRecord(c.kind, stream.Get(), c.value.Get(), site_), S_OK);
    const Bytes bytes = Contents(stream.Get());
    CByteCursor cursor(bytes.data(), bytes.size());
    // Each read must leave the cursor exactly on the next type word, otherwise the next record
    // would start in the wrong place.
    for (const Case& c : cases) {
        TestValue result;
        ASSERT_EQ(ReadValueRecord(c.kind, cursor, result.Out(), site_), S_OK);
        EXPECT_TRUE(SameValue(result.Get(), c.value.Get()));
    }
    EXPECT_EQ(cursor.Remaining(), 0u);
    // With 40 of the 41 bytes, the closing double finds only 7 of its 8 payload bytes, while the
    // four records before it are still whole.
    CByteCursor cut(bytes.data(), bytes.size() - 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        TestValue result;
        const HRESULT hr = ReadValueRecord(cases[i].kind, cut, result.Out(), site_);
        // Every record but the last must read normally from the shortened buffer.
        if (i + 1 < std::size(cases)) {
            ASSERT_EQ(hr, S_OK);
            continue;
        }
        EXPECT_EQ(hr, E_FAIL);
        // The cursor itself stays failed, so code that reads several fields or records can check
        // it afterwards.
        EXPECT_FALSE(cut.Ok());
        EXPECT_EQ(result.Get().vt, VT_EMPTY);
    }
}

// A value that CoercesToItself names is what the coercion gives, for every
// kind, with and without limits: a reader may keep it instead of coercing.
TEST(ValueCoercion, ValuesTakenAsTheyAreEqualTheirCoercion)
{
    // Mixes values inside and outside the limits 0 to 5, such as 2.5 and -7, with texts that are a
    // number, empty, null or made of the enumeration's names.
    const TestValue values[] = {I1(-3),    UI1(200),   I2(-300),     UI2(60000), I4(-7),     UI4(4000000000u),
                                Int(9),    Uint(10),   R4(2.5f),     R8(-1.25),  Bool(true), Text(L"12"),
                                Text(L""), NullText(), Text(L"a|b"), Empty()};
    // Walks the class IDs and passes over those without a kind. That makes at most 25 IDs, 3 flag
    // settings and 16 values, or 1200 combinations.
    for (DWORD id = 66; id <= 90; ++id) {
        const std::optional<DataTypeKind> kind = DataTypeKindFromClassId(id);
        if (!kind)
            continue;
        for (DWORD flags : {DWORD(0), DWORD(kPropFlagUseMin), DWORD(kPropFlagUseMax)}) {
            FakeSite site;
            site.limits = {flags, L"0", L"5"};
            site.enumeration = std::vector<EnumEntry>{{L"a", 1}, {L"b", 2}};
            for (const TestValue& value : values) {
                // The promise goes one way: false only means that the value has to be coerced, not
                // that coercion would change it, so such values are not compared.
                if (!CoercesToItself(*kind, value.Get(), flags))
                    continue;
                SCOPED_TRACE(::testing::Message()
                             << "kind " << id << ", flags " << flags << ", type " << value.Get().vt);
                TestValue coerced;
                ASSERT_EQ(CoerceValue(*kind, value.Get(), coerced.Out(), site), S_OK);
                EXPECT_TRUE(SameValue(coerced.Get(), value.Get()));
            }
        }
    }
    // The values that streams hold most are taken: numbers of their own type and texts.
    EXPECT_TRUE(CoercesToItself(DataTypeKind::Long, I4(1).Get(), 0));
    EXPECT_TRUE(CoercesToItself(DataTypeKind::Text, Text(L"x").Get(), 0));
    // Even 1 is not taken once a limit flag is set: the function gets the flags but not the
    // limits, so it cannot know whether the value lies within them.
    EXPECT_FALSE(CoercesToItself(DataTypeKind::Long, I4(1).Get(), kPropFlagUseMax));
    // A null text is not taken as it is, unlike the text above, so a reader has to send it through
    // the coercion.
    EXPECT_FALSE(CoercesToItself(DataTypeKind::Text, NullText().Get(), 0));
}

} // namespace
