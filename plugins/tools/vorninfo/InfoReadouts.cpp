// The texts of the information popup, the numbers of the edit dialogs and
// the popup window itself.
#include "VornInfo.h"

#include "KeyFrameListInterface.h"
#include "GdiObjects.h"
#include "KitMath.h"
#include "LocaleNumber.h"
#include "Module.h"
#include "TextConversion.h"
#include "WindowRouting.h"
#include "com/BestEffort.h"
#include "math/Math3d.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kinovane::vorninfo {

namespace {

// 180 divided by pi, about 57.29578.
constexpr float kRadiansToDegrees = 180.0f * 0.3183098861837697f;
constexpr UINT_PTR kShowTimer = 1;
// Milliseconds between ShowLater and the popup appearing.
constexpr UINT kShowDelay = 150;
// Pixels kept free on each side of the text; Fill and Paint must both use it, or the text no
// longer fits the window.
constexpr int kMargin = 3;
constexpr int kLineGap = 2;
constexpr wchar_t kPopupClass[] = L"KinovaneInfoPopup";

// Reads three consecutive floats, so callers can pass an offset into a longer array.
std::string Triple(const float* v)
{
    return "{" + FormatReal6(v[0]) + ", " + FormatReal6(v[1]) + ", " + FormatReal6(v[2]) + "}";
}

} // namespace

std::string ObjectName(IUnknown* object)
{
    ComPtr<IUserObject> user;
    // One element more than the length given to GetName, so the zeroed last element ends a name of
    // full length.
    wchar_t name[65] = {};
    // Tested left to right: a null object is not queried, and GetName is called just on an
    // interface that was obtained. A failure at any step gives an empty name.
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))) || FAILED(user->GetName(name, 64)))
        return {};
    return WideToAnsi(name);
}

std::string FormatReal6(float value)
{
    char text[32] = {};
    // Six decimals with a point, so 1.5 becomes "1.500000". The next call rewrites the same buffer
    // for the locale, and ParseReal reads such text back.
    std::snprintf(text, sizeof text, "%.6f", double(value));
    FormatLocaleNumberCopy(text, int(sizeof text), 6, false);
    return text;
}

float ParseReal(const std::string& text) noexcept
{
    // At most 63 characters, which leaves room for the terminator in `wide`.
    const std::string cut = text.substr(0, 63);
    wchar_t wide[64] = {};
    AnsiToWide(cut, wide, 64);
    VARIANT in, out;
    VariantInit(&in);
    VariantInit(&out);
    V_VT(&in) = VT_BSTR;
    V_BSTR(&in) = SysAllocString(wide);
    float value = 0;
    // The conversion follows the user's locale, so a decimal comma is read where that is the
    // setting. If it fails, or the string could not be allocated, atof takes the leading number:
    // "12abc" gives 12 and "abc" gives 0.
    if (V_BSTR(&in) && SUCCEEDED(VariantChangeType(&out, &in, 0, VT_R4)))
        value = V_R4(&out);
    else
        value = float(std::atof(cut.c_str()));
    // Frees the BSTR. `out` holds a float or nothing, so it has nothing to free.
    VariantClear(&in);
    return value;
}

void DecomposeMatrix(const tagMatrix& m, float values[9]) noexcept
{
    float scale[3];
    // The scale of an axis is the length of its row: a row of (0, 2, 0) gives 2. A length has no
    // sign, so a mirrored axis does not show in the scale.
    for (int row = 0; row < 3; ++row)
        scale[row] = std::sqrt(m.m[4 * row] * m.m[4 * row] + m.m[4 * row + 1] * m.m[4 * row + 1] +
                               m.m[4 * row + 2] * m.m[4 * row + 2]);
    // The inverse scale on the left divides each row by its length, because the angles must be
    // taken from a matrix without scale.
    CMat4 r = CMat4::FromScaling(scale[0], scale[1], scale[2]).GetInverse();
    r.Multiply(m);
    float angles[3] = {};
    kit::Matrix4ToEuler(r.m, angles, 0);
    for (int i = 0; i < 3; ++i) {
        // Angles come back in radians and are stored in degrees. The position is row 3 of the
        // original matrix, elements 12 to 14.
        values[i] = angles[i] * kRadiansToDegrees;
        values[3 + i] = m.m[12 + i];
        values[6 + i] = scale[i];
    }
}

