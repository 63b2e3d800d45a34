/*
 * Turns a pair of pixel layouts into the two functions that convert one row, plain or stretched.
 * Every pair is instantiated at compile time into a constant table, and ChooseRowConverter only
 * looks the pair up, so layout decisions cost nothing per pixel. Plain colour rows go through
 * vector steps first and finish pixel by pixel; stretched rows and palette sources are read one
 * pixel at a time. Index destinations accept only index sources.
 */
#include "RowConverters.h"

#include <array>
#include <cstring>
#include <utility>

#include "PixelFormats.h"
#include "PixelRows.h"
#include "PixelShuffles.h"

namespace kinovane {

namespace {

// Reads one source pixel as channels: through the palette for indexed layouts.
template <eTextureFormat Source>
PixelChannels ReadSource(const BYTE* at, const PaletteTable* palette) noexcept
{
    // The palette is dereferenced only for indexed sources. An entry is read as three bytes, so
    // its fourth is ignored and alpha becomes 255.
    if constexpr (IsIndexed(Source))
        return CPixelFormat<PaletteEntryFormat(Source)>::ReadPixel(palette->entries[*at]);
    else
        return CPixelFormat<Source>::ReadPixel(at);
}

template <eTextureFormat Dest, eTextureFormat Source>
void CopyPixels(BYTE* dest, const BYTE* source, int64_t count, const PaletteTable* palette) noexcept
{
    constexpr int kDestBytes = BytesPerPixel(Dest);
    if constexpr (Dest == Source) {
        std::memcpy(dest, source, size_t(count) * kDestBytes);
    } else {
        constexpr int kSourceBytes = BytesPerPixel(Source);
        int64_t i = 0;
        if constexpr (HasShuffleLoop<Dest, Source>())
            i = ByteShufflesAvailable() ? ShuffleRowInSteps<Dest, Source>(dest, source, count)
                                        : ConvertRowInSteps<Dest, Source>(dest, source, count);
        else if constexpr (!IsIndexed(Source))
            i = ConvertRowInSteps<Dest, Source>(dest, source, count);
        // Finishes what the steps left, or the whole row for an indexed source. With 20 pixels
        // from RGB_888 to BGRA_8888 the steps stop at 16, and this loop converts the last 4.
        for (; i < count; ++i)
            CPixelFormat<Dest>::Pack(ReadSource<Source>(source + i * kSourceBytes, palette), dest + i * kDestBytes);
    }
}

template <eTextureFormat Dest, eTextureFormat Source>
void StretchPixels(BYTE* dest, const BYTE* sourceRow, int64_t count, const ColumnWalk& walk,
                   const PaletteTable* palette) noexcept
{
    constexpr int kDestBytes = BytesPerPixel(Dest);
    constexpr int kSourceBytes = BytesPerPixel(Source);
    float accumulator = float(walk.start);
    for (int64_t i = 0; i < count; ++i, accumulator += walk.step) {
        // The cast truncates: first 5, start 0.5 and step 1.5 sample columns 5, 7 and 8. Nothing
        // is clamped here, so the walk must stay inside the source row.
        const BYTE* pixel = sourceRow + (walk.first + int64_t(accumulator)) * kSourceBytes;
        CPixelFormat<Dest>::Pack(ReadSource<Source>(pixel, palette), dest + i * kDestBytes);
    }
}

// Indices are copied as they are, whatever the two palettes hold.
void CopyIndices(BYTE* dest, const BYTE* source, int64_t count, const PaletteTable*) noexcept
{
    std::memcpy(dest, source, size_t(count));
}

void StretchIndices(BYTE* dest, const BYTE* sourceRow, int64_t count, const ColumnWalk& walk,
                    const PaletteTable*) noexcept
{
    double accumulator = walk.start;
    for (int64_t i = 0; i < count; ++i, accumulator += walk.step)
        dest[i] = sourceRow[walk.first + int64_t(accumulator)];
}

template <eTextureFormat Dest, eTextureFormat Source>
constexpr CRowConverter MakeConverter() noexcept
{
    if constexpr (!IsIndexed(Dest))
        return {&CopyPixels<Dest, Source>, &StretchPixels<Dest, Source>, false};
    else if constexpr (IsIndexed(Source))
        return {&CopyIndices, &StretchIndices, true};
    else
        return {nullptr, nullptr, false};
}

template <size_t... Pair>
constexpr auto MakeConverterTable(std::index_sequence<Pair...>) noexcept
{
    // Entry 37 has destination 3 and source 7. ChooseRowConverter must compute its index the same
    // way, and both rely on the layouts being numbered 0 to 9.
    return std::array<CRowConverter, sizeof...(Pair)>{
        MakeConverter<eTextureFormat(Pair / kTextureFormatCount), eTextureFormat(Pair % kTextureFormatCount)>()...};
}

// Row dest * 10 + source.
constexpr auto kConverters = MakeConverterTable(std::make_index_sequence<kTextureFormatCount * kTextureFormatCount>());

} // namespace

bool ByteShufflesAvailable() noexcept
{
    static const bool available = [] {
        // Makes the query valid even when the first call comes during static initialisation.
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return available;
}

CRowConverter ChooseRowConverter(eTextureFormat dest, eTextureFormat source) noexcept
{
    // Must precede the lookup, since a value that names no layout could index outside the table.
    if (BytesPerPixel(dest) == 0 || BytesPerPixel(source) == 0)
        return {nullptr, nullptr, false};
    return kConverters[size_t(dest) * kTextureFormatCount + size_t(source)];
}

} // namespace kinovane
