// Writing a root's schema back as schema XML: to streams, to a text and to
// files, and clearing the marks the host sets on the objects it saves.
#include "classes/UserClassRoot.h"

#include "tree/Locks.h"
#include "schema/SchemaText.h"
#include "schema/XmlElementWriter.h"
#include "FileSave.h"
#include "GlobalMemory.h"
#include "TextConversion.h"

#include <vector>

namespace kinovane {

namespace {

// Objects flagged NoPersist are left out of saved schemas.
constexpr DWORD kSaveMask = kFlagNoPersist;

// A seek by zero bytes from the current position moves nothing and reports where the stream
// stands.
HRESULT StreamPosition(IStream* stream, ULONGLONG& position) noexcept
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{};
    const HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &at);
    position = at.QuadPart;
    return hr;
}

// Without a record the tag is bare. With one, each text is cut to 63 bytes before it is escaped,
// so the cut cannot split an entity such as &amp; and the escaped text may be longer than 63.
std::string SchemaStartTag(const SchemaExtensionRecord* record)
{
    if (!record)
        return "<schema>\n";
    return "<schema name=\"" + EscapeXmlText(CutText(record->name, 63)) + "\" guid=\"" +
           EscapeXmlText(CutText(record->guid, 63)) + "\" version=\"" + EscapeXmlText(CutText(record->version, 63)) +
           "\" >\n";
}

} // namespace

// Writes the start tag, the children of the schema object and the end tag at the stream's current
// position. Mask and value select objects by their flags: kFlagNoPersist with 0 leaves out objects
// that carry the flag. A failure part way leaves what was already written in the stream, which is
// why the text and file variants go through a memory stream of their own.
HRESULT CUserClassRoot::WriteSchemaXml(IStream* stream, ULONG* size, DWORD mask, DWORD value, bool insertAfter,
                                       const SchemaExtensionRecord* record) noexcept
{
    // Cleared before the first check, so each failing path reports 0 bytes.
    if (size)
        *size = 0;
    if (!stream)
        return E_FAIL;
    // Building the tag and growing the list can throw, while this method is noexcept.
    return ComBoundary([&]() -> HRESULT {
        ULONGLONG start = 0;
        if (HRESULT hr = StreamPosition(stream, start); FAILED(hr))
            return hr;
        if (HRESULT hr = WriteExact(stream, SchemaStartTag(record)); FAILED(hr))
            return hr;
        {
            // Held while the children are collected and written, so the elements come from one
            // state of the tree. The end tag needs no lock.
            CTreeLockGuard lock;
            if (!schema_)
                return E_FAIL;
            // Holds a reference to each child, so the loop below does not depend on the sibling
            // links while it writes.
            std::vector<ComPtr<IUserObject>> children;
            for (CUserObject* child = schema_->FirstChild(); child; child = child->NextSibling())
                children.emplace_back(child->AsUserObject());
            for (const ComPtr<IUserObject>& child : children) {
                CUserObject* childRecord = FindObject(child.Get());
                int depth = 1;
                if (childRecord)
                    if (HRESULT hr = childRecord->WriteXmlElement(stream, depth, mask, value, insertAfter, record);
                        FAILED(hr))
                        return hr;
            }
        }
        if (HRESULT hr = WriteExact(stream, "</schema>\n"); FAILED(hr))
            return hr;
        ULONGLONG end = 0;
        if (HRESULT hr = StreamPosition(stream, end); FAILED(hr))
            return hr;
        // The difference counts this call's bytes alone, even if the stream already held data.
        if (size)
            *size = ULONG(end - start);
        return S_OK;
    });
}

STDMETHODIMP CUserClassRoot::SaveSchemaXMLToStream(IStream* pstm, ULONG* pSize) noexcept
{
    return WriteSchemaXml(pstm, pSize, kSaveMask, 0, true, nullptr);
}

STDMETHODIMP CUserClassRoot::GetSchemaXML(BSTR* pbstrXML) noexcept
{
    if (!pbstrXML)
        return E_POINTER;
    *pbstrXML = nullptr;
    ComPtr<IStream> stream;
    // TRUE ties the memory to the stream: the last release of the stream frees it.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())))
        return E_OUTOFMEMORY;
    ULONG size = 0;
    if (HRESULT hr = SaveSchemaXMLToStream(stream.Get(), &size); FAILED(hr))
        return hr;
    HGLOBAL memory = nullptr;
    if (HRESULT hr = GetHGlobalFromStream(stream.Get(), &memory); FAILED(hr))
        return hr;
    // Declared after the stream, so it is destroyed before the stream frees the memory.
    const CGlobalLock locked(memory);
    const char* bytes = reinterpret_cast<const char*>(locked.Data());
    if (!bytes)
        return E_OUTOFMEMORY;
    *pbstrXML = AnsiToBstr(std::string_view(bytes, size));
    return *pbstrXML ? S_OK : E_OUTOFMEMORY;
}

// The whole document is built in memory first, so an error while writing the XML returns before
// the target file is touched.
HRESULT CUserClassRoot::SaveSchemaXMLFile(const wchar_t* path, DWORD mask, DWORD value, bool insertAfter,
                                          const SchemaExtensionRecord* record) noexcept
{
    if (!path || !*path)
        return E_INVALIDARG;
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())))
        return E_OUTOFMEMORY;
    ULONG size = 0;
    if (HRESULT hr = WriteSchemaXml(stream.Get(), &size, mask, value, insertAfter, record); FAILED(hr))
        return hr;
    HGLOBAL memory = nullptr;
    if (HRESULT hr = GetHGlobalFromStream(stream.Get(), &memory); FAILED(hr))
        return hr;
    const CGlobalLock locked(memory);
    // A null pointer matters only if there are bytes to write.
    if (!locked.Data() && size)
        return E_OUTOFMEMORY;
    // A failed write never leaves the target half-written.
    return SaveFileReplacing(path, [&](HANDLE file) { return WriteAllBytes(file, locked.Data(), size); });
}

// Takes the marked bits off the objects once a save selected by them is done; other flags stay as
// they are.
HRESULT CUserClassRoot::ClearSchemaFlags(DWORD mask) noexcept
{
    CTreeLockGuard lock;
    if (!schema_)
        return E_FAIL;
    return schema_->Walk([mask](CUserObject* object, WalkVisitor&) {
        object->SetFlags(mask, 0);
        return S_OK;
    });
}

} // namespace kinovane
