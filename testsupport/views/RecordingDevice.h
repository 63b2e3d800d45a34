// A render interface that draws nothing and writes down what reaches it:
// every draw call with its vertices, every state, layer, texture and depth
// offset change in order, so that a test can see what the view's drawing
// handed to a renderer. Given an `inner` device it passes every call on to
// it as well (getters answer from it), and Replay sends what it wrote down
// to a device again: a benchmark's plain baseline of the same calls.
#pragma once

#include "ScreenDevice.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {

// One flat record serves every kind of call, so the number fields change meaning with the name:
// SetTexture(2, 7) is kept as a = 2, b = 7, TexCoord(u, v) as depth = u, slope = v. Numbers a call
// does not use stay zero.
struct DeviceCall {
    std::string name;                      // "DrawTriangles", "SetRenderState", ...
    std::vector<tagDeviceVertex> vertices; // of the draw calls
    UINT a = 0, b = 0;                     // state and value, stage and mode or image, fill mode
    float depth = 0, slope = 0;            // SetZOffset; point size; immediate x, y
    float z = 0;                           // immediate z
    UINT value = 0;                        // ActivateLayer's value
    // Render states in force when a draw call came.
    std::map<UINT, UINT> states;
};

// Where a call is both recorded and passed on, the record comes first, so it stays even when the
// inner device fails the call. Without an inner device, layer stages 0 to 7 are accepted. Some
// calls are recorded only when there is an inner device: ActivateLayer, SetBatchSize, Color and
// the vertex and texture coordinate calls.
class CRecordingDevice final : public CComObject<IScreenDevice> {
public:
    std::vector<DeviceCall> calls;
    // Within the class only SetRenderState fills this: it starts empty and is not read from the
    // inner device, so states set there earlier are missing.
    std::map<UINT, UINT> states;
    ComPtr<IScreenDevice> inner;
    // Draw calls keep no copy of the states in force (the copy costs more
    // than the call).
    bool keepStates = true;
    // Draw calls keep no copy of their vertices either: a device that draws
    // nothing and writes down little, under which what a caller does alone
    // can be timed.
    bool keepVertices = true;
    float pointSize = 1;
    int batchSize = 1024;

    // The draw calls of one kind, in order.
    std::vector<const DeviceCall*> Draws(const char* name) const
    {
        // The pointers lead into `calls`; the next recorded call may move that vector's storage
        // and leave them dangling.
        std::vector<const DeviceCall*> out;
        for (const DeviceCall& call : calls)
            if (call.name == name)
                out.push_back(&call);
        return out;
    }
    // The vertices of every draw call of one kind, joined.
    std::vector<tagDeviceVertex> Vertices(const char* name) const
    {
        // The borders between calls are lost: draws of 2 and 4 vertices give one list of 6. With
        // keepVertices off the list is empty.
        std::vector<tagDeviceVertex> out;
        for (const DeviceCall* call : Draws(name))
            out.insert(out.end(), call->vertices.begin(), call->vertices.end());
        return out;
    }
    // Matches any recorded name, so Count("SetTexture") works as well, and it counts calls, not
    // vertices.
    int Count(const char* name) const { return int(Draws(name).size()); }

