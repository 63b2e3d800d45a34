// The textures' own dialogs: opening a texture from a file and choosing the
// texture of a texture layer.
#include "MainFrame.h"

#include "DialogStandIns.h"
#include "ShellPaths.h"
#include "TextConversion.h"
#include "commands/SaveFileBrowser.h"
#include "FileDialogs.h"
#include "model/ModelClassIDs.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cstring>

namespace kinovane::shell {

namespace {

// The texture's file as the dialog's first name, when that file is there.
void InitialTexturePath(ITexture* texture, char* path) noexcept
{
    // The buffer is written only by the last step, so each early return leaves it as the caller
    // set it: zeroed by OpenTextureFile, which means no first name.
    BSTR current = nullptr;
    if (FAILED(texture->get_path(&current)) || !current) {
        SysFreeString(current);
        return;
    }
    const std::string ansi = BstrToAnsi(current);
    SysFreeString(current);
    // The copy below adds a terminating null, so the longest path taken is kSavePathSize - 1
    // bytes.
    if (ansi.empty() || ansi.size() >= kSavePathSize)
        return;
    std::string local = ansi;
    std::replace(local.begin(), local.end(), '/', '\\');
    // Opening tests that the file exists and can be read; sharing read and write lets it succeed
    // while another program is writing to it.
    const HANDLE file = CreateFileA(local.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(file);
    std::memcpy(path, local.c_str(), local.size() + 1);
}

} // namespace

// Only a null texture gives E_FAIL; a cancelled dialog, an exception or a failing SetPath still
// ends in S_OK.
HRESULT CMainFrame::OpenTextureFile(ITexture* texture) noexcept
{
    if (!texture)
        return E_FAIL;
    try {
        char path[kSavePathSize] = {};
        InitialTexturePath(texture, path);
        BSTR list = nullptr;
        GetTextureImportFilterList(&list);
        const std::string filters = AnsiFilterList(list);
        SysFreeString(list);
        // The dialog works on a copy, so the remembered filter changes only once a file is chosen.
        LONG filter = textureImportFilter_;
        if (!BrowseOpenFile(window_, filters.data(), "Open Texture File", path, &filter))
            return S_OK;
        textureImportFilter_ = filter;
        BSTR chosen = AnsiToBstr(path);
        if (chosen)
            texture->SetPath(chosen, filter);
        SysFreeString(chosen);
    } catch (...) {
    }
    return S_OK;
}

// Fails only when the layer is null or is no IUserObject; after that the result is S_OK, whether
// or not the texture changed.
HRESULT CMainFrame::ChooseLayerTexture(ITextureLayer* layer) noexcept
{
    ComPtr<IUserObject> layerObject;
    if (!layer || FAILED(layer->QueryInterface(__uuidof(IUserObject), layerObject.put_void())))
        return E_FAIL;
    try {
        ComPtr<IDispatch> root;
        BestEffort(layer->QueryInterface(__uuidof(IDispatch), root.put_void()));
        ComPtr<ITexture> current;
        BestEffort(layer->get_Texture(current.put()));
        ComPtr<IDispatch> currentObject;
        if (current)
            current.As(&currentObject);
        // The layer's own object supplies the texture class that filters the choice; if the lookup
        // yields none, the request carries a null filter.
        ComPtr<IUserClass> textureClass;
        layerObject->GetClassByID(kClassTexture, textureClass.put());
        ComPtr<IDispatch> filter;
        if (textureClass)
            textureClass.As(&filter);
        ObjectPickRequest request;
        request.owner = window_;
        request.root = root.Get();
        request.current = currentObject.Get();
        request.filter = filter.Get();
        if (!PickObjects(request) || !request.chosen)
            return S_OK;
        ComPtr<ITexture> chosen;
        // A chosen object that is no ITexture leaves the layer's texture as it was.
        if (SUCCEEDED(request.chosen.As(&chosen)))
            BestEffort(layer->putref_Texture(chosen.Get()));
    } catch (...) {
    }
    return S_OK;
}

} // namespace kinovane::shell
