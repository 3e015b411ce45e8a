#include "model_view.h"

#include "d3d_base.h"
#include "d3d_error.h"
#include "document.h"
#include "mesh_bounds.h"
#include "model_check.h"
#include "picking.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const D3DXCOLOR Black{0.0f, 0.0f, 0.0f, 1.0f};
const D3DXCOLOR Red{1.0f, 0.0f, 0.0f, 1.0f};
constexpr D3DCOLOR Background = 0xFFC0C0C0;  // D3DCOLOR_XRGB(192, 192, 192)

Vector3d Add(const Vector3d& a, const Vector3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3d Scale(const Vector3d& v, double f) { return {v.x * f, v.y * f, v.z * f}; }

void Segment(std::vector<Vector3d>& lines, const Vector3d& a, const Vector3d& b)
{
    lines.push_back(a);
    lines.push_back(b);
}

void PropellerCircle(std::vector<Vector3d>& lines, const Motor& motor)
{
    const Vector3d& d = motor.Direction;
    Vector3d u;
    if (d == Vector3d{0, 0, 1})
        CrossProduct(d, {0, 1, 0}, u);
    else
        CrossProduct(d, {0, 0, 1}, u);
    Vector3d w;
    CrossProduct(u, d, w);
    const double r = 0.5 * motor.PropDiameter;
    auto point = [&](int k) {
        const double theta = k * std::numbers::pi / 6;
        return Add(motor.Position, Scale(Add(Scale(u, std::cos(theta)), Scale(w, std::sin(theta))), -r));
    };
    for (int k = 1; k <= 12; ++k)
        Segment(lines, point(k), point(k + 1));
}

// Points of a chord at offset v along the span.
struct ChordGeometry {
    const Wing& wing;
    Vector3d At(double v, double chordFactor, const Vector3d& k) const
    {
        return Add(Add(wing.Position, Scale(wing.YDirection, v)), Scale(k, chordFactor));
    }
    Vector3d LE(double v, double c, const Vector3d& k) const { return At(v, 0.25 * c, k); }
    Vector3d TE(double v, double c, const Vector3d& k) const { return At(v, -0.75 * c, k); }
    Vector3d F(double v, double c, double d, const Vector3d& k) const { return At(v, -(0.75 * c - d), k); }
};

void WingOutline(std::vector<Vector3d>& lines, const Wing& w)
{
    const ChordGeometry g{w};
    const double s = w.Span;
    const double start = -s / 2;
    const double end = s / 2;
    if (w.AutoElements) {
        const Vector3d& k = w.ChordDirection;
        // A wing without span has one chord; this keeps its points finite.
        auto chordAt = [&](double f) { return s != 0 ? w.ChordStart + (w.ChordEnd - w.ChordStart) * f / s : w.ChordStart; };
        const double f1 = w.FlapStart;
        const double f2 = w.FlapEnd;
        const double c1 = chordAt(f1);
        const double c2 = chordAt(f2);
        Segment(lines, g.LE(start, w.ChordStart, k), g.TE(start, w.ChordStart, k));
        Segment(lines, g.LE(end, w.ChordEnd, k), g.TE(end, w.ChordEnd, k));
        Segment(lines, g.LE(start, w.ChordStart, k), g.LE(end, w.ChordEnd, k));
        Segment(lines, g.TE(start, w.ChordStart, k), g.TE(end, w.ChordEnd, k));
        Segment(lines, g.TE(f1 - s / 2, c1, k), g.F(f1 - s / 2, c1, w.FlapChord, k));
        Segment(lines, g.F(f1 - s / 2, c1, w.FlapChord, k), g.F(f2 - s / 2, c2, w.FlapChord, k));
        Segment(lines, g.F(f2 - s / 2, c2, w.FlapChord, k), g.TE(f2 - s / 2, c2, k));
        return;
    }
    const int n = w.ElementCount < 0 ? 0 : (w.ElementCount > MaxWingElements ? MaxWingElements : w.ElementCount);
    for (int j = 0; j < n; ++j) {
        const WingElement& e = w.Elements[j];
        const Vector3d& k = e.ChordDirection;
        const double vs = (e.RelativeStart - 0.5) * s;
        const double ve = j + 1 < n ? (w.Elements[j + 1].RelativeStart - 0.5) * s : end;
        Segment(lines, g.LE(vs, e.Chord, k), g.TE(vs, e.Chord, k));
        Segment(lines, g.TE(vs, e.Chord, k), g.TE(ve, e.Chord, k));
        Segment(lines, g.LE(ve, e.Chord, k), g.TE(ve, e.Chord, k));
        Segment(lines, g.LE(ve, e.Chord, k), g.LE(vs, e.Chord, k));
        Segment(lines, g.F(vs, e.Chord, e.FlapChord, k), g.F(ve, e.Chord, e.FlapChord, k));
    }
}

template <class T>
void AddPositions(std::vector<D3DXVECTOR3>& points, const T* items, std::int32_t count, int capacity, int skip)
{
    const int n = UsedSlots(count, capacity);
    points.clear();
    for (int i = 0; i < n; ++i)
        if (i != skip)
            points.push_back(ViewTransform(items[i].Position));
}

}  // namespace

