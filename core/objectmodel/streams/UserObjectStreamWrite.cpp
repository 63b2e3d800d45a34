// Writing objects as object streams: CopyToStream and the writing steps of
// the object base.
#include "tree/UserObject.h"

#include "tree/Locks.h"
#include "streams/ObjectStreamWriter.h"
#include "streams/StreamHelpers.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

namespace {

// The name as ANSI bytes of at most 63, cut between characters.
std::string RecordName(const std::wstring& name)
{
    std::wstring_view text = CutName(name);
    for (;;) {
        std::string bytes(text.size() * 2 + 1, '\0');
        const int written = text.empty() ? 0
                                         : WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes.data(),
                                                               int(bytes.size()), nullptr, nullptr);
        bytes.resize(size_t(written > 0 ? written : 0));
        if (bytes.size() < kRecordNameBuffer || text.empty())
            return bytes;
        // Too long in a multi-byte code page: drop one character (a surrogate pair whole).
        size_t drop = 1;
        if (text.size() >= 2 && IS_LOW_SURROGATE(text.back()) && IS_HIGH_SURROGATE(text[text.size() - 2]))
            drop = 2;
        text.remove_suffix(drop);
    }
}

// The number of saved objects below `top`, or nothing when a saved object
// lies deeper than the reader reads: the writer accepts only the trees that
// read back. Walks without recursion, so that any depth is measured safely.
std::optional<size_t> CountPersisted(CUserObject* top)
{
    size_t count = 0;
    int depth = 0;
    CUserObject* at = top->FirstChild();
    if (at)
        depth = 1;
    while (at) {
        bool descend = false;
        if (!(at->Flags() & kFlagNoPersist)) {
            if (depth > kMaxStreamDepth)
                return std::nullopt;
            ++count;
            descend = at->FirstChild() != nullptr;
        }
        if (descend) {
            at = at->FirstChild();
            ++depth;
            continue;
        }
        while (at != top && !at->NextSibling()) {
            at = at->Parent();
            --depth;
        }
        at = at == top ? nullptr : at->NextSibling();
    }
    return count;
}

} // namespace

STDMETHODIMP CUserObject::CopyToStream(IStream* pstm, DWORD copyFlags) noexcept
{
    return WriteToStream(pstm, copyFlags, false);
}

HRESULT CUserObject::WriteToStream(IStream* pstm, DWORD copyFlags, bool trial) noexcept
{
    if (!pstm)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        CTreeLockGuard lock;
        if (flags_ & kFlagNoPersist)
            return E_FAIL;
        size_t count = 1;
        if (copyFlags & kCopyChildren) {
            const std::optional<size_t> below = CountPersisted(this);
            if (!below)
                return kErrStreamTooDeep;
            count += *below;
        }
        CObjectStreamWriter writer(pstm, copyFlags, root_);
        if (trial)
            writer.SetTrial();
        if (HRESULT hr = writer.Begin(count); FAILED(hr))
            return hr;
        std::optional<size_t> previous;
        if (HRESULT hr = WriteSubtree(writer, previous); FAILED(hr))
            return hr;
        return writer.Finish();
    });
}

HRESULT CUserObject::WriteSubtree(CObjectStreamWriter& writer, std::optional<size_t>& previous) noexcept
{
    if (flags_ & kFlagNoPersist)
        return S_OK;
    IStream* stream = writer.Stream();
    const size_t index = writer.TakeEntry();
    writer.Entry(index).recordPosition = LONG(GetStreamPos(stream));
    const DWORD classID = class_ ? class_->ID() : kNoID;
    if (HRESULT hr = WriteExact(stream, &classID, sizeof classID); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteRecordHeader(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = SaveAttributes(writer, index); FAILED(hr))
        return hr;
    if ((writer.CopyFlags() & kCopyChildren) && firstChild_)
        if (HRESULT hr = WriteChildren(writer, index); FAILED(hr))
            return hr;
    if (previous)
        writer.Entry(*previous).nextSibling = writer.PositionOf(index);
    previous = index;
    return S_OK;
}

HRESULT CUserObject::WriteRecordHeader(IStream* stream) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        // The saving mark is never stored.
        const DWORD fields[2] = {id_, flags_ & ~DWORD(kFlagSaving)};
        if (HRESULT hr = WriteExact(stream, fields, sizeof fields); FAILED(hr))
            return hr;
        return WriteCountedString(stream, RecordName(name_).c_str()) == 0 ? S_OK : E_FAIL;
    });
}

HRESULT CUserObject::SaveAttributes(CObjectStreamWriter& writer, size_t entry) noexcept
{
    IStream* stream = writer.Stream();
    writer.Entry(entry).propertyTablePosition = LONG(GetStreamPos(stream));
    if (HRESULT hr = SavePropertyTable(writer, entry); FAILED(hr))
        return hr;
    writer.Entry(entry).extraDataPosition = LONG(GetStreamPos(stream));
    if (HRESULT hr = SaveExtraData(stream); FAILED(hr))
        return hr;
    if (root_ && !writer.IsTrial())
        root_->FireSerialize(this, stream, kObjectStreamVersion, false);
    return S_OK;
}

HRESULT CUserObject::SavePropertyTable(CObjectStreamWriter& writer, size_t entry) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        IStream* stream = writer.Stream();
        const std::vector<PersistedProperty>* properties = nullptr;
        if (HRESULT hr = writer.PersistedProperties(class_, properties); FAILED(hr))
            return hr;
        writer.Entry(entry).propertyCount = DWORD(properties->size());
        const DWORD tablePosition = GetStreamPos(stream);
        std::vector<PropertyTablePair> pairs(properties->size());
        const ULONG tableSize = ULONG(pairs.size() * sizeof(PropertyTablePair));
        if (HRESULT hr = WriteExact(stream, pairs.data(), tableSize); FAILED(hr))
            return hr;
        size_t filled = 0;
        for (const PersistedProperty& property : *properties) {
            VARIANT value;
            VariantInit(&value);
            // Values that cannot be read have no pair; the unused pairs stay (-1, -1) at the end.
            if (GetValueInternal(property.face.Get(), 2, &value) != S_OK)
                continue;
            pairs[filled].propertyID = property.record->ID();
            pairs[filled].valuePosition = GetStreamPos(stream);
            ++filled;
            const HRESULT saved = property.dataType->SaveValue(stream, &value);
            VariantClear(&value);
            if (FAILED(saved))
                return saved;
        }
        const DWORD end = GetStreamPos(stream);
        if (HRESULT hr = SeekStream(stream, tablePosition); FAILED(hr))
            return hr;
        if (HRESULT hr = WriteExact(stream, pairs.data(), tableSize); FAILED(hr))
            return hr;
        return SeekStream(stream, end);
    });
}

HRESULT CUserObject::WriteChildren(CObjectStreamWriter& writer, size_t entry) noexcept
{
    std::optional<size_t> previous;
    for (CUserObject* child = firstChild_; child; child = child->next_) {
        if (HRESULT hr = child->WriteSubtree(writer, previous); FAILED(hr))
            return hr;
        if (previous && writer.Entry(entry).firstChild == kNoPosition)
            writer.Entry(entry).firstChild = writer.PositionOf(*previous);
    }
    return S_OK;
}

} // namespace kinovane
