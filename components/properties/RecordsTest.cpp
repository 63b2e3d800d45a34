// The string and value records: their bytes, their round trips, and the
// refusal of every truncated or corrupted record with the destination left
// as it was.
#include "EveryPrefix.h"
#include "PropertiesTestSupport.h"
#include "Records.h"

#include <olectl.h>

namespace kinovane::testing {
namespace {

using properties::ReadStringRecord;
using properties::ReadValueRecord;
using properties::WriteStringRecord;
using properties::WriteValueRecord;

using Bytes = std::vector<std::uint8_t>;

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. A
// failed write is reported here, and the caller goes on with whatever bytes the stream holds.
Bytes ValueBytes(const VARIANT& value)
{
    ComPtr<IStream> stream = NewStream();
    EXPECT_EQ(WriteValueRecord(&value, stream.Get()), S_OK);
    return BytesOf(stream.Get());
}

Bytes StringBytes(BSTR text)
{
    ComPtr<IStream> stream = NewStream();
    EXPECT_EQ(WriteStringRecord(text, stream.Get()), S_OK);
    return BytesOf(stream.Get());
}

// Only the type is set; the caller fills in the payload. These plain VARIANTs are never cleared in
// this file, so a string or object pointer put into one is borrowed and must stay alive in its
// CBstr or ComPtr.
VARIANT Value(VARTYPE type)
{
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = type;
    return value;
}

// A value a reader must leave alone when it refuses.
struct Sentinel {
    CVariant value;
    Sentinel()
    {
        V_VT(&value.Get()) = VT_I4;
        V_I4(&value.Get()) = 0x5A5A;
    }
    // Both type and number are compared, so a reader that clears its destination before it fails
    // is caught as surely as one that stores a wrong value.
    bool Unchanged() const { return V_VT(&value.Get()) == VT_I4 && V_I4(&value.Get()) == 0x5A5A; }
};

// VT_DISPATCH and a null CLSID.
Bytes NullObjectBytes()
{
    // Two bytes of type and sixteen of CLSID make 18. VT_DISPATCH is 9, and its low byte comes
    // first.
    Bytes bytes(18, 0x00);
    bytes[0] = 0x09;
    return bytes;
}

// Copying a case copies the VARIANT's pointer, not the string behind it, so the table must not
// outlive the strings it was built from.
struct ByteCase {
    const char* name;
    VARIANT value;
    Bytes bytes;
};

TEST(PropertyRecords, ValuesAreWrittenInTheirStoredLayout)
{
    // The decimal is stored as text and the expected bytes contain a full stop, so the result must
    // not depend on the decimal separator of the machine's locale.
    PinEnglishLocale();
    CBstr ab = Bstr(L"ab");
    VARIANT i4 = Value(VT_I4);
    V_I4(&i4) = 7;
    VARIANT text = Value(VT_BSTR);
    V_BSTR(&text) = ab.Get();
    VARIANT nullText = Value(VT_BSTR);
    V_BSTR(&nullText) = nullptr;
    VARIANT yes = Value(VT_BOOL);
    V_BOOL(&yes) = VARIANT_TRUE;
    VARIANT byte = Value(VT_UI1);
    V_UI1(&byte) = 0xAB;
    VARIANT real = Value(VT_R8);
    V_R8(&real) = 1.0;
    VARIANT nothing = Value(VT_DISPATCH);
    V_DISPATCH(&nothing) = nullptr;
    // A type outside the table goes as its text.
    VARIANT decimal = Value(VT_DECIMAL);
    VarDecFromR8(12.5, &V_DECIMAL(&decimal));
    // A DECIMAL overlays the whole VARIANT, its first word lying on the type word. The conversion
    // may therefore overwrite the type, which has to be set after it, not before.
    V_VT(&decimal) = VT_DECIMAL;
    // The string lengths count bytes with the terminator: "ab" is 2 * 2 + 2 = 6, and "12.5" is 4 *
    // 2 + 2 = 10, or 0x0A. VARIANT_TRUE is -1, hence FF FF, and the double 1.0 is
    // 0x3FF0000000000000 with its low byte first.
    const ByteCase cases[] = {
        {"VT_I4 7", i4, {0x03, 0x00, 0x07, 0x00, 0x00, 0x00}},
        {"\"ab\"", text, {0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x00, 0x00}},
        {"null BSTR", nullText, {0x08, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"VT_BOOL true", yes, {0x0B, 0x00, 0xFF, 0xFF}},
        {"VT_UI1", byte, {0x11, 0x00, 0xAB}},
        {"VT_R8 1.0", real, {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"null object", nothing, NullObjectBytes()},
        {"VT_DECIMAL 12.5",
         decimal,
         {0x0E, 0x00, 0x0A, 0x00, 0x00, 0x00, '1', 0x00, '2', 0x00, '.', 0x00, '5', 0x00, 0x00, 0x00}},
    };
    for (const ByteCase& c : cases)
        EXPECT_EQ(ValueBytes(c.value), c.bytes) << c.name;
}

TEST(PropertyRecords, StringsKeepEmbeddedZerosAndTellEmptyFromNull)
{
    EXPECT_EQ(StringBytes(nullptr), (Bytes{0, 0, 0, 0}));
    CBstr empty = Bstr(L"");
    // Length 2 is the terminator alone, which is what keeps an empty string apart from the length
    // 0 of a null one.
    EXPECT_EQ(StringBytes(empty.Get()), (Bytes{2, 0, 0, 0, 0, 0}));

    // The explicit length 3 keeps the "b" behind the zero; a copy that stops at the first zero
    // would hold just "a". The comparison below gives its length for the same reason.
    CBstr withZero(SysAllocStringLen(L"a\0b", 3));
    ComPtr<IStream> stream = StreamOf(StringBytes(withZero.Get()));
    CBstr read;
    ASSERT_EQ(ReadStringRecord(read.put(), stream.Get()), S_OK);
    EXPECT_EQ(TextOfBstr(read.Get()), std::wstring(L"a\0b", 3));

    stream = StreamOf(StringBytes(empty.Get()));
    ASSERT_EQ(ReadStringRecord(read.put(), stream.Get()), S_OK);
    // SysStringLen answers 0 for a null string too, so the length check alone could not tell the
    // two apart.
    ASSERT_NE(read.Get(), nullptr);
    EXPECT_EQ(SysStringLen(read.Get()), 0u);

    stream = StreamOf(StringBytes(nullptr));
    ASSERT_EQ(ReadStringRecord(read.put(), stream.Get()), S_OK);
    EXPECT_EQ(read.Get(), nullptr);
}

TEST(PropertyRecords, ValuesReadBackAsTheyWereWritten)
{
    PinEnglishLocale();
    VARIANT yes = Value(VT_BOOL);
    V_BOOL(&yes) = VARIANT_TRUE;
    VARIANT decimal = Value(VT_DECIMAL);
    VarDecFromR8(12.5, &V_DECIMAL(&decimal));
    V_VT(&decimal) = VT_DECIMAL;
    VARIANT big = Value(VT_I8);
    // Too large for 32 bits and negative, so a lost upper half or sign would show.
    V_I8(&big) = -1234567890123LL;
    VARIANT money = Value(VT_CY);
    // A currency counts ten-thousandths: 123456 is 12.3456, which uses all four decimals.
    V_CY(&money).int64 = 123456;
    VARIANT empty = Value(VT_EMPTY);
    for (const VARIANT& value : {yes, decimal, big, money, empty}) {
        ComPtr<IStream> stream = StreamOf(ValueBytes(value));
        CVariant read;
        ASSERT_EQ(ReadValueRecord(&read.Get(), stream.Get()), S_OK) << V_VT(&value);
        EXPECT_EQ(V_VT(&read.Get()), V_VT(&value));
        // VarCmp can find values of different types equal, so the type is compared separately
        // above. The cast is needed because VarCmp takes pointers to non-const.
        EXPECT_EQ(VarCmp(&read.Get(), const_cast<VARIANT*>(&value), LOCALE_USER_DEFAULT, 0), VARCMP_EQ) << V_VT(&value);
    }
    ComPtr<IStream> stream = StreamOf(ValueBytes(yes));
    CVariant read;
    ASSERT_EQ(ReadValueRecord(&read.Get(), stream.Get()), S_OK);
    // The stored word itself matters here: true has to come back as -1, and a 1 would fail.
    EXPECT_EQ(V_BOOL(&read.Get()), VARIANT_TRUE);
}

TEST(PropertyRecords, ObjectsAreRestoredThroughTheirOwnStreams)
{
    auto collection = MakeProperties<IQdCollection>(CLSID_QdCollection);
    ASSERT_TRUE(collection);
    VARIANT item = Value(VT_I4);
    V_I4(&item) = 42;
    // One item is enough to tell a restored collection from one that was merely created anew and
    // left empty.
    ASSERT_EQ(collection->Add(&item), S_OK);
    VARIANT value = Value(VT_DISPATCH);
    V_DISPATCH(&value) = collection.Get();

    ComPtr<IStream> stream = StreamOf(ValueBytes(value));
    CVariant read;
    ASSERT_EQ(ReadValueRecord(&read.Get(), stream.Get()), S_OK);
    ASSERT_EQ(V_VT(&read.Get()), VT_DISPATCH);
    ComPtr<IQdCollection> copy;
    ASSERT_EQ(V_DISPATCH(&read.Get())->QueryInterface(__uuidof(IQdCollection), copy.put_void()), S_OK);
    // A different pointer shows that the object was rebuilt from the stream and not handed back.
    EXPECT_NE(copy.Get(), collection.Get());
    LONG count = 0;
    copy->get_Count(&count);
    EXPECT_EQ(count, 1);

    V_DISPATCH(&value) = nullptr;
    stream = StreamOf(ValueBytes(value));
    // The destination still holds the restored collection, so the null object must replace it.
    ASSERT_EQ(ReadValueRecord(&read.Get(), stream.Get()), S_OK);
    EXPECT_EQ(V_VT(&read.Get()), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&read.Get()), nullptr);
}

TEST(PropertyRecords, EveryTruncatedRecordIsRefusedAndLeavesTheValue)
{
    auto collection = MakeProperties<IQdCollection>(CLSID_QdCollection);
    CBstr text = Bstr(L"text");
    VARIANT item = Value(VT_BSTR);
    V_BSTR(&item) = text.Get();
    collection->Add(&item);
    VARIANT object = Value(VT_DISPATCH);
    V_DISPATCH(&object) = collection.Get();
    VARIANT real = Value(VT_R8);
    V_R8(&real) = 2.5;
    VARIANT decimal = Value(VT_DECIMAL);
    VarDecFromI4(17, &V_DECIMAL(&decimal));
    V_VT(&decimal) = VT_DECIMAL;
    // The four values cover the layout's different payloads: a string record, an object with its
    // own stream, fixed-size bytes and a number kept as text. The double, for example, takes 2 + 8
    // = 10 bytes.
    for (const VARIANT& value : {item, object, real, decimal}) {
        const Bytes valid = ValueBytes(value);
        Sentinel sentinel;
        ExpectEveryPrefixRefused(valid, [&](std::span<const std::uint8_t> bytes) {
            ComPtr<IStream> stream = StreamOf(bytes);
            CVariant scratch;
            // Each attempt starts from a fresh copy, so damage done by one refused read cannot
            // hide or cause a failure in the next.
            VariantCopy(&scratch.Get(), &sentinel.value.Get());
            const bool accepted = ReadValueRecord(&scratch.Get(), stream.Get()) == S_OK;
            // The old value has to survive a refusal only; an accepted read replaces it.
            if (!accepted && !(V_VT(&scratch.Get()) == VT_I4 && V_I4(&scratch.Get()) == 0x5A5A))
                ADD_FAILURE() << "a refused read changed the value";
            return accepted;
        });
        EXPECT_TRUE(sentinel.Unchanged());
    }
}

struct CorruptCase {
    const char* name;
    Bytes bytes;
};

TEST(PropertyRecords, CorruptedRecordsAreRefused)
{
    Bytes unknownClass = {0x09, 0x00};
    const GUID stranger = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The GUID's bytes are appended as they lie in memory. The record is as long as that of a null
    // object, 2 + 16 bytes, but names a class.
    unknownClass.insert(unknownClass.end(), reinterpret_cast<const std::uint8_t*>(&stranger),
                        reinterpret_cast<const std::uint8_t*>(&stranger) + sizeof stranger);
    // The flags sit in the high byte of the type word, which is stored second: VT_I4 | VT_BYREF is
    // 0x4003, written 03 40. The string without terminator has a valid length of 4, but its last
    // code unit is 0x62 and not 0.
    const CorruptCase cases[] = {
        {"string of length 1", {0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x61}},
        {"string of odd length", {0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00}},
        {"string without terminator", {0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00}},
        {"string past the end", {0x08, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x61, 0x00, 0x00, 0x00}},
        {"VT_BYREF", {0x03, 0x40, 0x07, 0x00, 0x00, 0x00}},
        {"VT_ARRAY", {0x03, 0x20, 0x07, 0x00, 0x00, 0x00}},
        {"VT_VECTOR", {0x03, 0x10, 0x07, 0x00, 0x00, 0x00}},
        {"unknown type", {0x49, 0x00, 0x07, 0x00, 0x00, 0x00}},
        {"VT_VARIANT by value", {0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"text that is no number", {0x0E, 0x00, 0x06, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00}},
        {"object of a class nobody trusts", unknownClass},
    };
    for (const CorruptCase& c : cases) {
        Sentinel sentinel;
        ComPtr<IStream> stream = StreamOf(c.bytes);
        EXPECT_TRUE(FAILED(ReadValueRecord(&sentinel.value.Get(), stream.Get()))) << c.name;
        EXPECT_TRUE(sentinel.Unchanged()) << c.name;
    }
}

TEST(PropertyRecords, ValuesNoRecordCanHoldAreRefusedBeforeAnythingIsWritten)
{
    LONG number = 3;
    VARIANT byReference = Value(VT_I4 | VT_BYREF);
    V_I4REF(&byReference) = &number;
    VARIANT nullValue = Value(VT_NULL);
    // No payload is set, so the writer has to refuse this value by its type alone.
    VARIANT record = Value(VT_RECORD);
    for (const VARIANT& value : {byReference, nullValue, record}) {
        ComPtr<IStream> stream = NewStream();
        EXPECT_TRUE(FAILED(WriteValueRecord(&value, stream.Get()))) << V_VT(&value);
        // An empty stream proves that not even the type word went out before the refusal.
        EXPECT_TRUE(BytesOf(stream.Get()).empty()) << V_VT(&value);
    }
    // An object that cannot persist fails the save.
    auto loader = MakeProperties<IQdComObjectLoader>(CLSID_QdComObjectLoader);
    VARIANT object = Value(VT_DISPATCH);
    V_DISPATCH(&object) = loader.Get();
    ComPtr<IStream> stream = NewStream();
    EXPECT_TRUE(FAILED(WriteValueRecord(&object, stream.Get())));
    // The object's inability to persist must be found before its type and CLSID are written, or
    // half a record would remain.
    EXPECT_TRUE(BytesOf(stream.Get()).empty());
}

} // namespace
} // namespace kinovane::testing
