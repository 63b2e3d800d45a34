// The preview provider a File type may name: an in-process object of another
// library that lists the file types it previews and makes preview bitmaps.
#pragma once

#include <windows.h>

#include <unknwn.h>

MIDL_INTERFACE("3EE2F566-3CAE-42CF-88EB-6B2C3A4996FD")
IQdExtractBitmap : public IUnknown
{
    // The first slot is the provider's own; the File type never calls it.
    virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFile(const wchar_t* path) = 0;
    // "|"-separated pairs of description and pattern.
    virtual HRESULT STDMETHODCALLTYPE GetFilter(BSTR * filter) = 0;
    // A bitmap of the size showing the file set last; the caller owns it.
    virtual HRESULT STDMETHODCALLTYPE GetBitmap(HWND window, LONG width, LONG height, HBITMAP * bitmap) = 0;
};
__CRT_UUID_DECL(IQdExtractBitmap, 0x3EE2F566, 0x3CAE, 0x42CF, 0x88, 0xEB, 0x6B, 0x2C, 0x3A, 0x49, 0x96, 0xFD)
