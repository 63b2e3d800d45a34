// A new, empty folder under the temporary folder for one test's files,
// removed with everything in it when the holder goes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kinovane::testing {

class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    // The folder, without a closing backslash.
    const std::wstring& Path() const { return path_; }
    // A file of the folder by its name, for the narrow-character APIs.
    std::string Path(const std::string& name) const;
    // The names of the files (not folders) in it, sorted.
    std::vector<std::string> Names() const;
    // A file's bytes; none when it cannot be read.
    std::vector<BYTE> Read(const std::string& name) const;
    // Writes a file with exactly these bytes (a test failure when it cannot).
    void Write(const std::string& name, const std::vector<BYTE>& bytes) const;

private:
    std::wstring path_;
};

} // namespace kinovane::testing