D3DXVECTOR3 ViewTransform(const Vector3d& p)
{
    return D3DXVECTOR3(static_cast<float>(-p.y), static_cast<float>(-p.z), static_cast<float>(-p.x));
}

std::vector<Vector3d> SelectedElementLines(const TModelData& m, const TSelection& selection)
{
    std::vector<Vector3d> lines;
    const std::int32_t i = selection.Index;
    switch (selection.Kind) {
    case ekMotor:
        if (i >= 0 && i < m.MotorCount && i < MaxMotors) {
            const Motor& motor = m.Motors[i];
            Segment(lines, motor.Position, Add(motor.Position, Scale(motor.Direction, 0.2)));
            PropellerCircle(lines, motor);
        }
        break;
    case ekWing:
        if (i >= 0 && i < m.WingCount && i < MaxWings) {
            const Wing& w = m.Wings[i];
            Segment(lines, w.Position, Add(w.Position, Scale(w.YDirection, 0.2)));
            Segment(lines, w.Position, Add(w.Position, Scale(w.XDirection, 0.2)));
            WingOutline(lines, w);
        }
        break;
    case ekWheel:
        if (i >= 0 && i < m.WheelCount && i < MaxWheels) {
            const Wheel& w = m.Wheels[i];
            Segment(lines, w.Position, Add(w.Position, Scale(w.Axis, 0.2)));
        }
        break;
    default:
        break;
    }
    return lines;
}

D3DXMATRIX ViewWorldMatrix(const TViewState& state)
{
    D3DXMATRIX r;
    if (state.ViewMode == vmPerspective) {
        D3DXMATRIX r1;
        D3DXMatrixRotationZ(&r1, -state.TiltAngle);
        const D3DXVECTOR3 yAxis(0, 1, 0);
        D3DXVECTOR3 axis;
        D3DXVec3TransformCoord(&axis, &yAxis, &r1);
        D3DXMATRIX r2;
        D3DXMatrixRotationAxis(&r2, &axis, state.TurnAngle);
        D3DXMatrixMultiply(&r, &r1, &r2);
    } else {
        D3DXMatrixRotationYawPitchRoll(&r, 0, 0, 0);
    }
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, static_cast<float>(state.PanOffset.x), static_cast<float>(state.PanOffset.y),
                          static_cast<float>(state.PanOffset.z));
    D3DXMATRIX world;
    D3DXMatrixMultiply(&world, &r, &t);
    return world;
}

std::optional<TModelBox> ModelExtent(const TModelData& m, const std::optional<TModelBox>& meshBounds)
{
    std::optional<TModelBox> box = meshBounds;
    const auto take = [&](const auto& items, std::int32_t count, int capacity) {
        for (int i = 0; i < UsedSlots(count, capacity); ++i)
            IncludePoint(box, items[i].Position);
    };
    take(m.Motors, m.MotorCount, MaxMotors);
    take(m.Fuselages, m.FuselageCount, MaxFuselages);
    take(m.DragElements, m.DragCount, MaxDragElements);
    take(m.CollisionPoints, m.PointCount, MaxCollisionPoints);
    take(m.Wheels, m.WheelCount, MaxWheels);
    // A wing reaches half its span either side of its position.
    for (int i = 0; i < UsedSlots(m.WingCount, MaxWings); ++i) {
        const Wing& w = m.Wings[i];
        const double half = std::isfinite(w.Span) ? w.Span / 2 : 0;
        for (const double along : {-half, half})
            IncludePoint(box, {w.Position.x + w.YDirection.x * along, w.Position.y + w.YDirection.y * along,
                               w.Position.z + w.YDirection.z * along});
    }
    if (m.Hook.Present)
        IncludePoint(box, m.Hook.Position);
    return box;
}