    STDMETHODIMP Begin3D() noexcept override
    {
        // Note is an argument of Pass and so runs before the inner call. Its S_OK is the answer
        // when there is no inner device.
        return Pass(Note("Begin3D"), [&](IScreenDevice* d) { return d->Begin3D(); });
    }
    STDMETHODIMP End3D() noexcept override
    {
        return Pass(Note("End3D"), [&](IScreenDevice* d) { return d->End3D(); });
    }
    STDMETHODIMP GetRenderState(UINT state, UINT* value) noexcept override
    {
        // The inner device answers for itself. Without one the last value set is returned, or 0
        // for a state never set; count keeps the lookup from adding an entry.
        if (inner)
            return inner->GetRenderState(state, value);
        if (!value)
            return E_POINTER;
        *value = states.count(state) ? states[state] : 0;
        return S_OK;
    }
    STDMETHODIMP SetRenderState(UINT state, UINT value) noexcept override
    {
        states[state] = value;
        return Pass(Note("SetRenderState", state, value),
                    [&](IScreenDevice* d) { return d->SetRenderState(state, value); });
    }
    STDMETHODIMP EnableLayer(UINT stage, UINT mode) noexcept override
    {
        // With an inner device every stage is recorded, since that device decides what is valid.
        // Without one only stages below 8 are: stage 7 gives S_OK and an entry, stage 8 gives
        // E_INVALIDARG and none.
        if (inner)
            Note("EnableLayer", stage, mode);
        return inner ? inner->EnableLayer(stage, mode) : stage < 8 ? Note("EnableLayer", stage, mode) : E_INVALIDARG;
    }
    STDMETHODIMP DisableLayer(UINT stage) noexcept override
    {
        if (inner)
            Note("DisableLayer", stage);
        return inner ? inner->DisableLayer(stage) : stage < 8 ? Note("DisableLayer", stage) : E_INVALIDARG;
    }
    STDMETHODIMP SetZOffset(UINT fillMode, float depth, float slope) noexcept override
    {
        Note("SetZOffset", fillMode);
        // Note has just appended the entry, so back() is this call. Its own number parameters are
        // integers, hence the floats are filled in afterwards.
        calls.back().depth = depth;
        calls.back().slope = slope;
        return inner ? inner->SetZOffset(fillMode, depth, slope) : S_OK;
    }
    STDMETHODIMP DisableZOffset(UINT fillMode) noexcept override
    {
        return Pass(Note("DisableZOffset", fillMode), [&](IScreenDevice* d) { return d->DisableZOffset(fillMode); });
    }
    STDMETHODIMP GetPointSize(float* size) noexcept override
    {
        if (inner)
            return inner->GetPointSize(size);
        if (!size)
            return E_POINTER;
        *size = pointSize;
        return S_OK;
    }
    STDMETHODIMP SetPointSize(float size) noexcept override
    {
        // Kept so that GetPointSize can answer without an inner device; the record holds the size
        // in depth, where Replay looks for it.
        pointSize = size;
        Note("SetPointSize");
        calls.back().depth = size;
        return inner ? inner->SetPointSize(size) : S_OK;
    }
    STDMETHODIMP CheckLayer(UINT stage, DeviceHandle* image) noexcept override
    {
        // Without an inner device nothing is written to `image`, even on S_OK, so the caller must
        // set it beforehand.
        return inner ? inner->CheckLayer(stage, image) : stage < 8 ? S_OK : E_FAIL;
    }
    STDMETHODIMP SetTexture(UINT stage, DeviceHandle image) noexcept override
    {
        return Pass(Note("SetTexture", stage, image), [&](IScreenDevice* d) { return d->SetTexture(stage, image); });
    }
    STDMETHODIMP CheckLayerOp(UINT stage, UINT state, UINT* value) noexcept override
    {
        return inner ? inner->CheckLayerOp(stage, state, value) : stage < 8 ? S_OK : E_FAIL;
    }
    STDMETHODIMP ActivateLayer(UINT stage, UINT state, UINT value) noexcept override
    {
        // With no inner device this leaves no entry, so a test that looks for ActivateLayer needs
        // one.
        if (!inner)
            return stage < 8 ? S_OK : E_FAIL;
        Note("ActivateLayer", stage, state);
        calls.back().value = value;
        return inner->ActivateLayer(stage, state, value);
    }
    STDMETHODIMP GetBatchSize(int* count) noexcept override
    {
        if (inner)
            return inner->GetBatchSize(count);
        if (!count)
            return E_POINTER;
        *count = batchSize;
        return S_OK;
    }
    STDMETHODIMP SetBatchSize(int count) noexcept override
    {
        batchSize = count;
        if (!inner)
            return S_OK;
        // The cast to UINT is undone by Replay, which turns the value back into int.
        Note("SetBatchSize", UINT(count));
        return inner->SetBatchSize(count);
    }
    STDMETHODIMP DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept override
    {
        // The name goes into the record, the member pointer picks the inner method to call; the
        // two must match.
        return Draw("DrawTriangles", &IScreenDevice::DrawTriangles, vertices, count);
    }
    STDMETHODIMP DrawLines(const tagDeviceVertex* vertices, int count) noexcept override
    {
        return Draw("DrawLines", &IScreenDevice::DrawLines, vertices, count);
    }
    STDMETHODIMP DrawPoints(const tagDeviceVertex* vertices, int count) noexcept override
    {
        return Draw("DrawPoints", &IScreenDevice::DrawPoints, vertices, count);
    }
    STDMETHODIMP BeginPrimitive(UINT type) noexcept override
    {
        return Pass(Note("BeginPrimitive", type), [&](IScreenDevice* d) { return d->BeginPrimitive(type); });
    }
    STDMETHODIMP EndPrimitive() noexcept override
    {
        return Pass(Note("EndPrimitive"), [&](IScreenDevice* d) { return d->EndPrimitive(); });
    }
    STDMETHODIMP Vertex2(float x, float y) noexcept override
    {
        // Without an inner device immediate vertices succeed and leave no trace, though
        // BeginPrimitive and EndPrimitive are recorded.
        return inner ? Immediate("Vertex2", x, y, 0, [&](IScreenDevice* d) { return d->Vertex2(x, y); }) : S_OK;
    }
    STDMETHODIMP Vertex3(float x, float y, float z) noexcept override
    {
        return inner ? Immediate("Vertex3", x, y, z, [&](IScreenDevice* d) { return d->Vertex3(x, y, z); }) : S_OK;
    }
    STDMETHODIMP TexCoord(float u, float v) noexcept override
    {
        return inner ? Immediate("TexCoord", u, v, 0, [&](IScreenDevice* d) { return d->TexCoord(u, v); }) : S_OK;
    }
    STDMETHODIMP Color(UINT color) noexcept override
    {
        if (!inner)
            return S_OK;
        Note("Color", color);
        return inner->Color(color);
    }
    STDMETHODIMP ReadPixels(const RECT* rect, UINT pitch, BYTE* pixels, UINT* format, UINT* bytes) noexcept override
    {
        return inner ? inner->ReadPixels(rect, pitch, pixels, format, bytes) : E_FAIL;
    }
    STDMETHODIMP Clear(UINT color) noexcept override
    {
        return Pass(Note("Clear", color), [&](IScreenDevice* d) { return d->Clear(color); });
    }
    STDMETHODIMP Reserved30(UINT) noexcept override { return E_FAIL; }
    // Shaders are refused unless `acceptShaders`; then each gets the next
    // handle from 1 and its text is kept.
    bool acceptShaders = false;
    std::vector<std::string> shaderTexts;
    STDMETHODIMP CreateShader(UINT kind, const char* text, UINT length, UINT, DeviceHandle* shader) noexcept override
    {
        // The attempt is recorded even when it is then refused, and it is not passed to the inner
        // device.
        Note("CreateShader", kind);
        if (shader)
            *shader = 0;
        if (!acceptShaders || !shader)
            return E_FAIL;
        // Handles are the position plus one: the first shader gets 1, the second 2, so handle h
        // has its text at shaderTexts[h - 1]. The text is taken by length and need not end in a
        // zero; a null text is kept as empty.
        shaderTexts.emplace_back(text ? text : "", text ? length : 0);
        *shader = DeviceHandle(shaderTexts.size());
        return S_OK;
    }
    STDMETHODIMP DeleteShader(UINT kind, DeviceHandle shader) noexcept override
    {
        // The text stays in shaderTexts, so later handles go on counting and a deleted one is not
        // given out again.
        return Note("DeleteShader", kind, shader);
    }
    STDMETHODIMP GetShader(UINT, DeviceHandle* shader) noexcept override
    {
        if (shader)
            *shader = 0;
        return E_FAIL;
    }
    STDMETHODIMP SetShader(UINT kind, DeviceHandle shader) noexcept override
    {
        return Pass(Note("SetShader", kind, shader), [&](IScreenDevice* d) { return d->SetShader(kind, shader); });
    }

