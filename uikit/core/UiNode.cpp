/*
 * Turns a parsed markup document into a tree of nodes and carries events between them. Loading
 * takes two passes: BuildTree creates and names the nodes and notes each one in its element's user
 * data, then ApplyAttributes finds them there and hands over the attributes. A fired event runs
 * the node's own scripts first and then goes to its listeners. A binding and a listener record are
 * two ends of one link between nodes, so releasing either end also tells the node at the other.
 */
#include "UiNode.h"

#include "UiEvents.h"
#include "XmlDocument.h"

#include <algorithm>
#include <memory>
#include <cstring>

namespace kinovane {

namespace {

constexpr std::size_t kUiPathBuffer = 1024;

} // namespace

CUiNode::~CUiNode()
{
    ReleaseBindingsAndListeners();
    for (CUiHotkey* hotkey : hotkeys_)
        delete hotkey;
}

int CUiNode::Load(const char* path)
{
    char resolved[kUiPathBuffer] = {};
    auto document = std::make_unique<CXmlDocument>();
    // A missing, unreadable or malformed file gives an empty document: the
    // node is renamed to "" and gets no children.
    if (!ResolvePath(path, resolved, sizeof resolved) || document->LoadFile(resolved) != xmlOk)
        document = std::make_unique<CXmlDocument>();
    // The document must live until both passes are done, since it carries the node pointers from
    // the first to the second.
    BuildTree(*document);
    ApplyAttributes(*document);
    return 1;
}

char* CUiNode::ResolvePath(const char* path, char* buffer, std::size_t size)
{
    if (!path || !buffer || size == 0)
        return nullptr;
    if (path[0] == '.') {
        buffer[0] = '\0';
        GetBaseFolder(buffer, size);
        // GetBaseFolder is virtual, so the terminator is set here again before strlen relies on
        // it.
        buffer[size - 1] = '\0';
        const std::size_t used = std::strlen(buffer);
        // The length used is at most size - 1, so this unsigned subtraction cannot wrap.
        const std::size_t room = size - 1 - used;
        const std::size_t length = std::min(std::strlen(path + 1), room);
        std::memcpy(buffer + used, path + 1, length);
        buffer[used + length] = '\0';
        return buffer;
    }
    const std::size_t length = std::min(std::strlen(path), size - 1);
    std::memcpy(buffer, path, length);
    buffer[length] = '\0';
    return buffer;
}

void CUiNode::GetBaseFolder(char* buffer, std::size_t size)
{
    CUiNode* owner = GetOwner();
    // A top element may name itself as its owner; asking it again would recurse without end.
    if (owner && owner != this)
        owner->GetBaseFolder(buffer, size);
    else if (buffer && size)
        buffer[0] = '\0';
}

CUiNode* CUiNode::CreateChild(const char* tag)
{
    if (UiNameEquals(tag, "onevent")) {
        auto* binding = new CUiEventBinding(GetOwner(), this);
        bindings_.push_back(binding);
        return binding;
    }
    if (UiNameEquals(tag, "hotkey")) {
        auto* hotkey = new CUiHotkey;
        hotkeys_.push_back(hotkey);
        return hotkey;
    }
    return nullptr;
}

int CUiNode::SetAttribute(const char*, const char*)
{
    return 1;
}

int CUiNode::GetAttribute(const char*, char*, std::size_t)
{
    return 1;
}

int CUiNode::AddListener(const char* event, CUiNode* target, bool add)
{
    if (add) {
        if (!event || !target)
            return 1;
        // Duplicates are not checked for: the same pair registered twice gets the event twice.
        listeners_.push_back(new CUiListenerRecord(event, target, this));
        return 0;
    }
    // Walking from the end means that an erase shifts only entries already seen.
    for (std::size_t i = listeners_.size(); i-- > 0;) {
        CUiListenerRecord* record = listeners_[i];
        if (record->target == target && (!event || UiNameEquals(record->event.c_str(), event))) {
            listeners_.erase(listeners_.begin() + std::ptrdiff_t(i));
            delete record;
        }
    }
    for (std::size_t i = bindings_.size(); i-- > 0;) {
        CUiEventBinding* binding = bindings_[i];
        if (binding->GetSource() == target) {
            bindings_.erase(bindings_.begin() + std::ptrdiff_t(i));
            binding->ForgetSource(); // its source is the caller, which is already unlinking
            delete binding;
        }
    }
    return 0;
}

void CUiNode::FireEvent(const char* event)
{
    if (!event)
        return;
    // Markup may forward an event in a circle; a node does not re-enter the
    // same event.
    for (const std::string& firing : firing_)
        if (UiNameEquals(firing.c_str(), event))
            return;
    firing_.emplace_back(event);
    // The caller owns event, and a script may free it; this copy outlasts the handlers.
    const std::string name = event;
    // Scripts may change the lists; walk copies and skip what went away.
    const std::vector<CUiEventBinding*> bindings = bindings_;
    for (CUiEventBinding* binding : bindings) {
        // Only the pointer is compared, so a binding deleted by an earlier script is not read. One
        // added meanwhile is not in the copy and waits for the next event.
        if (std::find(bindings_.begin(), bindings_.end(), binding) == bindings_.end())
            continue;
        if (UiNameEquals(binding->GetEventName().c_str(), name.c_str())) {
            // A script may delete its own binding, and the statements with it, so they are copied
            // before running.
            const std::vector<std::string> statements = binding->GetStatements();
            RunScript(statements);
        }
    }
    // This copy is taken after the scripts have run, so a listener that one of them added still
    // gets this event.
    const std::vector<CUiListenerRecord*> records = listeners_;
    for (CUiListenerRecord* record : records) {
        if (std::find(listeners_.begin(), listeners_.end(), record) == listeners_.end())
            continue;
        if (UiNameEquals(record->event.c_str(), name.c_str()))
            record->target->FireEvent(name.c_str());
    }
    // Nested events have added and removed their own entries by now, so the last entry is this
    // event.
    firing_.pop_back();
}

void CUiNode::RunScript(const std::vector<std::string>& statements)
{
    for (const std::string& statement : statements)
        ExecuteAction(statement);
}

void CUiNode::ReleaseChildren()
{
    ReleaseBindingsAndListeners();
}

void CUiNode::ReleaseBindingsAndListeners()
{
    // Taken out first: unbinding calls back into the nodes involved, this one
    // included when a binding names its own declaring node.
    std::vector<CUiEventBinding*> bindings;
    bindings.swap(bindings_);
    for (CUiEventBinding* binding : bindings) {
        binding->ReleaseChildren();
        delete binding;
    }
    std::vector<CUiListenerRecord*> records;
    records.swap(listeners_);
    for (CUiListenerRecord* record : records) {
        // The target drops its bindings whose source is this node. For a record that points back
        // here, those bindings went in the loop above.
        if (record->target != this)
            record->target->AddListener(nullptr, this, false);
        delete record;
    }
}

void CUiNode::BuildTree(CXmlElement& element)
{
    name_ = element.GetNameAttribute();
    element.SetUserData(reinterpret_cast<std::uintptr_t>(this));
    for (CXmlElement* child = element.GetFirstChild(); child; child = child->GetNextSibling()) {
        // Zero marks an element without a node, so the second pass skips it and everything below
        // it.
        child->SetUserData(0);
        if (CUiNode* node = CreateChild(child->GetTag().c_str()))
            node->BuildTree(*child);
    }
}

void CUiNode::ApplyAttributes(CXmlElement& element)
{
    BeginAttributes();
    for (std::size_t i = 0; i < element.GetAttributeCount(); ++i) {
        const CXmlAttribute* attribute = element.GetAttributeAt(i);
        // The answer is ignored, so an unknown or refused attribute does not stop the load.
        SetAttribute(attribute->name.c_str(), attribute->value.c_str());
    }
    for (CXmlElement* child = element.GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* node = reinterpret_cast<CUiNode*>(child->GetUserData()))
            node->ApplyAttributes(*child);
    EndAttributes();
}

} // namespace kinovane
