// A BSTR for a test's arguments that frees itself; null stays null. One
// class for every test: two of the same name with different bodies in one
// program would be one class to the linker.
#pragma once

#include <oleauto.h>

namespace kinovane::testing {

struct Bstr {
    BSTR b;
    explicit Bstr(const wchar_t* text) : b(text ? SysAllocString(text) : nullptr) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b; }
};

} // namespace kinovane::testing
