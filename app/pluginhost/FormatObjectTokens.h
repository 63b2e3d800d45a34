// The host's table of the plain format objects it registered: each object
// gets a token, which the importer and exporter objects of the user interface
// keep in their "Handle" in place of the object's address. A token resolves
// only to the live object it was issued for, and only for its kind; a value
// the table never issued (a script's guess, a saved number) reaches nothing.
#pragma once

#include <windows.h>

#include <vector>

namespace kinovane::pluginhost {

class CFormatObjectTokens {
public:
    CFormatObjectTokens();

    // The object's token for the kind, issued on the first call and never 0;
    // 0 when the table cannot grow.
    UINT Issue(DWORD kind, void* object) noexcept;
    // The object of the token when it was issued for `kind` and not withdrawn; else null.
    void* Resolve(UINT token, DWORD kind) const noexcept;
    // Withdraws every token of the object (before it is destroyed).
    void Withdraw(const void* object) noexcept;
    void Clear() noexcept { entries_.clear(); }

private:
    struct Entry {
        UINT token;
        DWORD kind;
        void* object;
    };
    std::vector<Entry> entries_;
    // Tokens run on from a random start, so that a number from another run
    // or another table names nothing here.
    UINT next_;
};

} // namespace kinovane::pluginhost
