// The base of every object that an element of the markup can stand for.
#pragma once

#include "UiValues.h"

#include <cstddef>
#include <string>
#include <vector>

class CXmlElement;

namespace kinovane {

class CUiEventBinding;
class CUiListenerRecord;
class CUiHotkey;

// Owns the event bindings, listener records and hotkeys it creates; listener
// records point at other nodes without owning them. UI thread only.
class CUiNode {
public:
    CUiNode() = default;
    CUiNode(const CUiNode&) = delete;
    CUiNode& operator=(const CUiNode&) = delete;
    // Unbinds and deletes the bindings and listener records, then the hotkeys.
    virtual ~CUiNode();

    // Builds this node's subtree from a markup file: the tree first, then the
    // attributes. A file that cannot be read or parsed adds nothing; answers 1.
    virtual int Load(const char* path);
    // A path beginning with "." is relative to the base folder; others are
    // copied. Null for a missing path or buffer; results are cut to fit.
    virtual char* ResolvePath(const char* path, char* buffer, std::size_t size);
    virtual bool IsLoading() { return loadCounter_ > 0; }
    // The node that resolves names and resources for this one (the top element);
    // null for a free node.
    virtual CUiNode* GetOwner() { return nullptr; }
    // Runs before this node's attributes are applied.
    virtual void BeginAttributes() {}
    // Runs after this node's and all its descendants' attributes are applied.
    virtual void EndAttributes() {}
    // The folder "."-paths start from, asked of the owner; empty without one.
    virtual void GetBaseFolder(char* buffer, std::size_t size);
    virtual int QueryFlagA(int) { return 0; }
    // A child for a markup tag, owned by this node: "onevent" and "hotkey" here;
    // null for a tag this node does not take (the element is skipped).
    virtual CUiNode* CreateChild(const char* tag);
    virtual void DestroyChildren() {}
    virtual int QueryFlagB(int) { return 1; }
    virtual int QueryFlagC(int) { return 1; }
    virtual int QueryFlagD(int, int) { return 0; }
    // This node or a descendant with the name (case-insensitive), or null.
    virtual CUiNode* FindByName(const char*) { return nullptr; }
    // 0 applied, 1 unknown or refused.
    virtual int SetAttribute(const char* name, const char* text);
    // 0 written, 1 unknown or refused.
    virtual int GetAttribute(const char* name, char* buffer, std::size_t size);
    virtual int QueryFlagE(int, int, int) { return 1; }
    // With `add`, registers `target` for `event` (1 for a missing name or
    // target). Without, drops every record for `target` (of `event` when
    // given) and every binding of this node whose source is `target`.
    virtual int AddListener(const char* event, CUiNode* target, bool add);
    // Runs this node's scripts bound to `event`, then fires it on each listener.
    // A node already firing the same event ignores it (markup may forward in a
    // circle); handlers may add or remove bindings while it runs.
    virtual void FireEvent(const char* event);
    // ExecuteAction on each statement in order.
    virtual void RunScript(const std::vector<std::string>& statements);
    virtual void ExecuteAction(const std::string&) {}
    virtual void Commit() {}
    virtual void ReservedHook() {}
    // Deletes the bindings and listener records and unregisters this node from
    // the nodes it listened to; hotkeys stay until the destructor.
    virtual void ReleaseChildren();

    // The two load passes over an element of a parsed document.
    void BuildTree(CXmlElement& element);
    void ApplyAttributes(CXmlElement& element);

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    const std::vector<CUiEventBinding*>& GetBindings() const { return bindings_; }
    const std::vector<CUiListenerRecord*>& GetListenerRecords() const { return listeners_; }
    std::size_t GetHotkeyCount() const { return hotkeys_.size(); }

protected:
    std::string name_;
    int loadCounter_ = 0;
    std::vector<CUiHotkey*> hotkeys_;
    std::vector<CUiEventBinding*> bindings_;
    std::vector<CUiListenerRecord*> listeners_;

private:
    void ReleaseBindingsAndListeners();
    std::vector<std::string> firing_; // events being fired, to stop listener cycles
};

// An inert node kept for "hotkey" elements.
class CUiHotkey : public CUiNode {
public:
    int SetAttribute(const char*, const char*) override { return 1; }
};

} // namespace kinovane
