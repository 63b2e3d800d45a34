/*
 * Lets the user draw a profile in a small editor window and turns it about the bottom edge into a
 * mesh, which is appended to the selected one. Mouse messages reach the editor, which passes them
 * to the profile and repaints; OK hands the profile's points with the typed arcs and length to
 * BuildLathe, and the dialog closes only if that succeeds. One state object per dialog holds host,
 * profile and editor, and both windows work on it. A modal dialog's state is deleted by the
 * function that ran it, a modeless one's when its window is destroyed.
 */
#include "LatheTool.h"

#include "DialogProcedure.h"
#include "GdiObjects.h"
#include "Module.h"
#include "SettingsKey.h"
#include "ToolHelpers.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "mesh/MeshBuffer.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwctype>
#include <memory>
#include <new>

namespace kinovane::tools {

namespace {

constexpr wchar_t kEditorClass[] = L"LatheBox";
constexpr LONG kPointReachSq = 49; // closer than 7 pixels
constexpr float kSegmentReach = 5.0f;
constexpr int kMark = 3; // a point's square reaches 3 pixels each way
constexpr wchar_t kUndoText[] = L"Lathe Tool";
constexpr wchar_t kNoMesh[] = L"Select a mesh to add the lathe to.";
constexpr size_t kTextLimit = 64;

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[kTextLimit + 1] = {};
    // The size passed counts the terminating null, so at most 63 characters come back. A missing
    // control leaves the zeroed buffer, which reads as empty text.
    GetDlgItemTextW(dialog, id, text, int(kTextLimit));
    return text;
}

// Cuts each character to one byte, which keeps digits, signs and points intact but not text beyond
// ASCII.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The editor's window over the profile it draws and edits.
class CLatheEditor {
public:
    explicit CLatheEditor(CLatheProfile& profile) noexcept : profile_(profile) {}

private:
    friend struct WindowRouting<CLatheEditor>;
    void AttachWindow(HWND window) noexcept { window_ = window; }
    LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint() noexcept;

    CLatheProfile& profile_;
    HWND window_ = nullptr;
};

void CLatheEditor::Paint() noexcept
{
    // Ends the paint after the pen below is put back.
    const CPaintContext paint(window_, 0);
    const HDC dc = paint.Dc();
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    // The axis: the bottom edge, about which the profile turns.
    const CGdiObject<HPEN> axis(CreatePen(PS_DOT, 1, RGB(255, 0, 0)));
    // Declared after axis and therefore destroyed before it: the DC gets its old pen back before
    // the dotted one goes, as GDI requires.
    CSelectObject pen(dc, axis.Get());
    MoveToEx(dc, client.left, client.bottom - 1, nullptr);
    LineTo(dc, client.right, client.bottom - 1);
    pen.Select(GetStockObject(BLACK_PEN));
    const auto& points = profile_.Points();
    if (!points.empty())
        Polyline(dc, points.data(), int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        // FillRect leaves out the right and bottom edges, hence the + 1: a point at 50 is marked
        // from 47 to 53.
        const RECT mark{points[i].x - kMark, points[i].y - kMark, points[i].x + kMark + 1, points[i].y + kMark + 1};
        const HBRUSH brush = CreateSolidBrush(profile_.Picked(i) ? RGB(255, 0, 0) : RGB(0, 0, 0));
        FillRect(dc, &mark, brush);
        DeleteObject(brush);
    }
    if (profile_.Banding()) {
        const RECT band = profile_.Band();
        DrawFocusRect(dc, &band);
    }
}

LRESULT CLatheEditor::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The casts to short keep the sign. While the mouse is captured it can be left of or above the
    // window, and -10 would otherwise arrive as 65526.
    const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    RECT client;
    GetClientRect(window_, &client);
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(window_);
        // Press stores the position as the last one, so the Move after it shifts nothing; it only
        // clamps the dragged points, a newly inserted one among them, to the client area.
        profile_.Press(at);
        profile_.Move(at, client);
        InvalidateRect(window_, nullptr, TRUE);
        return 0;
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON) {
            profile_.Move(at, client);
            InvalidateRect(window_, nullptr, TRUE);
        }
        return 0;
    case WM_LBUTTONUP:
        // LetGo comes before ReleaseCapture, because releasing sends WM_CAPTURECHANGED at once and
        // the band must have been turned into picks by then.
        profile_.LetGo();
        InvalidateRect(window_, nullptr, TRUE);
        if (GetCapture() == window_)
            ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        profile_.LoseCapture();
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            // This message carries a hit code instead of a position, so the cursor's place is
            // asked for. Points are tested before segments, in the order Press uses.
            POINT cursor;
            GetCursorPos(&cursor);
            ScreenToClient(window_, &cursor);
            size_t index = 0;
            POINT foot{};
            if (profile_.HitPoint(cursor) >= 0) {
                SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
                return TRUE;
            }
            if (profile_.HitSegment(cursor, &index, &foot)) {
                SetCursor(LoadCursorW(nullptr, IDC_CROSS));
                return TRUE;
            }
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// What one dialog holds: the host, the profile and the editor's window.
struct LatheDialogState {
    ComPtr<IEditCharacter2> host;
    CLatheProfile profile;
    // Keeps a reference to profile, so profile has to be declared before it and the state must
    // stay where it was allocated.
    CLatheEditor editorObject{profile};
    HWND editor = nullptr;
    // Decides how the dialog is closed and who deletes this state.
    bool modal = true;
    CModuleLock lock;
};

