// One frame of the 3D view: the bones posed at the view's time, then every
// pane (background, grid, axis, the render sinks and the selected tool, the
// caption and the rubber band), then the separators and pane borders.
#include "CharacterView.h"

#include "PointTransform.h"

#include <algorithm>

namespace kinovane {

namespace {

ULONG AxisFlagsOf(SHORT direction) noexcept
{
    switch (direction) {
    case viewTop:
    case viewBottom:
        return AXIS_LABELS | AXIS_Z | AXIS_X;
    case viewLeft:
    case viewRight:
        return AXIS_LABELS | AXIS_Z | AXIS_Y;
    case viewFront:
    case viewBack:
        return AXIS_LABELS | AXIS_Y | AXIS_X;
    default:
        return AXIS_LABELS | AXIS_X | AXIS_Y | AXIS_Z;
    }
}

constexpr int kWorldLinesPerBatch = 128;

} // namespace

const char* PaneCaption(int direction) noexcept
{
    static const char* const kCaptions[kViewDirectionCount] = {"Top",   "Bottom", "Left",       "Right",
                                                               "Front", "Back",   "Perspective"};
    return IsValidDirection(direction) ? kCaptions[direction] : "";
}

// ---- the root and the panes -------------------------------------------------------------

bool CViewRoot::HostHasFocus()
{
    return view_.Exists() && ::GetFocus() == view_.Handle();
}

POINT CViewRoot::GetCursorPoint()
{
    POINT point{0, 0};
    GetCursorPos(&point);
    if (view_.Exists())
        ScreenToClient(view_.Handle(), &point);
    return point;
}

LRESULT CViewRoot::PostMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    return view_.Exists() ? ::PostMessageW(view_.Handle(), message, wparam, lparam) : 0;
}

IScreenObject* CViewRoot::GetScreen()
{
    return view_.CurrentScreen();
}

void CViewRoot::Layout()
{
    CViewportPane* panes[4];
    for (int i = 0; i < kPaneCount; ++i)
        panes[i] = &view_.Pane(i);
    PlacePanes(panes, view_.LayoutValue(), view_.FocusedPane(), GetClientRect());
}

void CViewRoot::PlacePanes(CViewportPane* const panes[4], SHORT layout, CViewportPane* focused, const RECT& client)
{
    const LONG l = client.left, t = client.top, r = client.right, b = client.bottom;
    const LONG mx = (l + r) / 2, my = (t + b) / 2;
    RECT placed[4]{};
    bool shown[4]{};
    auto place = [&](int pane, RECT rect) {
        placed[pane] = rect;
        shown[pane] = true;
    };
    switch (layout) {
    case layoutLeftRight:
        place(0, {l + 1, t + 1, mx - 1, b - 1});
        place(3, {mx + 1, t + 1, r - 1, b - 1});
        break;
    case layout2Left1Right:
        place(0, {l + 1, t + 1, mx - 1, my - 1});
        place(1, {l + 1, my + 1, mx - 1, b - 1});
        place(3, {mx + 1, t + 1, r - 1, b - 1});
        break;
    case layout1Left2Right:
        place(3, {l + 1, t + 1, mx - 1, b - 1});
        place(0, {mx + 1, t + 1, r - 1, my - 1});
        place(1, {mx + 1, my + 1, r - 1, b - 1});
        break;
    case layoutSingle: {
        int single = 0;
        for (int i = 0; i < kPaneCount; ++i)
            if (panes[i] == focused)
                single = i;
        place(single, {l + 1, t + 1, r - 1, b - 1});
        break;
    }
    default:
        place(0, {l + 1, t + 1, mx - 1, my - 1});
        place(1, {mx + 1, t + 1, r - 1, my - 1});
        place(2, {l + 1, my + 1, mx - 1, b - 1});
        place(3, {mx + 1, my + 1, r - 1, b - 1});
        break;
    }
    for (int i = 0; i < kPaneCount; ++i) {
        if (shown[i])
            panes[i]->SetRect(placed[i]);
        panes[i]->Show(shown[i], false);
    }
}

void CViewRoot::Paint(IScreenObject* screen, const RECT& rect)
{
    view_.DrawScene(screen, rect);
}

void CViewRoot::PaintPanes(IScreenObject* screen, const RECT& rect)
{
    CUiTopElement::Paint(screen, rect);
}

void CViewRoot::DrawPaneBorders(IScreenObject* screen)
{
    const RECT client = GetClientRect();
    const LONG l = client.left, t = client.top, r = client.right, b = client.bottom;
    const LONG mx = (l + r) / 2, my = (t + b) / 2;
    const SHORT layout = view_.LayoutValue();
    const UiColor black = view_.SurfaceColor(0);
    if (layout != layoutSingle) {
        const RECT vertical{mx - 1, t, mx + 1, b};
        screen->FillRect(&vertical, black);
        if (layout != layoutLeftRight) {
            RECT horizontal{l, my - 1, r, my + 1};
            if (layout == layout1Left2Right)
                horizontal.left = mx - 1;
            else if (layout == layout2Left1Right)
                horizontal.right = mx + 1;
            screen->FillRect(&horizontal, black);
        }
    }
    CViewportPane* focused = view_.FocusedPane();
    for (int i = 0; i < kPaneCount; ++i) {
        CViewportPane& pane = view_.Pane(i);
        if (!pane.IsVisible())
            continue;
        const RECT frame = UiInflate(pane.GetRect(), 1);
        screen->FrameRect(&frame, view_.SurfaceColor(&pane == focused ? 0xFFFFFF : 0));
    }
}

