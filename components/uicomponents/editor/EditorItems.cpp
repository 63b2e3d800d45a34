// The editor's compiled copies of its item collections, kept current from
// the collections' change events.
#include "Editor.h"

#include "ItemCollection.h"
#include "com/BestEffort.h"
#include "com/CollectionBatch.h"

#include <algorithm>

namespace kinovane {

namespace {

// SetCollection and IsItemOf index these two tables directly by CollectionKind, so their entries
// must stand in the enum's order. Each holds four entries; kCollectionKinds, KindOf's "no match"
// value, must be ruled out before it is used as an index.
const IID* const kCollectionInterfaces[] = {&__uuidof(IQdColoredTextCollection), &__uuidof(IQdTextBlockCollection),
                                            &__uuidof(IQdLineMarkerCollection), &__uuidof(IQdEventStringCollection)};
const IID* const kItemInterfaces[] = {&__uuidof(IQdColoredText), &__uuidof(IQdTextBlock), &__uuidof(IQdLineMarker),
                                      &__uuidof(IQdEventString)};

// COM promises the same IUnknown pointer for an object whichever of its interfaces is asked, so
// the result can be compared by pointer. A null object gives a null identity.
ComPtr<IUnknown> ItemIdentity(IUnknown* object) noexcept
{
    ComPtr<IUnknown> identity;
    if (object)
        BestEffort(object->QueryInterface(IID_IUnknown, identity.put_void()));
    return identity;
}

// Reads one string property through a member pointer. The getter's result is not looked at: text
// starts null, so a getter that leaves it untouched reports present as false and yields the
// conversion of a null BSTR. The BSTR belongs to the caller and is freed here once converted.
// Among the callers, only the text block case in AddEntry acts on present.
template <class Interface, class Getter>
std::string ReadText(Interface* item, Getter getter, bool* present)
{
    BSTR text = nullptr;
    (item->*getter)(&text);
    *present = text != nullptr;
    std::string out = BstrToAnsi(text);
    SysFreeString(text);
    return out;
}

// Linear search by COM identity, which AddEntry stored in each entry's item. The argument must
// come from ItemIdentity, as another interface pointer of the same object may differ in value.
// Gives list.end() when the item has no entry.
template <class Entry>
auto FindEntry(std::vector<std::unique_ptr<Entry>>& list, IUnknown* identity)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const std::unique_ptr<Entry>& e) { return e->item == ComPtr<IUnknown>(identity); });
}

} // namespace

// Swaps in a new collection: the old event connection goes first, then the old entries, then the
// new items are read and the new connection is made. A null collection just leaves the kind empty.
// One that lacks the expected interface is still stored, but is neither enumerated nor listened
// to, and the call returns S_OK all the same.
HRESULT CEditor::SetCollection(CollectionKind kind, IDispatch* collection) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        collectionAdvise_[kind].reset();
        collections_[kind] = ComPtr<IDispatch>(collection);
        DropEntries(kind);
        if (!collection)
            return S_OK;
        ComPtr<IDispatch> typed;
        if (FAILED(collection->QueryInterface(*kCollectionInterfaces[kind], typed.put_void())))
            return S_OK;
        VARIANT enumerator;
        VariantInit(&enumerator);
        DISPPARAMS none = {};
        // The enumerator is read as a property through IDispatch::Invoke. It may come back as
        // VT_UNKNOWN or VT_DISPATCH; both keep their pointer in the same union slot, so V_UNKNOWN
        // reads either.
        if (SUCCEEDED(typed->Invoke(4, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &enumerator, nullptr, nullptr)) &&
            (V_VT(&enumerator) == VT_UNKNOWN || V_VT(&enumerator) == VT_DISPATCH) && V_UNKNOWN(&enumerator)) {
            ComPtr<IEnumVARIANT> items;
            if (SUCCEEDED(V_UNKNOWN(&enumerator)->QueryInterface(IID_IEnumVARIANT, items.put_void()))) {
                VARIANT item;
                VariantInit(&item);
                // Next returns S_FALSE at the end, which stops the loop. Passing null for the
                // fetched count is allowed because one item is asked for at a time.
                while (items->Next(1, &item, nullptr) == S_OK) {
                    if (V_VT(&item) == VT_DISPATCH && V_DISPATCH(&item))
                        AddEntry(kind, V_DISPATCH(&item));
                    // Releases the reference Next handed over, before the VARIANT is filled again;
                    // without it each round would leak one item.
                    VariantClear(&item);
                }
            }
        }
        VariantClear(&enumerator);
        // Connected only after the existing items were read, so later change events build on a
        // filled list.
        collectionAdvise_[kind].reset(new (std::nothrow) CSinkAdvise(
            collection, static_cast<IQdCollectionEvents*>(this), __uuidof(IQdCollectionEvents)));
        return S_OK;
    });
}