void RegisterEditorClass() noexcept
{
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    // The class is registered once per process; later dialogs find it here.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kEditorClass, &type))
        return;
    type.style = CS_DBLCLKS;
    type.lpfnWndProc = &WindowRouting<CLatheEditor>::Procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = kEditorClass;
    RegisterClassExW(&type);
}

void OnInitDialog(HWND dialog, LatheDialogState& state) noexcept
{
    RegisterEditorClass();
    if (const HWND box = GetDlgItem(dialog, kLatheBox)) {
        RECT area;
        GetClientRect(box, &area);
        // The control only marks the place: its client area, converted to dialog coordinates,
        // becomes the editor's rectangle.
        MapWindowPoints(box, dialog, reinterpret_cast<POINT*>(&area), 2);
        state.editor = CreateWindowExW(0, kEditorClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                       area.left, area.top, area.right - area.left, area.bottom - area.top, dialog,
                                       nullptr, GetModuleHandleW(nullptr), &state.editorObject);
        SetWindowPos(state.editor, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    char length[64];
    FormatFloat(length, 20.0f, 2, true, true);
    std::string arcsText = "16", lengthText = length;
    CSettingsKey key("LatheTool");
    if (key.IsOpen()) {
        // Caught here because the function is noexcept and an escaping exception would end the
        // program.
        try {
            if (auto stored = ReadText(key.Handle(), "Arcs", kTextLimit))
                arcsText = *stored;
            if (auto stored = ReadText(key.Handle(), "Length", kTextLimit))
                lengthText = *stored;
        } catch (const std::bad_alloc&) {
            // The defaults stay.
        }
    }
    SetDlgItemTextA(dialog, kLatheArcs, arcsText.c_str());
    SetDlgItemTextA(dialog, kLatheLength, lengthText.c_str());
    CheckRadioButton(dialog, kLatheAdd, kLatheSelect, kLatheAdd);
    // The two radio buttons' numbers are not in order: each is checked alone.
    CheckDlgButton(dialog, kLatheSelect, BST_UNCHECKED);
    CheckDlgButton(dialog, kLatheAdd, BST_CHECKED);
}

// For a modeless dialog, DestroyWindow runs WM_NCDESTROY before it returns, and that deletes the
// state. Callers must therefore not touch state after this call.
void EndLathe(HWND dialog, LatheDialogState& state, INT_PTR result) noexcept
{
    if (state.modal)
        EndDialog(dialog, result);
    else
        DestroyWindow(dialog);
}

void OnOk(HWND dialog, LatheDialogState& state) noexcept
{
    RECT client{};
    if (state.editor)
        GetClientRect(state.editor, &client);
    const std::wstring arcs = ItemText(dialog, kLatheArcs), length = ItemText(dialog, kLatheLength);
    std::wstring problem;
    const HRESULT hr = BuildLathe(state.host.Get(), state.profile.Points(), client.bottom, ReadArcs(arcs.c_str()),
                                  ReadLength(length.c_str()), &problem);
    // S_FALSE, a refusal with a text to show, stays here too, so SUCCEEDED would be the wrong
    // test.
    if (hr != S_OK) {
        // Nothing was built: the dialog stays with its drawing, and says why.
        if (state.host && !problem.empty())
            state.host->DisplayHelpText(problem.c_str(), 0);
        return;
    }
    CSettingsKey key("LatheTool");
    if (key.IsOpen()) {
        // The text is stored as typed and only after a successful build. An arcs field of "2" is
        // saved as "2" although three arcs were built.
        key.SetString("Arcs", Narrow(arcs).c_str());
        key.SetString("Length", Narrow(length).c_str());
    }
    EndLathe(dialog, state, IDOK);
}

INT_PTR HandleLathe(HWND dialog, LatheDialogState& state, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog, state);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOk(dialog, state);
            return TRUE;
        case IDCANCEL:
            EndLathe(dialog, state, IDCANCEL);
            return TRUE;
        case kLatheAdd:
            state.profile.SetMode(CLatheProfile::add);
            return TRUE;
        case kLatheSelect:
            state.profile.SetMode(CLatheProfile::select);
            return TRUE;
        case kLatheDelete:
            try {
                state.profile.DeletePicked();
            } catch (const std::bad_alloc&) {
                // The points stay.
            }
            if (state.editor)
                InvalidateRect(state.editor, nullptr, TRUE);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NCDESTROY:
        // The modeless dialog owns its state; the modal one's lives on its caller's stack.
        if (!state.modal)
            delete &state;
        return FALSE;
    default:
        return FALSE;
    }
}