tagMatrix ComposeMatrix(const float values[9]) noexcept
{
    // The order is scale, rotation, translation, each multiplied on the right. With scale 2 and
    // position 5, a point at 1 lands at 1 x 2 + 5 = 7; translating first would give 12.
    // DecomposeMatrix takes the parts out on the same assumption.
    CMat4 m = CMat4::FromScaling(values[6], values[7], values[8]);
    CMat4 rotation;
    rotation.RotationXYZDegrees(values[0], values[1], values[2]);
    m.Multiply(rotation);
    CMat4 translation;
    translation.Translation(values[3], values[4], values[5]);
    m.Multiply(translation);
    return m;
}

void BoneTransforms(ISkeleton* skeleton, LONG frame, IAnimation* animation, tagMatrix (&matrices)[256]) noexcept
{
    // Entries the skeleton does not fill stay identity, so callers can index by any bone id, even
    // when there is no skeleton.
    for (tagMatrix& m : matrices)
        m = CMat4();
    // The call needs this array, but its contents are not used here.
    ULONG map[256] = {};
    if (skeleton)
        BestEffort(skeleton->BuildTransformListFrame(frame, animation, matrices, map, 256));
}

ComPtr<IAnimation> SelectedAnimation(IEditCharacter* host, LONG* frame) noexcept
{
    *frame = 0;
    ComPtr<IAnimation> animation;
    // The frame was set to 0 before this test, so callers get a usable frame in each case. `frame`
    // itself must not be null.
    if (host && SUCCEEDED(host->GetSelAnimation(animation.put())) && animation)
        BestEffort(animation->get_CurrentFrame(frame));
    else
        animation = nullptr;
    return animation;
}

ComPtr<IKeyFrameList> KeyTrack(IBone* bone, IAnimation* animation, int which) noexcept
{
    ComPtr<IUnknown> list;
    ComPtr<IAnimKeyList> keys;
    ComPtr<IUnknown> track;
    ComPtr<IKeyFrameList> frames;
    // Null bone or animation, a failed call and an empty list all end in a null track, so callers
    // test the result and skip it.
    if (!bone || !animation || FAILED(bone->GetAnimKeyList(animation, list.put())) || !list ||
        FAILED(list->QueryInterface(IID_PPV_ARGS(keys.put()))))
        return frames;
    // 0 selects rotation, 1 translation and any other value scaling.
    const HRESULT hr = which == 0   ? keys->GetRotationList(track.put())
                       : which == 1 ? keys->GetTranslationList(track.put())
                                    : keys->GetScalingList(track.put());
    if (SUCCEEDED(hr) && track)
        BestEffort(track->QueryInterface(IID_PPV_ARGS(frames.put())));
    return frames;
}

void LocalValues(IBone* bone, IAnimation* animation, LONG frame, float values[9]) noexcept
{
    // Without an animation there are no keys, and the numbers come from the bone's local matrix.
    if (!animation) {
        tagMatrix local = CMat4();
        BestEffort(bone->get_LocalMatrix(&local));
        DecomposeMatrix(local, values);
        return;
    }
    if (ComPtr<IKeyFrameList> rotation = KeyTrack(bone, animation, 0)) {
        CMat4 m;
        // Rotation keys are 4x4 matrices, so this one becomes angles before it is stored. If the
        // track is missing or the read fails, the entries keep what the caller put there.
        if (SUCCEEDED(rotation->GetInterpolatedValuesByFrame(frame, m.m, 16))) {
            float angles[3] = {};
            kit::Matrix4ToEuler(m.m, angles, 0);
            for (int i = 0; i < 3; ++i)
                values[i] = angles[i] * kRadiansToDegrees;
        }
    }
    // The track number gives the place: 1 fills values 3 to 5 and 2 fills 6 to 8. For example, the
    // y of the scale goes to 3 x 2 + 1 = 7.
    for (int which = 1; which <= 2; ++which)
        if (ComPtr<IKeyFrameList> track = KeyTrack(bone, animation, which)) {
            // Read into a local array first, so a failed call leaves `values` untouched.
            float three[3] = {};
            if (SUCCEEDED(track->GetInterpolatedValuesByFrame(frame, three, 3)))
                for (int i = 0; i < 3; ++i)
                    values[3 * which + i] = three[i];
        }
}

