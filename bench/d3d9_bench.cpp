// One large lit triangle list drawn per frame, through the Direct3D 9 layer
// (Clear, BeginScene, DrawPrimitive from a vertex buffer, EndScene) and
// through OpenGL directly (a vertex buffer object, a hand-written shader doing
// the same directional-light lighting, glDrawArrays), in the same run and at
// the same size. The layer's cost over OpenGL is what the ratio shows.
//
// Needs a display: run under xvfb-run -a -s "-screen 0 1280x1024x24".
#include "d3d9.h"
#include "d3d_window.h"
#include "d3dx9math.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kColumns = 1000;
constexpr int kRows = 500; // 1000 x 500 quads: a million triangles

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
};

// A rippled sheet facing the camera, so every triangle is lit differently.
std::vector<Vertex> Sheet()
{
    auto point = [](int i, int j) {
        const float x = -1.0f + 2.0f * static_cast<float>(i) / kColumns;
        const float y = -1.0f + 2.0f * static_cast<float>(j) / kRows;
        const float a = 9.0f * x, b = 7.0f * y;
        D3DXVECTOR3 n(-0.3f * std::cos(a), -0.3f * std::cos(b), -1.0f);
        D3DXVec3Normalize(&n, &n);
        return Vertex{x, y, 0.1f * std::sin(a) * std::sin(b), n.x, n.y, n.z};
    };
    std::vector<Vertex> v;
    v.reserve(static_cast<std::size_t>(kColumns) * kRows * 6);
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const Vertex tl = point(i, j + 1), tr = point(i + 1, j + 1), bl = point(i, j), br = point(i + 1, j);
            v.insert(v.end(), {tl, tr, bl, tr, br, bl}); // clockwise on screen
        }
    return v;
}

const std::vector<Vertex>& Geometry()
{
    static const std::vector<Vertex> sheet = Sheet();
    return sheet;
}

struct Camera {
    D3DXMATRIX view;
    D3DXMATRIX projection;
    Camera()
    {
        const D3DXVECTOR3 eye(0, 0, -2.5f), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, static_cast<float>(kWidth) / kHeight, 0.5f, 10.0f);
    }
};

D3DLIGHT9 Light()
{
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.8f, 0.8f, 0.8f, 0.0f};
    light.Specular = {0.6f, 0.6f, 0.6f, 0.0f};
    light.Ambient = {0.6f, 0.6f, 0.6f, 0.0f};
    light.Direction = {0.7071f, -0.7071f, 0.0f};
    return light;
}

D3DMATERIAL9 Material()
{
    D3DMATERIAL9 m{};
    m.Diffuse = {0.7f, 0.6f, 0.5f, 1.0f};
    m.Ambient = m.Diffuse;
    m.Specular = {0.3f, 0.3f, 0.3f, 1.0f};
    m.Power = 16.0f;
    return m;
}

class OffscreenWindow : public D3DWindow {
public:
    OffscreenWindow()
    {
        surface_.create();
        context_.create();
        context_.makeCurrent(&surface_);
        target_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight);
    }
    ~OffscreenWindow() override
    {
        context_.makeCurrent(&surface_);
        target_.reset();
    }
    bool makeCurrent() override { return context_.makeCurrent(&surface_); }
    QOpenGLContext* context() const override { return const_cast<QOpenGLContext*>(&context_); }
    int pixelWidth() const override { return kWidth; }
    int pixelHeight() const override { return kHeight; }
    unsigned framebuffer() const override { return target_->handle(); }
    void showFrame() override {}
    QOpenGLExtraFunctions* gl() { return context_.extraFunctions(); }

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> target_;
};

// The frame drawn through the layer.
class LayerScene {
public:
    LayerScene()
    {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (!d3d_ ||
            FAILED(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, &window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_)))
            return;
        const auto& vertices = Geometry();
        const auto bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        device_->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_NORMAL, D3DPOOL_MANAGED, &vb_,
                                    nullptr);
        void* data = nullptr;
        vb_->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), bytes);
        vb_->Unlock();

        const Camera camera;
        const D3DLIGHT9 light = Light();
        const D3DMATERIAL9 material = Material();
        D3DXMATRIX world;
        D3DXMatrixIdentity(&world);
        device_->SetTransform(D3DTS_WORLD, &world);
        device_->SetTransform(D3DTS_VIEW, &camera.view);
        device_->SetTransform(D3DTS_PROJECTION, &camera.projection);
        device_->SetLight(0, &light);
        device_->LightEnable(0, TRUE);
        device_->SetMaterial(&material);
        device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        device_->SetStreamSource(0, vb_, 0, sizeof(Vertex));
        triangles_ = static_cast<UINT>(vertices.size() / 3);
        frame(); // compiles the program and uploads the buffer
    }
    ~LayerScene()
    {
        SafeRelease(vb_);
        SafeRelease(device_);
        SafeRelease(d3d_);
    }
    bool ready() const { return vb_ != nullptr; }
    void frame()
    {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFC0C0C0, 1.0f, 0);
        device_->BeginScene();
        device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles_);
        device_->EndScene();
        window_.gl()->glFinish();
    }

