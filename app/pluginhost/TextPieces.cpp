/*
 * Cuts a wide text into owned strings in one forward pass, stepping over blanks before it looks
 * for the next delimiter.
 */
#include "TextPieces.h"

namespace kinovane::pluginhost {

std::vector<std::wstring> SplitWideText(std::wstring_view text, wchar_t delimiter, bool dropUnterminated)
{
    std::vector<std::wstring> pieces;
    if (const size_t end = text.find(L'\0'); end != std::wstring_view::npos)
        text = text.substr(0, end);
    size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(L" \t\r\n", at);
        // Nothing but blanks follows the last delimiter, so `a;` gives one piece and `;;` two
        // empty ones.
        if (at == std::wstring_view::npos)
            return pieces;
        const size_t found = text.find(delimiter, at);
        if (found == std::wstring_view::npos) {
            if (!dropUnterminated)
                pieces.emplace_back(text.substr(at));
            return pieces;
        }
        pieces.emplace_back(text.substr(at, found - at));
        at = found + 1;
    }
}

} // namespace kinovane::pluginhost
