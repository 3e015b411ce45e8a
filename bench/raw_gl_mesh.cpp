// The peer of the FormPaint row: the same mesh, loaded as the editor loads
// it, drawn with OpenGL directly (an indexed buffer object and a shader doing
// the editor's lighting, back faces culled as the editor culls them, the
// editor's camera and light), with as many marker squares and line segments
// as the editor draws for a parameter set at capacity, written anew each
// frame as the editor's primitives write theirs. Prints paint_ms, the median
// of 31 frames after 3 unmeasured ones, each waited for until OpenGL has drawn
// it, as the editor's paint run counts them, in a view of the editor's size in
// pixels (--size, which the editor's paint run prints as view_px).
//
// With --open it is the peer of the editor's Open row instead: the window is
// up first, then the file is loaded as the editor loads it, uploaded and
// drawn once; it prints the time from the load to that frame and resident
// memory before and after, as the editor's bench mode does.
//
//   raw_gl_mesh FILE.x [--mvp m11,...,m44] [--wv m11,...,m44] [--light x,y,z] [--size WxH]
//                                            (the editor's paint run prints them all)
//   raw_gl_mesh FILE.x --open [the same options]
#include "model_data.h"
#include "resident_memory.h"
#include "xfile_load.h"

#include <QApplication>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Markers of every element at capacity, and line segments of every wing strip.
constexpr int kMarkers = MaxMotors + MaxWings + MaxFuselages + MaxDragElements + MaxWheels + MaxCollisionPoints + 1;
constexpr int kSegments = MaxWings * (MaxWingElements + 1) * 4;

// The editor's lighting of a plain material: its directional light's ambient,
// diffuse and specular parts (a viewer at infinity), normals in view space,
// the highlight added in the fragment, so that each vertex and each pixel
// cost what the editor's cost.
const char* const kVertexShader = R"(
attribute vec3 position;
attribute vec3 normal;
uniform mat4 transform;
uniform mat3 normalMatrix;
uniform vec3 toLight;
varying vec4 colour;
varying vec3 highlight;
void main() {
    gl_Position = transform * vec4(position, 1.0);
    vec3 n = normalize(normalMatrix * normal);
    vec3 diffuseLight = vec3(0.0);
    vec3 specularLight = vec3(0.0);
    float nDotL = dot(n, toLight);
    if (nDotL > 0.0) {
        diffuseLight = vec3(0.8) * nDotL;
        float nDotH = dot(n, normalize(vec3(0.0, 0.0, -1.0) + toLight));
        if (nDotH > 0.0)
            specularLight = vec3(0.6) * pow(nDotH, 20.0);
    }
    colour = clamp(vec4(vec3(0.8) * (vec3(0.6) + diffuseLight), 1.0), 0.0, 1.0);
    highlight = clamp(vec3(0.5) * specularLight, 0.0, 1.0);
})";
const char* const kFragmentShader = R"(
varying vec4 colour;
varying vec3 highlight;
void main() { gl_FragColor = vec4(min(colour.rgb + highlight, vec3(1.0)), colour.a); })";

// How the editor sees the mesh: world x view x projection, world x view (for
// the normals) and the way to its light in view space, as its paint run
// prints them. Without them: the grid's [0, 1]^2 scaled into view.
struct Camera {
    std::vector<float> transform{1.6f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, 0.1f, 0, -0.8f, -0.8f, 0.5f, 1};
    std::vector<float> worldView{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> toLight{0.3f, 0.5f, -1.0f};
};

class RawView : public QOpenGLWidget, protected QOpenGLExtraFunctions {
public:
    RawView(MeshArrays mesh, Camera camera) : mesh_(std::move(mesh)), camera_(std::move(camera)) {}
    void Upload(MeshArrays mesh)
    {
        mesh_ = std::move(mesh);
        makeCurrent();
        UploadMesh();
        update();
    }
    double Frame()
    {
        const auto start = std::chrono::steady_clock::now();
        makeCurrent();
        paintGL();
        glFinish();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

protected:
    void initializeGL() override
    {
        initializeOpenGLFunctions();
        program_ = glCreateProgram();
        for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, kVertexShader}, std::pair{GL_FRAGMENT_SHADER, kFragmentShader}}) {
            const GLuint shader = glCreateShader(type);
            const char* source = text;
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
        }
        glBindAttribLocation(program_, 0, "position");
        glBindAttribLocation(program_, 1, "normal");
        glLinkProgram(program_);
        glGenBuffers(3, buffers_);
        UploadMesh();
    }
    void UploadMesh()
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh_.vertices.size()), mesh_.vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh_.indices.size() * 4), mesh_.indices.data(),
                     GL_STATIC_DRAW);
    }
    void paintGL() override
    {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(program_);
        // Direct3D's row-vector matrix is OpenGL's column-major one as it stands.
        glUniformMatrix4fv(glGetUniformLocation(program_, "transform"), 1, GL_FALSE, camera_.transform.data());
        const std::vector<float>& wv = camera_.worldView;
        const GLfloat normalMatrix[9] = {wv[0], wv[1], wv[2], wv[4], wv[5], wv[6], wv[8], wv[9], wv[10]};
        glUniformMatrix3fv(glGetUniformLocation(program_, "normalMatrix"), 1, GL_FALSE, normalMatrix);
        glUniform3fv(glGetUniformLocation(program_, "toLight"), 1, camera_.toLight.data());
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(mesh_.stride), nullptr);
        if (mesh_.hasNormal) {
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(mesh_.stride),
                                  reinterpret_cast<const void*>(12));
        }
        // The editor culls as Direct3D does unless told otherwise: triangles
        // counter-clockwise on screen are its back faces, and never reach
        // the rasteriser. Drawing them here would charge the peer for pixels
        // the editor does not draw.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh_.indices.size()), GL_UNSIGNED_INT, nullptr);
        glDisable(GL_CULL_FACE);
        glDisableVertexAttribArray(1);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

        // Markers (two triangles each) and segments, written anew as the
        // editor's primitives write theirs every frame.
        std::vector<GLfloat> extra;
        extra.reserve((kMarkers * 6 + kSegments * 2) * 3);
        for (int i = 0; i < kMarkers; ++i) {
            const float x = static_cast<float>(i % 20) / 20.0f, y = static_cast<float>(i / 20) / 20.0f, s = 0.01f;
            for (const auto& [dx, dy] : {std::pair{0.f, 0.f}, {s, 0.f}, {s, s}, {0.f, 0.f}, {s, s}, {0.f, s}})
                extra.insert(extra.end(), {x + dx, y + dy, 0.2f});
        }
        for (int i = 0; i < kSegments; ++i) {
            const float x = static_cast<float>(i % 100) / 100.0f, y = static_cast<float>(i / 100) / 200.0f;
            extra.insert(extra.end(), {x, y, 0.2f, x + 0.01f, y, 0.2f});
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[2]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(extra.size() * sizeof(GLfloat)), extra.data(),
                     GL_DYNAMIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glVertexAttrib3f(1, 0, 0, -1);
        glDrawArrays(GL_TRIANGLES, 0, kMarkers * 6);
        glDrawArrays(GL_LINES, kMarkers * 6, kSegments * 2);
        glDisableVertexAttribArray(0);
    }

