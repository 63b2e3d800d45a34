/*
 * Decodes a marker file from memory in one forward pass: header, records, nested nodes, then the
 * faces and vertices, which alone are kept. Counts from the file go through Count, which holds
 * them against the remaining bytes before anything is skipped, taken or allocated. The faces come
 * before the vertices they index, so both blocks are taken first and decoded once the vertex count
 * is known. LoadMarkerModel wraps this for a file on disk and turns a refusal into a log line and
 * an empty model.
 */
#include "MarkerModel.h"

#include "ByteCursor.h"
#include "FileView.h"
#include "com/BestEffort.h"

#include <cstdio>
#include <cwctype>
#include <new>

namespace kinovane {

namespace {

constexpr std::size_t kName = 64;
constexpr std::size_t kOldFace = 84;
constexpr std::size_t kFace = 116;
constexpr std::size_t kVertex = 30;

// A count of records of at least `least` bytes each, held against what is left.
std::uint32_t Count(CByteCursor& in, std::size_t least, const char* what) noexcept
{
    // Dividing the rest avoids a product that could overflow: with 100 bytes left and records of
    // 30, a count of 3 passes and 4 is refused. A failure returns 0, so the callers' loops and
    // products come to nothing.
    const std::uint32_t count = in.U32();
    if (in.Ok() && least && std::size_t(count) > in.Remaining() / least)
        in.Fail(ReadFault::LimitExceeded, what);
    return in.Ok() ? count : 0;
}

void SkipRecords(CByteCursor& in, std::size_t size, const char* what) noexcept
{
    const std::uint32_t count = Count(in, size, what);
    in.Skip(std::size_t(count) * size, what);
}

bool SkipNodes(CByteCursor& in, int depth) noexcept
{
    // The depth bounds the recursion and is checked before the count is read, so even an empty
    // child list at depth 33 is refused.
    if (!in.Check(depth <= kMaxMarkerDepth, ReadFault::LimitExceeded, "marker nodes nest too deep"))
        return false;
    // The least node is 155 bytes of fixed fields and three 4-byte counts, for pairs, children and
    // tracks: 167 bytes.
    const std::uint32_t nodes = Count(in, kName + 1 + kName + 2 + 24 + 12, "marker node count");
    for (std::uint32_t i = 0; i < nodes && in.Ok(); ++i) {
        in.Skip(kName + 1 + kName + 2 + 8 + 8 + 8, "marker node");
        SkipRecords(in, 2 * kName, "marker node pairs");
        if (!SkipNodes(in, depth + 1))
            return false;
        // The tracks follow the whole child subtree, so the children must be walked first. A track
        // is at least 2 bytes and the counts of its three key lists.
        const std::uint32_t tracks = Count(in, 2 + 12, "marker track count");
        for (std::uint32_t t = 0; t < tracks && in.Ok(); ++t) {
            in.Skip(2, "marker track");
            for (int list = 0; list < 3; ++list)
                SkipRecords(in, 4 + 12, "marker track keys");
        }
    }
    return in.Ok();
}

} // namespace

ReadError ReadMarkerModel(std::span<const std::uint8_t> bytes, MarkerModel& model) noexcept
{
    model = {};
    CByteCursor in(bytes.data(), bytes.size());
    const std::uint32_t version = in.U32();
    // When the version could not be read at all, this test passes, so a short file is not reported
    // as an unsupported version.
    in.Check(!in.Ok() || version <= kMarkerNewestVersion, ReadFault::Unsupported, "marker version");
    std::uint8_t magic[5] = {};
    in.Bytes(magic, sizeof magic, "marker magic");
    static constexpr char kMagic[] = "arg00";
    for (int i = 0; i < 5 && in.Ok(); ++i)
        in.Check(std::towlower(magic[i]) == wint_t(kMagic[i]), ReadFault::Corrupt, "marker magic");
    in.Skip(kName, "marker name");

    const std::uint32_t records = Count(in, kName + 19 + 4, "marker record count");
    for (std::uint32_t i = 0; i < records && in.Ok(); ++i) {
        in.Skip(kName + 19, "marker record");
        SkipRecords(in, kName + 4 + 256, "marker sub-records");
    }
    SkipNodes(in, 1);

    // Older faces are 84 bytes with their indices at byte 6; the newest are 116 bytes with the
    // indices at byte 8.
    const std::size_t faceSize = version < kMarkerNewestVersion ? kOldFace : kFace;
    const std::size_t indexAt = version < kMarkerNewestVersion ? 6 : 8;
    const std::uint32_t faces = Count(in, faceSize, "marker face count");
    const std::uint8_t* faceBytes = in.Take(std::size_t(faces) * faceSize, "marker faces");
    const std::uint32_t vertices = Count(in, kVertex, "marker vertex count");
    const std::uint8_t* vertexBytes = in.Take(std::size_t(vertices) * kVertex, "marker vertices");
    if (!in.Ok())
        return in.Error();
    try {
        model.vertices.resize(vertices);
        for (std::uint32_t i = 0; i < vertices; ++i) {
            CByteCursor vertex(vertexBytes + std::size_t(i) * kVertex, kVertex);
            // Braces evaluate from left to right, so the floats are read in file order as x, y and
            // z; the other 18 bytes of the record are not read.
            model.vertices[i] = {vertex.F32(), vertex.F32(), vertex.F32()};
        }
        model.faces.resize(faces);
        for (std::uint32_t i = 0; i < faces; ++i) {
            CByteCursor face(faceBytes + std::size_t(i) * faceSize + indexAt, 6);
            for (std::uint16_t& index : model.faces[i]) {
                index = face.U16();
                // With 3 vertices the indices 0 to 2 pass and 3 is refused; the half-filled model
                // is emptied before the return.
                if (index >= vertices) {
                    model = {};
                    in.Fail(ReadFault::Corrupt, "a marker face names a vertex it lacks");
                    return in.Error();
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so an exception let through here would end the program.
        model = {};
        in.Fail(ReadFault::LimitExceeded, "marker model memory");
    }
    return in.Error();
}

MarkerModel LoadMarkerModel(const wchar_t* path, IEditCharacter* host) noexcept
{
    MarkerModel model;
    CFileView file;
    // A file that cannot be opened gives an empty model without a log line; a refused one is
    // logged below.
    if (!path || FAILED(file.Open(path)))
        return model;
    const ReadError error = ReadMarkerModel({file.Data(), file.Size()}, model);
    if (error.Failed() && host) {
        wchar_t line[300] = {};
        // The path is wide and the reason narrow, hence %ls and %hs; a null reason is replaced, as
        // %hs needs a string.
        std::swprintf(line, std::size(line), L"%ls: %hs at byte %zu", path, error.what ? error.what : "refused",
                      error.at);
        BestEffort(host->LogText(line));
    }
    return model;
}

} // namespace kinovane
