// kestrix inertia: a mesh file read with its frames placed as the view places
// them, the estimate printed as JSON, and the cases that give no figures.
#include "kestrix_test_support.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The unit cube from (0, 0, 0) to (1, 1, 1) in its frame's coordinates.
const char* const UnitCube = R"(Mesh {
 8;
 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 0;0;1;, 1;0;1;, 1;1;1;, 0;1;1;;
 12;
 3;0,2,1;, 3;0,3,2;, 3;4,5,6;, 3;4,6,7;, 3;0,1,5;, 3;0,5,4;,
 3;3,7,6;, 3;3,6,2;, 3;0,4,7;, 3;0,7,3;, 3;1,2,6;, 3;1,6,5;;
}
)";

// Two cubes: one stretched and moved by its frame; one scaled and moved by
// an inner frame inside a frame that mirrors view z. The matrices act on row
// vectors, the inner frame's first, as the view applies them.
std::string FramedCubes()
{
    return std::string("xof 0303txt 0032\n") +
           "Frame Stretched {\n FrameTransformMatrix { 0.5,0,0,0, 0,0.2,0,0, 0,0,0.4,0, 1,2,3,1;; }\n" + UnitCube +
           "}\n"
           "Frame Mirrored {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,-1,0, 0,0,0,1;; }\n"
           " Frame Inner {\n  FrameTransformMatrix { 0.1,0,0,0, 0,0.1,0,0, 0,0,0.1,0, 0,0,2,1;; }\n" +
           UnitCube + " }\n}\n";
}

struct Box {
    double mass;
    double a, b, c;        // edges along model x, y, z
    double cx, cy, cz;     // centre, model coordinates
};

using KestrixInertia = KestrixFolderTest;

// In view coordinates the stretched cube spans x 1..1.5, y 2..2.2, z 3..3.4;
// the inner cube x 0..0.1, y 0..0.1, z 2..2.1, mirrored to z -2.1..-2. Model
// coordinates are (-z, -x, -y) of the view's, so the boxes are 0.4 x 0.5 x 0.2
// around (-3.2, -1.25, -2.1) and 0.1 on every side around (2.05, -0.05, -0.05).
// Their volumes 0.04 and 0.001 m³ share 4.1 kg as 4 and 0.1 kg. About the
// origin each adds m (b² + c²)/12 + m (cy² + cz²) about x and so on, and
// m cx cz to the product.
TEST_F(KestrixInertia, FramesArePlacedAsTheViewPlacesThem)
{
    const std::string mesh = Write("framed.x", FramedCubes());
    const RunResult r = Kestrix({"inertia", "--json", "--solid", "--mass", "4.1", "--cg", "0,0,0", mesh});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json j = Json::parse(r.out);

    const Box boxes[] = {{4, 0.4, 0.5, 0.2, -3.2, -1.25, -2.1}, {0.1, 0.1, 0.1, 0.1, 2.05, -0.05, -0.05}};
    double jx = 0, jy = 0, jz = 0, product = 0, volume = 0;
    for (const Box& k : boxes) {
        jx += k.mass * ((k.b * k.b + k.c * k.c) / 12 + k.cy * k.cy + k.cz * k.cz);
        jy += k.mass * ((k.a * k.a + k.c * k.c) / 12 + k.cx * k.cx + k.cz * k.cz);
        jz += k.mass * ((k.a * k.a + k.b * k.b) / 12 + k.cx * k.cx + k.cy * k.cy);
        product += k.mass * k.cx * k.cz;
        volume += k.a * k.b * k.c;
    }
    // The mesh is stored in single precision: about 1e-7 of each value.
    EXPECT_NEAR(j["MeshVolume"].get<double>(), volume, 1e-6);
    EXPECT_NEAR(j["Ixx"].get<double>(), jy, 1e-5 * jy);  // the lateral axis, model y
    EXPECT_NEAR(j["Iyy"].get<double>(), jx, 1e-5 * jx);  // the longitudinal axis, model x
    EXPECT_NEAR(j["Izz"].get<double>(), jz, 1e-5 * jz);
    EXPECT_NEAR(j["ProductOfInertia"].get<double>(), product, 1e-5 * std::abs(product));
    EXPECT_NEAR(j["MeshCentroid"][0].get<double>(), (4 * -3.2 + 0.1 * 2.05) / 4.1, 1e-6);
    EXPECT_TRUE(j["CenterOfGravityFrom"].is_null());
}

TEST_F(KestrixInertia, TheCentreOfGravityComesFromTheParameterFileBeside)
{
    const std::string mesh = Write("plane.x", FramedCubes());
    Write("plane.par", "VERSION 1.0\r\nMAIN\r\n2 0.1 0.1 0.1 0 0.5 0 -0.25 0.1\r\n");
    const RunResult r = Kestrix({"inertia", "--mass", "2", mesh});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("  centre of gravity  (0.5, 0, -0.25) m  (from " + (dir_ / "plane.par").string() + ")\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(mesh + ": shell of "), std::string::npos) << r.out;
}

TEST_F(KestrixInertia, WhatGivesNoFiguresSaysWhyWithItsExitCode)
{
    const std::string open = Write("open.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        int Code;
        std::string Says;
    } cases[] = {
        {"a solid of an open mesh", {"inertia", "--solid", "--mass", "1", open}, 1,
         "kestrix: " + open + ": the mesh is not closed (3 edges"},
        {"a mesh that is not there", {"inertia", "--mass", "1", (dir_ / "none.x").string()}, 1,
         "kestrix: " + (dir_ / "none.x").string() + ": the mesh could not be opened"},
        {"no mass", {"inertia", open}, 2, "kestrix: inertia needs the model's mass: --mass M"},
        {"a point mass without its place", {"inertia", "--mass", "1", "--point", "0.2", open}, 2,
         "kestrix: --point needs a mass and a place"},
    };
    for (const auto& c : cases) {
        const RunResult r = Kestrix(c.Args);
        EXPECT_EQ(r.code, c.Code) << c.Name;
        EXPECT_EQ(r.err.rfind(c.Says, 0), 0u) << c.Name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.Name;
    }
}

}  // namespace
