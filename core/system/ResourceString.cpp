#include "ResourceString.h"

int LoadResString(UINT id, char* buffer, int size) noexcept
{
    // Without room for the terminator nothing can be copied.
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    return LoadStringA(GetModuleHandleW(nullptr), id, buffer, size);
}
