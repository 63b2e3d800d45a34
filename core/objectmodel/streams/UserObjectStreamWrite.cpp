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
#include "WorkMemory.h"
#include "TextConversion.h"

#include <cstring>
#include <optional>
#include <vector>

namespace kinovane {

namespace {

// The name as ANSI bytes of at most 63, cut between characters, appended
// to `out` after its UI4 length.
void AppendRecordName(const std::wstring& name, std::vector<uint8_t>& out)
{
    std::wstring_view text = CutName(name);
    const size_t countAt = out.size();
    for (;;) {
        out.resize(countAt + sizeof(DWORD));
        if (FAILED(AppendToCodePage(text, CP_ACP, out)))
            break; // a name the system refuses is written empty
        const size_t size = out.size() - countAt - sizeof(DWORD);
        if (size < kRecordNameBuffer || text.empty())
            break;
        // Too long in a multi-byte code page: drop one character (a surrogate pair whole).
        size_t drop = 1;
        if (text.size() >= 2 && IS_LOW_SURROGATE(text.back()) && IS_HIGH_SURROGATE(text[text.size() - 2]))
            drop = 2;
        text.remove_suffix(drop);
    }
    const DWORD size = DWORD(out.size() - countAt - sizeof(DWORD));
    std::memcpy(out.data() + countAt, &size, sizeof size);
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
    writer.Entry(index).recordPosition = LONG(writer.Position());
    const DWORD classID = class_ ? class_->ID() : kNoID;
    if (HRESULT hr = writer.Append(&classID, sizeof classID); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteRecordHeader(writer); FAILED(hr))
        return hr;
    if (HRESULT hr = SaveAttributes(writer, index); FAILED(hr))
        return hr;
    return writer.RecordDone();
}

HRESULT CUserObject::WriteRecordHeader(CObjectStreamWriter& writer) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        // The saving mark is never stored.
        const DWORD fields[2] = {id_, flags_ & ~DWORD(kFlagSaving)};
        if (HRESULT hr = writer.Append(fields, sizeof fields); FAILED(hr))
            return hr;
        std::vector<uint8_t>& out = writer.Tail();
        AppendRecordName(name_, out);
        writer.TailDone();
        return S_OK;
    });
}

HRESULT CUserObject::SaveAttributes(CObjectStreamWriter& writer, size_t entry) noexcept
{
    writer.Entry(entry).propertyTablePosition = LONG(writer.Position());
    if (HRESULT hr = SavePropertyTable(writer, entry); FAILED(hr))
        return hr;
    writer.Entry(entry).extraDataPosition = LONG(writer.Position());
    IStream* stream = writer.Stream();
    if (HRESULT hr = SaveExtraData(stream); FAILED(hr))
        return hr;
    if (root_ && !writer.IsTrial())
        root_->FireSerialize(this, stream, kObjectStreamVersion, false);
    return S_OK;
}

HRESULT CUserObject::SavePropertyTable(CObjectStreamWriter& writer, size_t entry) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        const std::vector<PersistedProperty>* properties = nullptr;
        if (HRESULT hr = writer.PersistedProperties(class_, properties); FAILED(hr))
            return hr;
        writer.Entry(entry).propertyCount = DWORD(properties->size());
        const DWORD tablePosition = writer.Position();
        std::vector<PropertyTablePair> pairs;
        pairs.swap(writer.PairBuffer());
        struct GiveBack {
            std::vector<PropertyTablePair>& pairs;
            CObjectStreamWriter& writer;
            ~GiveBack() { pairs.swap(writer.PairBuffer()); }
        } giveBack{pairs, writer};
        pairs.assign(properties->size(), PropertyTablePair{});
        const size_t tableSize = pairs.size() * sizeof(PropertyTablePair);
        if (HRESULT hr = writer.Append(pairs.data(), tableSize); FAILED(hr))
            return hr;
        // A plain object's GetValueInternal is the object base's: a value in
        // its list is what it would hand out, and is written without a copy.
        const bool plain = IsPlainObject(*this);
        size_t filled = 0;
        for (const PersistedProperty& property : *properties) {
            if (plain && property.ownDataType && !(property.propFlags & kPropEmulated)) {
                if (CValueNode* node = FindValueNode(property.record)) {
                    pairs[filled].propertyID = property.record->ID();
                    pairs[filled].valuePosition = writer.Position();
                    ++filled;
                    if (HRESULT saved = writer.AppendValue(property, node->value); FAILED(saved))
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
            pairs[filled].valuePosition = writer.Position();
            ++filled;
            const HRESULT saved = writer.AppendValue(property, value);
            VariantClear(&value);
            if (FAILED(saved))
                return saved;
        }
        return writer.Patch(tablePosition, pairs.data(), tableSize);
    });
}

} // namespace kinovane
