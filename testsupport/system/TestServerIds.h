// Class IDs shared by the test programs and the test COM server library.
#pragma once
#include <guiddef.h>

// Served by the library's DllGetClassObject; its objects answer IPersist with
// this class ID.
inline constexpr GUID kServedClass = {0xBDB5FADF, 0xC08F, 0x4973, {0x85, 0xCB, 0xFA, 0xD2, 0x16, 0xB8, 0x57, 0x91}};
// Known to the library, whose factory fails every CreateInstance.
inline constexpr GUID kBrokenClass = {0xA6BDA0DB, 0xF7F8, 0x4AA3, {0xA6, 0xCA, 0xEA, 0x82, 0xC9, 0xE4, 0x29, 0xA8}};

inline constexpr const wchar_t* kServerDllName = L"system_test_server.dll";
inline constexpr const wchar_t* kPlainDllName = L"system_test_plain.dll";