void BoneReadout(IEditCharacter* host, IBone* bone, float values[18]) noexcept
{
    // LocalValues skips what it cannot read, so the zeros are what such entries show.
    for (int i = 0; i < 18; ++i)
        values[i] = 0;
    LONG frame = 0;
    const ComPtr<IAnimation> animation = SelectedAnimation(host, &frame);
    LocalValues(bone, animation.Get(), frame, values);
    ComPtr<ISkeleton> skeleton;
    BYTE id = 0;
    // Leaves the last nine numbers at zero if the skeleton or the id cannot be read; the local
    // ones are already filled.
    if (FAILED(host->GetSkeleton(skeleton.put())) || FAILED(bone->get_ID(&id)))
        return;
    // Shared by all calls and refilled just below. Static storage keeps the 256 matrices off the
    // stack.
    static tagMatrix matrices[256];
    BoneTransforms(skeleton.Get(), frame, animation.Get(), matrices);
    // Model-space values go to 9 to 17, in the same order as the local ones at 0 to 8.
    DecomposeMatrix(matrices[id], values + 9);
}

void SlotWeights(const tagVornVertex& vertex, float weights[4]) noexcept
{
    // The record stores three blends, and the fourth weight starts at 1 and loses the weight of
    // each earlier slot that has a bone. Bones 5, 8, 0, 9 with blends 0.5, 0.3, 0.4 leave 0.2,
    // since the empty third slot does not count. The result is not clamped.
    weights[0] = vertex.blend0, weights[1] = vertex.blend1, weights[2] = vertex.blend2, weights[3] = 1;
    for (int slot = 0; slot < 3; ++slot)
        if (vertex.matrixIndex[slot])
            weights[3] -= weights[slot];
}

std::vector<std::string> VertexLines(LONG index, const tagVornVertex& vertex, ISkeleton* skeleton)
{
    std::string bones = "bones:   {";
    std::string weights = "weights: {";
    float slotWeights[4];
    SlotWeights(vertex, slotWeights);
    for (int slot = 0; slot < 4; ++slot) {
        const BYTE id = vertex.matrixIndex[slot];
        const char* separator = slot ? ", " : "";
        bones += separator;
        weights += separator;
        // Bone id 0 marks an empty slot, which shows an empty name and 0.00, whatever its blend
        // holds.
        if (id) {
            ComPtr<IBone> bone;
            if (skeleton && SUCCEEDED(skeleton->GetBoneByID(id, bone.put())) && bone)
                bones += "\"" + ObjectName(bone.Get()) + "\"";
            weights += FormatReal6(slotWeights[slot]);
        } else {
            bones += "\"\"";
            weights += "0.00";
        }
    }
    // The labels are padded to one width, so the values line up in the popup's fixed-width font.
    return {"vertex:  " + std::to_string(index),
            "x:       " + FormatReal6(vertex.x),
            "y:       " + FormatReal6(vertex.y),
            "z:       " + FormatReal6(vertex.z),
            bones + "}",
            weights + "}",
            std::string("flags:   {") + ((vertex.flags & 1) ? "selected" : "none") + "}"};
}

std::vector<std::string> FaceLines(LONG index, const tagVornTriangle& face, IUserObject* tree)
{
    // Turns an id into a name by asking the tree. A null tree or an id without an object gives
    // "{none}".
    const auto named = [tree](ULONG id) {
        ComPtr<IUserObject> object;
        if (tree && SUCCEEDED(tree->GetObjectByID(id, object.put())) && object)
            return ObjectName(object.Get());
        return std::string("{none}");
    };
    std::string normals = "normals:    {";
    std::string uvs = "uv coords:  {";
    for (int c = 0; c < 3; ++c) {
        const tagVertex3d& n = face.normals[c];
        normals += std::string(c ? ", " : "") + "{" + FormatReal6(n.x) + ", " + FormatReal6(n.y) + ", " +
                   FormatReal6(n.z) + "}";
        uvs += std::string(c ? ", " : "") + "{" + FormatReal6(face.uv[c].x) + ", " + FormatReal6(face.uv[c].y) + "}";
    }
    std::string flags;
    // Puts a comma before each word but the first.
    const auto add = [&flags](const char* what) { flags += (flags.empty() ? "" : ", ") + std::string(what); };
    if (face.flags & 1)
        add("selected");
    // The three bits must all be set: 0x0200 alone does not count as locked. The next test works
    // the same way, so flags of 0x01C1 give "selected, uv selected".
    if ((face.flags & 0x0E00) == 0x0E00)
        add("uv locked");
    if ((face.flags & 0x01C0) == 0x01C0)
        add("uv selected");
    return {"face:       " + std::to_string(index),
            "vertices:   {" + std::to_string(face.index[0]) + ", " + std::to_string(face.index[1]) + ", " +
                std::to_string(face.index[2]) + "}",
            normals + "}",
            uvs + "}",
            "material:   " + named(face.matID),
            "group:      " + named(face.groupID),
            "smoothing:  " + named(face.smoothID),
            "flags:      {" + (flags.empty() ? std::string("none") : flags) + "}"};
}

