// Collects the lines the object model writes to the program's log while it
// lives, for the tests.
#pragma once

#include "tree/ProgramServices.h"

#include <string>
#include <string_view>
#include <vector>

namespace kinovane::testing {

class CLogCapture {
public:
    CLogCapture() : previous_(SetLogWriter([this](const wchar_t* line) { lines.emplace_back(line); })) {}
    ~CLogCapture() { SetLogWriter(previous_); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    // Lines that contain `text`.
    size_t Count(std::wstring_view text) const
    {
        size_t count = 0;
        for (const std::wstring& line : lines)
            count += line.find(text) != std::wstring::npos;
        return count;
    }

    std::vector<std::wstring> lines;

private:
    LogWriter previous_;
};

} // namespace kinovane::testing
