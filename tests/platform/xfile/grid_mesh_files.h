// A grid mesh of n x n quads as a `.x` file in text or binary, for tests
// that need meshes of a size they choose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace xtest {

// A grid mesh of n x n quads whose values are exact in text (halves and
// whole numbers), with normals, texture coordinates and two materials.
struct Grid {
    int n;
    int Side() const { return n + 1; }
    int Vertices() const { return Side() * Side(); }
    int Faces() const { return n * n * 2; }
    void Face(int f, int t[3]) const
    {
        const int q = f / 2, x = q % n, y = q / n, a = y * Side() + x, b = a + 1, c = a + Side(), d = c + 1;
        t[0] = a;
        t[1] = f % 2 ? d : b;
        t[2] = f % 2 ? c : d;
    }
    float Coordinate(int v, int k) const { return k == 0 ? (v % Side()) * 0.5f : k == 1 ? (v / Side()) * 0.5f : -1.5f; }
};

// In text; with comments, one inside each array, which keeps every array to
// the one-value-at-a-time reading.
inline std::string GridText(const Grid& g, bool comments, const std::string& corrupt = {})
{
    std::string s = "xof 0303txt 0032\nFrame F {\nMesh M {\n";
    const auto note = [&](int i) {
        if (comments && i == 7)
            s += " // a remark\n";
    };
    const auto vectors = [&](bool normals) {
        s += std::to_string(g.Vertices()) + ";\n";
        for (int v = 0; v < g.Vertices(); ++v) {
            for (int k = 0; k < 3; ++k) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g;", normals ? (k == 2 ? 1.0f : 0.0f) : g.Coordinate(v, k));
                s += buf;
            }
            s += v + 1 == g.Vertices() ? ";\n" : ",\n";
            note(v);
        }
    };
    const auto faces = [&] {
        s += std::to_string(g.Faces()) + ";\n";
        for (int f = 0; f < g.Faces(); ++f) {
            int t[3];
            g.Face(f, t);
            s += "3;" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," +
                 (f == g.Faces() / 2 && !corrupt.empty() ? corrupt : std::to_string(t[2])) + ";" +
                 (f + 1 == g.Faces() ? ";\n" : ",\n");
            note(f);
        }
    };
    vectors(false);
    faces();
    s += "MeshNormals {\n";
    vectors(true);
    faces();
    s += "}\nMeshTextureCoords {\n" + std::to_string(g.Vertices()) + ";\n";
    for (int v = 0; v < g.Vertices(); ++v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g;%g;%s\n", g.Coordinate(v, 0), g.Coordinate(v, 1),
                      v + 1 == g.Vertices() ? ";" : ",");
        s += buf;
        note(v);
    }
    s += "}\nMeshMaterialList {\n2;\n" + std::to_string(g.Faces()) + ";\n";
    for (int f = 0; f < g.Faces(); ++f)
        s += std::string(f < g.Faces() / 2 ? "0" : "1") + (f + 1 == g.Faces() ? ";\n" : ",\n");
    s += "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\nMaterial { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n}\n}\n}\n";
    return s;
}

// The same grid in binary: every array one list, laid out as the data holds it.
inline std::string GridBinary(const Grid& g)
{
    std::string s = "xof 0303bin 0032";
    const auto raw = [&](const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); };
    const auto word = [&](std::uint16_t w) { raw(&w, 2); };
    const auto dword = [&](std::uint32_t d) { raw(&d, 4); };
    const auto name = [&](const char* text) {
        word(1);
        dword(static_cast<std::uint32_t>(std::strlen(text)));
        raw(text, std::strlen(text));
    };
    const auto integers = [&](const std::vector<std::uint32_t>& v) {
        word(6);
        dword(static_cast<std::uint32_t>(v.size()));
        raw(v.data(), v.size() * 4);
    };
    const auto floats = [&](const std::vector<float>& v) {
        word(7);
        dword(static_cast<std::uint32_t>(v.size()));
        raw(v.data(), v.size() * 4);
    };
    const auto vectors = [&](bool normals) {
        std::vector<float> v;
        for (int i = 0; i < g.Vertices(); ++i)
            for (int k = 0; k < 3; ++k)
                v.push_back(normals ? (k == 2 ? 1.0f : 0.0f) : g.Coordinate(i, k));
        integers({static_cast<std::uint32_t>(g.Vertices())});
        floats(v);
    };
    const auto faces = [&] {
        std::vector<std::uint32_t> v{static_cast<std::uint32_t>(g.Faces())};
        for (int f = 0; f < g.Faces(); ++f) {
            int t[3];
            g.Face(f, t);
            v.insert(v.end(), {3u, static_cast<std::uint32_t>(t[0]), static_cast<std::uint32_t>(t[1]),
                               static_cast<std::uint32_t>(t[2])});
        }
        integers(v);
    };
    const auto material = [&](std::vector<float> values) {
        name("Material");
        word(10);
        floats(values);
        word(11);
    };
    name("Frame");
    name("F");
    word(10);
    name("Mesh");
    name("M");
    word(10);
    vectors(false);
    faces();
    name("MeshNormals");
    word(10);
    vectors(true);
    faces();
    word(11);
    name("MeshTextureCoords");
    word(10);
    std::vector<float> uv;
    for (int v = 0; v < g.Vertices(); ++v)
        uv.insert(uv.end(), {g.Coordinate(v, 0), g.Coordinate(v, 1)});
    integers({static_cast<std::uint32_t>(g.Vertices())});
    floats(uv);
    word(11);
    name("MeshMaterialList");
    word(10);
    std::vector<std::uint32_t> list{2, static_cast<std::uint32_t>(g.Faces())};
    for (int f = 0; f < g.Faces(); ++f)
        list.push_back(f < g.Faces() / 2 ? 0 : 1);
    integers(list);
    material({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    material({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    word(11);
    word(11);
    word(11);
    return s;
}

}  // namespace xtest