constexpr DLGPROC kLatheDialogProc = &DialogProcedure<LatheDialogState, HandleLathe>;

} // namespace

// ---- the profile ----

int CLatheProfile::HitPoint(POINT at) const noexcept
{
    for (size_t i = 0; i < points_.size(); ++i) {
        // Compares squares to avoid a root: an offset of (4, 5) gives 41 and hits, (7, 0) gives 49
        // and misses. Where points overlap, the earliest wins.
        const LONG dx = at.x - points_[i].x, dy = at.y - points_[i].y;
        if (dx * dx + dy * dy < kPointReachSq)
            return int(i);
    }
    return -1;
}

// Projects the position onto each segment and takes the first one within reach. From (0, 0) to
// (100, 0), the position (30, 3) gives t = 0.3, a foot at (30, 0) and a distance of 3, so it hits.
// The index is that of the segment's end point, which is where a new point has to be inserted.
// Either output may be null; on a miss neither is written.
bool CLatheProfile::HitSegment(POINT at, size_t* index, POINT* foot) const noexcept
{
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        const float ax = float(points_[i].x), ay = float(points_[i].y);
        const float dx = float(points_[i + 1].x) - ax, dy = float(points_[i + 1].y) - ay;
        const float lengthSq = dx * dx + dy * dy;
        // Two points in the same place have no direction, and the division below would fail.
        if (lengthSq <= 0.00001f)
            continue;
        const float t = ((float(at.x) - ax) * dx + (float(at.y) - ay) * dy) / lengthSq;
        if (t < 0 || t > 1)
            continue;
        const float fx = ax + t * dx, fy = ay + t * dy;
        if (std::hypot(float(at.x) - fx, float(at.y) - fy) >= kSegmentReach)
            continue;
        if (index)
            *index = i + 1;
        if (foot)
            *foot = {LONG(std::lround(fx)), LONG(std::lround(fy))};
        return true;
    }
    return false;
}

// An index of -1 matches no point and so clears all picks.
void CLatheProfile::PickOnly(int index) noexcept
{
    for (size_t i = 0; i < picked_.size(); ++i)
        picked_[i] = int(i) == index;
}

// In add mode a hit point becomes the only pick; in select mode it joins the picks, and all of
// them are dragged together. A miss in select mode starts no drag, while in add mode it creates a
// point.
void CLatheProfile::Press(POINT at)
{
    press_ = last_ = at;
    down_ = true;
    dragging_ = false;
    if (const int hit = HitPoint(at); hit >= 0) {
        if (mode_ == add)
            PickOnly(-1);
        picked_[size_t(hit)] = true;
        dragging_ = true;
        return;
    }
    if (mode_ != add)
        return;
    PickOnly(-1);
    // Without a segment nearby, HitSegment leaves these defaults alone and the point goes to the
    // end of the profile at the pressed position. Near a segment it is inserted between the two
    // ends, on the line itself.
    size_t index = points_.size();
    POINT place = at;
    HitSegment(at, &index, &place);
    points_.insert(points_.begin() + std::ptrdiff_t(index), place);
    // picked_ runs parallel to points_, so whatever is inserted or erased in one must be in the
    // other at the same index.
    picked_.insert(picked_.begin() + std::ptrdiff_t(index), true);
    dragging_ = true;
}

