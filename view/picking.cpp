#include "picking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

TScreenPoint ScreenPosition(int viewMode, const Vector3d& p, const TViewGeometry& g)
{
    const double w = g.Width;
    const double h = g.Height;
    const double z = g.Zoom;
    const TPanOffset& t = g.Pan;
    switch (viewMode) {
    case vmSide: return {((p.x - t.z) / z + 0.5) * w, h / 2 + (p.z - t.y) * w / z};
    case vmTop: return {((p.y - t.x) / z + 0.5) * w, h / 2 - (p.x - t.z) * w / z};
    case vmFront: return {((t.x - p.y) / z + 0.5) * w, h / 2 + (p.z - t.y) * w / z};
    default: return {};
    }
}

bool MarkerHit(int viewMode, const Vector3d& p, double mouseX, double mouseY, const TViewGeometry& g)
{
    if (viewMode < vmSide || viewMode > vmFront)
        return false;
    const TScreenPoint s = ScreenPosition(viewMode, p, g);
    const double tolerance = 0.015 * g.Width;
    return std::fabs(mouseX - s.x) <= tolerance && std::fabs(mouseY - s.y) <= tolerance;
}

namespace {

template <class T, class F>
void ForEachHit(const T* items, std::int32_t count, int capacity, int kind, int viewMode, double x, double y,
                const TViewGeometry& g, F&& hit)
{
    const int n = UsedSlots(count, capacity);
    for (int i = 0; i < n; ++i)
        if (MarkerHit(viewMode, items[i].Position, x, y, g))
            hit(kind, i);
}

template <class F>
void ForEachElementHit(const TModelData& m, int viewMode, double x, double y, const TViewGeometry& g, F&& hit)
{
    ForEachHit(m.Motors, m.MotorCount, MaxMotors, ekMotor, viewMode, x, y, g, hit);
    ForEachHit(m.Wings, m.WingCount, MaxWings, ekWing, viewMode, x, y, g, hit);
    ForEachHit(m.Fuselages, m.FuselageCount, MaxFuselages, ekFuselage, viewMode, x, y, g, hit);
    ForEachHit(m.DragElements, m.DragCount, MaxDragElements, ekDragElement, viewMode, x, y, g, hit);
    ForEachHit(m.CollisionPoints, m.PointCount, MaxCollisionPoints, ekCollisionPoint, viewMode, x, y, g, hit);
    ForEachHit(m.Wheels, m.WheelCount, MaxWheels, ekWheel, viewMode, x, y, g, hit);
}

std::string Fmt(double v, double metresPerPixel)
{
    // Three decimals, or as many as it takes for a move of one pixel to
    // change the text; rounded to four significant digits unless those
    // would hide a pixel too.
    int decimals = 3;
    if (metresPerPixel > 0 && std::isfinite(metresPerPixel))
        decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(metresPerPixel) - 1e-9)), 3, 15);
    int significant = 4;
    if (v != 0 && std::isfinite(v))
        significant = std::clamp(static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1 + decimals, 4, 17);
    char rounded[64];
    std::snprintf(rounded, sizeof rounded, "%.*g", significant, v);
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::strtod(rounded, nullptr));
    return text;
}

}  // namespace

TSelection PickElement(const TModelData& m, int viewMode, double mouseX, double mouseY, const TViewGeometry& g)
{
    TSelection s;
    ForEachElementHit(m, viewMode, mouseX, mouseY, g, [&](int kind, int index) {
        s.Kind = static_cast<std::uint8_t>(kind);
        s.Index = index;
    });
    if (m.Hook.Present && MarkerHit(viewMode, m.Hook.Position, mouseX, mouseY, g))
        s.Kind = ekHook;
    return s;
}

std::vector<TSelection> HitElements(const TModelData& m, int viewMode, double mouseX, double mouseY,
                                    const TViewGeometry& g)
{
    std::vector<TSelection> hits;
    ForEachElementHit(m, viewMode, mouseX, mouseY, g, [&](int kind, int index) {
        hits.push_back({static_cast<std::uint8_t>(kind), index});
    });
    if (m.Hook.Present && MarkerHit(viewMode, m.Hook.Position, mouseX, mouseY, g))
        hits.push_back({ekHook, 0});
    return hits;
}

