#include "xfile_bench_gen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Little-endian binary tokens.
class Tokens {
public:
    void Word(std::uint16_t v) { Raw(&v, 2); }
    void Dword(std::uint32_t v) { Raw(&v, 4); }
    void Name(const char* s)
    {
        Word(1);
        Dword(static_cast<std::uint32_t>(std::strlen(s)));
        Raw(s, std::strlen(s));
    }
    void String(const char* s)
    {
        Word(2);
        Dword(static_cast<std::uint32_t>(std::strlen(s)));
        Raw(s, std::strlen(s));
        Word(20);  // ';'
    }
    void OBrace() { Word(10); }
    void CBrace() { Word(11); }
    void Integers(const std::vector<std::uint32_t>& v)
    {
        Word(6);
        Dword(static_cast<std::uint32_t>(v.size()));
        Raw(v.data(), v.size() * 4);
    }
    void Floats(const std::vector<float>& v)
    {
        Word(7);
        Dword(static_cast<std::uint32_t>(v.size()));
        Raw(v.data(), v.size() * 4);
    }
    void Raw(const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); }
    std::string bytes;
};

struct Grid {
    int n;  // quads per side
    int Side() const { return n + 1; }
    std::uint32_t Vertices() const { return static_cast<std::uint32_t>(Side()) * Side(); }
    std::uint32_t Faces() const { return static_cast<std::uint32_t>(n) * n * 2; }
    // A gently curved sheet, so that normals vary.
    void Position(std::uint32_t v, float p[3]) const
    {
        const float x = static_cast<float>(v % Side()) / n, y = static_cast<float>(v / Side()) / n;
        p[0] = x;
        p[1] = y;
        p[2] = 0.1f * std::sin(6.0f * x) * std::cos(6.0f * y);
    }
    void Normal(std::uint32_t v, float q[3]) const
    {
        const float x = static_cast<float>(v % Side()) / n, y = static_cast<float>(v / Side()) / n;
        const float dx = 0.6f * std::cos(6.0f * x) * std::cos(6.0f * y);
        const float dy = -0.6f * std::sin(6.0f * x) * std::sin(6.0f * y);
        const float l = std::sqrt(dx * dx + dy * dy + 1.0f);
        q[0] = -dx / l;
        q[1] = -dy / l;
        q[2] = 1.0f / l;
    }
    void Face(std::uint32_t f, std::uint32_t t[3]) const
    {
        const std::uint32_t q = f / 2, x = q % n, y = q / n;
        const std::uint32_t a = y * Side() + x, b = a + 1, c = a + Side(), d = c + 1;
        if (f % 2 == 0) {
            t[0] = a, t[1] = b, t[2] = d;
        } else {
            t[0] = a, t[1] = d, t[2] = c;
        }
    }
    std::uint32_t Material(std::uint32_t f) const { return (f / 2 / n) < static_cast<std::uint32_t>(n / 2) ? 0 : 1; }
};

bool WriteAll(const std::string& path, const std::string& header, const std::string& body)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
                    std::fwrite(body.data(), 1, body.size(), f) == body.size();
    return std::fclose(f) == 0 && ok;
}

std::string Text(const Grid& g)
{
    std::string s;
    s.reserve(static_cast<std::size_t>(g.Faces()) * 80);
    char buf[128];
    const auto vectors = [&](bool normals) {
        s += std::to_string(g.Vertices()) + ";\n";
        for (std::uint32_t v = 0; v < g.Vertices(); ++v) {
            float p[3];
            normals ? g.Normal(v, p) : g.Position(v, p);
            std::snprintf(buf, sizeof buf, "%.6f;%.6f;%.6f;%s\n", p[0], p[1], p[2],
                          v + 1 == g.Vertices() ? ";" : ",");
            s += buf;
        }
    };
    const auto faces = [&]() {
        s += std::to_string(g.Faces()) + ";\n";
        for (std::uint32_t f = 0; f < g.Faces(); ++f) {
            std::uint32_t t[3];
            g.Face(f, t);
            std::snprintf(buf, sizeof buf, "3;%u,%u,%u;%s\n", t[0], t[1], t[2], f + 1 == g.Faces() ? ";" : ",");
            s += buf;
        }
    };
    s += "Material Plain {\n 0.8;0.8;0.8;1.0;;\n 20.0;\n 0.5;0.5;0.5;;\n 0.0;0.0;0.0;;\n}\n";
    s += "Frame Grid {\n FrameTransformMatrix {\n  1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,"
         "0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000;;\n }\n Mesh GridMesh {\n";
    vectors(false);
    faces();
    s += " MeshNormals {\n";
    vectors(true);
    faces();
    s += " }\n MeshTextureCoords {\n" + std::to_string(g.Vertices()) + ";\n";
    for (std::uint32_t v = 0; v < g.Vertices(); ++v) {
        float p[3];
        g.Position(v, p);
        std::snprintf(buf, sizeof buf, "%.6f;%.6f;%s\n", p[0], p[1], v + 1 == g.Vertices() ? ";" : ",");
        s += buf;
    }
    s += " }\n MeshMaterialList {\n2;\n" + std::to_string(g.Faces()) + ";\n";
    for (std::uint32_t f = 0; f < g.Faces(); ++f) {
        s += g.Material(f) ? '1' : '0';
        s += f + 1 == g.Faces() ? ";\n" : ",\n";
    }
    s += " { Plain }\n Material {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n"
         "  TextureFilename { \"grid.png\"; }\n }\n }\n }\n}\n";
    return s;
}