void CLatheProfile::Move(POINT at, const RECT& client) noexcept
{
    if (dragging_) {
        for (size_t i = 0; i < points_.size(); ++i)
            if (picked_[i]) {
                // Each point is clamped on its own, so a group pushed against an edge loses its
                // spacing.
                points_[i].x = std::clamp(points_[i].x + at.x - last_.x, 0L, client.right);
                points_[i].y = std::clamp(points_[i].y + at.y - last_.y, 0L, client.bottom);
            }
    }
    last_ = at;
}

RECT CLatheProfile::Band() const noexcept
{
    return {std::min(press_.x, last_.x), std::min(press_.y, last_.y), std::max(press_.x, last_.x),
            std::max(press_.y, last_.y)};
}

void CLatheProfile::LetGo() noexcept
{
    if (Banding()) {
        const RECT band = Band();
        // The band replaces the earlier picks; points on its border count as inside.
        for (size_t i = 0; i < points_.size(); ++i)
            picked_[i] = points_[i].x >= band.left && points_[i].x <= band.right && points_[i].y >= band.top &&
                         points_[i].y <= band.bottom;
    }
    down_ = dragging_ = false;
}

void CLatheProfile::DeletePicked()
{
    // Goes from the back, so that erasing does not shift the indices still to be visited.
    for (size_t i = points_.size(); i-- > 0;)
        if (picked_[i]) {
            points_.erase(points_.begin() + std::ptrdiff_t(i));
            picked_.erase(picked_.begin() + std::ptrdiff_t(i));
        }
}

// ---- reading and building ----

ULONG ReadArcs(const wchar_t* text) noexcept
{
    ULONG value = 0;
    // Stops at the first character that is no digit. The cap in each round keeps the next
    // multiplication far from overflow, at 10,000,009 at most. Empty text or "2" gives 3, the
    // fewest arcs that enclose a volume.
    for (const wchar_t* c = text; c && *c >= L'0' && *c <= L'9'; ++c)
        value = std::min<ULONG>(value * 10 + ULONG(*c - L'0'), 1000000);
    return std::max<ULONG>(value, 3);
}

float ReadLength(const wchar_t* text) noexcept
{
    // A point is the separator whatever the locale: "20,00" reads as 20.
    double value = 0;
    bool fraction = false;
    double scale = 1;
    bool negative = false;
    const wchar_t* c = text;
    if (c && (*c == L'-' || *c == L'+'))
        negative = *c++ == L'-';
    // Each decimal counts a tenth of the one before: "1.25" goes 1, 1.2, 1.25. A second point ends
    // the number, so "1.2.3" reads as 1.2.
    for (; c && *c; ++c) {
        if (*c == L'.' && !fraction) {
            fraction = true;
            continue;
        }
        if (*c < L'0' || *c > L'9')
            break;
        if (fraction)
            value += (scale *= 0.1) * double(*c - L'0');
        else
            value = value * 10 + double(*c - L'0');
    }
    const float length = float(negative ? -value : value);
    // Zero, negative and infinite lengths all become 0.0000001, so the scale made from the length
    // is always positive.
    return length > 1e-7f && std::isfinite(length) ? length : 1e-7f;
}

