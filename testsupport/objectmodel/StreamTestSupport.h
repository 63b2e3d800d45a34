// A tree with classes whose objects carry values and class data, and helpers
// to write object streams, take them apart and describe trees, for the tests
// of object streams, copies and merges.
#pragma once

#include "EventTestSupport.h"
#include "streams/GrowingStream.h"
#include "streams/ObjectStreamFormat.h"
#include "StreamHelpers.h"

#include <cstring>
#include <string>
#include <vector>

namespace kinovane::testing {

// An object with class data: a short text written after its values.
class CPayloadObject : public CUserObject {
public:
    // DefineNativeClass gets this factory for the class Item, so objects of that class are
    // CPayloadObject records. The cast in StreamTest::Payload relies on it.
    static CUserObject* Make() { return new CPayloadObject(); }
    std::string payload;

    HRESULT SaveExtraData(IStream* stream) noexcept override
    {
        // The helper reports success as 0, which becomes S_OK here. It gets no length, so the text
        // ends at the first zero character of the payload.
        return WriteCountedString(stream, payload.c_str()) == 0 ? S_OK : E_FAIL;
    }
    HRESULT LoadExtraData(IStream* stream, DWORD) noexcept override
    {
        // A payload must fit this buffer with its terminator to come back whole. The member is
        // assigned after a successful read, so a failed load leaves the old payload in place.
        char text[kRecordNameBuffer];
        if (ReadCountedString(stream, text, sizeof text) != 0)
            return E_FAIL;
        payload = text;
        return S_OK;
    }
};

using Bytes = std::vector<unsigned char>;

// A stream whose every method answers E_NOTIMPL: a test overrides the few it
// needs to stand in for a stream that fails its own way.
class CStubStream : public CComObject<IStream, Alias<ISequentialStream, IStream>> {
public:
    // The count is not written either, so a caller that adds it up must have set it beforehand.
    STDMETHODIMP Read(void*, ULONG, ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void*, ULONG, ULONG*) noexcept override { return E_NOTIMPL; }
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

// Makes a memory stream positioned at its start and ready to read. Empty input skips the write,
// because data() of an empty vector may be null.
inline ComPtr<IStream> StreamOf(const Bytes& bytes)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.put()), S_OK);
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    }
    // The write left the position behind the last byte; without this a reader would find nothing.
    RewindStream(stream.Get());
    return stream;
}

// Reads the whole stream whatever its position was, and leaves it at the start, so the caller's
// position is lost. A read that fails ends the loop like the end of the stream, and the bytes
// gathered so far are returned.
inline Bytes BytesOf(IStream* stream)
{
    Bytes bytes;
    RewindStream(stream);
    unsigned char chunk[4096];
    ULONG read = 0;
    // With 5000 bytes the reads give 4096, then 904, then 0, which ends the loop. Only the first
    // `read` bytes of the chunk are fresh.
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    RewindStream(stream);
    return bytes;
}

// Little-endian fields appended one after the other.
struct ByteWriter {
    Bytes bytes;
    // Copies the value as it lies in memory, which is little-endian on Windows: 0x1234 is appended
    // as 34 12.
    ByteWriter& U16(uint16_t value) { return Raw(&value, 2); }
    ByteWriter& U32(uint32_t value) { return Raw(&value, 4); }
    // Appends the characters alone; a length or terminator that the format needs is written
    // separately.
    ByteWriter& Text(const std::string& text) { return Raw(text.data(), text.size()); }
    ByteWriter& Raw(const void* data, size_t size)
    {
        const auto* first = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), first, first + size);
        return *this;
    }
};

