// Event bindings ("onevent" elements) and the listener records of sources.
#pragma once

#include "UiNode.h"

#include <string>
#include <vector>

namespace kinovane {

// Binds a script to an event of a named node (or of its declaring node).
class CUiEventBinding : public CUiNode
{
public:
    CUiEventBinding(CUiNode* owner, CUiNode* declaringNode) : m_owner(owner), m_declaring(declaringNode) {}

    int SetAttribute(const char* name, const char* text) override;
    // Unbinds from the source.
    void ReleaseChildren() override;

    const std::string& GetEventName() const { return m_event; }
    CUiNode* GetSource() const { return m_source; }
    CUiNode* GetDeclaringNode() const { return m_declaring; }
    const std::vector<std::string>& GetStatements() const { return m_statements; }
    // Forgets the source without unbinding (the source is going away).
    void ForgetSource() { m_source = nullptr; }

private:
    void SetEventName(const char* text);
    void AddScript(const char* text);

    std::string m_event;
    CUiNode* m_owner;
    CUiNode* m_declaring;
    CUiNode* m_source = nullptr;
    std::vector<std::string> m_statements;
};

// Kept by a source node: forward `event` to `target`.
class CUiListenerRecord
{
public:
    CUiListenerRecord(const char* event, CUiNode* target, CUiNode* source);
    std::string event;
    CUiNode* target;
    CUiNode* source;
};

// Event and object names longer than this are cut.
inline constexpr std::size_t kUiMaxEventName = 127;

// The parts of an action statement "path.to.action(arg1, arg2)".
struct UiStatement
{
    std::vector<std::string> names; // the path; the last is the action
    std::vector<std::string> arguments;
};
UiStatement ParseUiStatement(const std::string& statement);

// A copy of `text` handed to a message receiver, which frees it with free().
char* UiDuplicateText(const char* text);

// Private messages posted to the host by actions.
inline constexpr UINT kUiShowPageMessage = 0x8300;
inline constexpr UINT kUiEndDialogMessage = 0x8301;
inline constexpr UINT kUiClearMessage = 0x8302;

} // namespace kinovane