std::vector<std::string> BoneLines(IEditCharacter* host, IBone* bone)
{
    // Stopped first, so playback does not move the frame while the values are read.
    host->StopAnimation();
    BYTE id = 0;
    BestEffort(bone->get_ID(&id));
    LONG count = 0;
    ComPtr<IMesh> mesh;
    if (SUCCEEDED(host->GetSelMesh(mesh.put())) && mesh) {
        tagVornVertex* vertices = nullptr;
        tagVornTriangle* faces = nullptr;
        LONG vertexCount = 0, faceCount = 0;
        // UnlockMesh below is paired with a lock that succeeded, so it stays inside this branch.
        if (SUCCEEDED(mesh->LockMesh(&vertices, &vertexCount, &faces, &faceCount))) {
            for (LONG v = 0; v < vertexCount; ++v)
                for (BYTE slot : vertices[v].matrixIndex)
                    if (slot == id) {
                        ++count;
                        // A vertex counts once, even if the same bone sits in two of its slots.
                        break;
                    }
            mesh->UnlockMesh();
        }
    }
    float values[18];
    BoneReadout(host, bone, values);
    // Each Triple starts three floats further into the 18 values: local rotation, position and
    // scale at 0, 3 and 6, the world ones at 9, 12 and 15.
    return {"name:            " + ObjectName(bone),      "id:              " + std::to_string(id),
            "vertex count:    " + std::to_string(count), "local rotation:  " + Triple(values),
            "local position:  " + Triple(values + 3),    "local scale:     " + Triple(values + 6),
            "world rotation:  " + Triple(values + 9),    "world position:  " + Triple(values + 12),
            "world scale:     " + Triple(values + 15)};
}

RECT PopupPlacement(SIZE size, POINT cursor, const RECT& work) noexcept
{
    // Starts 16 pixels right of and below the cursor, so the popup is not under it; RouteMessage
    // hides the popup when the mouse moves over it.
    RECT r{cursor.x + 16, cursor.y + 16, cursor.x + 16 + size.cx, cursor.y + 16 + size.cy};
    if (r.left < work.left)
        r.left = work.left, r.right = r.left + size.cx;
    if (r.top < work.top)
        r.top = work.top, r.bottom = r.top + size.cy;
    // Too low, so it flips to end at the cursor's height. With the work area ending at 1000, the
    // cursor at 950 and a height of 100, the popup runs from 850 to 950.
    if (r.bottom > work.bottom)
        r.bottom = cursor.y, r.top = cursor.y - size.cy;
    // Too far right, so it slides back to the edge and keeps its height relative to the cursor. A
    // width of 300 in an area ending at 1600 starts at 1300.
    if (r.right > work.right)
        r.left = work.right - size.cx, r.right = work.right;
    return r;
}

// ---- the popup ----

void CInfoPopup::Create(HWND owner) noexcept
{
    // A second call while the window exists does nothing.
    if (Exists())
        return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &WindowRouting<CInfoPopup>::Procedure;
    wc.hInstance = ModuleInstance();
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = kPopupClass;
    RegisterClassW(&wc); // fails harmlessly once the class is registered
    // Created without WS_VISIBLE and at a token size; Fill sizes it and the timer shows it. `this`
    // travels as the creation parameter for the window routing.
    window_ = CreateWindowExW(0, kPopupClass, L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER, 0, 0, 25,
                              25, owner, nullptr, ModuleInstance(), this);
}

void CInfoPopup::Destroy() noexcept
{
    if (Exists())
        DestroyWindow(window_);
    // Cleared after DestroyWindow, because WM_DESTROY is handled during that call and frees the
    // font.
    window_ = nullptr;
}

