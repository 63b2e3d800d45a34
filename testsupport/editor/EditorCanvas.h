// A 32-bit top-down memory bitmap that the editor paints into, with pixel
// counts by colour and a PNG writer.
#pragma once

#include "com/ComPtr.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <string>

namespace kinovane::testing {

class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    COLORREF Pixel(int x, int y) const
    {
        const DWORD p = bits_[y * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    int Count(const RECT& r, COLORREF colour) const
    {
        int n = 0;
        for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, height_); ++y)
            for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, width_); ++x)
                n += Pixel(x, y) == colour;
        return n;
    }
    HRESULT SavePng(const std::wstring& path) const
    {
        ComPtr<IWICImagingFactory> factory;
        HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      factory.put_void());
        if (FAILED(hr))
            return hr;
        ComPtr<IWICStream> stream;
        if (FAILED(hr = factory->CreateStream(stream.put())) ||
            FAILED(hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)))
            return hr;
        ComPtr<IWICBitmapEncoder> encoder;
        if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) ||
            FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)))
            return hr;
        ComPtr<IWICBitmapFrameEncode> frame;
        if (FAILED(hr = encoder->CreateNewFrame(frame.put(), nullptr)) || FAILED(hr = frame->Initialize(nullptr)) ||
            FAILED(hr = frame->SetSize(width_, height_)))
            return hr;
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        if (FAILED(hr = frame->SetPixelFormat(&format)))
            return hr;
        GdiFlush();
        if (FAILED(hr = frame->WritePixels(height_, width_ * 4, width_ * height_ * 4, reinterpret_cast<BYTE*>(bits_))))
            return hr;
        if (FAILED(hr = frame->Commit()))
            return hr;
        return encoder->Commit();
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    DWORD* bits_ = nullptr;
};

} // namespace kinovane::testing
