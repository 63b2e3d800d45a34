#include "native/MouseConfigObject.h"

#include "classes/UserClassRoot.h"
#include "com/ComPtr.h"
#include "tree/Naming.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

void MoveAlongZ(float matrix[16], float distance) noexcept
{
    const float x = matrix[8];
    const float y = matrix[9];
    const float z = matrix[10];
    const float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    const float move[3] = {x / length * distance, y / length * distance, z / length * distance};
    // M x T: with the translation in T's last row, column j of every row i
    // gains M[i][3] * t[j].
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            matrix[row * 4 + column] += matrix[row * 4 + 3] * move[column];
}

float PerspectiveForwardStep(const float matrix[16], float amount) noexcept
{
    const float distance = std::sqrt(matrix[12] * matrix[12] + matrix[13] * matrix[13] + matrix[14] * matrix[14]);
    if (!(distance > 0.0f) || !std::isfinite(distance))
        return amount;
    // A fixed number of world units is a close-up for a small character and
    // nothing for a large scene: the amount is read as a share of the
    // distance (the default 20 a tenth), so that the camera slows down as it
    // nears the origin and never passes through it.
    return distance * std::min(std::fabs(amount) / kForwardShareDivisor, kMostForwardShare);
}

HRESULT CMouseConfigObject::InvokeBuiltIn(CUserObject*, const wchar_t* name, VARIANT* params, LONG numParams, VARIANT*,
                                          LONG) noexcept
{
    if (!name || !NamesEqual(name, L"OnMouseWheel") || numParams != 3 || !params)
        return S_OK;
    for (LONG i = 0; i < 3; ++i)
        if (V_VT(&params[i]) != VT_I2)
            return S_OK;
    Wheel(V_I2(&params[0]), V_I2(&params[1]), V_I2(&params[2]));
    return S_OK;
}

void CMouseConfigObject::Wheel(SHORT pane, SHORT view, SHORT delta) noexcept
{
    ComPtr<IEditCharacter> host;
    ComPtr<ICharacterView> viewer;
    if (!Root() || FAILED(Root()->GetHost(host.put())) || !host || FAILED(host->GetViewer(viewer.put())) || !viewer)
        return;
    BOOL reverse = TRUE;
    ComPtr<IUserObject> navigation;
    if (SUCCEEDED(GetObjectByPath(L"./schema/preferences/navigation", navigation.put())) && navigation)
        navigation->GetValueBoolByName(L"ReverseWheel", &reverse);
    const float sign = reverse ? -1.0f : 1.0f;
    float scale = 0.0f;
    if (FAILED(viewer->GetFrameOfRefScale(pane, view, &scale)))
        return;
    if (view == kPerspectiveView) {
        float forward = 0.0f;
        tagMatrix matrix{};
        if (FAILED(viewer->get_ForwardAmount(&forward)) || FAILED(viewer->GetViewMatrix(pane, view, &matrix)))
            return;
        MoveAlongZ(matrix.m, float(delta) * PerspectiveForwardStep(matrix.m, scale * forward) * sign);
        viewer->SetViewMatrix(pane, view, &matrix);
        return;
    }
    // The zoom step is divided by the pane's frame scale; a scale of 0 gives no step at all.
    float zoom = 0.0f;
    float current = 0.0f;
    if (scale == 0.0f || FAILED(viewer->get_ZoomAmount(&zoom)) ||
        FAILED(viewer->GetViewportScale(pane, view, &current)))
        return;
    viewer->SetViewportScale(pane, view, float(delta) * (zoom / scale) * sign + current);
}

CUserObject* NewMouseConfigObject()
{
    return new (std::nothrow) CMouseConfigObject();
}

} // namespace kinovane
