// The pass that applies a check tree's choice to an object tree: merging
// another character, exporting part of a character and exporting part of
// the user-interface schema let the user tick the objects that take part.
// The pass walks the tree once; ticked objects get a flag change, unticked
// ones are removed with their subtree (or left alone, when the caller only
// marks). A removed group takes its faces out of the character's default
// mesh, keeping the other faces in their order.
#pragma once

#include "Kinovane_h.h"

#include "com/ComPtr.h"

#include <unordered_map>
#include <vector>

namespace kinovane {

// The ticks of a check tree by object ID. A check tree fills it from its
// items; an object it never showed has no entry and counts as unticked.
class ICheckTable {
public:
    // E_INVALIDARG for a null object.
    virtual HRESULT SetEntry(IUserObject* object, LONG value) noexcept = 0;
    // E_INVALIDARG for a null object, E_FAIL when the object has no entry.
    virtual HRESULT GetEntry(IUserObject* object, LONG* value) noexcept = 0;

protected:
    ~ICheckTable() = default;
};

class CCheckTable final : public ICheckTable {
public:
    HRESULT SetEntry(IUserObject* object, LONG value) noexcept override;
    HRESULT GetEntry(IUserObject* object, LONG* value) noexcept override;

private:
    std::unordered_map<DWORD, LONG> entries_;
};

// What the pass works with: the ticks, and the character whose default mesh
// loses the faces of removed groups (may be null: groups then go without
// touching faces).
struct SelectionPass {
    ICheckTable& checks;
    ICharacter* character = nullptr;
};

// The object's children in order (a snapshot: the tree may change after).
std::vector<ComPtr<IUserObject>> ChildrenOf(IUserObject* object);

// Walks `object` and everything below it. A ticked object gets
// SetFlags(flagMask, flagValue) and its children are walked; an unticked one
// is removed from `parent` when `removeUnchecked` (the root of the walk,
// given without a parent, never is), and walked into when the removal is
// refused or not asked for.
void MergeObjects(const SelectionPass& pass, IUserObject* parent, IUserObject* object, DWORD flagMask, DWORD flagValue,
                  bool removeUnchecked) noexcept;

} // namespace kinovane