    // Sends the written-down calls to `device` in order.
    void Replay(IScreenDevice* device) const
    {
        // `device` must not be this recorder: its calls would append to the vector being walked.
        // Results are ignored. Names without a branch, such as CreateShader and DeleteShader, are
        // skipped, so a newly recorded kind of call needs a branch with the same spelling here.
        for (const DeviceCall& call : calls) {
            const std::string& n = call.name;
            // Draws recorded with keepVertices off are sent with a count of 0.
            if (n == "DrawTriangles")
                device->DrawTriangles(call.vertices.data(), int(call.vertices.size()));
            else if (n == "DrawLines")
                device->DrawLines(call.vertices.data(), int(call.vertices.size()));
            else if (n == "DrawPoints")
                device->DrawPoints(call.vertices.data(), int(call.vertices.size()));
            else if (n == "SetRenderState")
                device->SetRenderState(call.a, call.b);
            else if (n == "Begin3D")
                device->Begin3D();
            else if (n == "End3D")
                device->End3D();
            else if (n == "EnableLayer")
                device->EnableLayer(call.a, call.b);
            else if (n == "DisableLayer")
                device->DisableLayer(call.a);
            else if (n == "SetZOffset")
                device->SetZOffset(call.a, call.depth, call.slope);
            else if (n == "DisableZOffset")
                device->DisableZOffset(call.a);
            else if (n == "SetPointSize")
                device->SetPointSize(call.depth);
            else if (n == "SetTexture")
                device->SetTexture(call.a, call.b);
            else if (n == "ActivateLayer")
                device->ActivateLayer(call.a, call.b, call.value);
            else if (n == "SetBatchSize")
                device->SetBatchSize(int(call.a));
            else if (n == "BeginPrimitive")
                device->BeginPrimitive(call.a);
            else if (n == "EndPrimitive")
                device->EndPrimitive();
            else if (n == "Vertex2")
                device->Vertex2(call.depth, call.slope);
            else if (n == "Vertex3")
                device->Vertex3(call.depth, call.slope, call.z);
            else if (n == "TexCoord")
                device->TexCoord(call.depth, call.slope);
            else if (n == "Color")
                device->Color(call.a);
            else if (n == "Clear")
                device->Clear(call.a);
            else if (n == "SetShader")
                device->SetShader(call.a, call.b);
        }
    }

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
    // The inner device's answer when there is one, else `own`.
    template <class Call>
    HRESULT Pass(HRESULT own, Call call)
    {
        return inner ? call(inner.Get()) : own;
    }
    // Only for use with an inner device, which it calls without a test; Vertex2, Vertex3 and
    // TexCoord check first.
    template <class Call>
    HRESULT Immediate(const char* name, float x, float y, float z, Call call)
    {
        Note(name);
        calls.back().depth = x;
        calls.back().slope = y;
        calls.back().z = z;
        return call(inner.Get());
    }
    using DrawCall = HRESULT (STDMETHODCALLTYPE IScreenDevice::*)(const tagDeviceVertex*, int);
    HRESULT Draw(const char* name, DrawCall pass, const tagDeviceVertex* vertices, int count)
    {
        // Empty or null draws are not recorded, yet still go to the inner device, whose answer
        // counts. Without one they give E_INVALIDARG.
        if (vertices && count > 0) {
            DeviceCall call;
            call.name = name;
            if (keepVertices)
                call.vertices.assign(vertices, vertices + count);
            // A snapshot: with state 7 set to 1, a draw, then state 7 set to 0, the record of the
            // draw still says 1.
            if (keepStates)
                call.states = states;
            calls.push_back(std::move(call));
        }
        if (inner)
            return (inner.Get()->*pass)(vertices, count);
        return vertices && count > 0 ? S_OK : E_INVALIDARG;
    }
};

} // namespace kinovane::testing