private:
    MeshArrays mesh_;
    Camera camera_;
    GLuint program_ = 0;
    GLuint buffers_[3] = {};
};

// The editor prints its view's size in device pixels; the peer's widget is
// sized in logical ones.
void ResizeToPixels(QWidget& view, int width, int height)
{
    const double ratio = view.devicePixelRatioF();
    view.resize(std::max(1, static_cast<int>(width / ratio + 0.5)), std::max(1, static_cast<int>(height / ratio + 0.5)));
}

int OpenRun(QApplication& app, const char* file, Camera camera, int width, int height)
{
    RawView view(MeshArrays{}, std::move(camera));
    ResizeToPixels(view, width, height);
    // Up and with its first frame shown, as the editor is when its Open starts.
    bool shown = false;
    const QMetaObject::Connection first =
        QObject::connect(&view, &QOpenGLWidget::frameSwapped, &app, [&shown] { shown = true; });
    view.show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shown && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(first);
    const long rssStart = ResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    MeshArrays mesh;
    if (!shown || !LoadFirstMesh(file, mesh)) {
        std::fprintf(stderr, "raw_gl_mesh: no OpenGL context, or no mesh in %s\n", file);
        return 2;
    }
    const std::uint64_t meshBytes = mesh.vertices.size() + mesh.indices.size() * 4;
    bool reported = false;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &app, [&] {
        if (std::exchange(reported, true))
            return;
        std::printf("open_ms=%.2f rss_start_kib=%ld rss_open_kib=%ld mesh_bytes=%llu\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                    rssStart, ResidentKiB(), static_cast<unsigned long long>(meshBytes));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    view.Upload(std::move(mesh));
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: raw_gl_mesh FILE.x [--open] [--mvp ...] [--wv ...] [--light ...] [--size WxH]\n");
        return 2;
    }
    Camera camera;
    int width = 1024, height = 768;
    // Numbers separated by commas, taken when there are as many as wanted.
    const auto numbers = [](const char* text, std::vector<float>& into) {
        std::vector<float> read;
        for (const char* p = text; *p;) {
            char* end = nullptr;
            read.push_back(std::strtof(p, &end));
            if (end == p)
                return;
            p = *end == ',' ? end + 1 : end;
        }
        if (read.size() == into.size())
            into = read;
    };
    for (int i = 2; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--size"))
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--mvp"))
            numbers(argv[i + 1], camera.transform);
        else if (!std::strcmp(argv[i], "--wv"))
            numbers(argv[i + 1], camera.worldView);
        else if (!std::strcmp(argv[i], "--light"))
            numbers(argv[i + 1], camera.toLight);
    }
    if (std::any_of(argv + 2, argv + argc, [](const char* a) { return !std::strcmp(a, "--open"); }))
        return OpenRun(app, argv[1], std::move(camera), width, height);
    MeshArrays mesh;
    if (!LoadFirstMesh(argv[1], mesh)) {
        std::fprintf(stderr, "raw_gl_mesh: no mesh in %s\n", argv[1]);
        return 2;
    }
    RawView view(std::move(mesh), std::move(camera));
    ResizeToPixels(view, width, height);
    view.show();
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &app, [&view] {
        static bool done = false;
        if (done)
            return;
        done = true;
        QTimer::singleShot(0, [&view] {
            constexpr int kWarmUp = 3, kFrames = 31;
            std::vector<double> ms;
            for (int i = 0; i < kWarmUp + kFrames; ++i)
                if (const double frame = view.Frame(); i >= kWarmUp)
                    ms.push_back(frame);
            std::sort(ms.begin(), ms.end());
            std::printf("paint_ms=%.3f\n", ms[ms.size() / 2]);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    return app.exec();
}
