#include "bench_mode.h"

#include "d3d_base.h"
#include "d3d_file.h"
#include "main_window.h"
#include "picking.h"
#include "resident_memory.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Vertices, indices and attributes of every mesh in the tree.
std::uint64_t MeshBytes(const TD3DFrame* frame)
{
    std::uint64_t bytes = 0;
    for (; frame; frame = frame->NextSibling.get()) {
        ID3DXMesh* m = frame->Mesh ? (frame->Mesh->SourceMesh ? frame->Mesh->SourceMesh : frame->Mesh->DrawMesh) : nullptr;
        if (m) {
            const std::uint64_t faces = m->GetNumFaces();
            bytes += std::uint64_t{m->GetNumVertices()} * m->GetNumBytesPerVertex() +
                     faces * 3 * ((m->GetOptions() & D3DXMESH_32BIT) ? 4 : 2) + faces * 4;
        }
        bytes += MeshBytes(frame->FirstChild.get());
    }
    return bytes;
}

// Nanoseconds of the steady clock, which every process on the machine shares:
// the table takes the time from starting the process to this reading.
long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Milliseconds that f takes until OpenGL has drawn what it asked for.
template <class F>
double FinishedMs(TForm1& form, F&& f)
{
    const auto start = Clock::now();
    f();
    form.D3DBase->makeCurrent();
    QOpenGLContext::currentContext()->functions()->glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The median of 31 frames after 3 unmeasured ones, each drawing the mesh
// whole, as the row's name says, and waited for until OpenGL has drawn it:
// the raw OpenGL peer counts its frames alike.
double PaintMs(TForm1& form)
{
    constexpr int kWarmUp = 3, kFrames = 31;
    std::vector<double> ms;
    for (int i = 0; i < kWarmUp + kFrames; ++i) {
        form.ModelView->DropMeshPicture();
        const double frame = FinishedMs(form, [&] { form.FormPaint(); });
        if (i >= kWarmUp)
            ms.push_back(frame);
    }
    return Median(std::move(ms));
}

// Drag steps of an element, each as the mouse makes it (the form's mouse
// handlers, the document's change, the view's frame), interleaved with frames
// drawn whole, the kept picture dropped before each: drag_ms and frame_ms,
// the medians, and drag_mesh_draws, how many steps drew the mesh whole.
void PrintDragFigures(TForm1& form)
{
    constexpr int kSteps = 31;
    form.SpeedButton3Click();  // the side view, where elements are dragged
    TModelData& m = form.Document->ModelData;
    const TViewGeometry g{static_cast<double>(form.D3DBase->Width()), static_cast<double>(form.D3DBase->Height()),
                          form.View.Zoom, form.View.PanOffset};
    // The file's elements lie metres apart, outside the view: the first drag
    // element comes to the origin, over the mesh, and is picked there.
    if (m.DragCount < 1) {
        std::printf("drag_ms=-1 frame_ms=-1\n");
        return;
    }
    m.DragElements[0].Position = {0, 0, 0};
    const TScreenPoint at = ScreenPosition(vmSide, m.DragElements[0].Position, g);
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    const TShiftState left{Qt::LeftButton, {}, false};
    form.D3DBaseMouseDown(Qt::LeftButton, left, x, y);
    if (form.Document->Selection.Kind == ekNothing) {
        std::printf("drag_ms=-1 frame_ms=-1\n");
        return;
    }
    std::vector<double> drag, frame;
    std::uint64_t meshDraws = 0;
    for (int i = 1; i <= kSteps; ++i) {
        form.ModelView->DropMeshPicture();
        frame.push_back(FinishedMs(form, [&] { form.FormPaint(); }));
        const std::uint64_t before = form.ModelView->MeshDraws();
        drag.push_back(FinishedMs(form, [&] {
            form.D3DBaseMouseMove(left, x + 2 * i, y);
        }));
        meshDraws += form.ModelView->MeshDraws() - before;
    }
    form.D3DBaseMouseUp(Qt::LeftButton, {}, x + 2 * kSteps, y);
    std::printf("drag_ms=%.3f frame_ms=%.3f drag_mesh_draws=%llu\n", Median(drag), Median(frame),
                static_cast<unsigned long long>(meshDraws));
    std::fflush(stdout);
}

// Calls f once, after the next frame the view shows.
void OnNextFrame(TForm1& form, std::function<void()> f)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(form.D3DBase, &QOpenGLWidget::frameSwapped, &form, [connection, f = std::move(f)] {
        QObject::disconnect(*connection);
        f();
    });
}

