/*
 * Saves and loads one scene for a caller, and turns failures into an error text or report lines.
 * FbxCreateContext makes the manager and its scene, the save and load calls work with both, and
 * FbxDestroyManager ends them. A save goes through a local FbxExporter, which must be initialized
 * with a path before it exports. A load hands the kit three callbacks: one parses the bytes, one
 * moves the finished scene out, and one reports a refusal. Report lines pass through ReportLine,
 * which swallows what the reporter throws.
 */
#include "FbxContext.h"

#include "FormatImport.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kinovane::fbx {

// A second call destroys the earlier scene, so pointers to it end there; the manager keeps
// ownership of the one returned.
FbxScene* FbxManager::CreateScene()
{
    scene_ = std::make_unique<FbxScene>();
    return scene_.get();
}

namespace {

// A free function, because FbxCreateContext must also report when there is no manager to do it.
void ReportLine(const FbxReporter& reporter, const std::string& line) noexcept
{
    if (!reporter)
        return;
    try {
        reporter(line);
    } catch (...) {
        // A line that cannot be shown changes nothing of the call.
    }
}

} // namespace

void FbxManager::Report(const std::string& line) const noexcept
{
    ReportLine(reporter_, line);
}

bool FbxExporter::Initialize(const char* path)
{
    if (!path || !*path) {
        lastError_ = "No file name was given.";
        return false;
    }
    path_ = path;
    lastError_.clear();
    return true;
}

// A state outside 0 to 9 is ignored here and reads as false in Option, so neither touches memory
// beyond the array.
void FbxExporter::SetOption(int state, bool on) noexcept
{
    if (state >= 0 && state < kOptionCount)
        options_[state] = on;
}

bool FbxExporter::Option(int state) const noexcept
{
    return state >= 0 && state < kOptionCount && options_[state];
}

// Needs a path from Initialize and the binary form; either refusal is told through lastError_
// before the scene is turned into bytes.
bool FbxExporter::Export(const FbxScene& scene)
{
    if (path_.empty()) {
        lastError_ = "The exporter was not initialized.";
        return false;
    }
    if (!binary_) {
        lastError_ = "Only binary files are written.";
        return false;
    }
    try {
        // The whole file is built in memory before the disk is touched, so a scene that throws
        // while it is written leaves an old file as it was.
        const int saved = kit::SaveBytesReplacing(path_.c_str(), WriteFbxScene(scene, deflate));
        if (saved == 0)
            return true;
        lastError_ = saved == 3 ? "Out of memory." : "The file cannot be written.";
    } catch (const std::length_error&) {
        lastError_ = "The scene is too large for a file of this version.";
    } catch (const std::bad_alloc&) {
        lastError_ = "Out of memory.";
    }
    return false;
}

// The manager gets a copy of the reporter, so the one passed in can still tell the failure after
// the manager is gone.
bool FbxCreateContext(std::unique_ptr<FbxManager>& manager, FbxScene*& scene, FbxReporter reporter) noexcept
{
    scene = nullptr;
    try {
        manager = std::make_unique<FbxManager>(reporter);
        scene = manager->CreateScene();
        return true;
    } catch (const std::bad_alloc&) {
        manager.reset();
        ReportLine(reporter, "The FBX SDK manager could not be created.\n");
        return false;
    }
}

void FbxDestroyManager(std::unique_ptr<FbxManager>& manager) noexcept
{
    if (manager)
        manager->DestroyScene();
    manager.reset();
}

bool FbxSaveScene(FbxManager& manager, const FbxScene& scene, const char* path, bool binary, bool embedMedia)
{
    FbxExporter exporter;
    if (!exporter.Initialize(path)) {
        manager.Report("Call to KFbxExporter::Initialize() failed.\n");
        manager.Report("Error returned: " + exporter.LastError() + "\n\n");
        return false;
    }
    char version[96];
    std::snprintf(version, sizeof version, "FBX version number for this version of the FBX SDK is %d.%d.%d\n\n",
                  kFbxVersionMajor, kFbxVersionMinor, kFbxVersionRevision);
    manager.Report(version);
    for (int state : {1, 2, 4, 5, 6, 7, 9})
        exporter.SetOption(state, true);
    // State 3 is the only option that follows the caller; the others set here are fixed.
    exporter.SetOption(3, embedMedia);
    exporter.SetBinary(binary);
    return exporter.Export(scene);
}

bool FbxLoadScene(FbxManager& manager, FbxScene& scene, const char* path)
{
    char line[160];
    // Emptied first, so nothing of an earlier scene can remain when this load fails.
    scene = FbxScene();
    // Set once the kit hands over the file's bytes. It lets the failure callback tell a file that
    // could not be opened from one that was opened and refused.
    bool opened = false;
    // The file's bytes as every importer takes them: read into work memory
    // an earlier import used, or viewed in place.
    const int result = kit::ImportFile<FbxScene>(
        path,
        [&](std::span<const std::uint8_t> bytes, FbxScene& read, kit::FormatError& error) {
            opened = true;
            std::snprintf(line, sizeof line, "FBX version number for this version of the FBX SDK is %d.%d.%d\n",
                          kFbxVersionMajor, kFbxVersionMinor, kFbxVersionRevision);
            manager.Report(line);
            return ReadFbxScene(bytes, read, error);
        },
        [&](FbxScene& read) {
            // The caller's scene takes the contents only after the whole read has succeeded.
            scene = std::move(read);
            return 0;
        },
        [&](const kit::FormatError& error) {
            scene = FbxScene();
            if (!opened) {
                manager.Report("Call to KFbxImporter::Initialize() failed.\n");
                manager.Report("Error returned: The file cannot be opened.\n\n");
            } else {
                manager.Report(std::string("The FBX file cannot be imported: ") + error.what + ".\n");
            }
            return 1;
        });
    if (result != 0)
        return false;
    manager.Report("Take Information\n");
    std::snprintf(line, sizeof line, "    Number of takes: %d\n", int(scene.takes.size()));
    manager.Report(line);
    manager.Report("    Current take: \"" + (scene.takes.empty() ? std::string() : scene.takes.front().name) +
                   "\"\n\n");
    for (std::size_t i = 0; i < scene.takes.size(); ++i) {
        std::snprintf(line, sizeof line, "    Take %d\n", int(i));
        manager.Report(line);
        manager.Report("         Name: \"" + scene.takes[i].name + "\"\n");
        manager.Report("         Description: \"" + scene.takes[i].name + "\"\n");
        manager.Report("         Import Name: \"" + scene.takes[i].name + "\"\n");
        manager.Report("         Import State: true\n\n");
    }
    return true;
}

// Compares what follows the last dot. In "a.obj\file" that is "obj\file", which matches nothing,
// so a dot in a folder name gives 0.
int FbxReaderFormatFromPath(const char* path) noexcept
{
    if (!path)
        return 0;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return 0;
    auto is = [&](const char* extension) {
        // Only the path's letters are lowered, so the extensions passed in must be lower case.
        // Both strings have to end together, which keeps "objx" and "ob" from matching "obj".
        const char* a = dot + 1;
        for (; *a && *extension; ++a, ++extension)
            if (std::tolower(static_cast<unsigned char>(*a)) != *extension)
                return false;
        return !*a && !*extension;
    };
    if (is("obj"))
        return 5;
    if (is("3ds"))
        return 4;
    if (is("dxf"))
        return 3;
    return 0;
}

} // namespace kinovane::fbx