void CEditor::DropEntries(CollectionKind kind)
{
    switch (kind) {
    case kColoredTexts:
        colouring_.words.clear();
        lines_.MarkRecolour(0);
        break;
    case kTextBlocks:
        colouring_.blocks.clear();
        colouring_.occurrences.clear();
        lines_.MarkRecolour(0);
        break;
    case kLineMarkers:
        // Lines keep raw pointers to the marker entries, which painting follows, so each marker is
        // detached before clear() destroys it.
        for (const auto& marker : colouring_.markers)
            colouring_.Detach(marker.get());
        colouring_.markers.clear();
        break;
    case kEventStrings:
        colouring_.eventStrings.clear();
        break;
    default:
        break;
    }
}

// Tells by interface whether an object is an item of this kind; null is not. The kind must be a
// real one, since it indexes the table.
bool CEditor::IsItemOf(CollectionKind kind, IDispatch* item) const noexcept
{
    ComPtr<IUnknown> typed;
    return item && SUCCEEDED(item->QueryInterface(*kItemInterfaces[kind], typed.put_void()));
}

// Copies an item's properties into a new entry, so painting does not have to call back into the
// item. The entry joins its list only after it has been read, so an early return leaves the list
// as it was. Each value is preset before its getter runs, and that preset stands when the getter
// fails without writing.
void CEditor::AddEntry(CollectionKind kind, IDispatch* item)
{
    ComPtr<IUnknown> identity = ItemIdentity(item);
    bool present = false;
    switch (kind) {
    case kColoredTexts:
    case kEventStrings: {
        auto entry = std::make_unique<editor::WordEntry>();
        VARIANT_BOOL caseSensitive = VARIANT_TRUE;
        if (kind == kColoredTexts) {
            ComPtr<IQdColoredText> text;
            if (FAILED(item->QueryInterface(__uuidof(IQdColoredText), text.put_void())))
                return;
            entry->text = ReadText(text.Get(), &IQdColoredText::get_Text, &present);
            OLE_COLOR colour = editor::kWindowText;
            BestEffort(text->get_TextColor(&colour));
            entry->textColour = colour;
            colour = editor::kNoColour;
            BestEffort(text->get_BackColor(&colour));
            entry->backColour = colour;
            BestEffort(text->get_CaseSensitive(&caseSensitive));
        } else {
            ComPtr<IQdEventString> text;
            if (FAILED(item->QueryInterface(__uuidof(IQdEventString), text.put_void())))
                return;
            entry->text = ReadText(text.Get(), &IQdEventString::get_Text, &present);
            BestEffort(text->get_CaseSensitive(&caseSensitive));
        }
        // Compared with VARIANT_FALSE rather than VARIANT_TRUE, so a getter that writes 1 instead
        // of -1 still counts as true.
        entry->caseSensitive = caseSensitive != VARIANT_FALSE;
        entry->item = identity;
        // Words and event strings go where InsertOrdered puts them, unlike blocks and markers,
        // which are appended. A changed text can therefore mean a new place in the list.
        editor::CColouring::InsertOrdered(kind == kColoredTexts ? colouring_.words : colouring_.eventStrings,
                                          std::move(entry));
        if (kind == kColoredTexts) {
            lines_.MarkRecolour(0);
            InvalidateAll();
        }
        break;
    }
    case kTextBlocks: {
        ComPtr<IQdTextBlock> block;
        if (FAILED(item->QueryInterface(__uuidof(IQdTextBlock), block.put_void())))
            return;
        auto entry = std::make_unique<editor::BlockEntry>();
        bool hasEnd = false;
        entry->begin = ReadText(block.Get(), &IQdTextBlock::get_BlockBegin, &present);
        entry->end = ReadText(block.Get(), &IQdTextBlock::get_BlockEnd, &hasEnd);
        // A block needs both delimiters. If either getter leaves a null string, the block gets no
        // entry and colours nothing.
        if (!present || !hasEnd)
            return;
        OLE_COLOR colour = editor::kWindowText;
        BestEffort(block->get_TextColor(&colour));
        entry->textColour = colour;
        colour = editor::kNoColour;
        BestEffort(block->get_BackColor(&colour));
        entry->backColour = colour;
        VARIANT_BOOL flag = VARIANT_TRUE;
        BestEffort(block->get_CaseSensitive(&flag));
        entry->caseSensitive = flag != VARIANT_FALSE;
        flag = VARIANT_TRUE;
        BestEffort(block->get_AllowColoring(&flag));
        entry->allowColouring = flag != VARIANT_FALSE;
        flag = VARIANT_TRUE;
        BestEffort(block->get_MultiLine(&flag));
        entry->multiLine = flag != VARIANT_FALSE;
        entry->item = identity;
        // Appended at the end, which RefreshEntry relies on to find the new copy. The rescan
        // follows the insertion so that it takes this block into account.
        colouring_.blocks.push_back(std::move(entry));
        colouring_.RescanBlocks(0);
        lines_.MarkRecolour(0);
        InvalidateAll();
        break;
    }
    case kLineMarkers: {
        ComPtr<IQdLineMarker> marker;
        if (FAILED(item->QueryInterface(__uuidof(IQdLineMarker), marker.put_void())))
            return;
        auto entry = std::make_unique<editor::MarkerEntry>();
        LONG value = 0;
        BestEffort(marker->get_ID(&value));
        entry->id = value;
        value = 0;
        BestEffort(marker->get_LineNumber(&value));
        entry->line = value;
        if (entry->line < 0 || entry->line >= lines_.Count())
            return;
        OLE_COLOR colour = editor::kNoColour;
        BestEffort(marker->get_TextColor(&colour));
        entry->textColour = colour;
        colour = editor::kNoColour;
        BestEffort(marker->get_BackColor(&colour));
        entry->backColour = colour;
        ComPtr<IPictureDisp> picture;
        BestEffort(marker->get_Picture(picture.put()));
        if (picture)
            BestEffort(picture->QueryInterface(IID_IPicture, entry->picture.put_void()));
        entry->item = identity;
        // The raw pointer is taken first because the move leaves entry null. It stays valid
        // afterwards, as moving a unique_ptr hands over ownership without moving the object.
        editor::MarkerEntry* attached = entry.get();
        colouring_.markers.push_back(std::move(entry));
        colouring_.Attach(attached);
        InvalidateLines(attached->line, attached->line);
        break;
    }
    default:
        break;
    }
}