PanePlacement CViewportPane::Placement()
{
    PanePlacement placement;
    placement.pane = GetRectInTop();
    if (CUiTopElement* top = GetTopElement())
        placement.viewClient = top->GetClientRect();
    return placement;
}

void CViewportPane::Draw(IScreenObject* screen, const RECT& client)
{
    view_.PaintPane(*this, screen, client);
}

// ---- the frame ------------------------------------------------------------------------------

void BuildBones(BoneSet& set, ISkeleton* skeleton, ULONG time, IAnimation* animation, const CMat4& world) noexcept
{
    std::array<ULONG, 256> present{};
    const CMat4 identity;
    for (int i = 0; i < 256; ++i)
        set.posed[i] = set.bind[i] = identity;
    if (skeleton && (FAILED(skeleton->BuildLocalTransformList(set.bind, present.data(), 256)) ||
                     FAILED(skeleton->BuildTransformListTime(time, animation, set.posed, present.data(), 256))))
        present.fill(0);
    present[0] = 1;
    set.present = present;
    for (int i = 0; i < 256; ++i) {
        CMat4 skinning = present[std::size_t(i)] ? CMat4(set.bind[i]).GetInverse() : CMat4();
        if (present[std::size_t(i)])
            skinning.Multiply(set.posed[i]);
        skinning.Multiply(world);
        set.skinning[i] = skinning;
        set.normal[i] = NormalMatrixOf(skinning);
    }
}

CMat4 NormalMatrixOf(const tagMatrix& matrix) noexcept
{
    CMat4 normal;
    for (int row = 0; row < 3; ++row) {
        const CVec3 axis = CVec3(matrix.m[4 * row], matrix.m[4 * row + 1], matrix.m[4 * row + 2]).Normalized();
        normal(row, 0) = axis.x, normal(row, 1) = axis.y, normal(row, 2) = axis.z;
    }
    return normal;
}

void CCharacterView::BuildBoneSet(ISkeleton* skeleton, IAnimation* animation) noexcept
{
    BuildBones(*bones_, skeleton, time_, animation, CMat4());
}

void CCharacterView::DrawScene(IScreenObject* screen, const RECT& rect)
{
    if (drawing_)
        return;
    drawing_ = true;
    // The frame's objects, held until it is drawn.
    ComPtr<IMesh> mesh;
    ComPtr<IModel> model;
    ComPtr<ISkeleton> skeleton;
    ComPtr<ICharacter> character;
    ComPtr<IAnimation> animation;
    ComPtr<IBone> bone;
    if (host_) {
        host_->GetDefaultMesh(mesh.put());
        host_->GetModel(model.put());
        host_->GetSkeleton(skeleton.put());
        host_->GetCharacter(character.put());
        host_->GetSelAnimation(animation.put());
        host_->GetSelBone(bone.put());
        BuildBoneSet(skeleton.Get(), animation.Get());
    }
    frameMesh_ = mesh;
    frameAnimation_ = animation;
    frameBone_ = bone;
    // The panes of this frame share the posed bones, the skinned normals of
    // each pose and the faces sorted by material.
    skinned_.valid = false;
    sortedFaces_.valid = false;
    skinnedPoints_.valid = false;
    emittedFaces_.valid = false;
    posedBones_.valid = false;
    sceneDrawing_ = true;
    root_.PaintPanes(screen, rect);
    root_.DrawPaneBorders(screen);
    sceneDrawing_ = false;
    skinned_.valid = false;
    sortedFaces_.valid = false;
    skinnedPoints_.valid = false;
    emittedFaces_.valid = false;
    posedBones_.valid = false;
    frameMesh_ = nullptr;
    frameAnimation_ = nullptr;
    frameBone_ = nullptr;
    drawing_ = false;
}