void FitView(TViewState& state, const TModelBox& box, int width, int height)
{
    constexpr double margin = 1.1;
    constexpr double smallest = 0.01;  // m: a single point still gets a view
    const double aspect = width > 0 && height > 0 ? static_cast<double>(width) / height : 1;
    const Vector3d c{(box.Min.x + box.Max.x) / 2, (box.Min.y + box.Max.y) / 2, (box.Min.z + box.Max.z) / 2};
    const double dx = box.Max.x - box.Min.x;
    const double dy = box.Max.y - box.Min.y;
    const double dz = box.Max.z - box.Min.z;
    // The model's extent across and up the screen in each view, and the pan
    // that brings the centre onto the view's axis (view space is (-y, -z, -x)).
    double across = 0;
    double up = 0;
    TPanOffset& t = state.PanOffset;
    switch (state.ViewMode) {
    case vmSide:
        across = dx, up = dz;
        t = {0, c.z, c.x};
        break;
    case vmTop:
        across = dy, up = dx;
        t = {c.y, 0, c.x};
        break;
    case vmFront:
        across = dy, up = dz;
        t = {c.y, c.z, 0};
        break;
    case vmPerspective: {
        // Turned as drawn, the centre goes to the origin the camera looks at;
        // the view's half-width at the camera's distance of 10 is Zoom / 2.
        TViewState turned = state;
        turned.PanOffset = {};
        const D3DXMATRIX r = ViewWorldMatrix(turned);
        const D3DXVECTOR3 centre = ViewTransform(c);
        D3DXVECTOR3 moved;
        D3DXVec3TransformCoord(&moved, &centre, &r);
        t = {-moved.x, -moved.y, -moved.z};
        across = up = std::sqrt(dx * dx + dy * dy + dz * dz);
        break;
    }
    default: return;
    }
    state.Zoom = static_cast<float>(std::max({across, up * aspect, smallest}) * margin);
}

TModelView::TModelView(TModelData& model, TViewState& state, TSelection& selection)
    : ViewCamera(std::make_unique<TD3DCamera>()), FModel(model), FState(state), FSelection(selection)
{
}

TModelView::~TModelView() = default;

IDirect3DDevice9* TModelView::Device() const { return FHost ? FHost->Device : nullptr; }

void TModelView::D3DBaseInitDeviceObjects()
{
    ++FMeshSerial;
    ViewScene = std::make_unique<TD3DScene>(Device());
    ViewScene->Camera = ViewCamera.get();
    ModelFrame = std::make_unique<TD3DFile>(ViewScene.get());
    ElementLines = std::make_unique<TD3DLine>(ViewScene.get());
    ElementSprite = std::make_unique<TD3DSprite>(ViewScene.get());
    ElementSprite->LoadTexture(SymbolFile);
}

void TModelView::D3DBaseRestoreDeviceObjects()
{
    ++FMeshSerial;
    if (ModelFrame)
        ModelFrame->Restore();
    if (ElementSprite)
        ElementSprite->Restore();
    if (ElementLines)
        ElementLines->Restore();
    IDirect3DDevice9* device = Device();
    if (!device)
        return;

    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.8f, 0.8f, 0.8f, 0.0f};
    light.Specular = {0.6f, 0.6f, 0.6f, 0.0f};
    light.Ambient = {0.6f, 0.6f, 0.6f, 0.0f};
    light.Position = {-100.0f, 100.0f, 0.0f};
    light.Direction = {0.7071f, -0.7071f, 0.0f};
    light.Range = 100000.0f;
    light.Attenuation0 = 1.0f;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);

    if (FState.ViewMode >= vmSide && FState.ViewMode <= vmPerspective) {
        SetViewForMode();
        SetProjection();
    }
    ViewCamera->Apply(device);
}

