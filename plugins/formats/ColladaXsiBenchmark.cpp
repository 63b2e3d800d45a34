// Measures COLLADA and dotXSI import (the file read, checked and built into
// a new character). COLLADA: duck.dae, teapots.DAE, Testwuson made COLLADA
// (1.6 MB) and generated larger documents beside assimp's own import time
// of the same files in the same run (collada_xsi_bench.sh times assimp on
// the host; goal: at least 1x its throughput). dotXSI: generated scenes
// beside a plain parse of the same bytes (every number read with strtod,
// nothing checked or kept). Both: our time per megabyte from the smallest
// file to the largest, which should stay flat (linear growth). Each figure
// is the fastest of five runs. Not run by the tests.
#include "BenchmarkTiming.h"
#include "CharacterFixture.h"
#include "FormatBenchmarkFiles.h"
#include "ColladaFormats.h"
#include "ReferenceFile.h"
#include "XmlDocument.h"
#include "XsiFormats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// A grid of side x side vertices with normals and texture coordinates, its
// triangles' index list written `repeats` times over.
std::string GeneratedCollada(int side, int repeats)
{
    std::string positions, normals, uvs, p;
    char number[64];
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(number, sizeof number, "%d %d %.4f ", x, y, 0.01 * ((x * 7 + y * 3) % 100));
            positions += number;
            normals += "0 0 1 ";
            std::snprintf(number, sizeof number, "%.5f %.5f ", double(x) / side, double(y) / side);
            uvs += number;
        }
    std::string once;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
            for (const int corner : {a, b, c, a, c, d})
                once += std::to_string(corner) + ' ' + std::to_string(corner) + ' ' + std::to_string(corner) + ' ';
        }
    for (int i = 0; i < repeats; ++i)
        p += once;
    const int count = side * side, triangles = 2 * (side - 1) * (side - 1) * repeats;
    return "<?xml version='1.0'?>\n<COLLADA version='1.4.1'><library_geometries><geometry id='g'><mesh>\n"
           "<source id='p'><float_array id='pa' count='" +
           std::to_string(3 * count) + "'>" + positions +
           "</float_array><technique_common><accessor source='#pa' count='" + std::to_string(count) +
           "' stride='3'/></technique_common></source>\n<source id='n'><float_array id='na' count='" +
           std::to_string(3 * count) + "'>" + normals +
           "</float_array><technique_common><accessor source='#na' count='" + std::to_string(count) +
           "' stride='3'/></technique_common></source>\n<source id='t'><float_array id='ta' count='" +
           std::to_string(2 * count) + "'>" + uvs + "</float_array><technique_common><accessor source='#ta' count='" +
           std::to_string(count) +
           "' stride='2'/></technique_common></source>\n<vertices id='v'><input semantic='POSITION' source='#p'/>"
           "</vertices>\n<triangles count='" +
           std::to_string(triangles) +
           "'><input semantic='VERTEX' source='#v' offset='0'/><input semantic='NORMAL' source='#n' offset='1'/>"
           "<input semantic='TEXCOORD' source='#t' offset='2'/>\n<p>" +
           p +
           "</p></triangles>\n</mesh></geometry></library_geometries>\n<library_visual_scenes><visual_scene id='s'>"
           "<node id='n'><instance_geometry url='#g'/></node></visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url='#s'/></scene></COLLADA>\n";
}

// The same grid as a dotXSI scene with one triangle list.
std::string GeneratedXsi(int side, int repeats)
{
    std::string text = "xsi 0300txt 0032\n\nSI_Model grid {\nSI_Mesh gridMesh {\nSI_Shape gridShape {\n3,\n"
                       "\"ORDERED\",\n" +
                       std::to_string(side * side) + ", \"POSITION\",\n";
    char number[64];
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(number, sizeof number, "%d.0,%d.0,%.4f,\n", x, y, 0.01 * ((x * 7 + y * 3) % 100));
            text += number;
        }
    text += "1, \"NORMAL\",\n0.0,0.0,1.0,\n" + std::to_string(side * side) + ", \"TEX_COORD_UV\",\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(number, sizeof number, "%.5f,%.5f,\n", double(x) / side, double(y) / side);
            text += number;
        }
    std::string vertices, normalIndices, uvIndices;
    for (int r = 0; r < repeats; ++r)
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
                for (const int corner : {a, b, c, a, c, d}) {
                    vertices += std::to_string(corner) + ',';
                    normalIndices += "0,";
                    uvIndices += std::to_string(corner) + ',';
                }
                vertices += '\n';
            }
    const int triangles = 2 * (side - 1) * (side - 1) * repeats;
    return text + "}\nSI_TriangleList gridFaces {\n" + std::to_string(triangles) +
           ", \"NORMAL|TEX_COORD_UV\", \"\",\n" + vertices + normalIndices + "\n" + uvIndices + "\n}\n}\n}\n";
}

// The plain parse: every number of the text read with strtod.
double PlainParse(const std::vector<std::uint8_t>& bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    double sum = 0;
    const char* at = text.c_str();
    const char* end = at + text.size();
    while (at < end) {
        if ((*at >= '0' && *at <= '9') || *at == '-') {
            char* next = nullptr;
            sum += std::strtod(at, &next);
            at = next > at ? next : at + 1;
        } else {
            ++at;
        }
    }
    return sum;
}

// Each figure is the fastest of this many runs: the samples take a few
// milliseconds, which a busy machine easily doubles.
constexpr int kRuns = 5;

struct Row {
    std::string name;
    double megabytes = 0, ours = 0, read = 0, other = 0; // other: assimp's seconds, or the plain parse's
    bool held = false;                                   // held to the goal
};

