// Measures MilkShape 3D and BVH import (the file read, checked and built
// into a new character) of the public samples Wuson.ms3d and 01_03.bvh and
// of generated larger files, beside assimp's "info" reading the same files
// in the same run: ms3d_bvh_bench.sh writes the files with this program,
// times assimp on them on the host (a Windows program cannot start it; the
// time of its import alone, as tools/reference/assimp-import-seconds.sh
// takes it) and runs this program on them. Prints MB/s
// of each (ours also of the reading and checking alone, before the
// character is built), our throughput over assimp's (goals: 5x for MS3D,
// 1x for BVH) and our time per megabyte from the smallest file to the
// largest, which should stay flat (linear growth). Each figure is the
// fastest of three runs. Where the goal is missed it prints how the slowest
// file's time divides and the memory its import makes resident beside the
// time a plain loop takes to write that much fresh memory. Not run by the
// tests.
#include "BvhFormats.h"
#include "BenchmarkTiming.h"
#include "CharacterFixture.h"
#include "FormatBenchmarkFiles.h"
#include "Ms3dFormats.h"
#include "ReferenceFile.h"
#include "TextConversion.h"

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// An MS3D file of a grid of `side` x `side` vertices weighted to a chain of
// 32 joints, each with `keys` rotation and translation keys.
std::vector<std::uint8_t> GeneratedMs3d(int side, int keys)
{
    ms3d::Ms3dFile file;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            ms3d::Ms3dVertex& vertex = file.vertices.emplace_back();
            vertex.position[0] = float(x), vertex.position[1] = float(y);
            vertex.joint = std::int8_t((x + y) % 32);
        }
    ms3d::Ms3dGroup& group = file.groups.emplace_back();
    group.name = "grid";
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const auto at = [&](int dx, int dy) { return std::uint16_t((y + dy) * side + x + dx); };
            for (const auto& corners :
                 {std::array{at(0, 0), at(1, 0), at(1, 1)}, std::array{at(0, 0), at(1, 1), at(0, 1)}}) {
                ms3d::Ms3dTriangle& triangle = file.triangles.emplace_back();
                std::copy(corners.begin(), corners.end(), triangle.index);
                triangle.smoothing = 1;
                group.triangles.push_back(std::uint16_t(file.triangles.size() - 1));
            }
        }
    file.totalFrames = keys;
    for (int j = 0; j < 32; ++j) {
        ms3d::Ms3dJoint& joint = file.joints.emplace_back();
        joint.name = "joint" + std::to_string(j);
        joint.parent = j ? "joint" + std::to_string(j - 1) : "";
        joint.position[1] = 1.0f;
        for (int k = 1; k <= keys; ++k) {
            joint.rotationKeys.push_back({float(k) / file.fps, {0.01f * float(k), 0.0f, 0.0f}});
            joint.translationKeys.push_back({float(k) / file.fps, {0.0f, 1.0f, 0.0f}});
        }
    }
    return ms3d::WriteMs3dFile(file);
}

// A BVH sample with its frames written `times` times over.
std::vector<std::uint8_t> RepeatedBvh(const std::vector<std::uint8_t>& sample, int times)
{
    const std::string text(sample.begin(), sample.end());
    const std::size_t framesAt = text.find("Frames:"), timeAt = text.find("Frame Time:");
    const std::size_t motionAt = text.find('\n', timeAt) + 1;
    const long frames = std::stol(text.substr(framesAt + 7));
    std::string out = text.substr(0, framesAt) + "Frames: " + std::to_string(frames * times) + "\r\n" +
                      text.substr(timeAt, motionAt - timeAt);
    const std::string motion = text.substr(motionAt);
    for (int i = 0; i < times; ++i)
        out += motion + (motion.empty() || motion.back() == '\n' ? "" : "\n");
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

struct Row {
    std::string name;
    double megabytes = 0, ours = 0, read = 0, assimp = 0;
    std::size_t keys = 0; // the joints' keys an MS3D file holds
    // The memory one import makes resident, and the time a plain loop takes
    // to write as much fresh memory: each new page costs the system a fault
    // whatever code touches it first.
    double residentMegabytes = 0, freshWrite = 0;
};

double ResidentMegabytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? double(counters.WorkingSetSize) / (1024.0 * 1024.0)
               : 0.0;
}

// The fastest of three memsets of `megabytes` of memory just committed.
double FreshWriteSeconds(double megabytes)
{
    const SIZE_T bytes = SIZE_T(megabytes * 1024.0 * 1024.0);
    double best = 1e30;
    for (int run = 0; run < 3 && bytes > 0; ++run) {
        void* memory = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!memory)
            return 0.0;
        const auto start = std::chrono::steady_clock::now();
        std::memset(memory, 1, bytes);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        VirtualFree(memory, 0, MEM_RELEASE);
    }
    return bytes > 0 ? best : 0.0;
}

