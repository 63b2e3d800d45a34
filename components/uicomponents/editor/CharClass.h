// The editor's character classes: words for colouring, word moves and the
// grouping of typed characters into undo steps.
#pragma once

#include <array>
#include <string>

namespace kinovane::editor {

enum CharClass : int { kIdentifier = 1, kWhiteSpace = 2, kOther = 3 };

class CCharClassifier {
public:
    CCharClassifier() { SetIdentifierChars("_#"); }

    // Letters a-z and A-Z, digits and every listed byte are identifier characters.
    void SetIdentifierChars(const std::string& extra) noexcept
    {
        for (int c = 0; c < 256; ++c) {
            const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            const bool white = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            classes_[c] = alnum ? kIdentifier : white ? kWhiteSpace : kOther;
        }
        for (unsigned char c : extra)
            if (c != 0)
                classes_[c] = kIdentifier;
    }
    int operator()(unsigned char c) const noexcept { return classes_[c]; }

private:
    std::array<int, 256> classes_{};
};

} // namespace kinovane::editor
