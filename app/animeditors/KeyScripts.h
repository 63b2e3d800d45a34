// "Run Script For Selected Keys...": three snippets, for rotation,
// translation and scaling keys, run over the selected skeletal keys. The
// snippets become the listeners of the key lists' schema methods EditKey and
// EditRotation for the run, through the script language that the program
// has; the runner calls the methods for every selected key and writes back
// what they answer. The run is one undo step "Run Edit Key Scripts" with the
// host's updates held and the root's events left on (the listeners are
// events).
#pragma once

#include "KeyEdits.h"

#include <functional>
#include <string>

namespace kinovane::animeditors {

inline constexpr int kKeyScriptQuestionLimit = 30000;

// The language behind the snippets. `Install` makes the listener of the key
// lists of `kind` from the snippet (its wrapped listener text given too) for
// the run; `RemoveAll` takes every listener it made away again.
class IKeyScriptLanguage {
public:
    virtual bool Install(IUserObject* character, SHORT kind, const std::string& snippet,
                         const std::string& listenerText) = 0;
    virtual void RemoveAll() = 0;

protected:
    ~IKeyScriptLanguage() = default;
};

// The listener text of a snippet for a kind of key list, the snippet between
// the fixed wrappers; empty for an empty snippet.
std::string KeyScriptListenerText(SHORT kind, const std::string& snippet);

struct KeyScriptResult {
    int selected = 0; // the selected keys counted
    int written = 0;  // keys the scripts' answers were written to
    int refused = 0;  // keys left because an answer was not a number
    bool ran = false;
};

// Runs the snippets (rotation, translation, scaling) over the selected keys
// of `rows`. Nothing runs when all three are empty, with no selected key,
// without the schema's methods, or when more than kKeyScriptQuestionLimit keys
// are selected and `confirm` (caption, text) answers no. The snippets'
// listeners are removed after the run. In `worldSpace` the scripts see and
// answer the bone's place in the world at the key's frame (its position, its
// scale along the world's axes, its turn), and the keys get the values that
// put the bone there; else they see and answer the key's own values.
KeyScriptResult RunKeyScripts(const KeyEditScope& scope, const std::vector<int>& rows, const std::string texts[3],
                              bool worldSpace, IKeyScriptLanguage& language,
                              const std::function<bool(const wchar_t*, const wchar_t*)>& confirm);

// The schema's own language: the listener objects "OnEditKey" of the key-list
// classes get the listener text and are switched on for the run and off after
// it. A class without the object keeps what it has.
class CSchemaKeyScripts final : public IKeyScriptLanguage {
public:
    bool Install(IUserObject* character, SHORT kind, const std::string& snippet,
                 const std::string& listenerText) override;
    void RemoveAll() override;

private:
    std::vector<ComPtr<IUserObject>> installed_;
};

} // namespace kinovane::animeditors
