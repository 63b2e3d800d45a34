// The host's listener registry: a listener registers once for a kind of root
// (the active character, the user interface, or every root) and is connected
// to every matching root, present or future, until it stops listening.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane::shell {

class CHostListeners {
public:
    CHostListeners() = default;
    ~CHostListeners() { Clear(); }
    CHostListeners(const CHostListeners&) = delete;
    CHostListeners& operator=(const CHostListeners&) = delete;

    // Makes a record and connects it to `roots` (the roots of its kind now;
    // nulls are skipped). E_INVALIDARG for an unknown source kind or no
    // listener, and nothing is kept; else the next cookie (the first is 1).
    HRESULT Add(eEventSourceType kind, IKinovaneEvents* listener, ULONG events, ULONG filter, eListenerType type,
                const wchar_t* sourcePath, const wchar_t* filterPath, const std::vector<IUserObject*>& roots,
                ULONG* cookie);
    // Stops the first record of the cookie at every root; E_FAIL when none has it.
    HRESULT Remove(ULONG cookie) noexcept;
    // Connects every record of `kind` to the root.
    void Connect(eEventSourceType kind, IUserObject* root);
    // Stops every record's connection to the root (compared by identity).
    void Disconnect(IUserObject* root) noexcept;
    void Clear() noexcept;

    size_t Count() const noexcept { return records_.size(); }

private:
    struct Connection {
        DWORD cookie = 0;
        ComPtr<IUserObject> source;
        ComPtr<IUserObject> root;
    };
    struct Record {
        eEventSourceType kind = esAll;
        ComPtr<IKinovaneEvents> listener;
        ULONG events = 0;
        ULONG filter = 0;
        eListenerType type = ltInstance;
        std::wstring sourcePath;
        std::wstring filterPath;
        ULONG cookie = 0;
        std::vector<Connection> connections;
    };

    static void ConnectRecord(Record& record, IUserObject* root);
    static void StopConnection(Connection& connection) noexcept;

    std::vector<Record> records_;
    ULONG lastCookie_ = 0;
};

} // namespace kinovane::shell