std::string MouseStatusText(int viewMode, double x, double y, const TViewGeometry& g)
{
    const double w = g.Width;
    const double h = g.Height;
    const double z = g.Zoom;
    const TPanOffset& t = g.Pan;
    const double mpp = w > 0 ? z / w : 0;
    const auto Fmt = [mpp](double v) { return ::Fmt(v, mpp); };
    switch (viewMode) {
    case vmSide: return "x = " + Fmt((x - w / 2) * z / w + t.z) + " , z = " + Fmt((y - h / 2) * z / w + t.y);
    case vmTop: return "y = " + Fmt((x - w / 2) * z / w + t.x) + " , x = " + Fmt((h / 2 - y) * z / w + t.z);
    case vmFront: return "y = " + Fmt(t.x + z * (w / 2 - x) / w) + " , z = " + Fmt((y - h / 2) * z / w + t.y);
    default: return {};
    }
}

const Vector3d* SelectedPosition(const TModelData& m, const TSelection& s)
{
    const std::int32_t i = s.Index;
    switch (s.Kind) {
    case ekMotor: return i >= 0 && i < m.MotorCount && i < MaxMotors ? &m.Motors[i].Position : nullptr;
    case ekWing: return i >= 0 && i < m.WingCount && i < MaxWings ? &m.Wings[i].Position : nullptr;
    case ekFuselage: return i >= 0 && i < m.FuselageCount && i < MaxFuselages ? &m.Fuselages[i].Position : nullptr;
    case ekDragElement: return i >= 0 && i < m.DragCount && i < MaxDragElements ? &m.DragElements[i].Position : nullptr;
    case ekCollisionPoint:
        return i >= 0 && i < m.PointCount && i < MaxCollisionPoints ? &m.CollisionPoints[i].Position : nullptr;
    case ekWheel: return i >= 0 && i < m.WheelCount && i < MaxWheels ? &m.Wheels[i].Position : nullptr;
    case ekHook: return &m.Hook.Position;
    default: return nullptr;
    }
}

TPanOffset PannedOffset(int viewMode, const TPanOffset& start, double dx, double dy, double scale)
{
    TPanOffset t = start;
    switch (viewMode) {
    case vmSide:
    case vmPerspective:
        t.z = dx * scale + start.z;
        t.y = start.y + dy * scale;
        break;
    case vmTop:
        t.x = dx * scale + start.x;
        t.z = -dy * scale + start.z;
        break;
    case vmFront:
        t.x = start.x - dx * scale;
        t.y = dy * scale + start.y;
        break;
    }
    return t;
}

Vector3d DraggedPosition(int viewMode, const Vector3d& origin, double dx, double dy, double scale)
{
    Vector3d p = origin;
    switch (viewMode) {
    case vmSide:
        p.x = dx * scale + origin.x;
        p.z = origin.z - dy * scale;
        break;
    case vmTop:
        p.y = dx * scale + origin.y;
        p.x = dy * scale + origin.x;
        break;
    case vmFront:
        p.y = origin.y - dx * scale;
        p.z = origin.z - dy * scale;
        break;
    }
    return p;
}

TPanOffset PanKeepingPoint(int viewMode, double zoomBefore, double mouseX, double mouseY, const TViewGeometry& g)
{
    TPanOffset t = g.Pan;
    if (g.Width <= 0)
        return t;
    const double k = (zoomBefore - g.Zoom) / g.Width;
    const double dx = mouseX - g.Width / 2;
    const double dy = mouseY - g.Height / 2;
    switch (viewMode) {
    case vmSide:
        t.z += dx * k;
        t.y += dy * k;
        break;
    case vmTop:
        t.x += dx * k;
        t.z -= dy * k;
        break;
    case vmFront:
        t.x -= dx * k;
        t.y += dy * k;
        break;
    }
    return t;
}
