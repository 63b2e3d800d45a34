/*
 * Builds the row tree from the loader's data caches and flattens it into the list the window
 * shows. Build makes the category rows first, then hangs each property below its category, with
 * options and sub-properties added recursively, and ends with Relist. The tree owns its rows until
 * the next Clear or Build, which invalidates every row pointer held elsewhere. Values are mostly
 * read late, by Initialise, which the window calls when it draws a row. Index lookups work on the
 * flattened list, so a change of expansion must be followed by Relist.
 */
#include "ListRows.h"

#include "BrowserSettings.h"
#include "TypeCache.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <algorithm>

namespace kinovane::properties {

namespace {

std::wstring TextOf(BSTR text)
{
    // The length comes from the BSTR itself, so embedded null characters survive, and a null
    // string becomes an empty one.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// Whether `row` goes before `before` under the mode: `row` moves towards
// the front while it compares less than or equal.
bool NotAfter(const CListRow& row, const CListRow& before, int mode)
{
    switch (mode) {
    case 1:
        return row.name <= before.name;
    case 2:
        return row.sortKey <= before.sortKey;
    case 3:
        return row.typeName <= before.typeName;
    default:
        // In source order a new row never moves forward, so it stays where it was appended.
        return false;
    }
}

// The objects of a collection that answer Interface (items held as
// VT_DISPATCH or VT_UNKNOWN); others are skipped.
template <class Interface>
std::vector<ComPtr<Interface>> ItemsOf(IQdCollection* collection)
{
    std::vector<ComPtr<Interface>> items;
    LONG count = 0;
    if (!collection || FAILED(collection->get_Count(&count)))
        return items;
    for (LONG i = 0; i < count; ++i) {
        CVariant item;
        if (FAILED(collection->Item(i, item.put())))
            continue;
        const VARTYPE type = V_VT(&item.Get());
        // V_UNKNOWN serves both kinds: IDispatch derives from IUnknown and the two pointers share
        // the same place in the variant.
        if ((type != VT_DISPATCH && type != VT_UNKNOWN) || !V_UNKNOWN(&item.Get()))
            continue;
        ComPtr<Interface> object;
        if (SUCCEEDED(V_UNKNOWN(&item.Get())->QueryInterface(__uuidof(Interface), object.put_void())) && object)
            items.push_back(std::move(object));
    }
    return items;
}

bool HasItems(IQdCollection* collection)
{
    LONG count = 0;
    return collection && SUCCEEDED(collection->get_Count(&count)) && count > 0;
}

} // namespace

// Appends the row, then shifts larger or equal neighbours back until its place is found. With keys
// 10, 20, 30 in mode 2, a new 20 passes 30 and the old 20 and stops behind 10. The row's compared
// fields must be filled in before the call.
void InsertSorted(CListRow& parent, CListRow* row, int mode)
{
    row->parent = &parent;
    auto& children = parent.children;
    children.push_back(row);
    std::size_t at = children.size() - 1;
    while (at > 0 && NotAfter(*row, *children[at - 1], mode)) {
        children[at] = children[at - 1];
        --at;
    }
    children[at] = row;
}

CRowTree::CRowTree()
{
    Clear();
}

void CRowTree::Clear() noexcept
{
    // The visible list goes first, as it holds plain pointers into the rows freed next.
    visible_.clear();
    rows_.clear();
    rows_.push_back(std::make_unique<CListRow>());
    root_ = rows_.back().get();
}

// The row is owned at once but has no parent until InsertSorted links it. Each row is allocated on
// its own, so its address stays the same while the owning vector grows.
CListRow* CRowTree::NewRow(RowKind kind)
{
    rows_.push_back(std::make_unique<CListRow>());
    CListRow* row = rows_.back().get();
    row->kind = kind;
    return row;
}

void CRowTree::Build(const RowSources& sources)
{
    Clear();
    const BrowserSettings& settings = *sources.settings;
    const bool categorize = settings.categorize != 0;
    std::vector<ComPtr<IQdDataCache>> caches;
    LONG cacheCount = 0;
    if (sources.loader && SUCCEEDED(sources.loader->GetDataCacheCount(&cacheCount)))
        for (LONG i = 0; i < cacheCount; ++i) {
            ComPtr<IQdDataCache> cache;
            if (SUCCEEDED(sources.loader->GetDataCache(i, cache.put())) && cache)
                caches.push_back(std::move(cache));
        }
    if (categorize)
        for (const auto& cache : caches) {
            // The count starts at 0, so a failed call leaves nothing to loop over.
            LONG count = 0;
            cache->GetCategoryCount(&count);
            for (LONG i = 0; i < count; ++i) {
                ComPtr<IQdCategory> category;
                if (FAILED(cache->GetCategory(i, category.put())) || !category)
                    continue;
                CListRow* row = NewRow(RowKind::Category);
                CBstr name;
                BestEffort(category->get_Name(name.put()));
                row->name = TextOf(name.Get());
                BestEffort(category->get_CategoryID(&row->categoryId));
                // Sort mode 2 therefore orders categories by their ID, as it orders properties by
                // theirs.
                row->sortKey = row->categoryId;
                BestEffort(category->get_Picture(row->picture.put()));
                row->initialised = true;
                InsertSorted(*root_, row, settings.sortCategories);
            }
        }
    for (const auto& cache : caches) {
        LONG count = 0;
        cache->GetPropertyCount(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdProperty> property;
            if (FAILED(cache->GetProperty(i, property.put())) || !property)
                continue;
            // A property whose category has no row stays at the top level. If two caches bring the
            // same category ID, the first such row in display order receives the properties of
            // both.
            CListRow* parent = root_;
            if (categorize) {
                LONG id = 0;
                BestEffort(property->get_CategoryID(&id));
                if (CListRow* category = FindCategory(id))
                    parent = category;
            }
            AddProperty(*parent, property.Get(), sources);
        }
    }
    if (categorize) {
        auto& top = root_->children;
        // Walking backwards keeps the indexes still to be visited valid after an erase. The
        // removed row only leaves the list; its memory stays with the tree until Clear.
        for (std::size_t i = top.size(); i-- > 0;)
            if (top[i]->kind == RowKind::Category && top[i]->children.empty())
                top.erase(top.begin() + std::ptrdiff_t(i));
    }
    Relist();
    if (visible_.empty()) {
        // The placeholder carries no property, which is how the window's Rebuild tells it from a
        // real row and leaves it unselected.
        CListRow* placeholder = NewRow(RowKind::Property);
        placeholder->name = L"no properties";
        placeholder->initialised = true;
        InsertSorted(*root_, placeholder, 0);
        Relist();
    }
}

// Adds one property and everything below it, calling itself for sub-properties. A hidden property
// returns before that step, so its sub-properties get no rows either.
void CRowTree::AddProperty(CListRow& parent, IQdProperty* property, const RowSources& sources)
{
    LONG flags = 0;
    BestEffort(property->get_Flags(&flags));
    if (flags & kPropertyHidden)
        return;
    CListRow* row = NewRow(RowKind::Property);
    row->property = ComPtr<IQdProperty>(property);
    row->flags = flags;
    BestEffort(property->get_ID(&row->sortKey));
    CBstr name, typeName;
    BestEffort(property->get_Name(name.put()));
    BestEffort(property->get_TypeName(typeName.put()));
    row->name = TextOf(name.Get());
    row->typeName = TextOf(typeName.Get());
    // Keeps a missing type name apart from an empty one, as both give the same string.
    row->hasTypeName = typeName.Get() != nullptr;
    // The row is placed only now because sorting compares the name, key and type name read above.
    InsertSorted(parent, row, sources.settings->sortProperties);
    row->type = sources.types->Find(typeName.Get());
    const SHORT variantMode = sources.settings->showVariantButton;
    if (variantMode != 0 && row->type) {
        ComPtr<IQdPropertyTypeVariant> variant;
        if (SUCCEEDED(row->type->QueryInterface(__uuidof(IQdPropertyTypeVariant), variant.put_void())) && variant) {
            // Initialise may swap the row's type for one derived for its property page, so it runs
            // before the type's name is read for the button test.
            Initialise(*row, sources);
            CBstr typeText;
            BestEffort(row->type->get_Name(typeText.put()));
            // Mode 1 gives each such row the button. Other non-zero modes want a type name that is
            // not empty and does not begin with a brace: \"Size\" passes, \"{Size}\" does not.
            row->variantButton =
                variantMode == 1 || (typeText.Get() && SysStringLen(typeText.Get()) > 0 && typeText.Get()[0] != L'{');
        }
    }
    if (row->type) {
        ComPtr<IQdPropertyTypeEnum> enumType;
        SHORT display = 0;
        if (SUCCEEDED(row->type->QueryInterface(__uuidof(IQdPropertyTypeEnum), enumType.put_void())) && enumType &&
            SUCCEEDED(enumType->get_Display(&display)) && display == 1)
            AddOptions(*row, row->type.Get());
    }
    ComPtr<IQdCollection> subProperties;
    if (SUCCEEDED(property->get_Properties(subProperties.put())))
        for (const auto& sub : ItemsOf<IQdProperty>(subProperties.Get()))
            AddProperty(*row, sub.Get(), sources);
}

void CRowTree::AddOptions(CListRow& row, IQdPropertyType* type)
{
    // The property's own options, else its type's.
    ComPtr<IQdCollection> options;
    BestEffort(row.property->get_Enums(options.put()));
    if (!HasItems(options.Get())) {
        options = nullptr;
        BestEffort(type->get_Enums(options.put()));
    }
    for (const auto& entry : ItemsOf<IQdEnum>(options.Get())) {
        CListRow* option = NewRow(RowKind::Option);
        CBstr name;
        BestEffort(entry->get_Name(name.put()));
        option->name = TextOf(name.Get());
        BestEffort(entry->get_Value(option->value.put()));
        BestEffort(entry->get_Picture(option->picture.put()));
        // With the parent's property and flags, picking the option writes to the right object and
        // a read-only property has read-only options.
        option->property = row.property;
        option->flags = row.flags;
        option->initialised = true;
        InsertSorted(row, option, 0);
    }
}

// Reads value and picture once, then, for a property with a page, moves the row to a type that
// carries that page as a popup. If there is no page, type or manager, or the type cannot be saved
// as a stream, the row keeps its type.
void CRowTree::Initialise(CListRow& row, const RowSources& sources)
{
    if (row.initialised)
        return;
    // The flag is set before the reads, so a failed read is not repeated at each paint.
    row.initialised = true;
    if (row.kind != RowKind::Property || !row.property)
        return;
    BestEffort(row.property->get_Value(row.value.put()));
    BestEffort(row.property->get_Picture(row.picture.put()));
    CBstr page;
    BestEffort(row.property->get_PropertyPage(page.put()));
    if (!page.Get() || SysStringLen(page.Get()) == 0 || !row.type || !sources.manager)
        return;
    ComPtr<IPersistStreamInit> persist;
    if (FAILED(row.type->QueryInterface(__uuidof(IPersistStreamInit), persist.put_void())) || !persist)
        return;
    CBstr typeName;
    BestEffort(row.type->get_Name(typeName.put()));
    // Page and type name together form the key, so rows with the same pair share one derived type:
    // page \"Fill\" on type \"Color\" looks for \"FillColor\".
    const std::wstring derivedName = TextOf(page.Get()) + TextOf(typeName.Get());
    bool found = false;
    ComPtr<IQdPropertyType> derived = sources.types->Find(derivedName.c_str(), &found);
    if (!found) {
        derived = nullptr;
        CBstr base;
        BestEffort(row.type->get_BaseClass(base.put()));
        // The manager announces the new type, which joins the cache.
        if (FAILED(sources.manager->AddType(nullptr, base.Get(), derived.put())) || !derived)
            return;
        ComPtr<IStream> stream;
        ComPtr<IPersistStreamInit> target;
        if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())) &&
            SUCCEEDED(persist->Save(stream.Get(), FALSE)) &&
            SUCCEEDED(derived->QueryInterface(__uuidof(IPersistStreamInit), target.put_void()))) {
            // Saving leaves the stream position at the end, so it is wound back before the new
            // type loads the copied state.
            const LARGE_INTEGER start{};
            stream->Seek(start, STREAM_SEEK_SET, nullptr);
            target->Load(stream.Get());
        }
        // Name, GUI type and popup are set after the load, so the copied state cannot replace
        // them.
        CBstr combined(SysAllocString(derivedName.c_str()));
        BestEffort(derived->put_Name(combined.Get()));
        LONG guiType = 0;
        BestEffort(row.type->get_GUIType(&guiType));
        // Adds one bit and keeps the rest: 1 becomes 3, and 2 stays 2.
        BestEffort(derived->put_GUIType(guiType | 2));
        derived->RemoveAllPopups();
        ComPtr<IQdPopupInfo> popup;
        derived->AddPopup(nullptr, page.Get(), popup.put());
    }
    row.type = std::move(derived);
}