void Report(TForm1& form, const QString& mode, Clock::time_point start, double loadMs, long rssStart, long rssLoaded)
{
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("open_ms=%.2f load_ms=%.2f rss_start_kib=%ld rss_loaded_kib=%ld rss_open_kib=%ld mesh_bytes=%llu", openMs,
                loadMs, rssStart, rssLoaded, ResidentKiB(),
                static_cast<unsigned long long>(form.ModelView ? MeshBytes(form.ModelView->ModelFrame.get()) : 0));
    if (mode == QStringLiteral("paint")) {
        std::printf(" paint_ms=%.3f", PaintMs(form));
        // The pixels a frame covers, for the peer to draw as many.
        std::printf(" view_px=%ux%u", form.D3DBase->PresentParams.BackBufferWidth,
                    form.D3DBase->PresentParams.BackBufferHeight);
        // The mesh's world, view and projection and the way to the light in
        // view space, for the peer to draw and light it alike.
        D3DXMATRIX world, view, projection;
        D3DLIGHT9 light{};
        IDirect3DDevice9* device = form.D3DBase->Device;
        if (device && SUCCEEDED(device->GetTransform(D3DTS_WORLD, &world)) &&
            SUCCEEDED(device->GetTransform(D3DTS_VIEW, &view)) &&
            SUCCEEDED(device->GetTransform(D3DTS_PROJECTION, &projection)) && SUCCEEDED(device->GetLight(0, &light))) {
            const auto print = [](const char* key, const float* values, int count) {
                std::printf(" %s=", key);
                for (int i = 0; i < count; ++i)
                    std::printf(i ? ",%.9g" : "%.9g", static_cast<double>(values[i]));
            };
            D3DXMATRIX worldView, m;
            D3DXMatrixMultiply(&worldView, &world, &view);
            D3DXMatrixMultiply(&m, &worldView, &projection);
            print("mvp", &m._11, 16);
            print("wv", &worldView._11, 16);
            D3DXVECTOR3 toLight;
            const D3DXVECTOR3 direction(light.Direction);
            D3DXVec3TransformNormal(&toLight, &direction, &view);
            D3DXVec3Normalize(&toLight, &toLight);
            toLight = -toLight;
            print("light", &toLight.x, 3);
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

QString BenchMode() { return qEnvironmentVariable("KESTRIX_BENCH"); }

void RunBenchMode(TForm1& form, const QString& mode, const QString& mesh)
{
    // One window size for every run, and for the raw OpenGL peer.
    form.resize(1024, 768);
    if (mode == QStringLiteral("startup") || mesh.isEmpty()) {
        OnNextFrame(form, [] {
            std::printf("frame_clock_ns=%lld\n", SteadyNs());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return;
    }
    // Open starts once the empty window has shown its first frame at that
    // size: start-up is over, and what opening costs is what it adds.
    OnNextFrame(form, [&form, mode, mesh] {
        QTimer::singleShot(0, &form, [&form, mode, mesh] {
            const long rssStart = ResidentKiB();
            const auto start = Clock::now();
            form.Document->OpenDocument(mesh, true);
            const double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const long rssLoaded = ResidentKiB();
            OnNextFrame(form, [&form, mode, start, loadMs, rssStart, rssLoaded] {
                Report(form, mode, start, loadMs, rssStart, rssLoaded);
                if (mode == QStringLiteral("drag"))
                    PrintDragFigures(form);
                QCoreApplication::exit(0);
            });
        });
    });
}
