// Measures OBJ and 3DS import of the samples (WusonOBJ.obj, test1.3ds) and of
// generated grids of 1,000 to 63,510 vertices (under the 16-bit face index),
// each file read into a new character. Prints MB/s and the time per megabyte
// from the smallest to the largest file, which should stay flat (linear
// growth). The generated files stay in the folder given as the argument, so
// that interchange-bench.sh has assimp read the same files in the same run
// and prints its figures beside these. Each figure is the fastest of three
// runs, the
// character it is read into made beforehand. "file ms" is the time of taking
// the file's bytes alone (opened, read and closed) and, for 3DS, "build ms"
// that of making the read records in a new character (bones, materials, face
// groups, the mesh and its normals), which the script sets beside assimp's
// whole import where a goal is missed. Not run by the tests.
#include "CharacterFixture.h"
#include "FormatFiles.h"
#include "ObjFormats.h"
#include "ReferenceFile.h"
#include "TdsFormats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

using Clock = std::chrono::steady_clock;

// A grid of about `vertices` points with a coordinate and a normal each.
std::string GridObj(int vertices)
{
    const int side = int(std::sqrt(double(vertices)));
    const int rows = vertices / side;
    std::string text = "# grid\n";
    char line[128];
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn 0 0 1\n", x * 0.1, y * 0.1,
                          std::sin(x * 0.1) * std::cos(y * 0.1), double(x) / side, double(y) / rows);
            text += line;
        }
    text += "g grid\nusemtl none\ns 1\n";
    for (int y = 0; y + 1 < rows; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, d, d, d, c, c,
                          c);
            text += line;
        }
    return text;
}

void Put16(std::string& b, unsigned v)
{
    b += char(v & 0xFF), b += char((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF), Put16(b, v >> 16);
}
void PutFloat(std::string& b, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}
std::string Chunk(unsigned id, const std::string& payload)
{
    std::string b;
    Put16(b, id);
    Put32(b, std::uint32_t(payload.size() + 6));
    return b + payload;
}

// The same grid as 3DS objects of at most 16,384 points (face counts are 16-bit).
std::string GridTds(int vertices)
{
    std::string objects;
    const int side = 128;
    for (int done = 0, index = 0; done < vertices; ++index) {
        const int rows = std::min(128, (vertices - done) / side);
        if (rows < 2)
            break;
        std::string points, faces, uvs;
        Put16(points, unsigned(rows * side));
        Put16(uvs, unsigned(rows * side));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < side; ++x) {
                PutFloat(points, x * 0.1f), PutFloat(points, (y + done / side) * 0.1f), PutFloat(points, 0.0f);
                PutFloat(uvs, float(x) / side), PutFloat(uvs, float(y) / rows);
            }
        Put16(faces, unsigned(2 * (rows - 1) * (side - 1)));
        for (int y = 0; y + 1 < rows; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const unsigned a = unsigned(y * side + x), b = a + 1, c = a + side, d = c + 1;
                for (unsigned v : {a, b, d, 0u, a, d, c, 0u})
                    Put16(faces, v);
            }
        std::string smoothing;
        for (int f = 0; f < 2 * (rows - 1) * (side - 1); ++f)
            Put32(smoothing, 1);
        const std::string mesh =
            Chunk(0x4100, Chunk(0x4110, points) + Chunk(0x4120, faces + Chunk(0x4150, smoothing)) + Chunk(0x4140, uvs));
        objects += Chunk(0x4000, "Grid" + std::to_string(index) + std::string(1, '\0') + mesh);
        done += rows * side;
    }
    return Chunk(0x4D4D, Chunk(0x3D3D, objects));
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

double FileMegabytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return double(in.tellg()) / 1e6;
}

struct Row {
    std::string name;
    double megabytes = 0, seconds = 0, fileSeconds = 0, buildSeconds = -1;
};

// The import alone: each target character is made before the clock starts
// and shut down after it stops.
template <class Format>
Row Measure(const std::string& name, const std::string& path)
{
    Format importer;
    Row row{name, FileMegabytes(path), 1e30};
    for (int run = 0; run < 3; ++run) {
        OwnedCharacter target;
        const auto start = Clock::now();
        if (importer.Import(path.c_str(), target.Get(), nullptr, nullptr) != 0)
            std::printf("%s: refused\n", name.c_str());
        row.seconds = std::min(row.seconds, std::chrono::duration<double>(Clock::now() - start).count());
    }
    // The file's bytes alone, as every import takes them (kit::CFileBytes):
    // under Wine opening and closing a file asks the Wine server, a fixed
    // cost a small file's import cannot go below.
    row.fileSeconds = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        kit::CFileBytes bytes;
        bytes.Open(path.c_str());
        row.fileSeconds = std::min(row.fileSeconds, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return row;
}

// A 3DS row with the time of BuildTds alone: the file's records, read
// beforehand, made in a new character, again the fastest of three.
Row MeasureTds(const std::string& name, const std::string& path)
{
    Row row = Measure<tds::C3dsImport>(name, path);
    kit::CFileBytes bytes;
    tds::TdsFile file;
    kit::FormatError error;
    if (bytes.Open(path.c_str()) != 0 || !tds::ReadTdsFile(bytes.Bytes(), file, error))
        return row;
    row.buildSeconds = 1e30;
    for (int run = 0; run < 3; ++run) {
        OwnedCharacter target;
        const auto start = Clock::now();
        tds::BuildTds(file, target.Get());
        row.buildSeconds = std::min(row.buildSeconds, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return row;
}

void Print(const char* format, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        std::printf("%-4s %-28s %9.3f %12.1f %12.4f %10.3f", format, row.name.c_str(), row.megabytes,
                    row.megabytes / row.seconds, row.seconds / row.megabytes, row.fileSeconds * 1e3);
        if (row.buildSeconds >= 0)
            std::printf(" %10.3f\n", row.buildSeconds * 1e3);
        else
            std::printf(" %10s\n", "-");
    }
}

} // namespace

int main(int argc, char** argv)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string folder = argc > 1 ? argv[1] : ".";
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    std::vector<Row> obj, tds;
    obj.push_back(Measure<obj::CObjImport>("WusonOBJ.obj", ReferenceSamplePath("OBJ/WusonOBJ.obj")));
    tds.push_back(MeasureTds("test1.3ds", ReferenceSamplePath("3DS/test1.3ds")));
    for (int vertices : {1000, 4000, 16000, 63510}) {
        const std::string objName = "grid-" + std::to_string(vertices) + ".obj";
        const std::string tdsName = "grid-" + std::to_string(vertices) + ".3ds";
        Write(folder + objName, GridObj(vertices));
        Write(folder + tdsName, GridTds(vertices));
        obj.push_back(Measure<obj::CObjImport>(objName, folder + objName));
        tds.push_back(MeasureTds(tdsName, folder + tdsName));
    }
    std::printf("%-4s %-28s %9s %12s %12s %10s %10s\n", "", "file", "MB", "import MB/s", "s/MB", "file ms", "build ms");
    Print("OBJ", obj);
    Print("3DS", tds);
    std::printf("time per MB, largest grid over smallest: OBJ %.2fx, 3DS %.2fx (flat is linear growth)\n",
                (obj.back().seconds / obj.back().megabytes) / (obj[1].seconds / obj[1].megabytes),
                (tds.back().seconds / tds.back().megabytes) / (tds[1].seconds / tds[1].megabytes));
    CoUninitialize();
    return 0;
}