void CRowTree::Relist()
{
    visible_.clear();
    for (const CListRow* row : root_->children)
        AppendVisible(*row);
}

void CRowTree::AppendVisible(const CListRow& row)
{
    // A row comes before its children: an expanded A with a1 and a2, followed by a collapsed B,
    // gives A, a1, a2, B.
    visible_.push_back(const_cast<CListRow*>(&row));
    if (row.Expanded())
        for (const CListRow* child : row.children)
            AppendVisible(*child);
}

// Only pointers are compared, so null, a row under a collapsed parent and a row no longer in the
// tree all give -1.
int CRowTree::IndexOf(const CListRow* row) const noexcept
{
    const auto it = std::find(visible_.begin(), visible_.end(), row);
    return it == visible_.end() ? -1 : int(it - visible_.begin());
}

int CRowTree::Depth(const CListRow* row) noexcept
{
    // Starting at -1 makes a top-level row 0 and a property below a category 1. A null row ends as
    // 0 through the final max.
    int depth = -1;
    for (; row && row->kind != RowKind::Root; row = row->parent)
        ++depth;
    return std::max(depth, 0);
}

CListRow* CRowTree::FindFirst(const std::function<bool(const CListRow&)>& match) const
{
    // The stack is filled in reverse so that the first child is popped first. Collapsed rows are
    // searched too, as this walks the tree and not the visible list.
    std::vector<CListRow*> pending(root_->children.rbegin(), root_->children.rend());
    while (!pending.empty()) {
        CListRow* row = pending.back();
        pending.pop_back();
        if (match(*row))
            return row;
        pending.insert(pending.end(), row->children.rbegin(), row->children.rend());
    }
    return nullptr;
}

CListRow* CRowTree::FindByProperty(IUnknown* property) const
{
    if (!property)
        return nullptr;
    return FindFirst([&](const CListRow& row) {
        // The kind is tested because option rows hold the same property as their parent and must
        // not be found in its place.
        return row.kind == RowKind::Property && row.property && SameComObject(row.property.Get(), property);
    });
}

CListRow* CRowTree::FindByName(const wchar_t* name) const
{
    if (!name)
        return nullptr;
    return FindFirst([&](const CListRow& row) {
        return row.kind == RowKind::Property && row.property && _wcsicmp(row.name.c_str(), name) == 0;
    });
}

CListRow* CRowTree::FindCategory(LONG id) const noexcept
{
    for (CListRow* row : root_->children)
        if (row->kind == RowKind::Category && row->categoryId == id)
            return row;
    return nullptr;
}

} // namespace kinovane::properties