void TModelView::D3DBaseInvalidateDeviceObjects()
{
    // Its surfaces are of the default pool, which a reset needs released.
    FMeshPicture.Release();
    // At release the mesh is deleted next: reading it back from the device
    // would be work (and, on a large mesh, memory) for nothing.
    if (ModelFrame)
        ModelFrame->Invalidate(!(FHost && FHost->DeviceReleasing()));
    if (ElementSprite)
        ElementSprite->Invalidate();
    if (ElementLines)
        ElementLines->Invalidate();
}

void TModelView::D3DBaseDeleteDeviceObjects()
{
    FMeshPicture.Release();
    ModelFrame.reset();
    ViewScene.reset();
    ElementSprite.reset();
    ElementLines.reset();
}

void TModelView::SetViewForMode()
{
    struct Eye {
        D3DXVECTOR3 eye, lookAt, up;
    };
    static const Eye eyes[] = {
        {{-10, 0, 0}, {1, 0, 0}, {0, 1, 0}},   // side
        {{0, 10, 0}, {0, -1, 0}, {0, 0, -1}},  // top
        {{0, 0, -10}, {0, 0, 1}, {0, 1, 0}},   // front
        {{-10, 0, 0}, {1, 0, 0}, {0, 1, 0}},   // perspective
    };
    if (FState.ViewMode < vmSide || FState.ViewMode > vmPerspective)
        return;
    const Eye& e = eyes[FState.ViewMode - 1];
    ViewCamera->SetView(e.eye, e.lookAt, e.up);
}

bool TModelView::FitModel()
{
    const std::optional<TModelBox> box = ModelExtent(FModel, MeshBounds);
    if (!box)
        return false;
    FitView(FState, *box, FHost ? FHost->Width() : 0, FHost ? FHost->Height() : 0);
    return true;
}

void TModelView::SetProjection()
{
    // A control without width or height (a minimised window) has no aspect
    // ratio; a square view keeps the matrix finite until it has a size again.
    const int w = FHost ? FHost->Width() : 0;
    const int h = FHost ? FHost->Height() : 0;
    const double ratio = (w > 0 && h > 0) ? static_cast<double>(h) / w : 1.0;
    const float zoom = FState.Zoom;
    if (FState.ViewMode == vmPerspective)
        D3DXMatrixPerspectiveLH(&ViewCamera->ProjectionMatrix, 0.001f * zoom, static_cast<float>(0.001 * zoom * ratio),
                                0.01f, 100.0f);
    else
        D3DXMatrixOrthoLH(&ViewCamera->ProjectionMatrix, zoom, static_cast<float>(zoom * ratio), 0.01f, 100.0f);
}

void TModelView::LoadMesh(const std::string& path)
{
    if (!ViewScene)
        throw EDirectXError("Unknown Error.");
    ModelFrame.reset();
    MeshBounds.reset();
    ++FMeshSerial;
    ModelFrame = std::make_unique<TD3DFile>(ViewScene.get());
    ModelFrame->Load(path);
    // A pass over every vertex: the window paints meanwhile, as it does
    // while the meshes are built.
    TD3DFile::RunWork([&] { MeshBounds = FrameTreeBounds(*ModelFrame); });
    ModelFrame->Restore();
}