template <class Format>
Row Measure(const std::string& folder, const std::string& name, const std::string& path)
{
    Row row{name};
    row.megabytes = double(ReadAll(path).size()) / (1024.0 * 1024.0);
    // The host makes the new character before it calls the importer: a
    // fresh one for each run, made before the clock starts.
    std::vector<std::unique_ptr<OwnedCharacter>> targets;
    for (int i = 0; i < 4; ++i)
        targets.push_back(std::make_unique<OwnedCharacter>());
    std::size_t next = 0;
    auto import = [&] {
        Format format;
        if (format.Import(path.c_str(), targets[next++]->Get(), nullptr, nullptr) != 0)
            std::printf("  %s: our import failed\n", name.c_str());
    };
    // One import, untimed, for the memory it makes resident.
    const double before = ResidentMegabytes();
    import();
    row.residentMegabytes = std::max(0.0, ResidentMegabytes() - before);
    row.freshWrite = FreshWriteSeconds(row.residentMegabytes);
    row.ours = bench::FastestSeconds(3, import);
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    row.read = bench::FastestSeconds(3, [&] {
        if constexpr (std::is_same_v<Format, ms3d::CMs3dImport>) {
            ms3d::Ms3dFile file;
            kit::FormatError error;
            ms3d::ReadMs3dFile(bytes, file, error);
        } else {
            bvh::BvhFile file;
            kit::FormatError error;
            bvh::ReadBvhFile(bytes, file, error);
        }
    });
    if constexpr (std::is_same_v<Format, ms3d::CMs3dImport>) {
        ms3d::Ms3dFile file;
        kit::FormatError error;
        if (ms3d::ReadMs3dFile(bytes, file, error))
            for (const ms3d::Ms3dJoint& joint : file.joints)
                row.keys += joint.rotationKeys.size() + joint.translationKeys.size();
    }
    row.assimp = AssimpSeconds(folder, name);
    return row;
}

void Print(const char* title, const std::vector<Row>& rows, double goal)
{
    std::printf("\n%s\n%-22s %9s %12s %12s %12s %10s %12s\n", title, "file", "MB", "ours MB/s", "read MB/s",
                "assimp MB/s", "ratio", "ours ms/MB");
    for (const Row& row : rows) {
        const double ours = row.megabytes / row.ours, theirs = row.assimp > 0 ? row.megabytes / row.assimp : 0.0;
        std::printf("%-22s %9.2f %12.1f %12.1f %12.1f %9.1fx %12.2f\n", row.name.c_str(), row.megabytes, ours,
                    row.megabytes / row.read, theirs, theirs > 0 ? ours / theirs : 0.0,
                    1000.0 * row.ours / row.megabytes);
    }
    const Row &small = rows.front(), &large = rows.back();
    const double growth = (large.ours / large.megabytes) / (small.ours / small.megabytes);
    double worst = 1e30;
    const Row* slowest = &rows.front();
    for (const Row& row : rows) {
        if (row.assimp > 0 && row.assimp / row.ours < worst)
            slowest = &row;
        worst = row.assimp > 0 ? std::min(worst, row.assimp / row.ours) : 0.0;
    }
    std::printf("time per MB, largest over smallest: %.2f; slowest ratio to assimp %.1fx (goal %.0fx): %s\n", growth,
                worst, goal, worst >= goal ? "met" : "NOT met");
    // Where the goal is missed: how the slowest file's time divides between
    // reading and checking the file and building the character, and what
    // the goal leaves for both.
    if (worst < goal && slowest->assimp > 0) {
        const double build = slowest->ours - slowest->read;
        std::printf("  %s: ours %.2f ms = read %.2f ms + build %.2f ms", slowest->name.c_str(), 1e3 * slowest->ours,
                    1e3 * slowest->read, 1e3 * build);
        if (slowest->keys > 0)
            std::printf(" (%zu keys, %.0f ns a key if the build were keys alone)", slowest->keys,
                        1e9 * build / double(slowest->keys));
        std::printf("; the goal allows %.2f ms in all\n", 1e3 * slowest->assimp / goal);
        std::printf("  an import makes %.1f MB resident; writing as much fresh memory alone takes %.2f ms\n",
                    slowest->residentMegabytes, 1e3 * slowest->freshWrite);
    }
}

} // namespace

// Arguments: the folder the files are written to (drive Z: of the host
// folder the script uses) and, first, "--write" to write them and stop.
int main(int argc, char** argv)
{
    const bool writeOnly = argc > 2 && std::string(argv[1]) == "--write";
    if (argc < 2 + (writeOnly ? 1 : 0)) {
        std::printf("usage: ms3d_bvh_bench.exe [--write] <folder>; run by plugins/formats/ms3d_bvh_bench.sh\n");
        return 2;
    }
    const std::string folder = argv[writeOnly ? 2 : 1];
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::string wuson = ReferenceSamplePath("MS3D/Wuson.ms3d"), sample = ReferenceSamplePath("BVH/01_03.bvh");
    std::vector<std::pair<std::string, bool>> files = {{"Wuson.ms3d", true}};
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes, bool ms3d) {
        if (writeOnly)
            if (FILE* file = std::fopen((folder + "\\" + name).c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                std::fclose(file);
            }
        files.emplace_back(name, ms3d);
    };
    write("Wuson.ms3d", ReadAll(wuson), true);
    files.erase(files.begin());
    for (const auto& [side, keys] : {std::pair{64, 200}, std::pair{128, 2000}, std::pair{128, 8000}})
        write("grid" + std::to_string(side) + "_keys" + std::to_string(keys) + ".ms3d", GeneratedMs3d(side, keys),
              true);
    write("01_03.bvh", ReadAll(sample), false);
    for (int times : {4, 12})
        write("01_03_x" + std::to_string(times) + ".bvh", RepeatedBvh(ReadAll(sample), times), false);
    if (writeOnly)
        return 0;

    std::vector<Row> ms3dRows, bvhRows;
    for (const auto& [name, ms3d] : files) {
        const std::string path = folder + "\\" + name;
        if (ms3d)
            ms3dRows.push_back(Measure<ms3d::CMs3dImport>(folder, name, path));
        else
            bvhRows.push_back(Measure<bvh::CBvhImport>(folder, name, path));
    }
    Print("MilkShape 3D import", ms3dRows, 5.0);
    Print("BVH import", bvhRows, 1.0);
    CoUninitialize();
    return 0;
}