// The tallest of the lines that have text, or 0 when none has. The caller must have selected font_
// into the DC, or the height belongs to another font.
int CInfoPopup::LineHeight(HDC dc) const noexcept
{
    int height = 0;
    for (const std::string& line : lines_) {
        if (line.empty())
            continue;
        RECT r{0, 0, 0, 0};
        DrawTextA(dc, line.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
        height = std::max<int>(height, r.bottom - r.top);
    }
    return height;
}

void CInfoPopup::Fill(std::vector<std::string> lines) noexcept
{
    if (!Exists())
        return;
    // Hides the window while it changes and stops a pending timer. ShowLater must therefore be
    // called after Fill, not before.
    Hide();
    lines_ = std::move(lines);
    // Pads with empty lines or drops those beyond the slot count, which keeps the popup's height
    // the same for any number of lines.
    lines_.resize(std::size_t(slots_));
    std::string text;
    for (const std::string& line : lines_)
        text += (text.empty() ? "" : "\n") + line;
    SetWindowTextA(window_, text.c_str());
    // The size: the widest line and a fixed count of line slots.
    int width = 0;
    int h = 0;
    {
        // Declared before the font selection, so on leaving the block the old font is put back
        // first and the DC released after it.
        const CWindowDc dc(window_);
        const CSelectObject font(dc.Dc(), font_);
        for (const std::string& line : lines_) {
            if (line.empty())
                continue;
            RECT r{0, 0, 0, 0};
            DrawTextA(dc.Dc(), line.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
            width = std::max<int>(width, r.right - r.left);
        }
        h = LineHeight(dc.Dc());
    }
    // The sizes are the client's: the border comes on top, or it would
    // clip the end of the widest line.
    RECT outer{0, 0, width + 2 * kMargin, slots_ * (h + kLineGap) + 2 * kMargin};
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE, 0);
    // Sized first and placed later, because the placement needs the final outer size read back
    // below.
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOACTIVATE);
    // The place: beside the cursor, inside the work area of its monitor.
    RECT bounds{};
    GetWindowRect(window_, &bounds);
    POINT cursor{};
    GetCursorPos(&cursor);
    const SIZE size{bounds.right - bounds.left, bounds.bottom - bounds.top};
    // The unadjusted place decides which monitor is asked, so near a screen edge it may be the
    // neighbour of the one holding the cursor.
    RECT candidate{cursor.x + 16, cursor.y + 16, cursor.x + 16 + size.cx, cursor.y + 16 + size.cy};
    RECT work{};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (HMONITOR monitor = MonitorFromRect(&candidate, MONITOR_DEFAULTTONEAREST);
        monitor && GetMonitorInfoW(monitor, &info))
        work = info.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const RECT placed = PopupPlacement(size, cursor, work);
    SetWindowPos(window_, HWND_TOPMOST, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void CInfoPopup::ShowLater() noexcept
{
    // Setting a timer with the same id restarts it, so repeated calls put off the showing.
    if (Exists())
        SetTimer(window_, kShowTimer, kShowDelay, nullptr);
}

void CInfoPopup::Hide() noexcept
{
    if (!Exists())
        return;
    ShowWindow(window_, SW_HIDE);
    // Without this, a timer still running would bring the popup back after it was hidden.
    KillTimer(window_, kShowTimer);
}

void CInfoPopup::Paint() noexcept
{
    // Ends the paint after the font below is put back.
    const CPaintContext paint(window_, 0);
    const HDC dc = paint.Dc();
    RECT client{};
    GetClientRect(window_, &client);
    // WM_ERASEBKGND paints nothing, so the whole background is filled here.
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    const COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const CSelectObject font(dc, font_);
    // Measured after the font is selected, so it matches the height Fill used.
    const int h = LineHeight(dc);
    RECT line{client.left + kMargin, client.top + kMargin, client.right - kMargin, client.top + kMargin + h};
    for (const std::string& text : lines_) {
        // An empty line takes no room: the next line with text moves up, and the unused space
        // collects at the bottom.
        if (text.empty())
            continue;
        DrawTextA(dc, text.c_str(), -1, &line, DT_SINGLELINE | DT_VCENTER);
        OffsetRect(&line, 0, h + kLineGap);
    }
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
}

void CInfoPopup::AttachWindow(HWND window) noexcept
{
    // RouteMessage uses window_ from WM_CREATE on, which is before CreateWindowExW returns, so the
    // handle must be attached before that message is routed.
    window_ = window;
}

LRESULT CInfoPopup::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        HDC dc = GetDC(window_);
        // A negative height asks for character height. 8 points at 96 dpi is MulDiv(8, 96, 72) =
        // 11 pixels.
        font_ = CreateFontW(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, 100, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                            VARIABLE_PITCH, L"Courier New");
        ReleaseDC(window_, dc);
        return 0;
    }
    case WM_DESTROY:
        if (font_) {
            DeleteObject(font_);
            font_ = nullptr;
        }
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_MOUSEACTIVATE:
        // A click on the popup does not take the activation from the window in use.
        return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
        ShowWindow(window_, SW_HIDE);
        return 0;
    case WM_TIMER:
        // Windows timers repeat, so it is stopped at the first tick to show the popup once.
        KillTimer(window_, wParam);
        // SW_SHOWNA shows the window without activating it, so keyboard focus stays where it was.
        ShowWindow(window_, SW_SHOWNA);
        InvalidateRect(window_, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

} // namespace kinovane::vorninfo