private:
    OffscreenWindow window_;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    UINT triangles_ = 0;
};

const char* kRawVertexShader = R"(#version 120
attribute vec3 a_position;
attribute vec3 a_normal;
uniform mat4 u_worldViewProj;
uniform mat4 u_worldView;
uniform mat3 u_normalMatrix;
uniform vec4 u_diffuse, u_ambient, u_specular, u_emissive;
uniform float u_power;
uniform vec3 u_toLight;
uniform vec4 u_lightDiffuse, u_lightSpecular, u_lightAmbient;
void main()
{
    vec4 clip = u_worldViewProj * vec4(a_position, 1.0);
    gl_Position = vec4(clip.xy, 2.0 * clip.z - clip.w, clip.w);
    vec3 n = u_normalMatrix * a_normal;
    vec3 eyePosition = (u_worldView * vec4(a_position, 1.0)).xyz;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    float nDotL = dot(n, u_toLight);
    if (nDotL > 0.0) {
        diffuse = u_lightDiffuse.rgb * nDotL;
        vec3 toEye = normalize(-eyePosition);
        float nDotH = dot(n, normalize(toEye + u_toLight));
        if (nDotH > 0.0)
            specular = u_lightSpecular.rgb * pow(nDotH, u_power);
    }
    gl_FrontColor = clamp(vec4(u_ambient.rgb * u_lightAmbient.rgb + u_diffuse.rgb * diffuse + u_emissive.rgb,
                               u_diffuse.a), 0.0, 1.0);
    gl_FrontSecondaryColor = vec4(clamp(u_specular.rgb * specular, 0.0, 1.0), 0.0);
}
)";

const char* kRawFragmentShader = R"(#version 120
void main()
{
    gl_FragColor = vec4(min(gl_Color.rgb + gl_SecondaryColor.rgb, vec3(1.0)), gl_Color.a);
}
)";

