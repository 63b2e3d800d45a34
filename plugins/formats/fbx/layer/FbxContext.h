// The FBX layer's context: a manager that owns one scene for the length of
// one import or export call, and the calls that save a scene to a file and
// pick the reader of a path. Lines the layer reports (versions, failures)
// go to the reporter it was made with, never to standard output.
#pragma once

#include "FbxRecords.h"
#include "FbxScene.h"
#include "FormatError.h"

#include <functional>
#include <memory>
#include <string>

namespace kinovane::fbx {

using FbxReporter = std::function<void(const std::string& line)>;

// The version this layer writes: 7.4.0.
constexpr int kFbxVersionMajor = 7, kFbxVersionMinor = 4, kFbxVersionRevision = 0;

class FbxManager {
public:
    explicit FbxManager(FbxReporter reporter) : reporter_(std::move(reporter)) {}
    FbxManager(const FbxManager&) = delete;
    FbxManager& operator=(const FbxManager&) = delete;

    // The scene it made; null before CreateScene and after DestroyScene.
    FbxScene* Scene() noexcept { return scene_.get(); }
    FbxScene* CreateScene(); // throws std::bad_alloc
    void DestroyScene() noexcept { scene_.reset(); }
    // One line of text to the reporter (none without one); throws nothing.
    void Report(const std::string& line) const noexcept;

private:
    FbxReporter reporter_;
    std::unique_ptr<FbxScene> scene_;
};

// Writes a scene as one file. The option states are those of the save's
// callers; the layer keeps them and writes media by reference whatever
// state 3 says (it embeds nothing).
class FbxExporter {
public:
    static constexpr int kOptionCount = 10;

    // False with the last error when the path cannot name a file.
    bool Initialize(const char* path);
    void SetOption(int state, bool on) noexcept;
    bool Option(int state) const noexcept;
    void SetBinary(bool binary) noexcept { binary_ = binary; }
    // The file replaces any old one only once it is complete; false with the
    // last error when it cannot be written (an old file then stays).
    bool Export(const FbxScene& scene);
    const std::string& LastError() const noexcept { return lastError_; }

    // How large arrays are stored; deflated from kFbxDeflateFrom bytes on.
    FbxDeflate deflate = FbxDeflate::Large;

private:
    std::string path_;
    bool options_[kOptionCount] = {};
    bool binary_ = true;
    std::string lastError_;
};

// The manager and its scene, or false when they cannot be made (the
// caller's call then fails; nothing is left over).
bool FbxCreateContext(std::unique_ptr<FbxManager>& manager, FbxScene*& scene, FbxReporter reporter) noexcept;
// Destroys the scene with its contents, then the manager (none is fine).
void FbxDestroyManager(std::unique_ptr<FbxManager>& manager) noexcept;
// Writes the scene to the file; the lines it reports go through the manager.
bool FbxSaveScene(FbxManager& manager, const FbxScene& scene, const char* path, bool binary, bool embedMedia);
// Reads the file into the scene; the lines it reports (versions, takes,
// why a file is refused) go through the manager. False, with the scene left
// empty, for a file that cannot be read or means nothing whole; a protected
// file is refused with a line, never with a prompt for its password.
bool FbxLoadScene(FbxManager& manager, FbxScene& scene, const char* path);
// The scene of a file's bytes (binary 6.1 to 7.7) or of its records; false
// with the fault and the scene as new.
bool ReadFbxScene(std::span<const std::uint8_t> bytes, FbxScene& scene, kit::FormatError& error);
bool FbxSceneFromRecords(const FbxRecordList& top, FbxScene& scene, ReadError& error);
// The records of a version 6 file (named objects, geometry inside models,
// Properties60, Takes with channels) in the terms of version 7; false with
// the fault and `modern` empty.
bool FbxRecordsFromVersion6(const FbxRecordList& old, FbxRecordList& modern, ReadError& error);

// The reader for a path by its last extension: "obj" 5, "3ds" 4, "dxf" 3
// (in any case), anything else 0 (an FBX file).
int FbxReaderFormatFromPath(const char* path) noexcept;

// The scene as the records of a binary file, and as its bytes. Throw
// std::bad_alloc (and std::length_error past 4 GB).
FbxRecordList FbxSceneRecords(const FbxScene& scene);
std::vector<std::uint8_t> WriteFbxScene(const FbxScene& scene, FbxDeflate deflate = FbxDeflate::Large);

} // namespace kinovane::fbx
