// Event bindings ("onevent" elements) and the listener records of sources.
#pragma once

#include "UiNode.h"

#include <string>
#include <vector>

namespace kinovane {

// Binds a script to an event of a named node (or of its declaring node).
class CUiEventBinding : public CUiNode {
public:
    CUiEventBinding(CUiNode* owner, CUiNode* declaringNode) : owner_(owner), declaring_(declaringNode) {}

    // "name" is "event" (the declaring node's own) or "object.event", which
    // registers the declaring node as a listener of the named object when the
    // owner finds it; "script" adds ";"-separated statements. Always answers 0.
    int SetAttribute(const char* name, const char* text) override;
    // Unbinds from the source.
    void ReleaseChildren() override;

    const std::string& GetEventName() const { return event_; }
    CUiNode* GetSource() const { return source_; }
    CUiNode* GetDeclaringNode() const { return declaring_; }
    const std::vector<std::string>& GetStatements() const { return statements_; }
    // Forgets the source without unbinding (the source is going away).
    void ForgetSource() { source_ = nullptr; }

private:
    void SetEventName(const char* text);
    void AddScript(const char* text);

    std::string event_;
    CUiNode* owner_;
    CUiNode* declaring_;
    CUiNode* source_ = nullptr;
    std::vector<std::string> statements_;
};

// Kept by a source node: forward `event` to `target`.
class CUiListenerRecord {
public:
    CUiListenerRecord(const char* event, CUiNode* target, CUiNode* source);
    std::string event;
    CUiNode* target;
    CUiNode* source;
};

// Event and object names longer than this are cut.
inline constexpr std::size_t kUiMaxEventName = 127;

// The parts of an action statement "path.to.action(arg1, arg2)".
struct UiStatement {
    std::vector<std::string> names; // the path; the last is the action
    std::vector<std::string> arguments;
};
// Names split at "." and arguments at ",", leading blanks trimmed; no "(" means
// no arguments. A blank statement gives no names.
UiStatement ParseUiStatement(const std::string& statement);

// A copy of `text` handed to a message receiver, which frees it with free().
// Null only when memory runs out; null `text` copies "".
char* UiDuplicateText(const char* text);

// Private messages posted to the host by actions.
inline constexpr UINT kUiShowPageMessage = 0x8300;
inline constexpr UINT kUiEndDialogMessage = 0x8301;
inline constexpr UINT kUiClearMessage = 0x8302;

} // namespace kinovane
