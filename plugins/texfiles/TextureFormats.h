// The plug-in's texture formats, in the order in which its factories hand
// out their importer and exporter objects.
#pragma once

#include "Kinovane_h.h"

#include <FreeImage.h>

#include <span>

namespace kinovane {

struct TextureImporterRow {
    const char* extensions; // ";"-separated, each with its leading "."
    const char* description;
    FREE_IMAGE_FORMAT format;
};

// What an exporter hands the saver in place of the depth the user asked for.
enum class DepthRule {
    AsRequested,
    Always8,         // GIF has palettes only
    Not8,            // JPEG-2000: 8 becomes 16
    NoAlphaAnd16To8, // JPEG and the portable maps: 32 becomes 24, 16 becomes 8
    Not16,           // TIFF: 16 becomes 8
};

struct TextureExporterRow {
    const char* extensions;
    const char* description;
    FREE_IMAGE_FORMAT format; // FIF_UNKNOWN: the plug-in's own DDS writer
    DepthRule depth;
};

std::span<const TextureImporterRow> TextureImporterRows() noexcept;
std::span<const TextureExporterRow> TextureExporterRows() noexcept;

eTextureFormat FormatHandedOn(DepthRule rule, eTextureFormat requested) noexcept;

} // namespace kinovane