void CCharacterView::PaintPane(CViewportPane& pane, IScreenObject* screen, const RECT& client)
{
    const SHORT number = pane.Number();
    const SHORT direction = pane.direction;
    SetViewState(RS_FILLMODE, FILL_SOLID);
    screen->FillRect(&client, SurfaceColor(settings_.backColor));
    DrawBackImage(pane, screen);
    if (FAILED(Begin3D()))
        return;
    SetViewState(RS_ZENABLE, 0);
    SetViewState(RS_FILLMODE, FILL_SOLID);
    SetViewState(RS_FILLMODE, pane.renderMode == renderWire ? FILL_WIREFRAME : FILL_SOLID);
    if (pane.displayFlags & SHOW_GRID) {
        if (IsOrthographic(direction))
            DrawScreenGrid(pane);
        else if (direction == view3D)
            DrawWorldGrid(pane);
    }
    if (pane.displayFlags & SHOW_AXIS) {
        tagMatrix identity = CMat4();
        RenderAxis(number, &identity, settings_.axisLength, AxisFlagsOf(direction), 0);
    }
    SetViewState(RS_ZENABLE, 1);
    SetPointSize(settings_.vertexSize);
    FireOnRender(number, direction);
    if (editor_)
        editor_->Render(number, direction);
    SetViewState(RS_FILLMODE, FILL_SOLID);
    End3D();
    FireOnPostRender(number, direction);
    if (editor2_)
        editor2_->Render2d(number, direction);
    const UiColor oldText = screen->SetTextColor(SurfaceColor(0xFFFFFFFF));
    screen->DrawText(PaneCaption(direction), -1, &client, 2, 2, uiTextLeft | uiTextTop | uiTextTransparent);
    screen->SetTextColor(oldText);
    if (pane.pointMode == pointLine) {
        UiPen old{};
        screen->SetPen(SurfaceColor(settings_.toolColor), 1, &old);
        screen->DrawLine(pane.startPoint.x, pane.startPoint.y, pane.currentPoint.x, pane.currentPoint.y);
        screen->SetPen(old.color, old.width, nullptr);
    } else if (pane.pointMode == pointRect) {
        const RECT band{pane.startPoint.x, pane.startPoint.y, pane.currentPoint.x, pane.currentPoint.y};
        screen->FrameRect(&band, SurfaceColor(settings_.toolColor));
    }
}

void CCharacterView::DrawBackImage(CViewportPane& pane, IScreenObject* screen)
{
    const SHORT direction = pane.direction;
    if (!IsOrthographic(direction))
        return;
    const BackImage& image = backImages_[std::size_t(direction)];
    const CTextureCache::Entry* entry = image.texture ? viewTextures_.Find(image.texture.Get()) : nullptr;
    LONG width = 0, height = 0;
    if (!entry || !entry->image || FAILED(image.texture->get_Width(&width)) ||
        FAILED(image.texture->get_Height(&height)) || width <= 0 || height <= 0)
        return;
    // Centred on the world origin, `scale` texels a world unit, moved by the
    // offsets in world units, zoomed with the pane.
    const tagVertex3d origin{0, 0, 0};
    tagVertexScreen at{};
    ProjectPoints(pane.Camera().WorldToPane(direction, pane.Placement()), &origin, &at, 1);
    const float zoom = pane.Camera().Scale(direction);
    const float w = float(width) * image.scale, h = float(height) * image.scale;
    const int left = int(at.x - 0.5f + (image.offsetX - w / 2) * zoom);
    const int top = int(at.y - 0.5f + (image.offsetY - h / 2) * zoom);
    const UiHandle previous = screen->SelectImage(UiHandle(entry->image));
    screen->DrawImageStretched(left, top, int(w * zoom), int(h * zoom), 0, 0, entry->width, entry->height);
    screen->SelectImage(previous);
}

void CCharacterView::DrawScreenGrid(CViewportPane& pane)
{
    const GridSettings grid{settings_.gridRadius, settings_.gridSpacing, settings_.majorGridSpacing,
                            DeviceColor(settings_.gridColor), DeviceColor(settings_.majorGridColor)};
    const PanePlacement placement = pane.Placement();
    const POINTFLOAT origin = pane.Camera().PlaneToScreen(pane.direction, tagVertex3d{0, 0, 0}, placement);
    gridVertices_.clear();
    if (!BuildScreenGrid(grid, pane.Camera().Scale(pane.direction), origin.x + float(placement.pane.left),
                         origin.y + float(placement.pane.top), gridVertices_))
        return;
    int batch = kViewBatchSize;
    if (IScreenDevice* device = DrawingDevice(); device && SUCCEEDED(device->GetBatchSize(&batch)) && batch >= 2)
        batch &= ~1;
    else
        batch = kViewBatchSize;
    const int total = int(gridVertices_.size());
    for (int first = 0; first < total; first += batch)
        DrawLines(gridVertices_.data() + first, std::min(batch, total - first));
}

void CCharacterView::DrawWorldGrid(CViewportPane& pane)
{
    const GridSettings grid{settings_.gridRadius, settings_.gridSpacing, settings_.majorGridSpacing,
                            DeviceColor(settings_.gridColor), DeviceColor(settings_.majorGridColor)};
    worldLines_.clear();
    if (!BuildWorldGrid(grid, worldLines_))
        return;
    for (std::size_t first = 0; first < worldLines_.size(); first += kWorldLinesPerBatch) {
        const std::size_t count = std::min<std::size_t>(kWorldLinesPerBatch, worldLines_.size() - first);
        linePoints_.clear();
        lineColors_.clear();
        for (std::size_t i = first; i < first + count; ++i) {
            linePoints_.push_back(worldLines_[i].from);
            linePoints_.push_back(worldLines_[i].to);
            lineColors_.push_back(worldLines_[i].color);
        }
        if (FAILED(DrawClippedLines(pane, linePoints_.data(), lineColors_.data(), int(count))))
            return;
    }
}

} // namespace kinovane
