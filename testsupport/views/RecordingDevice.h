// A render interface that draws nothing and writes down what reaches it:
// every draw call with its vertices, every state, layer, texture and depth
// offset change in order, so that a test can see what the view's drawing
// handed to a renderer.
#pragma once

#include "ScreenDevice.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {

struct DeviceCall {
    std::string name;                      // "DrawTriangles", "SetRenderState", ...
    std::vector<tagDeviceVertex> vertices; // of the draw calls
    UINT a = 0, b = 0;                     // state and value, stage and mode or image, fill mode
    float depth = 0, slope = 0;            // SetZOffset
    // Render states in force when a draw call came.
    std::map<UINT, UINT> states;
};

class CRecordingDevice final : public CComObject<IScreenDevice> {
public:
    std::vector<DeviceCall> calls;
    std::map<UINT, UINT> states;
    float pointSize = 1;
    int batchSize = 1024;

    // The draw calls of one kind, in order.
    std::vector<const DeviceCall*> Draws(const char* name) const
    {
        std::vector<const DeviceCall*> out;
        for (const DeviceCall& call : calls)
            if (call.name == name)
                out.push_back(&call);
        return out;
    }
    // The vertices of every draw call of one kind, joined.
    std::vector<tagDeviceVertex> Vertices(const char* name) const
    {
        std::vector<tagDeviceVertex> out;
        for (const DeviceCall* call : Draws(name))
            out.insert(out.end(), call->vertices.begin(), call->vertices.end());
        return out;
    }
    int Count(const char* name) const { return int(Draws(name).size()); }

    STDMETHODIMP Begin3D() noexcept override { return Note("Begin3D"); }
    STDMETHODIMP End3D() noexcept override { return Note("End3D"); }
    STDMETHODIMP GetRenderState(UINT state, UINT* value) noexcept override
    {
        if (!value)
            return E_POINTER;
        *value = states.count(state) ? states[state] : 0;
        return S_OK;
    }
    STDMETHODIMP SetRenderState(UINT state, UINT value) noexcept override
    {
        states[state] = value;
        return Note("SetRenderState", state, value);
    }
    STDMETHODIMP EnableLayer(UINT stage, UINT mode) noexcept override
    {
        return stage < 8 ? Note("EnableLayer", stage, mode) : E_INVALIDARG;
    }
    STDMETHODIMP DisableLayer(UINT stage) noexcept override
    {
        return stage < 8 ? Note("DisableLayer", stage) : E_INVALIDARG;
    }
    STDMETHODIMP SetZOffset(UINT fillMode, float depth, float slope) noexcept override
    {
        Note("SetZOffset", fillMode);
        calls.back().depth = depth;
        calls.back().slope = slope;
        return S_OK;
    }
    STDMETHODIMP DisableZOffset(UINT fillMode) noexcept override { return Note("DisableZOffset", fillMode); }
    STDMETHODIMP GetPointSize(float* size) noexcept override
    {
        if (!size)
            return E_POINTER;
        *size = pointSize;
        return S_OK;
    }
    STDMETHODIMP SetPointSize(float size) noexcept override
    {
        pointSize = size;
        return Note("SetPointSize");
    }
    STDMETHODIMP CheckLayer(UINT stage, DeviceHandle*) noexcept override { return stage < 8 ? S_OK : E_FAIL; }
    STDMETHODIMP SetTexture(UINT stage, DeviceHandle image) noexcept override
    {
        return Note("SetTexture", stage, image);
    }
    STDMETHODIMP CheckLayerOp(UINT stage, UINT, UINT*) noexcept override { return stage < 8 ? S_OK : E_FAIL; }
    STDMETHODIMP ActivateLayer(UINT stage, UINT, UINT) noexcept override { return stage < 8 ? S_OK : E_FAIL; }
    STDMETHODIMP GetBatchSize(int* count) noexcept override
    {
        if (!count)
            return E_POINTER;
        *count = batchSize;
        return S_OK;
    }
    STDMETHODIMP SetBatchSize(int count) noexcept override
    {
        batchSize = count;
        return S_OK;
    }
    STDMETHODIMP DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept override
    {
        return Draw("DrawTriangles", vertices, count);
    }
    STDMETHODIMP DrawLines(const tagDeviceVertex* vertices, int count) noexcept override
    {
        return Draw("DrawLines", vertices, count);
    }
    STDMETHODIMP DrawPoints(const tagDeviceVertex* vertices, int count) noexcept override
    {
        return Draw("DrawPoints", vertices, count);
    }
    STDMETHODIMP BeginPrimitive(UINT type) noexcept override { return Note("BeginPrimitive", type); }
    STDMETHODIMP EndPrimitive() noexcept override { return Note("EndPrimitive"); }
    STDMETHODIMP Vertex2(float, float) noexcept override { return S_OK; }
    STDMETHODIMP Vertex3(float, float, float) noexcept override { return S_OK; }
    STDMETHODIMP TexCoord(float, float) noexcept override { return S_OK; }
    STDMETHODIMP Color(UINT) noexcept override { return S_OK; }
    STDMETHODIMP ReadPixels(const RECT*, UINT, BYTE*, UINT*, UINT*) noexcept override { return E_FAIL; }
    STDMETHODIMP Clear(UINT color) noexcept override { return Note("Clear", color); }
    STDMETHODIMP Reserved30(UINT) noexcept override { return E_FAIL; }
    // Shaders are refused unless `acceptShaders`; then each gets the next
    // handle from 1 and its text is kept.
    bool acceptShaders = false;
    std::vector<std::string> shaderTexts;
    STDMETHODIMP CreateShader(UINT kind, const char* text, UINT length, UINT, DeviceHandle* shader) noexcept override
    {
        Note("CreateShader", kind);
        if (shader)
            *shader = 0;
        if (!acceptShaders || !shader)
            return E_FAIL;
        shaderTexts.emplace_back(text ? text : "", text ? length : 0);
        *shader = DeviceHandle(shaderTexts.size());
        return S_OK;
    }
    STDMETHODIMP DeleteShader(UINT kind, DeviceHandle shader) noexcept override
    {
        return Note("DeleteShader", kind, shader);
    }
    STDMETHODIMP GetShader(UINT, DeviceHandle* shader) noexcept override
    {
        if (shader)
            *shader = 0;
        return E_FAIL;
    }
    STDMETHODIMP SetShader(UINT, DeviceHandle) noexcept override { return Note("SetShader"); }

private:
    HRESULT Note(const char* name, UINT a = 0, UINT b = 0)
    {
        DeviceCall call;
        call.name = name;
        call.a = a;
        call.b = b;
        calls.push_back(std::move(call));
        return S_OK;
    }
    HRESULT Draw(const char* name, const tagDeviceVertex* vertices, int count)
    {
        if (!vertices || count <= 0)
            return E_INVALIDARG;
        DeviceCall call;
        call.name = name;
        call.vertices.assign(vertices, vertices + count);
        call.states = states;
        calls.push_back(std::move(call));
        return S_OK;
    }
};

} // namespace kinovane::testing