// Returns S_OK once the lathe is appended, S_FALSE with a text in problem when it refuses, and the
// failure code otherwise. Refusals come before the undo group opens and so leave no trace in it.
HRESULT BuildLathe(IEditCharacter2* host, const std::vector<POINT>& points, LONG bottom, ULONG arcs, float length,
                   std::wstring* problem) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        ComPtr<IMesh> target, made;
        ComPtr<IModel> model;
        if (!host || FAILED(host->GetSelMesh(target.put())) || !target || FAILED(host->CreateMesh(made.put())) ||
            !made || FAILED(host->GetModel(model.put())) || !model) {
            if (problem)
                *problem = kNoMesh;
            return S_FALSE;
        }
        // Radius: the height above the axis; along the axis: the distance from
        // the profile's middle, negated.
        LONG minX = LONG_MAX, maxX = 0;
        for (const POINT& p : points)
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        const float middle = points.empty() ? 0 : float(minX + maxX) / 2;
        // At least 1, because the length is divided by it and a vertical profile has no extent.
        // Points at x = 10 and 110 have the middle 60 and extent 100, so they lie at 50 and -50; a
        // length of 20 scales by 0.2 and brings them to 10 and -10.
        const float extent = std::max(points.empty() ? 0.0f : float(maxX - minX), 1.0f);
        std::vector<tagVertex3d> profile;
        std::vector<LatheSegment> segments;
        for (size_t i = 0; i < points.size(); ++i) {
            profile.push_back({float(bottom - points[i].y), -(float(points[i].x) - middle), 0});
            // Joins neighbours only: three points give the segments 0-1 and 1-2, and the profile
            // is not closed.
            if (i + 1 < points.size())
                segments.push_back({ULONG(i), ULONG(i + 1)});
        }
        CMeshBuffer buffer;
        if (HRESULT hr = buffer.Lathe(segments.data(), ULONG(segments.size()), profile.data(), ULONG(profile.size()),
                                      std::max<ULONG>(arcs, 3), 360.0f, TRUE);
            FAILED(hr))
            return hr;
        LONG present = 0;
        BestEffort(target->GetVertexCount(&present));
        if (RefuseVertexOverflow(host, present, buffer.vertexCount)) {
            if (problem)
                *problem = L"The mesh cannot hold more than 65,535 vertices.";
            return S_FALSE;
        }
        const float scale = length / extent;
        host->BeginUndoGroup(kUndoText);
        const auto name = std::unique_ptr<OLECHAR, decltype(&SysFreeString)>(SysAllocString(L"Lathe"), &SysFreeString);
        ComPtr<IGroup> group;
        ComPtr<ISmoothingGroup> smoothing;
        BestEffort(model->CreateGroup(name.get(), group.put()));
        BestEffort(model->CreateSmoothingGroup(name.get(), 180.0f, smoothing.put()));
        HRESULT hr = made->SetData(buffer.vertices.get(), buffer.vertexCount, buffer.faces.get(), buffer.faceCount, 0);
        if (SUCCEEDED(hr)) {
            if (group)
                BestEffort(made->AssignToGroup(group.Get(), TRUE));
            if (smoothing)
                BestEffort(made->AssignToSmoothingGroup(smoothing.Get(), TRUE));
            CMat4 scaling = CMat4::FromScaling(scale, scale, scale);
            // Scales the new mesh while it is still apart, so the vertices already in the target
            // are not touched. Radius and length shrink by the same factor.
            BestEffort(made->TransformMesh(&scaling, TRUE));
            BestEffort(made->CreateVertexNormals(model.Get()));
            // Created while the target is still unchanged, before the append.
            target->CreateMeshUndoUnit(MESH_NOTIFY | MESH_UPDATE, kUndoText);
            hr = target->AppendMesh(made.Get(), 0);
        }
        // Reached on success and failure alike, so the group opened above is closed either way.
        host->EndUndoGroup(SUCCEEDED(hr) ? 1 : 0);
        if (SUCCEEDED(hr))
            host->UpdateMesh(target.Get(), MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE);
        return SUCCEEDED(hr) ? S_OK : hr;
    });
}

// ---- the dialog ----

INT_PTR RunLatheDialog(HWND owner, IEditCharacter2* host) noexcept
{
    LatheDialogState* state = new (std::nothrow) LatheDialogState();
    if (!state)
        return -1;
    state->host = ComPtr<IEditCharacter2>(host);
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kLatheDialog), owner,
                                           kLatheDialogProc, LPARAM(state));
    delete state;
    return result;
}

HWND CreateLatheDialog(HWND owner, IEditCharacter2* host) noexcept
{
    LatheDialogState* state = new (std::nothrow) LatheDialogState();
    if (!state)
        return nullptr;
    state->host = ComPtr<IEditCharacter2>(host);
    // Set before the window exists, because messages handled during creation already read the
    // state.
    state->modal = false;
    const HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kLatheDialog), owner,
                                           kLatheDialogProc, LPARAM(state));
    if (!dialog)
        delete state;
    return dialog;
}

// The profile lives inside the dialog's state, so the pointer must not be used once the dialog is
// gone.
CLatheProfile* LatheProfileOf(HWND dialog) noexcept
{
    auto* state = DialogObject<LatheDialogState>(dialog, 0, 0);
    return state ? &state->profile : nullptr;
}

} // namespace kinovane::tools