template <class Import, class Read>
Row Measure(const std::string& name, const std::string& path, Import&& import, Read&& read)
{
    Row row{name};
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    row.megabytes = double(bytes.size()) / (1024.0 * 1024.0);
    // The host makes the new character before it calls the importer.
    std::vector<std::unique_ptr<OwnedCharacter>> targets;
    for (int i = 0; i < kRuns; ++i)
        targets.push_back(std::make_unique<OwnedCharacter>());
    std::size_t next = 0;
    row.ours = bench::FastestSeconds(kRuns, [&] {
        if (import(path, targets[next++]->Get()) != 0)
            std::printf("  %s: our import failed\n", name.c_str());
    });
    row.read = bench::FastestSeconds(kRuns, [&] { read(bytes); });
    return row;
}

void Print(const char* title, const char* other, const std::vector<Row>& rows, double goal)
{
    std::printf("\n%s\n%-26s %8s %11s %11s %13s %9s %11s\n", title, "file", "MB", "ours MB/s", "read MB/s", other,
                "ratio", "ours ms/MB");
    double worst = 1e30;
    for (const Row& row : rows) {
        const double ours = row.megabytes / row.ours, theirs = row.other > 0 ? row.megabytes / row.other : 0.0;
        if (theirs > 0)
            std::printf("%-26s %8.2f %11.1f %11.1f %13.1f %8.2fx %11.2f\n", row.name.c_str(), row.megabytes, ours,
                        row.megabytes / row.read, theirs, ours / theirs, 1000.0 * row.ours / row.megabytes);
        else
            std::printf("%-26s %8.2f %11.1f %11.1f %13s %9s %11.2f\n", row.name.c_str(), row.megabytes, ours,
                        row.megabytes / row.read, "-", "-", 1000.0 * row.ours / row.megabytes);
        if (row.other > 0 && row.held)
            worst = std::min(worst, row.other / row.ours);
    }
    const Row &small = rows.front(), &large = rows.back();
    const double growth = (large.ours / large.megabytes) / (small.ours / small.megabytes);
    std::printf("time per MB, largest over smallest: %.2f", growth);
    if (goal > 0)
        std::printf("; slowest sample's ratio to %s %.2fx (goal %.0fx): %s", other, worst, goal,
                    worst >= goal ? "met" : "NOT met");
    std::printf("\n");
}

} // namespace

// Arguments: the folder the files are written to (drive Z: of the host
// folder the script uses) and, first, "--write" to write them and stop.
int main(int argc, char** argv)
{
    const bool writeOnly = argc > 2 && std::string(argv[1]) == "--write";
    if (argc < 2 + (writeOnly ? 1 : 0)) {
        std::printf("usage: collada_xsi_bench.exe [--write] <folder>; run by plugins/formats/collada_xsi_bench.sh\n");
        return 2;
    }
    const std::string folder = argv[writeOnly ? 2 : 1];
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<std::string> collada, xsi;
    auto write = [&](std::vector<std::string>& list, const std::string& name, const std::string& bytes) {
        if (writeOnly)
            if (FILE* file = std::fopen((folder + "\\" + name).c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                std::fclose(file);
            }
        list.push_back(name);
    };
    for (const char* sample : {"duck.dae", "teapots.DAE"}) {
        const std::vector<std::uint8_t> bytes = ReadAll(ReferenceSamplePath(std::string("Collada/") + sample));
        write(collada, sample, std::string(bytes.begin(), bytes.end()));
    }
    // The script writes it with assimp before this program runs.
    collada.push_back("testwuson.dae");
    for (int repeats : {1, 4, 16})
        write(collada, "grid128_x" + std::to_string(repeats) + ".dae", GeneratedCollada(128, repeats));
    for (int repeats : {1, 4, 16})
        write(xsi, "grid128_x" + std::to_string(repeats) + ".xsi", GeneratedXsi(128, repeats));
    if (writeOnly)
        return 0;

    std::vector<Row> colladaRows, xsiRows;
    for (const std::string& name : collada) {
        Row row = Measure(
            name, folder + "\\" + name,
            [](const std::string& path, ICharacter* target) {
                collada::CColladaImport format;
                return format.Import(path.c_str(), target, nullptr, nullptr);
            },
            [](const std::vector<std::uint8_t>& bytes) {
                CXmlDocument document;
                document.ParseTolerant(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                collada::ColladaScene scene;
                kit::FormatError error;
                collada::ReadColladaDocument(document, "", scene, error);
            });
        row.other = AssimpSeconds(folder, name);
        // The goal is set on the samples; the generated files show the growth.
        row.held = name.rfind("grid", 0) != 0;
        colladaRows.push_back(row);
    }
    for (const std::string& name : xsi) {
        const std::string path = folder + "\\" + name;
        Row row = Measure(
            name, path,
            [](const std::string& file, ICharacter* target) {
                xsi::CXsiImport format;
                return format.Import(file.c_str(), target, nullptr, nullptr);
            },
            [](const std::vector<std::uint8_t>& bytes) {
                xsi::XsiText text;
                xsi::XsiScene scene;
                kit::FormatError error;
                if (xsi::ParseXsiText(bytes, text, error))
                    xsi::ReadXsiScene(text, scene, error);
            });
        const std::vector<std::uint8_t> bytes = ReadAll(path);
        volatile double sink = 0;
        row.other = bench::FastestSeconds(kRuns, [&] { sink = PlainParse(bytes); });
        xsiRows.push_back(row);
    }
    Print("COLLADA import", "assimp MB/s", colladaRows, 1.0);
    Print("dotXSI import", "plain MB/s", xsiRows, 0.0);
    CoUninitialize();
    return 0;
}
