#include "kestrix_inertia.h"

#include "inertia/mass_properties.h"
#include "mesh_bounds.h"
#include "model_data.h"
#include "par_open.h"
#include "par_reader.h"
#include "par_writer.h"
#include "readlib.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

struct InertiaOptions {
    bool json = false;
    TMassSpread spread = TMassSpread::Shell;
    std::optional<double> mass;
    std::optional<Vector3d> cg;
    std::vector<TPointMass> points;
    std::string file;
};

// "x,y,z" as three numbers.
std::optional<Vector3d> ParseVector(const std::string& text)
{
    Vector3d v;
    double* parts[] = {&v.x, &v.y, &v.z};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = i < 2 ? text.find(',', start) : text.size();
        if (comma == std::string::npos || !ParseParReal(std::string_view(text).substr(start, comma - start), *parts[i]))
            return std::nullopt;
        start = comma + 1;
    }
    return v;
}

// "M@x,y,z": a point mass of M kg at (x, y, z).
std::optional<TPointMass> ParsePoint(const std::string& text, int number)
{
    const std::size_t at = text.find('@');
    TPointMass p;
    p.Name = "Point mass " + std::to_string(number);
    if (at == std::string::npos || !ParseParReal(std::string_view(text).substr(0, at), p.Mass))
        return std::nullopt;
    const std::optional<Vector3d> position = ParseVector(text.substr(at + 1));
    if (!position)
        return std::nullopt;
    p.Position = *position;
    return p;
}

// The options of inertia; a sentence for the user when they are wrong.
std::optional<std::string> ParseInertia(const std::vector<std::string>& operands, InertiaOptions& o)
{
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const std::string& a = operands[i];
        const bool hasValue = i + 1 < operands.size();
        if (a == "--json") {
            o.json = true;
        } else if (a == "--solid") {
            o.spread = TMassSpread::Solid;
        } else if (a == "--mass") {
            double mass = 0;
            if (!hasValue || !ParseParReal(operands[i + 1], mass))
                return "--mass needs the model's mass in kg";
            o.mass = mass;
            ++i;
        } else if (a == "--cg") {
            if (!hasValue || !(o.cg = ParseVector(operands[i + 1])))
                return "--cg needs a point as x,y,z in m";
            ++i;
        } else if (a == "--point") {
            std::optional<TPointMass> p;
            if (!hasValue || !(p = ParsePoint(operands[i + 1], static_cast<int>(o.points.size()) + 1)))
                return "--point needs a mass and a place as M@x,y,z (kg and m)";
            o.points.push_back(*p);
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            return "inertia does not know the option '" + a + "'";
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return "inertia takes one mesh file";
        }
    }
    if (o.file.empty())
        return "inertia needs a mesh file";
    if (!o.mass)
        return "inertia needs the model's mass: --mass M";
    return std::nullopt;
}

// The centre of gravity the parameter file beside the mesh gives, with that
// file's name; nothing when there is no such file or it cannot be read.
std::optional<std::pair<Vector3d, std::string>> FileCentreOfGravity(const std::string& mesh)
{
    const std::string par = ParPathFor(mesh);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(par, ec))
        return std::nullopt;
    auto m = OpenedModel();
    if (ReadParFile(par, *m, [](const std::string&, ParMessageKind) {}) != ParReadResult::Read)
        return std::nullopt;
    return std::pair{m->CenterOfGravity, par};
}

std::string PointText(const Vector3d& v)
{
    return "(" + FloatText(v.x) + ", " + FloatText(v.y) + ", " + FloatText(v.z) + ") m";
}

Json VectorJson(const Vector3d& v) { return Json::array({v.x, v.y, v.z}); }

void PrintText(std::ostream& out, const InertiaOptions& o, const TInertiaInput& in, const TInertiaEstimate& e,
               const std::string& cgSource)
{
    const bool solid = o.spread == TMassSpread::Solid;
    out << o.file << ": " << (solid ? "solid of " : "shell of ") << FloatText(e.MeshMeasure)
        << (solid ? " m^3" : " m^2") << " carrying " << FloatText(e.MeshMass) << " kg of " << FloatText(in.Mass)
        << " kg\n";
    out << "  mesh centroid      " << PointText(e.MeshCentroid) << '\n';
    out << "  centre of gravity  " << PointText(in.CenterOfGravity) << "  (" << cgSource << ")\n";
    if (!in.PointMasses.empty())
        out << "  centre of mass     " << PointText(e.MassCentre) << "  (mesh and point masses)\n";
    out << "  Ixx " << FloatText(e.Ixx) << " kg*m^2  about the lateral axis\n";
    out << "  Iyy " << FloatText(e.Iyy) << " kg*m^2  about the longitudinal axis\n";
    out << "  Izz " << FloatText(e.Izz) << " kg*m^2  about the vertical axis\n";
    out << "  Ixz " << FloatText(e.ProductOfInertia) << " kg*m^2  product of inertia\n";
}

Json EstimateJson(const InertiaOptions& o, const TInertiaInput& in, const TInertiaEstimate& e,
                  const std::string& cgFile)
{
    const bool solid = o.spread == TMassSpread::Solid;
    Json j;
    j["File"] = o.file;
    j["Spread"] = solid ? "solid" : "shell";
    j["Mass"] = in.Mass;
    j["MeshMass"] = e.MeshMass;
    j[solid ? "MeshVolume" : "MeshArea"] = e.MeshMeasure;
    j["MeshCentroid"] = VectorJson(e.MeshCentroid);
    j["CenterOfGravity"] = VectorJson(in.CenterOfGravity);
    j["CenterOfGravityFrom"] = cgFile.empty() ? Json(nullptr) : Json(cgFile);
    j["MassCentre"] = VectorJson(e.MassCentre);
    j["Ixx"] = e.Ixx;
    j["Iyy"] = e.Iyy;
    j["Izz"] = e.Izz;
    j["ProductOfInertia"] = e.ProductOfInertia;
    return j;
}

}  // namespace

int RunInertia(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err, std::string_view usage)
{
    InertiaOptions o;
    if (const std::optional<std::string> problem = ParseInertia(operands, o)) {
        err << "kestrix: " << *problem << "\n\n" << usage;
        return 2;
    }
    std::string error;
    const std::optional<TMeshGeometry> geometry = MeshFileGeometry(o.file, true, error);
    if (!geometry) {
        err << "kestrix: " << o.file << ": " << error << '\n';
        return 1;
    }
    TInertiaInput in;
    in.Triangles = ModelTriangles(*geometry);
    in.Spread = o.spread;
    in.Mass = *o.mass;
    in.PointMasses = o.points;
    std::string cgFile, cgSource = "given";
    if (o.cg) {
        in.CenterOfGravity = *o.cg;
    } else if (const auto fromFile = FileCentreOfGravity(o.file)) {
        in.CenterOfGravity = fromFile->first;
        cgFile = fromFile->second;
        cgSource = "from " + cgFile;
    } else {
        cgSource = "no parameter file beside the mesh: the origin";
    }
    const TInertiaEstimate e = EstimateInertia(in);
    if (!e.Ok()) {
        err << "kestrix: " << o.file << ": " << e.Problem << '\n';
        return 1;
    }
    if (o.json)
        out << EstimateJson(o, in, e, cgFile).dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    else
        PrintText(out, o, in, e, cgSource);
    return 0;
}