void TModelView::DrawMarkers(const D3DXMATRIX& world)
{
    TD3DSprite& sprite = *ElementSprite;
    sprite.Size = 0.015 * FState.Zoom;
    sprite.Color = Black;
    const TModelData& m = FModel;
    auto skipFor = [&](int kind) { return FSelection.Kind == kind ? FSelection.Index : -1; };
    std::vector<D3DXVECTOR3> points;
    AddPositions(points, m.Motors, m.MotorCount, MaxMotors, skipFor(ekMotor));
    sprite.Render(world, points);
    AddPositions(points, m.Wings, m.WingCount, MaxWings, skipFor(ekWing));
    sprite.Render(world, points);
    AddPositions(points, m.Fuselages, m.FuselageCount, MaxFuselages, skipFor(ekFuselage));
    sprite.Render(world, points);
    AddPositions(points, m.DragElements, m.DragCount, MaxDragElements, skipFor(ekDragElement));
    sprite.Render(world, points);
    AddPositions(points, m.CollisionPoints, m.PointCount, MaxCollisionPoints, skipFor(ekCollisionPoint));
    sprite.Render(world, points);
    AddPositions(points, m.Wheels, m.WheelCount, MaxWheels, skipFor(ekWheel));
    sprite.Render(world, points);
    if (m.Hook.Present && FSelection.Kind != ekHook)
        sprite.Render(world, {ViewTransform(m.Hook.Position)});

    if (FSelection.Kind == ekNothing)
        return;
    // A selection left behind by a shrunken list draws nothing.
    const Vector3d* selected = SelectedPosition(m, FSelection);
    if (!selected)
        return;
    sprite.Color = Red;
    sprite.Render(world, {ViewTransform(*selected)});
    const std::vector<Vector3d> lines = SelectedElementLines(m, FSelection);
    if (!lines.empty()) {
        points.clear();
        for (const Vector3d& p : lines)
            points.push_back(ViewTransform(p));
        ElementLines->Render(world, points);
    }
}

std::vector<TLiftBar> LiftBars(const TFlightAnalysis& a, int row)
{
    std::vector<TLiftBar> bars;
    if (row < 0 || row >= static_cast<int>(a.Table.size()))
        return bars;
    const std::vector<TStripState>& states = a.Table[row].Strips;
    const std::vector<TFlightStrip>& strips = a.Model.Strips;
    if (states.size() != strips.size())
        return bars;
    double most = 0;
    for (std::size_t i = 0; i < strips.size(); ++i)
        if (!strips[i].Fin)
            most = std::max(most, std::abs(states[i].ChordLift));
    if (!(most > 0))
        return bars;
    const double span = a.Model.Reference.Span > 0 ? a.Model.Reference.Span : 1.0;
    const double scale = 0.25 * span / most;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        if (strips[i].Fin)
            continue;
        const Vector3d from = strips[i].QuarterChordMiddle();
        bars.push_back({from, Add(from, Scale(strips[i].Up, states[i].ChordLift * scale)),
                        StallColour(states[i].StallMargin)});
    }
    return bars;
}

void TModelView::DrawLift(const D3DXMATRIX& world)
{
    // One segment per call: each bar has a colour of its own.
    const D3DXCOLOR colour = ElementLines->Color;
    for (const TLiftBar& bar : Lift) {
        ElementLines->Color = D3DXCOLOR(bar.Colour.Red / 255.0f, bar.Colour.Green / 255.0f,
                                        bar.Colour.Blue / 255.0f, 1.0f);
        ElementLines->Render(world, {ViewTransform(bar.From), ViewTransform(bar.To)});
    }
    ElementLines->Color = colour;
}

void TModelView::Follow(TDocument& document)
{
    QObject::connect(&document, &TDocument::Changed, FHost, [this](const TChange& change) {
        // An edit shows at once, while the user still looks at what he did;
        // a new document paints with the window's next frame, once whoever
        // opened it has set up the view.
        if (change.Part == TChangePart::Everything)
            FHost->update();
        else if (change.TouchesData())
            FormPaint();
    });
}

void TModelView::FormPaint()
{
    if (!FHost || !FHost->CanRender())
        return;
    IDirect3DDevice9* device = Device();
    if (!device || !ModelFrame || !ElementSprite || !ElementLines)
        return;
    const D3DXMATRIX world = ViewWorldMatrix(FState);
    const TMeshPictureKey key = MeshPictureKeyOf(device, world, Background, FState.ViewMode, ModelFrame.get(), FMeshSerial);
    if (!FMeshPicture.PutBack(device, key)) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, Background, 1.0f, 0);
        device->BeginScene();
        device->SetTransform(D3DTS_WORLD, &world);
        ModelFrame->Render(world);
        device->EndScene();
        ++FMeshDraws;
        // A picture of no mesh costs more to keep than to draw.
        if (ModelFrame->HasMesh())
            FMeshPicture.Keep(device, key);
        else
            FMeshPicture.Release();
    }
    // What changes from frame to frame goes on top, never into the kept picture.
    device->BeginScene();
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    DrawMarkers(world);
    DrawLift(world);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}