// Undoes AddEntry for one item. An item without an entry, such as a marker outside the text, is
// passed over without repainting.
void CEditor::RemoveEntry(CollectionKind kind, IDispatch* item)
{
    ComPtr<IUnknown> identity = ItemIdentity(item);
    switch (kind) {
    case kColoredTexts:
    case kEventStrings: {
        auto& list = kind == kColoredTexts ? colouring_.words : colouring_.eventStrings;
        auto found = FindEntry(list, identity.Get());
        if (found == list.end())
            return;
        list.erase(found);
        if (kind == kColoredTexts) {
            lines_.MarkRecolour(0);
            InvalidateAll();
        }
        break;
    }
    case kTextBlocks: {
        auto found = FindEntry(colouring_.blocks, identity.Get());
        if (found == colouring_.blocks.end())
            return;
        colouring_.blocks.erase(found);
        colouring_.occurrences.clear();
        colouring_.RescanBlocks(0);
        lines_.MarkRecolour(0);
        InvalidateAll();
        break;
    }
    case kLineMarkers: {
        auto found = FindEntry(colouring_.markers, identity.Get());
        if (found == colouring_.markers.end())
            return;
        // Both values are copied out first, because Detach may change the entry and erase destroys
        // it. A marker that was not attached to a line needs no repaint.
        const bool attached = (*found)->attached;
        const int line = (*found)->line;
        colouring_.Detach(found->get());
        colouring_.markers.erase(found);
        if (attached)
            InvalidateLines(line, line);
        break;
    }
    default:
        break;
    }
}

// Finds which of the editor's collections sent an event, by COM identity. kCollectionKinds means
// none of them, and callers must test for it before using the result.
CEditor::CollectionKind CEditor::KindOf(IDispatch* collection) const noexcept
{
    for (int kind = 0; kind < kCollectionKinds; ++kind)
        if (collections_[kind] && SameComObject(collections_[kind].Get(), collection))
            return static_cast<CollectionKind>(kind);
    return kCollectionKinds;
}

