/*
 * Turns event markup into listener registrations and statement lists. A binding splits its name
 * attribute into a source and an event and has the declaring node listen on that source until
 * ReleaseChildren withdraws it. The owner must be set before the name, or no source is looked up.
 * Script text is cut at semicolons into stored statements, and ParseUiStatement breaks one
 * statement into dotted names and arguments.
 */
#include "UiEvents.h"

#include <cstdlib>
#include <cstring>

namespace kinovane {

namespace {

// Bindings and listener records both shorten names through here, so an overlong event name still
// compares equal on the two sides.
std::string Cut(std::string text)
{
    if (text.size() > kUiMaxEventName)
        text.resize(kUiMaxEventName);
    return text;
}

std::string TrimLeading(const std::string& text, const char* blanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

// Answers 0 for unknown names too; null text counts as empty.
int CUiEventBinding::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "name"))
        SetEventName(text ? text : "");
    else if (UiNameEquals(name, "script"))
        AddScript(text ? text : "");
    return 0;
}

void CUiEventBinding::SetEventName(const char* text)
{
    name_ = text;
    const char* dot = std::strchr(text, '.');
    // "click" and "click." both name an event without a source; "ok.click" goes on with source
    // "ok" and event "click".
    if (!dot || !dot[1]) {
        event_ = Cut(dot ? std::string(text, dot) : std::string(text));
        return;
    }
    event_ = Cut(dot + 1);
    const std::string object = Cut(std::string(text, dot));
    // A node without owner cannot name a source: its own events only.
    if (!owner_)
        return;
    if (source_) {
        source_->AddListener(event_.c_str(), declaring_, false);
        source_ = nullptr;
    }
    // The lookup happens only here, so a source that cannot be found yet stays unbound until the
    // name is set again.
    CUiNode* source = owner_->FindByName(object.c_str());
    if (source) {
        source_ = source;
        source->AddListener(event_.c_str(), declaring_, true);
    }
}

// Appends, so repeated script attributes add up. "a; b;" gives "a" and "b", while "a;;b" keeps an
// empty statement in the middle.
void CUiEventBinding::AddScript(const char* text)
{
    std::string all(text);
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t end = all.find(';', start);
        const std::string piece = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string statement = TrimLeading(piece, " \t\r\n");
        // An empty tail after the last ";" is dropped.
        if (end != std::string::npos || !statement.empty())
            statements_.push_back(std::move(statement));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void CUiEventBinding::ReleaseChildren()
{
    if (source_ && declaring_) {
        CUiNode* source = source_;
        // Cleared before the call so that a repeated release finds nothing left to withdraw.
        source_ = nullptr;
        source->AddListener(event_.c_str(), declaring_, false);
    }
    CUiNode::ReleaseChildren();
}

CUiListenerRecord::CUiListenerRecord(const char* name, CUiNode* targetNode, CUiNode* sourceNode)
    : event(Cut(name ? name : "")), target(targetNode), source(sourceNode)
{
}

// The copy comes from malloc and must be released with free; null text yields an empty string, a
// failed allocation null.
char* UiDuplicateText(const char* text)
{
    text = text ? text : "";
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// "a.b.set(1, 2)" gives names a, b, set and arguments "1", "2". Trailing blanks are kept.
UiStatement ParseUiStatement(const std::string& statement)
{
    UiStatement result;
    const std::size_t open = statement.rfind('(');
    const std::string path = open == std::string::npos ? statement : statement.substr(0, open);
    if (open != std::string::npos) {
        const std::size_t close = statement.find(')', open + 1);
        // "f()" has no arguments, but "f( )" has one empty argument. Without a closing bracket the
        // arguments are dropped and the names still parsed.
        if (close != std::string::npos && close > open + 1) {
            const std::string inner = statement.substr(open + 1, close - open - 1);
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = inner.find(',', start);
                result.arguments.push_back(TrimLeading(
                    inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start), " \t"));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = path.find('.', start);
        std::string name =
            TrimLeading(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start), " \t\r\n");
        result.names.push_back(std::move(name));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // A statement of blanks only names nothing.
    if (result.names.size() == 1 && result.names[0].empty())
        result.names.clear();
    return result;
}

} // namespace kinovane
