// Writing objects as object streams: CopyToStream and the writing steps of
// the object base.
#include "tree/UserObject.h"

#include "tree/Locks.h"
#include "streams/ObjectStreamWriter.h"
#include "StreamHelpers.h"
#include "classes/UserClassRoot.h"
#include "classes/PlainObject.h"
#include "values/ValueNodePool.h"
#include "tree/SubtreeWalk.h"
#include "tree/WorkMemory.h"
#include "TextConversion.h"

#include <optional>
#include <vector>

namespace kinovane {

namespace {

// The name as ANSI bytes of at most 63, cut between characters.
std::string RecordName(const std::wstring& name)
{
    std::wstring_view text = CutName(name);
    for (;;) {
        std::string bytes = WideToAnsi(text);
        if (bytes.size() < kRecordNameBuffer || text.empty())
            return bytes;
        // Too long in a multi-byte code page: drop one character (a surrogate pair whole).
        size_t drop = 1;
        if (text.size() >= 2 && IS_LOW_SURROGATE(text.back()) && IS_HIGH_SURROGATE(text[text.size() - 2]))
            drop = 2;
        text.remove_suffix(drop);
    }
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
        const bool children = (copyFlags & kCopyChildren) != 0;
        CObjectStreamWriter writer(pstm, copyFlags, root_);
        if (trial)
            writer.SetTrial();
        if (HRESULT hr = writer.Begin(children ? CountSavedObjects(this) : 1); FAILED(hr))
            return hr;
        // The subtree is walked without recursion, so that a chain of any
        // depth is written on any stack. Each written object keeps a level
        // here until its subtree is done: its entry, and the entry of its
        // last written child, which the next written child follows.
        struct Level {
            std::optional<size_t> entry;
            std::optional<size_t> lastChild;
        };
        WorkVector<Level> levels;
        HRESULT result = S_OK;
        VisitSubtree(
            this,
            [&](CUserObject* object) {
                if (object->flags_ & kFlagNoPersist) {
                    levels.push_back({});
                    return VisitNext::SkipChildren;
                }
                const size_t index = writer.TakeEntry();
                if (HRESULT hr = object->WriteObjectRecord(writer, index); FAILED(hr)) {
                    result = hr;
                    return VisitNext::Stop;
                }
                if (!levels.empty()) {
                    Level& parent = levels.back();
                    if (parent.lastChild)
                        writer.Entry(*parent.lastChild).nextSibling = writer.PositionOf(index);
                    else
                        writer.Entry(*parent.entry).firstChild = writer.PositionOf(index);
                    parent.lastChild = index;
                }
                levels.push_back({index, std::nullopt});
                return children ? VisitNext::Children : VisitNext::SkipChildren;
            },
            [&](CUserObject*) { levels.pop_back(); });
        if (FAILED(result))
            return result;
        return writer.Finish();
    });
}

HRESULT CUserObject::WriteObjectRecord(CObjectStreamWriter& writer, size_t index) noexcept
{
    IStream* stream = writer.Stream();
    writer.Entry(index).recordPosition = LONG(GetStreamPos(stream));
    const DWORD classID = class_ ? class_->ID() : kNoID;
    if (HRESULT hr = WriteExact(stream, &classID, sizeof classID); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteRecordHeader(stream); FAILED(hr))
        return hr;
    return SaveAttributes(writer, index);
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
        std::vector<PropertyTablePair> pairs;
        pairs.swap(writer.PairBuffer());
        struct GiveBack {
            std::vector<PropertyTablePair>& pairs;
            CObjectStreamWriter& writer;
            ~GiveBack() { pairs.swap(writer.PairBuffer()); }
        } giveBack{pairs, writer};
        pairs.assign(properties->size(), PropertyTablePair{});
        const ULONG tableSize = ULONG(pairs.size() * sizeof(PropertyTablePair));
        if (HRESULT hr = WriteExact(stream, pairs.data(), tableSize); FAILED(hr))
            return hr;
        // A plain object's GetValueInternal is the object base's: a value in
        // its list is what it would hand out, and is written without a copy.
        const bool plain = IsPlainObject(*this);
        size_t filled = 0;
        for (const PersistedProperty& property : *properties) {
            if (plain && property.savesInPlace && !(property.propFlags & kPropEmulated)) {
                if (CValueNode* node = FindValueNode(property.record)) {
                    pairs[filled].propertyID = property.record->ID();
                    pairs[filled].valuePosition = GetStreamPos(stream);
                    ++filled;
                    if (HRESULT saved = property.dataType->SaveValue(stream, &node->value); FAILED(saved))
                        return saved;
                    continue;
                }
            }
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

} // namespace kinovane
