/*
 * Turns a chosen font into a texture and an XML description, in one pass from dialog to file. The
 * glyphs are measured in a memory DC, laid out, and drawn white on black with the same font; the
 * raw pixels are then made opaque white before the texture is created from them. The layout used
 * for drawing also goes into the XML, so both agree on the positions. Hooks supply the dialogs and
 * the texture; cancelling the font dialog ends the run, while the XML step is optional.
 */
#include "FontExport.h"

#include "FileSave.h"
#include "FontDialogHook.h"
#include "GdiObjects.h"
#include "com/ComObject.h"
#include "TextConversion.h"

#include <commdlg.h>

#include <vector>

namespace kinovane::commands {

namespace {

// A 512 x height top-down 32-bit section; `bits` points at its pixels.
CGdiObject<HBITMAP> MakeSection(HDC dc, LONG height, void*& bits) noexcept
{
    return CreateDib32(dc, kAtlasWidth, height, true, &bits);
}

HRESULT WriteXml(const std::wstring& path, const std::string& xml) noexcept
{
    return SaveFileReplacing(path.c_str(), [&](HANDLE file) { return WriteAllBytes(file, xml.data(), xml.size()); });
}

} // namespace

bool ChooseFontDialog(HWND owner, LOGFONTW& font) noexcept
{
    font = LOGFONTW{};
    CHOOSEFONTW choose{};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = owner;
    choose.lpLogFont = &font;
    choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_ENABLEHOOK;
    choose.lpfnHook = FontDialogHideColorHook; // the atlas is white on transparent
    return ChooseFontW(&choose) != FALSE;
}

HRESULT ExportFont(HWND owner, const FontExportHooks& hooks) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        LOGFONTW chosen{};
        if (!(hooks.chooseFont ? hooks.chooseFont(owner, chosen) : ChooseFontDialog(owner, chosen)))
            return S_FALSE;
        CGdiObject<HFONT> font(CreateFontIndirectW(&chosen));
        CMemoryDc dc(nullptr);
        if (!font || !dc)
            return E_FAIL;
        SetMapMode(dc.Dc(), MM_TEXT);
        // Declared after the font and the DC, so it is destroyed before them; GDI objects must not
        // be deleted while selected.
        CSelectObject selectFont(dc.Dc(), font.Get());
        SIZE x{};
        GetTextExtentPoint32W(dc.Dc(), L"X", 1, &x);
        std::array<SIZE, kFontCharCount> extents{};
        for (int i = 0; i < kFontCharCount; ++i) {
            const wchar_t c = wchar_t(kFirstFontChar + i);
            GetTextExtentPoint32W(dc.Dc(), &c, 1, &extents[size_t(i)]);
        }
        const FontLayout layout = LayOutFont(extents, FontSpacing(x.cy));

        void* bits = nullptr;
        CGdiObject<HBITMAP> section = MakeSection(dc.Dc(), layout.height, bits);
        if (!section || !bits)
            return E_OUTOFMEMORY;
        {
            CSelectObject selectSection(dc.Dc(), section.Get());
            SetTextColor(dc.Dc(), RGB(255, 255, 255));
            // Black is 0 in the section, so background pixels stay 0 and MakeGlyphsOpaque leaves
            // them transparent.
            SetBkColor(dc.Dc(), RGB(0, 0, 0));
            SetBkMode(dc.Dc(), OPAQUE);
            SetTextAlign(dc.Dc(), TA_LEFT | TA_TOP);
            for (int i = 0; i < kFontCharCount; ++i) {
                const wchar_t c = wchar_t(kFirstFontChar + i);
                TextOutW(dc.Dc(), layout.origins[size_t(i)].x, layout.origins[size_t(i)].y, &c, 1);
            }
            // GDI may batch text output; the flush completes it before the pixels are read
            // directly through bits.
            GdiFlush();
        }
        auto* pixels = static_cast<std::uint32_t*>(bits);
        MakeGlyphsOpaque(pixels, size_t(kAtlasWidth) * size_t(layout.height));

        const ComPtr<ITexture> texture = hooks.createTexture ? hooks.createTexture() : nullptr;
        // Four bytes a pixel and no row padding give a pitch of 512 x 4 = 2048.
        if (!texture || FAILED(texture->Create(kAtlasWidth, layout.height, BGRA_8888, kAtlasWidth * 4,
                                               static_cast<BYTE*>(bits), nullptr, 0)))
            return S_FALSE;
        if (hooks.saveTextureAs)
            hooks.saveTextureAs(texture.Get());

        std::wstring path;
        // The atlas step is already over here, so a missing hook, a cancelled dialog or an empty
        // path still counts as success.
        if (!hooks.browseXmlPath || !hooks.browseXmlPath(owner, path) || path.empty())
            return S_OK;
        FontDescription description;
        description.faceName = WideToAnsi(chosen.lfFaceName);
        description.height = chosen.lfHeight;
        description.weight = chosen.lfWeight;
        description.italic = chosen.lfItalic != 0;
        description.underline = chosen.lfUnderline != 0;
        description.strikeOut = chosen.lfStrikeOut != 0;
        return WriteXml(path, FontXml(description, layout));
    });
}

} // namespace kinovane::commands
