// Texts of the program's string table.
#pragma once
#include <windows.h>

// Copies string id of the main program's resources into buffer (size in
// characters, terminator included, cut to fit); the count of characters
// copied, 0 when the string is missing or there is no buffer.
int LoadResString(UINT id, char* buffer, int size) noexcept;