// The same frame drawn with OpenGL calls only.
class RawScene {
public:
    RawScene()
    {
        QOpenGLExtraFunctions* gl = window_.gl();
        // The same kind of target the layer draws into.
        gl->glGenFramebuffers(1, &framebuffer_);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl->glGenRenderbuffers(2, renderbuffers_);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, kWidth, kHeight);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        auto compile = [gl](GLenum type, const char* source) {
            const GLuint shader = gl->glCreateShader(type);
            gl->glShaderSource(shader, 1, &source, nullptr);
            gl->glCompileShader(shader);
            return shader;
        };
        program_ = gl->glCreateProgram();
        gl->glAttachShader(program_, compile(GL_VERTEX_SHADER, kRawVertexShader));
        gl->glAttachShader(program_, compile(GL_FRAGMENT_SHADER, kRawFragmentShader));
        gl->glBindAttribLocation(program_, 0, "a_position");
        gl->glBindAttribLocation(program_, 1, "a_normal");
        gl->glLinkProgram(program_);
        GLint linked = 0;
        gl->glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked)
            return;
        gl->glUseProgram(program_);

        const Camera camera;
        D3DXMATRIX worldViewProj;
        D3DXMatrixMultiply(&worldViewProj, &camera.view, &camera.projection);
        auto uniform = [&](const char* name) { return gl->glGetUniformLocation(program_, name); };
        gl->glUniformMatrix4fv(uniform("u_worldViewProj"), 1, GL_FALSE, &worldViewProj._11);
        gl->glUniformMatrix4fv(uniform("u_worldView"), 1, GL_FALSE, &camera.view._11);
        const float normalMatrix[9] = {camera.view._11, camera.view._12, camera.view._13,
                                       camera.view._21, camera.view._22, camera.view._23,
                                       camera.view._31, camera.view._32, camera.view._33};
        gl->glUniformMatrix3fv(uniform("u_normalMatrix"), 1, GL_FALSE, normalMatrix);
        const D3DMATERIAL9 m = Material();
        const D3DLIGHT9 l = Light();
        gl->glUniform4fv(uniform("u_diffuse"), 1, &m.Diffuse.r);
        gl->glUniform4fv(uniform("u_ambient"), 1, &m.Ambient.r);
        gl->glUniform4fv(uniform("u_specular"), 1, &m.Specular.r);
        gl->glUniform4fv(uniform("u_emissive"), 1, &m.Emissive.r);
        gl->glUniform1f(uniform("u_power"), m.Power);
        D3DXVECTOR3 toLight(-l.Direction.x, -l.Direction.y, -l.Direction.z);
        D3DXVec3TransformNormal(&toLight, &toLight, &camera.view);
        D3DXVec3Normalize(&toLight, &toLight);
        gl->glUniform3f(uniform("u_toLight"), toLight.x, toLight.y, toLight.z);
        gl->glUniform4fv(uniform("u_lightDiffuse"), 1, &l.Diffuse.r);
        gl->glUniform4fv(uniform("u_lightSpecular"), 1, &l.Specular.r);
        gl->glUniform4fv(uniform("u_lightAmbient"), 1, &l.Ambient.r);

        const auto& vertices = Geometry();
        // A vertex array object of its own, as a core-profile program has.
        gl->glGenVertexArrays(1, &vertexArray_);
        gl->glBindVertexArray(vertexArray_);
        gl->glGenBuffers(1, &buffer_);
        gl->glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                         vertices.data(), GL_STATIC_DRAW);
        gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(12));
        gl->glEnableVertexAttribArray(0);
        gl->glEnableVertexAttribArray(1);
        gl->glViewport(0, 0, kWidth, kHeight);
        gl->glEnable(GL_DEPTH_TEST);
        gl->glDepthFunc(GL_LEQUAL);
        gl->glEnable(GL_CULL_FACE);
        gl->glFrontFace(GL_CW);
        count_ = static_cast<GLsizei>(vertices.size());
        frame();
    }
    bool ready() const { return count_ > 0; }
    void frame()
    {
        window_.makeCurrent();
        QOpenGLExtraFunctions* gl = window_.gl();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl->glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
        gl->glClearDepthf(1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->glDrawArrays(GL_TRIANGLES, 0, count_);
        gl->glFinish();
    }

private:
    OffscreenWindow window_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    GLuint buffer_ = 0;
    GLsizei count_ = 0;
};

// Made on first use, dropped before the application object goes.
std::unique_ptr<LayerScene> layerScene;
std::unique_ptr<RawScene> rawScene;

LayerScene& Layer()
{
    if (!layerScene)
        layerScene = std::make_unique<LayerScene>();
    return *layerScene;
}

RawScene& Raw()
{
    if (!rawScene)
        rawScene = std::make_unique<RawScene>();
    return *rawScene;
}

void ThroughTheLayer(benchmark::State& state)
{
    if (!Layer().ready()) {
        state.SkipWithError("no Direct3D device");
        return;
    }
    for (auto _ : state)
        Layer().frame();
    state.counters["triangles"] = kColumns * kRows * 2;
}

void ThroughOpenGL(benchmark::State& state)
{
    if (!Raw().ready()) {
        state.SkipWithError("no OpenGL program");
        return;
    }
    for (auto _ : state)
        Raw().frame();
    state.counters["triangles"] = kColumns * kRows * 2;
}

BENCHMARK(ThroughOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ThroughTheLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Frames of the two drawn in turn, so that load from elsewhere on the
// machine falls on both alike; the medians are compared.
std::pair<double, double> InterleavedMedians(int frames)
{
    std::vector<double> layer, raw;
    auto time = [](auto&& frame) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (int i = 0; i < frames; ++i) {
        raw.push_back(time([] { Raw().frame(); }));
        layer.push_back(time([] { Layer().frame(); }));
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {median(layer), median(raw)};
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (Layer().ready() && Raw().ready()) {
        const auto [layer, raw] = InterleavedMedians(21);
        std::printf("\n%d triangles per frame, frames drawn in turn, medians: layer %.1f ms, raw OpenGL %.1f ms, "
                    "layer / raw = %.3f (goal <= 1.10)\n",
                    kColumns * kRows * 2, layer, raw, layer / raw);
    }
    layerScene.reset();
    rawScene.reset();
    benchmark::Shutdown();
    return 0;
}
