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

double PaintMs(TForm1& form)
{
    constexpr int kFrames = 31;
    std::vector<double> ms;
    for (int i = 0; i < kFrames; ++i) {
        // Every frame draws the mesh whole, as the row's name says.
        form.ModelView->DropMeshPicture();
        const auto start = Clock::now();
        form.FormPaint();
        form.D3DBase->makeCurrent();
        QOpenGLContext::currentContext()->functions()->glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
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
        // The mesh's world, view and projection, for the peer to draw it alike.
        D3DXMATRIX world, view, projection;
        IDirect3DDevice9* device = form.D3DBase->Device;
        if (device && SUCCEEDED(device->GetTransform(D3DTS_WORLD, &world)) &&
            SUCCEEDED(device->GetTransform(D3DTS_VIEW, &view)) &&
            SUCCEEDED(device->GetTransform(D3DTS_PROJECTION, &projection))) {
            D3DXMATRIX m;
            D3DXMatrixMultiply(&m, &world, &view);
            D3DXMatrixMultiply(&m, &m, &projection);
            std::printf(" mvp=");
            for (int i = 0; i < 16; ++i)
                std::printf(i ? ",%.9g" : "%.9g", static_cast<double>(m(static_cast<UINT>(i / 4), static_cast<UINT>(i % 4))));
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
        OnNextFrame(form, [] { QCoreApplication::exit(0); });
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