// A change event names the item but not its collection, so the lists are searched in turn: words,
// blocks, event strings. Whatever is in none of them is treated as a marker, unless
// renumberingMarkers_ is set, in which case the event is ignored.
void CEditor::RefreshEntry(IDispatch* item)
{
    ComPtr<IUnknown> identity = ItemIdentity(item);
    if (FindEntry(colouring_.words, identity.Get()) != colouring_.words.end()) {
        // Removed and added again rather than edited, so that a changed text is placed anew by
        // InsertOrdered.
        RemoveEntry(kColoredTexts, item);
        AddEntry(kColoredTexts, item);
    } else if (auto block = FindEntry(colouring_.blocks, identity.Get()); block != colouring_.blocks.end()) {
        // Read again in place: the blocks keep their collection order.
        const size_t at = static_cast<size_t>(block - colouring_.blocks.begin());
        // With blocks A B C and B changed, AddEntry makes A B C B'; the swap gives A B' C B and
        // pop_back drops the old B. If AddEntry refuses the item, the last entry is C and the old
        // B is erased instead. The size test covers a changed block that is already last, where
        // back() would be the old entry itself.
        AddEntry(kTextBlocks, item);
        if (colouring_.blocks.size() > at + 1 && colouring_.blocks.back()->item == identity) {
            std::swap(colouring_.blocks[at], colouring_.blocks.back());
            colouring_.blocks.pop_back();
        } else {
            colouring_.blocks.erase(colouring_.blocks.begin() + at);
        }
        // AddEntry rescanned while the old and new copies were both listed, so the occurrences are
        // cleared and built again from the final list.
        colouring_.occurrences.clear();
        colouring_.RescanBlocks(0);
        lines_.MarkRecolour(0);
        InvalidateAll();
    } else if (FindEntry(colouring_.eventStrings, identity.Get()) != colouring_.eventStrings.end()) {
        RemoveEntry(kEventStrings, item);
        AddEntry(kEventStrings, item);
    } else if (!renumberingMarkers_) {
        // A marker is read again, perhaps onto another line; one that was
        // outside the text may now be inside it.
        RemoveEntry(kLineMarkers, item);
        if (IsItemOf(kLineMarkers, item) && collections_[kLineMarkers]) {
            // An item that has left the collection may still report changes. It is added again
            // only if Find succeeds and also gives an index, so -1 stands for "not found".
            LONG index = -1;
            ComPtr<IQdLineMarkerCollection> markers;
            if (SUCCEEDED(collections_[kLineMarkers].As(&markers)) && SUCCEEDED(markers->Find(item, &index)) &&
                index >= 0)
                AddEntry(kLineMarkers, item);
        }
    }
}

// The changed property's id, name and value are ignored; the whole item is read again.
STDMETHODIMP CEditor::ItemChanged(IDispatch* item, DISPID, LPCWSTR, VARIANT*, LONG) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (item)
            RefreshEntry(item);
        return S_OK;
    });
}

STDMETHODIMP CEditor::ItemAdded(IDispatch* collection, IDispatch* item, LONG) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        const CollectionKind kind = KindOf(collection);
        if (kind != kCollectionKinds && IsItemOf(kind, item))
            AddEntry(kind, item);
        return S_OK;
    });
}

STDMETHODIMP CEditor::ItemRemoved(IDispatch* collection, IDispatch* item) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        const CollectionKind kind = KindOf(collection);
        // Unlike ItemAdded, no interface check is needed, since the item is looked up by identity
        // alone.
        if (kind != kCollectionKinds && item)
            RemoveEntry(kind, item);
        return S_OK;
    });
}

STDMETHODIMP CEditor::Batch(LONG count, QdCollectionChange* changes) noexcept
{
    return DeliverCollectionBatch(*this, count, changes);
}

// Generates a property's getter and putref. The getter clears *out first and returns S_OK even
// when no collection is set, so callers must test the pointer; QueryInterface adds the reference
// the caller then owns. The setter goes through SetCollection, which keeps entries and event
// connection in step.
#define KV_COLLECTION(Name, Interface, kind)                                                                           \
    STDMETHODIMP CEditor::get_##Name(Interface** out) noexcept                                                         \
    {                                                                                                                  \
        if (!out)                                                                                                      \
            return E_POINTER;                                                                                          \
        *out = nullptr;                                                                                                \
        if (collections_[kind])                                                                                        \
            collections_[kind]->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(out));                    \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP CEditor::putref_##Name(Interface* value) noexcept                                                     \
    {                                                                                                                  \
        return SetCollection(kind, value);                                                                             \
    }

// Each interface here must match the kCollectionInterfaces entry of its kind, or SetCollection
// would store the collection without reading it.
KV_COLLECTION(ColoredText, IQdColoredTextCollection, kColoredTexts)
KV_COLLECTION(TextBlocks, IQdTextBlockCollection, kTextBlocks)
KV_COLLECTION(LineMarkers, IQdLineMarkerCollection, kLineMarkers)
KV_COLLECTION(EventStrings, IQdEventStringCollection, kEventStrings)

} // namespace kinovane