// Copies the field out with memcpy because an offset in a stream need not be aligned for T. The
// caller keeps offset + sizeof(T) within the size of bytes.
template <typename T>
T FieldAt(const Bytes& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}
// Overwrites in place and does not grow the vector. T is deduced from the value, so its type
// decides how many bytes change: uint16_t(1) changes two, a plain 1 changes four.
template <typename T>
void SetFieldAt(Bytes& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

class StreamTest : public EventTest {
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        // The class comes first, since the properties are added to it.
        item_ = DefineNativeClass(L"Item", &CPayloadObject::Make);
        count_ = AddProperty(item_.Get(), L"Count", L"Long", 0, L"0");
        label_ = AddProperty(item_.Get(), L"Label", L"Text");
        key_ = AddProperty(item_.Get(), L"Key", L"Long", kPropID, L"0");
    }

    // The object must be of class item_, because the payload is set through the cast in Payload.
    ComPtr<IUserObject> MakeItem(IUserObject* parent, const wchar_t* name, LONG count, const wchar_t* label,
                                 const char* payload = "", LONG key = 0)
    {
        ComPtr<IUserObject> item = Create(parent, name, item_.Get());
        SetValue(item.Get(), L"Count", Var(count));
        SetValue(item.Get(), L"Label", Var(label));
        SetValue(item.Get(), L"Key", Var(key));
        Payload(item.Get()) = payload;
        return item;
    }
    // Takes a temporary Var, which lives until the call has ended and then frees its content. The
    // & gives the VARIANT inside it.
    static void SetValue(IUserObject* object, const wchar_t* name, Var&& value)
    {
        EXPECT_EQ(object->SetValueByName(name, &value), S_OK) << name;
    }
    // The cast is unchecked: pass objects of class item_ only. Describe tests IsInstanceOf before
    // it comes here.
    std::string& Payload(IUserObject* object) { return static_cast<CPayloadObject*>(Record(object))->payload; }

    // The object written into a new memory stream, rewound.
    static ComPtr<IStream> Write(IUserObject* object, DWORD copyFlags = kCopyAttributes | kCopyChildren)
    {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateMemoryStream(stream.put()), S_OK);
        EXPECT_EQ(object->CopyToStream(stream.Get(), copyFlags), S_OK);
        RewindStream(stream.Get());
        return stream;
    }

    // Name, flags, values and class data of an object and its subtree, in order.
    std::wstring Describe(IUserObject* object)
    {
        std::wstring text = NameOf(object);
        DWORD flags = 0;
        object->GetFlags(0xFFFFFFFF, &flags);
        text += L"[" + std::to_wstring(flags) + L"]";
        if (object->IsInstanceOf(item_.Get()) == S_OK) {
            for (const wchar_t* name : {L"Count", L"Label", L"Key"}) {
                Var value;
                object->GetValueByName(name, &value);
                // Converts in place so that numbers and texts print alike; a value that does not
                // end up as a BSTR is shown as a question mark.
                VariantChangeType(&value, &value, 0, VT_BSTR);
                text += std::wstring(L" ") + name + L"=" + (V_VT(&value) == VT_BSTR ? V_BSTR(&value) : L"?");
            }
            const std::string& payload = Payload(object);
            text += L" '" + std::wstring(payload.begin(), payload.end()) + L"'";
        }
        std::wstring children;
        ComPtr<IUserObject> child;
        // The next sibling goes into its own pointer, so that child keeps its object alive during
        // the call. The loop ends at the first result other than S_OK. Each level of the tree
        // takes a recursive call; a parent A with children B and C, without flags, gives "A[0]
        // (B[0], C[0])".
        for (HRESULT hr = object->GetFirstChild(child.put()); hr == S_OK;) {
            children += (children.empty() ? L"" : L", ") + Describe(child.Get());
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
        return children.empty() ? text : text + L" (" + children + L")";
    }

    // The whole tree and the number of registered objects: what a refused read must not change.
    std::wstring TreeState()
    {
        // The count also shows objects that stay registered without being reachable from the top,
        // which the description alone would miss.
        return Describe(top_.Get()) + L" #" + std::to_wstring(rootRecord_->IdTable().ObjectCount());
    }

    // The IDs of an object and its descendants in pre-order.
    std::vector<DWORD> SubtreeIDs(IUserObject* object)
    {
        std::vector<DWORD> ids;
        Record(object)->Walk([&ids](CUserObject* o, WalkVisitor&) {
            ids.push_back(o->ID());
            return S_OK;
        });
        return ids;
    }

    ComPtr<IUserClass> item_;
    ComPtr<IUserProperty> count_, label_, key_;
};

} // namespace kinovane::testing
