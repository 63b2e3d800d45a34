// The rows of the property list: a tree of categories, properties, their
// sub-properties and the options of enumerations shown as lists, built from
// the loader's data caches and kept in display order under the sort modes.
#pragma once

#include "OleValues.h"
#include "Properties_h.h"
#include "Property.h"
#include "com/ComPtr.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kinovane::properties {

class CTypeCache;
struct BrowserSettings;

enum class RowKind { Root = 0, Property = 1, Category = 2, Option = 3 };

inline constexpr DWORD kRowExpanded = 1;
inline constexpr DWORD kRowSelected = 2;
// A property with this flag gets no row. The loader gives the same bit to
// the members it reads with the type name "ObjectRef".
inline constexpr LONG kPropertyHidden = 1;

struct CListRow {
    RowKind kind = RowKind::Root;
    CListRow* parent = nullptr;
    std::vector<CListRow*> children; // owned by the tree
    DWORD state = kRowExpanded;
    bool initialised = false;
    LONG sortKey = 0;
    LONG categoryId = 0;
    std::wstring name;
    std::wstring typeName;
    bool hasTypeName = false;
    CVariant value;
    ComPtr<IQdProperty> property;
    ComPtr<IQdPropertyType> type;
    ComPtr<IPictureDisp> picture;
    LONG flags = 0;
    bool variantButton = false;

    bool Expanded() const noexcept { return (state & kRowExpanded) != 0; }
    bool Selected() const noexcept { return (state & kRowSelected) != 0; }
    bool ReadOnly() const noexcept { return (flags & kPropertyReadOnly) != 0; }
    bool HasChildren() const noexcept { return !children.empty(); }
};

// Everything the rows need from their surroundings while they are built.
struct RowSources {
    IQdComObjectLoader* loader = nullptr;
    CTypeCache* types = nullptr;
    IQdEditManager* manager = nullptr;
    const BrowserSettings* settings = nullptr;
};

class CRowTree {
public:
    CRowTree();
    CRowTree(const CRowTree&) = delete;
    CRowTree& operator=(const CRowTree&) = delete;

    void Clear() noexcept;
    // Rebuilds every row from the loader's caches: categories (when
    // categorising), then the properties under their categories, empty
    // categories removed; "no properties" when nothing is visible.
    void Build(const RowSources& sources);

    CListRow& Root() noexcept { return *root_; }
    // The rows shown: top-level rows and, below each expanded row, its
    // children, depth first.
    const std::vector<CListRow*>& Visible() const noexcept { return visible_; }
    int VisibleCount() const noexcept { return int(visible_.size()); }
    CListRow* VisibleAt(int index) const noexcept
    {
        return index >= 0 && index < VisibleCount() ? visible_[std::size_t(index)] : nullptr;
    }
    int IndexOf(const CListRow* row) const noexcept;
    // Nesting level of a row (top-level rows 0).
    static int Depth(const CListRow* row) noexcept;
    // Recomputes the visible rows after an expansion changed.
    void Relist();
    // Depth first over every row: the first whose property is that object.
    CListRow* FindByProperty(IUnknown* property) const;
    // Depth first: the first property row whose name equals `name`, case ignored.
    CListRow* FindByName(const wchar_t* name) const;
    // Top-level category row of that ID (only categories are compared).
    CListRow* FindCategory(LONG id) const noexcept;

    // Reads a property row's value and picture and derives its page type
    // (once); placeholder and other rows are left alone.
    void Initialise(CListRow& row, const RowSources& sources);

private:
    // Depth first over every row, in display order.
    CListRow* FindFirst(const std::function<bool(const CListRow&)>& match) const;
    CListRow* NewRow(RowKind kind);
    void AddProperty(CListRow& parent, IQdProperty* property, const RowSources& sources);
    void AddOptions(CListRow& row, IQdPropertyType* type);
    void AppendVisible(const CListRow& row);

    std::vector<std::unique_ptr<CListRow>> rows_;
    CListRow* root_ = nullptr;
    std::vector<CListRow*> visible_;
};

// Places a row among its parent's children under a sort mode (0 source
// order, 1 name, 2 sort key, 3 type name); among equal keys the newer row
// comes first.
void InsertSorted(CListRow& parent, CListRow* row, int mode);

} // namespace kinovane::properties
