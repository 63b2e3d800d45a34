// The importer and exporter objects of the user interface: one schema object
// for every way of reading or writing a character or a texture file. Their
// built-in method bodies hand a transfer to the plain format object of a
// plug-in, which the host names by the token it stored in "Handle", and find
// and edit the settings object before a transfer.
#pragma once

#include "classes/PlainObject.h"
#include "com/ComPtr.h"

#include <climits>

namespace kinovane {

// What the four classes differ in.
struct FormatObjectTraits {
    DWORD kind;                // FormatObjectKind of the plain object behind it
    const wchar_t* transfer;   // "Import" or "Export"
    const wchar_t* title;      // caption of the settings dialog
    const wchar_t* folderPath; // texture classes: the folder with the shared settings
};

class CFormatObject : public CPlainObject {
public:
    explicit CFormatObject(const FormatObjectTraits& traits) noexcept : traits_(traits) {}

    UINT Handle() const noexcept { return handle_; }

    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override;
    HRESULT InvokeBuiltIn(CUserObject* method, const wchar_t* name, VARIANT* params, LONG numParams,
                          VARIANT* returnValues, LONG numReturnValues) noexcept override;

private:
    bool IsTexture() const noexcept { return traits_.folderPath != nullptr; }
    // The host of the object's root into `host`, and the plain object the
    // stored token names for this class there; null when the token is unset,
    // was not issued by the host, or its object is gone.
    void* ResolvePlainObject(ComPtr<IEditCharacter>& host) const noexcept;
    // The format object's result, -1 when the path, the target or the window
    // is missing, kNotRun when no plain object answers. Throws std::bad_alloc.
    static constexpr int kNotRun = INT_MIN;
    int RunCharacterTransfer(VARIANT* params);
    int RunTextureTransfer(VARIANT* params);
    void AnswerSettings(VARIANT* returnValues) noexcept;
    void AnswerTextureSettings(VARIANT* returnValues) noexcept;

    const FormatObjectTraits& traits_;
    UINT handle_ = 0;
};

// The instance creators of the classes Importer, Exporter, TextureImporter and TextureExporter.
CUserObject* NewImporterObject();
CUserObject* NewExporterObject();
CUserObject* NewTextureImporterObject();
CUserObject* NewTextureExporterObject();

} // namespace kinovane
