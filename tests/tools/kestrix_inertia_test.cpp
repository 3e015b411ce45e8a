// kestrix inertia: a mesh file read with its frames placed as the view places
// them, the estimate printed as JSON, and the cases that give no figures.
#include "inertia/test_shapes.h"
#include "kestrix_test_support.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const std::filesystem::path FramedCubes = KESTRIX_X_SAMPLES_DIR "/inertia-stretched-and-mirrored-frames.x";

using KestrixInertia = KestrixFolderTest;

// The boxes of the file and their closed forms: FramedCubesAboutOrigin.
TEST_F(KestrixInertia, FramesArePlacedAsTheViewPlacesThem)
{
    const std::string mesh = FramedCubes.string();
    const RunResult r = Kestrix({"inertia", "--json", "--solid", "--mass", "4.1", "--cg", "0,0,0", mesh});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json j = Json::parse(r.out);
    const test_shapes::TMoments expected = test_shapes::FramedCubesAboutOrigin();
    // The mesh is stored in single precision: about 1e-7 of each value.
    EXPECT_NEAR(j["MeshVolume"].get<double>(), expected.Volume, 1e-6);
    EXPECT_NEAR(j["Ixx"].get<double>(), expected.Jy, 1e-5 * expected.Jy);  // the lateral axis, model y
    EXPECT_NEAR(j["Iyy"].get<double>(), expected.Jx, 1e-5 * expected.Jx);  // the longitudinal axis, model x
    EXPECT_NEAR(j["Izz"].get<double>(), expected.Jz, 1e-5 * expected.Jz);
    EXPECT_NEAR(j["ProductOfInertia"].get<double>(), expected.Jxz, 1e-5 * std::abs(expected.Jxz));
    EXPECT_NEAR(j["MeshCentroid"][0].get<double>(), (4 * -3.2 + 0.1 * 2.05) / 4.1, 1e-6);
    EXPECT_TRUE(j["CenterOfGravityFrom"].is_null());
}

TEST_F(KestrixInertia, TheCentreOfGravityComesFromTheParameterFileBeside)
{
    const std::string mesh = (dir_ / "plane.x").string();
    fs::copy_file(FramedCubes, mesh);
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