std::string Binary(const Grid& g)
{
    Tokens t;
    const auto vectors = [&](bool normals) {
        std::vector<float> v(static_cast<std::size_t>(g.Vertices()) * 3);
        for (std::uint32_t i = 0; i < g.Vertices(); ++i)
            normals ? g.Normal(i, &v[i * 3]) : g.Position(i, &v[i * 3]);
        t.Integers({g.Vertices()});
        t.Floats(v);
    };
    const auto faces = [&]() {
        std::vector<std::uint32_t> f;
        f.reserve(static_cast<std::size_t>(g.Faces()) * 4 + 1);
        f.push_back(g.Faces());
        for (std::uint32_t i = 0; i < g.Faces(); ++i) {
            std::uint32_t tri[3];
            g.Face(i, tri);
            f.insert(f.end(), {3u, tri[0], tri[1], tri[2]});
        }
        t.Integers(f);
    };
    const auto material = [&](const char* name, std::vector<float> values, const char* texture) {
        t.Name("Material");
        if (name)
            t.Name(name);
        t.OBrace();
        t.Floats(values);
        if (texture) {
            t.Name("TextureFilename");
            t.OBrace();
            t.String(texture);
            t.CBrace();
        }
        t.CBrace();
    };
    material("Plain", {0.8f, 0.8f, 0.8f, 1, 20, 0.5f, 0.5f, 0.5f, 0, 0, 0}, nullptr);
    t.Name("Frame");
    t.Name("Grid");
    t.OBrace();
    t.Name("FrameTransformMatrix");
    t.OBrace();
    t.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    t.CBrace();
    t.Name("Mesh");
    t.Name("GridMesh");
    t.OBrace();
    vectors(false);
    faces();
    t.Name("MeshNormals");
    t.OBrace();
    vectors(true);
    faces();
    t.CBrace();
    t.Name("MeshTextureCoords");
    t.OBrace();
    std::vector<float> uv(static_cast<std::size_t>(g.Vertices()) * 2);
    for (std::uint32_t i = 0; i < g.Vertices(); ++i) {
        float p[3];
        g.Position(i, p);
        uv[i * 2] = p[0];
        uv[i * 2 + 1] = p[1];
    }
    t.Integers({g.Vertices()});
    t.Floats(uv);
    t.CBrace();
    t.Name("MeshMaterialList");
    t.OBrace();
    std::vector<std::uint32_t> list{2, g.Faces()};
    for (std::uint32_t i = 0; i < g.Faces(); ++i)
        list.push_back(g.Material(i));
    t.Integers(list);
    t.OBrace();
    t.Name("Plain");
    t.CBrace();
    material(nullptr, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, "grid.png");
    t.CBrace();
    t.CBrace();
    t.CBrace();
    return std::move(t.bytes);
}

}  // namespace

bool WriteGridMesh(const std::string& path, long triangles, bool binary)
{
    Grid g{static_cast<int>(std::max(1.0, std::round(std::sqrt(static_cast<double>(triangles) / 2.0))))};
    return binary ? WriteAll(path, "xof 0303bin 0032", Binary(g)) : WriteAll(path, "xof 0303txt 0032\n", Text(g));
}
