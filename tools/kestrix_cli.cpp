#include "kestrix_cli.h"

#include "cp1252.h"
#include "flight/flight_analysis.h"
#include "kestrix_diff.h"
#include "kestrix_inertia.h"
#include "kestrix_version.h"
#include "mesh_bounds.h"
#include "model_check.h"
#include "model_data.h"
#include "par_open.h"
#include "par_reader.h"
#include "par_writer.h"
#include "polar_import.h"
#include "readlib.h"
#include "value_lines.h"
#include "xinfo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view Usage =
    "usage: kestrix check FILE.par...\n"
    "       kestrix lint [--json] [--mesh FILE.x] FILE.par...\n"
    "       kestrix format [--force] IN.par OUT.par\n"
    "       kestrix dump FILE.par\n"
    "       kestrix analyse [--json] [--speed V] [--channel N] FILE.par\n"
    "       kestrix xinfo FILE.x...\n"
    "       kestrix polar import FILE [--aspect-ratio A]\n"
    "       kestrix diff [--json] A.par B.par\n"
    "       kestrix inertia [--json] [--solid] --mass M [--cg X,Y,Z] [--point M@X,Y,Z]... FILE.x\n"
    "       kestrix help\n"
    "       kestrix --version\n"
    "\n"
    "  check   print every message of reading each file; exit 1 if any file has an error\n"
    "  lint    read each file as check does, then print the model check's findings (with\n"
    "          the line of the offending value where known) and the balance: mass, centre\n"
    "          of gravity, wing area, span, mean aerodynamic chord, wing loading, neutral\n"
    "          point and static margin. Elements are checked against the mesh beside the\n"
    "          file when there is one, or against the --mesh file. --json prints one array\n"
    "          with an object per file (File, Mesh, Messages, Findings, Summary; SI units,\n"
    "          wing loading in g/dm^2, static margin in %). Exit 1 if any file has an error.\n"
    "  format  read IN and save it as OUT in the editor's layout (OUT gets the extension\n"
    "          .par; an existing OUT becomes OUT.bak unless that backup already exists);\n"
    "          nothing is written when IN cannot be read or is no parameter file, nor over\n"
    "          a read-only OUT unless --force is given\n"
    "  dump    print the parameter set read from FILE as JSON\n"
    "  analyse read FILE as check does and print its flight analysis: the neutral point\n"
    "          and static margin from a vortex lattice over the strips, and power-off\n"
    "          glide trimmed from the stall speed up (angle of attack, pitch control,\n"
    "          lift and drag coefficients, glide ratio, sink), with best glide, least\n"
    "          sink and the strips that stall first. --speed V trims at V m/s only and\n"
    "          lists every strip's lift; --channel N trims with channel N (default: the\n"
    "          flaps farthest behind); --json prints one object (SI units, angles in\n"
    "          degrees). Exit 1 when the file or the analysis fails.\n"
    "  xinfo   print the frames, meshes and materials the editor would load from each\n"
    "          mesh file, as JSON; exit 1 when a file fails to load or stops early\n"
    "  polar import  print as JSON the polar the editor's import makes from a 2-D\n"
    "          airfoil polar file: extended to -180..180 degrees for a wing of aspect\n"
    "          ratio A (default 10) and thinned to at most 50 rows; rows of the file\n"
    "          that were left out are reported on standard error\n"
    "  diff    what changed from A to B in the parameter set's terms: each value as\n"
    "          'Wing 2, strip 3, chord: 0.12 -> 0.125 m', records and strips added or\n"
    "          removed, INFO lines, and the balance before and after. Exit 0 when equal,\n"
    "          1 when they differ, 2 on a usage error or a file that cannot be read.\n"
    "          --json prints one object; --git PATH OLD HEX MODE NEW HEX MODE compares\n"
    "          as git's external diff and exits 0\n"
    "  inertia estimate the moments of inertia from the mesh as the editor shows it:\n"
    "          the mass M (kg) spread over its faces as a thin shell, or with --solid\n"
    "          through the volume of a closed mesh, less the point masses of M kg at\n"
    "          X,Y,Z; taken about the centre of gravity given by --cg or read from the\n"
    "          parameter file beside the mesh. Ixx is about the lateral axis, Iyy the\n"
    "          longitudinal, Izz the vertical, as in the file; Ixz is +sum(m x z)\n"
    "\n"
    "Exit codes: 0 success, 1 a file had an error or could not be written, 2 usage error.\n";

int UsageError(std::ostream& err, std::string_view problem) {
    err << "kestrix: " << problem << "\n\n" << Usage;
    return 2;
}

int Check(const std::vector<std::string>& files, std::ostream& out) {
    int code = 0;
    for (const std::string& file : files) {
        auto m = OpenedModel();
        if (ReadAsOpenDoes(file, *m, PrintedTo(out, file)).failed) code = 1;
    }
    return code;
}

int Format(const std::string& in, const std::string& outPath, bool force, std::ostream& out, std::ostream& err) {
    auto m = OpenedModel();
    const ReadOutcome read = ReadAsOpenDoes(in, *m, PrintedTo(out, in));
    // Saving after a failed or skipped read would replace the user's file
    // with an emptied parameter set.
    if (read.failed || read.result != ParReadResult::Read) {
        PrintPrefixed(err, "kestrix: ", in + " was not read; " + outPath + " left unchanged");
        return 1;
    }
    try {
        const std::string written = WriteParFile(outPath, *m, ParWriteOptions{force});
        if (written != outPath) PrintPrefixed(out, "kestrix: ", "written to " + written);
    } catch (const EParFileReadOnly& e) {
        PrintPrefixed(err, "kestrix: ", std::string(e.what()) + "\r\nGive --force to replace it.");
        return 1;
    } catch (const EParFileNotDurable& e) {
        PrintPrefixed(err, "kestrix: ", e.what());  // written, but not yet safe: no plain success
        return 1;
    } catch (const EParFileError& e) {
        PrintPrefixed(err, "kestrix: ", e.what());
        return 1;
    }
    return 0;
}

Json ToJson(const Vector3d& v) { return Json::array({v.x, v.y, v.z}); }

template <std::size_t N>
Json Column(const double (&values)[N], int rows) {
    return Json(std::vector<double>(values, values + rows));
}

Json ToJson(const Motor& r) {
    Json j;
    j["Position"] = ToJson(r.Position);
    j["Direction"] = ToJson(r.Direction);
    j["MotorType"] = static_cast<unsigned>(r.MotorType);
    j["BatteryCapacity"] = r.BatteryCapacity;
    j["TankSize"] = r.TankSize;
    j["CellCount"] = r.CellCount;
    j["InternalResistance"] = r.InternalResistance;
    j["Inertia"] = r.Inertia;
    j["Channel"] = r.Channel;
    j["BladeCount"] = r.BladeCount;
    j["PropDiameter"] = r.PropDiameter;
    j["PropPitch"] = r.PropPitch;
    j["BladeChord"] = r.BladeChord;
    j["RightHanded"] = r.RightHanded;
    j["FuelConsumption"] = r.FuelConsumption;
    j["Displacement"] = r.Displacement;
    j["FrictionConstant"] = r.FrictionConstant;
    j["FrictionConstant2"] = r.FrictionConstant2;
    j["NominalVoltage"] = r.NominalVoltage;
    j["IdleSpeed"] = r.IdleSpeed;
    j["IdleCurrent"] = r.IdleCurrent;
    j["StallCurrent"] = r.StallCurrent;
    j["GearRatio"] = r.GearRatio;
    j["GearEfficiency"] = r.GearEfficiency;
    return j;
}

Json ToJson(const WingElement& r) {
    Json j;
    j["RelativeStart"] = r.RelativeStart;
    j["Chord"] = r.Chord;
    j["AngleOfAttack"] = r.AngleOfAttack;
    j["FlapChord"] = r.FlapChord;
    j["MaxDeflection"] = r.MaxDeflection;
    j["Channel"] = static_cast<unsigned>(r.Channel);
    j["ChordDirection"] = ToJson(r.ChordDirection);
    return j;
}

Json ToJson(const Wing& r) {
    Json j;
    j["Position"] = ToJson(r.Position);
    j["XDirection"] = ToJson(r.XDirection);
    j["YDirection"] = ToJson(r.YDirection);
    j["ChordDirection"] = ToJson(r.ChordDirection);
    j["Span"] = r.Span;
    j["ChordStart"] = r.ChordStart;
    j["ChordEnd"] = r.ChordEnd;
    j["FlapStart"] = r.FlapStart;
    j["FlapEnd"] = r.FlapEnd;
    j["MaxDeflection"] = r.MaxDeflection;
    j["FlapChord"] = r.FlapChord;
    j["AngleOfAttack"] = r.AngleOfAttack;
    j["PolarNumber"] = r.PolarNumber;
    j["Channel"] = r.Channel;
    j["ElementCount"] = r.ElementCount;
    j["AutoElements"] = r.AutoElements;
    // An automatic wing's strips are not part of the file and hold leftovers;
    // a wing with element data always has at least its first strip.
    if (!r.AutoElements) {
        Json strips = Json::array();
        const int n = GivenStrips(r);
        for (int i = 0; i < n; ++i) strips.push_back(ToJson(r.Elements[i]));
        j["Elements"] = std::move(strips);
    }
    return j;
}

Json ToJson(const Fuselage& r) {
    Json j;
    j["Position"] = ToJson(r.Position);
    j["YDirection"] = ToJson(r.YDirection);
    j["ReferenceArea"] = r.ReferenceArea;
    j["ReferenceLength"] = r.ReferenceLength;
    j["PolarNumber"] = r.PolarNumber;
    j["PropwashMotor"] = r.PropwashMotor;
    return j;
}

Json ToJson(const DragElement& r) {
    Json j;
    j["Position"] = ToJson(r.Position);
    j["ReferenceArea"] = r.ReferenceArea;
    j["DragCoefficient"] = r.DragCoefficient;
    j["Channel"] = r.Channel;
    return j;
}

Json ToJson(const Polar& r) {
    const int rows = UsedSlots(r.RowCount, MaxPolarPoints);
    Json j;
    j["RowCount"] = r.RowCount;
    j["Alpha"] = Column(r.Alpha, rows);
    j["UpperStall"] = r.UpperStall;
    j["LowerStall"] = r.LowerStall;
    j["Hysteresis"] = r.Hysteresis;
    j["Ca"] = Column(r.Ca, rows);
    j["Cw"] = Column(r.Cw, rows);
    j["Cm"] = Column(r.Cm, rows);
    return j;
}

Json ToJson(const CollisionPoint& r) {
    Json j;
    j["Damping"] = r.Damping;
    j["Friction"] = r.Friction;
    j["SpringConstant"] = r.SpringConstant;
    j["Position"] = ToJson(r.Position);
    j["BreakingForce"] = r.BreakingForce;
    return j;
}

Json ToJson(const Wheel& r) {
    Json j;
    j["Damping"] = r.Damping;
    j["FrictionAlong"] = r.FrictionAlong;
    j["FrictionAcross"] = r.FrictionAcross;
    j["SpringConstant"] = r.SpringConstant;
    j["Position"] = ToJson(r.Position);
    j["BreakingForce"] = r.BreakingForce;
    j["Axis"] = ToJson(r.Axis);
    j["Channel"] = r.Channel;
    j["MaxDeflection"] = r.MaxDeflection;
    return j;
}

Json ToJson(const VMixer& r) {
    Json j;
    j["Out1"] = r.Out1;
    j["Out2"] = r.Out2;
    j["In1"] = r.In1;
    j["In2"] = r.In2;
    j["C1"] = r.C1;
    j["C2"] = r.C2;
    return j;
}

Json ToJson(const Hook& r) {
    Json j;
    j["Present"] = r.Present;
    j["Position"] = ToJson(r.Position);
    return j;
}

template <typename Record, std::size_t N>
Json List(const Record (&slots)[N], std::int32_t count) {
    Json list = Json::array();
    const int used = UsedSlots(count, static_cast<int>(N));
    for (int i = 0; i < used; ++i) list.push_back(ToJson(slots[i]));
    return list;
}

Json ToJson(const TModelData& m) {
    Json info = Json::array();
    for (const std::string& line : m.Info) info.push_back(Cp1252ToUtf8(line));

    Json j;
    j["Info"] = std::move(info);
    j["GroundHeight"] = m.GroundHeight;
    j["Mass"] = m.Mass;
    j["Ixx"] = m.Ixx;
    j["Iyy"] = m.Iyy;
    j["Izz"] = m.Izz;
    j["ProductOfInertia"] = m.ProductOfInertia;
    j["Wings"] = List(m.Wings, m.WingCount);
    j["Fuselages"] = List(m.Fuselages, m.FuselageCount);
    j["DragElements"] = List(m.DragElements, m.DragCount);
    j["Polars"] = List(m.Polars, m.PolarCount);
    j["Motors"] = List(m.Motors, m.MotorCount);
    j["Wheels"] = List(m.Wheels, m.WheelCount);
    j["CollisionPoints"] = List(m.CollisionPoints, m.PointCount);
    j["VMixers"] = List(m.VMixers, m.VMixerCount);
    j["Hook"] = ToJson(m.Hook);
    j["CenterOfGravity"] = ToJson(m.CenterOfGravity);
    return j;
}

// ---------------------------------------------------------------- lint

struct LintOptions {
    bool json = false;
    std::string mesh;  // the --mesh file; empty: the mesh beside each file
    std::vector<std::string> files;
};

// The options and files of lint; a sentence for the user when they are wrong.
std::optional<std::string> ParseLint(const std::vector<std::string>& operands, LintOptions& options) {
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const std::string& a = operands[i];
        if (a == "--json") {
            options.json = true;
        } else if (a == "--mesh") {
            if (i + 1 >= operands.size()) return "--mesh needs a mesh file";
            options.mesh = operands[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return "lint does not know the option '" + a + "'";
        } else {
            options.files.push_back(a);
        }
    }
    if (options.files.empty()) return "lint needs at least one file";
    return std::nullopt;
}

const char* SeverityText(TSeverity s) { return s == TSeverity::Error ? "error" : "warning"; }

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// What one file gave: the reader's messages and the balance, or the reason
// there is none.
struct LintReport {
    std::string file;
    std::string mesh;  // the mesh checked against; empty for none
    struct Message {
        bool error;
        std::string text;
    };
    std::vector<Message> messages;
    bool read = false;  // a parameter set was read, so findings and balance mean something
    TBalance balance;  // the findings are not kept: they are written out as they are found
    bool error = false;
};

// What lint checks: the model read, where its values stand, the mesh's box.
struct LintInput {
    std::unique_ptr<TModelData> model = OpenedModel();
    TValueLines lines;
    std::optional<TModelBox> box;
};

// Finds the mesh to check against: the named one, else the one beside file.
// An unreadable named mesh is an error of this run; one found beside the file
// only costs the mesh check, with a message saying so.
std::optional<TModelBox> LintMesh(const std::string& file, const std::string& named, LintReport& report) {
    std::string mesh = named;
    if (mesh.empty()) {
        mesh = ChangeFileExt(file, ".x");
        std::error_code ec;
        if (!std::filesystem::is_regular_file(mesh, ec)) return std::nullopt;
    }
    std::string problem;
    std::optional<TModelBox> box = MeshFileBounds(mesh, problem);
    if (box) {
        report.mesh = mesh;
    } else {
        report.messages.push_back({!named.empty(), mesh + ": " + problem + "; elements were not checked against it"});
        if (!named.empty()) report.error = true;
    }
    return box;
}

// Reads file into input and finds its mesh; the report gets the messages and
// says whether there is a model to check.
LintReport ReadForLint(const std::string& file, const std::string& namedMesh, LintInput& input) {
    LintReport report;
    report.file = file;
    const ReadOutcome read = ReadAsOpenDoes(
        file, *input.model,
        [&report](bool error, const std::string& text) {
            std::string line = text;
            std::erase(line, '\r');
            report.messages.push_back({error, std::move(line)});
        },
        &input.lines);
    if (read.failed || read.result != ParReadResult::Read) {
        report.error = read.failed;
        return report;
    }
    report.read = true;
    input.box = LintMesh(file, namedMesh, report);
    return report;
}

// Takes a finding and the line of its value, 0 when unknown.
using LintFindingSink = std::function<void(TFinding&&, int)>;

// The model check of what was read, each finding handed to sink as it is
// found; then the balance.
void CheckForLint(const LintInput& input, LintReport& report, const LintFindingSink& sink) {
    CheckModel(*input.model, input.box, [&](TFinding&& f) {
        report.error = report.error || f.Severity == TSeverity::Error;
        const int line = input.lines.LineOf(f.Kind, f.Number, f.Field);
        sink(std::move(f), line);
    });
    report.balance = ComputeBalance(*input.model);
}

void PrintBalance(std::ostream& out, const std::string& prefix, const TBalance& b) {
    const Vector3d& cg = b.CenterOfGravity;
    out << prefix << "mass " << FloatText(b.Mass) << " kg, centre of gravity at (" << FloatText(cg.x) << ", "
        << FloatText(cg.y) << ", " << FloatText(cg.z) << ") m\n";
    if (b.WingArea > 0)
        out << prefix << "wing area " << FloatText(b.WingArea * 100) << " dm^2, span " << FloatText(b.Span)
            << " m, mean aerodynamic chord " << FloatText(b.MeanAerodynamicChord) << " m, wing loading "
            << Fixed(b.WingLoading, 1) << " g/dm^2\n";
    if (b.NeutralPointX)
        out << prefix << "neutral point at x = " << FloatText(*b.NeutralPointX) << " m, static margin "
            << Fixed(*b.StaticMargin, 1) << " % of the mean aerodynamic chord (vortex lattice)\n";
    else
        out << prefix << "no neutral point: " << b.NoNeutralPoint << '\n';
    if (b.ClassicalNeutralPointX)
        out << prefix << "classical estimate: neutral point at x = " << FloatText(*b.ClassicalNeutralPointX)
            << " m, static margin " << Fixed(*b.ClassicalStaticMargin, 1) << " %\n";
}

void AppendFindingLine(std::string& text, const std::string& file, const TFinding& f, int line) {
    text += file;
    if (line > 0) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, line).ptr;
        text += ':';
        text.append(digits, end);
    }
    text += ": ";
    text += SeverityText(f.Severity);
    text += ": ";
    text += FindingElementText(f);
    text += ' ';
    text += f.Field;
    text += ": ";
    text += f.Message;
    text += '\n';
}

// Checks what was read and prints it: a full parameter set gives thousands of
// findings, written out as they are found through one reused buffer.
void PrintLintText(std::ostream& out, const LintInput& input, LintReport& r) {
    const std::string prefix = r.file + ": ";
    for (const LintReport::Message& m : r.messages) PrintPrefixed(out, prefix, m.text);
    if (!r.read) return;
    constexpr std::size_t Flush = 1 << 16;
    std::string text;
    text.reserve(Flush + 1024);
    CheckForLint(input, r, [&](TFinding&& f, int line) {
        AppendFindingLine(text, r.file, f, line);
        if (text.size() >= Flush) {
            out << text;
            text.clear();
        }
    });
    out << text;
    PrintBalance(out, prefix, r.balance);
}

Json OrNull(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// A value as --json prints it (file names are bytes as the system gives
// them, not always UTF-8), its lines after the first indented by indent more.
std::string JsonText(const Json& j, std::size_t indent) {
    const std::string flat = j.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string text;
    text.reserve(flat.size());
    for (const char c : flat) {
        text += c;
        if (c == '\n') text.append(indent, ' ');
    }
    return text;
}

Json SummaryJson(const TBalance& b) {
    Json summary = {{"Mass", b.Mass},
                    {"CenterOfGravity", ToJson(b.CenterOfGravity)},
                    {"WingArea", b.WingArea},
                    {"Span", b.Span},
                    {"MeanAerodynamicChord", b.MeanAerodynamicChord},
                    {"WingLoading", b.WingLoading},
                    {"NeutralPointX", OrNull(b.NeutralPointX)},
                    {"StaticMargin", OrNull(b.StaticMargin)},
                    {"ClassicalNeutralPointX", OrNull(b.ClassicalNeutralPointX)},
                    {"ClassicalStaticMargin", OrNull(b.ClassicalStaticMargin)}};
    if (!b.NeutralPointX) summary["NoNeutralPoint"] = b.NoNeutralPoint;
    return summary;
}

// One finding as an element of the Findings array, laid out as the whole
// document's dump would lay it out.
void AppendFindingJson(std::string& text, const TFinding& f, int line) {
    text += "      {\n        \"Kind\": \"";
    text += RecordKindName(f.Kind);
    text += "\",\n        \"Index\": ";
    text += std::to_string(f.Number);
    text += ",\n        \"Field\": ";
    text += JsonText(f.Field, 0);
    text += ",\n        \"Severity\": \"";
    text += SeverityText(f.Severity);
    text += "\",\n        \"Message\": ";
    text += JsonText(f.Message, 0);
    text += ",\n        \"Line\": ";
    text += line > 0 ? std::to_string(line) : "null";
    text += "\n      }";
}

// Checks what was read and prints the file's object of the --json array,
// written piece by piece in the layout of one dump of the whole array: the
// thousands of findings of a full parameter set never become JSON values.
void PrintLintJson(std::ostream& out, const LintInput& input, LintReport& r) {
    Json messages = Json::array();
    for (const LintReport::Message& m : r.messages)
        messages.push_back({{"Severity", m.error ? "error" : "warning"}, {"Message", m.text}});
    out << "  {\n    \"File\": " << JsonText(r.file, 4) << ",\n    \"Mesh\": "
        << (r.mesh.empty() ? std::string("null") : JsonText(r.mesh, 4)) << ",\n    \"Messages\": "
        << JsonText(messages, 4) << ",\n    \"Findings\": ";
    bool any = false;
    if (r.read) {
        constexpr std::size_t Flush = 1 << 16;
        std::string text;
        text.reserve(Flush + 1024);
        CheckForLint(input, r, [&](TFinding&& f, int line) {
            text += any ? ",\n" : "[\n";
            any = true;
            AppendFindingJson(text, f, line);
            if (text.size() >= Flush) {
                out << text;
                text.clear();
            }
        });
        out << text;
    }
    out << (any ? "\n    ]" : "[]") << ",\n    \"Summary\": " << (r.read ? JsonText(SummaryJson(r.balance), 4) : "null")
        << "\n  }";
}

int RunLint(const LintOptions& options, std::ostream& out) {
    int code = 0;
    if (options.json) out << "[\n";
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        LintInput input;
        LintReport report = ReadForLint(options.files[i], options.mesh, input);
        if (options.json) {
            if (i > 0) out << ",\n";
            PrintLintJson(out, input, report);
        } else {
            PrintLintText(out, input, report);
        }
        if (report.error) code = 1;
    }
    if (options.json) out << "\n]\n";
    return code;
}

// ---------------------------------------------------------------- analyse

struct AnalyseOptions {
    bool json = false;
    std::optional<double> speed;
    int channel = 0;
    std::string file;
};

std::optional<std::string> ParseAnalyse(const std::vector<std::string>& operands, AnalyseOptions& options) {
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const std::string& a = operands[i];
        if (a == "--json") {
            options.json = true;
        } else if (a == "--speed") {
            double v = 0;
            if (i + 1 >= operands.size() || !ParseParReal(operands[i + 1], v) || !(v > 0))
                return "--speed needs a speed in m/s above 0";
            options.speed = v;
            ++i;
        } else if (a == "--channel") {
            double v = 0;
            if (i + 1 >= operands.size() || !ParseParReal(operands[i + 1], v) || v < 1 || v > 255 || v != std::floor(v))
                return "--channel needs a channel number from 1 to 255";
            options.channel = static_cast<int>(v);
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            return "analyse does not know the option '" + a + "'";
        } else if (!options.file.empty()) {
            return "analyse takes one file";
        } else {
            options.file = a;
        }
    }
    if (options.file.empty()) return "analyse needs a file";
    return std::nullopt;
}

// "wing 2 strip 5": a strip as users count.
std::string StripName(const TFlightStrip& s) {
    return "wing " + std::to_string(s.Wing + 1) + " strip " + std::to_string(s.Strip + 1);
}

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void PrintAnalysisText(std::ostream& out, const std::string& file, const TFlightAnalysis& a, bool strips) {
    const std::string prefix = file + ": ";
    for (const std::string& note : a.Notes) out << prefix << note << '\n';
    if (!a.Problem.empty()) {
        out << prefix << "no flight analysis: " << a.Problem << '\n';
        return;
    }
    const TFlightModel& m = a.Model;
    out << prefix << "mass " << FloatText(m.Mass) << " kg, centre of gravity at x = " << FloatText(m.CenterOfGravity.x)
        << " m\n";
    out << prefix << "neutral point at x = " << FloatText(a.Linear.NeutralPointX) << " m";
    if (a.StaticMargin) out << ", static margin " << Fixed(*a.StaticMargin, 1) << " % of the mean aerodynamic chord";
    out << " (vortex lattice of " << m.Strips.size() << " strips, " << a.Chordwise << " chordwise panel"
        << (a.Chordwise == 1 ? "" : "s") << (a.Symmetric ? ", solved on one half" : "") << ")\n";
    out << prefix << "lift slope " << Fixed(a.Linear.LiftSlope, 3) << " per radian, span efficiency "
        << Fixed(a.Linear.SpanEfficiency, 3) << ", induced drag factor " << Fixed(a.Linear.InducedDragFactor, 4)
        << '\n';
    out << prefix << "pitch control: "
        << (a.PitchChannel ? a.PitchChannelSource : "none (" + a.PitchChannelSource + ")") << '\n';
    if (a.StallSpeed) {
        out << prefix << "stall speed " << Fixed(*a.StallSpeed, 2) << " m/s; first to stall:";
        for (std::size_t i = 0; i < a.FirstToStall.size(); ++i)
            out << (i ? ", " : " ") << StripName(m.Strips[a.FirstToStall[i]]);
        out << '\n';
    }
    if (a.BestGlideRatio)
        out << prefix << "best glide ratio " << Fixed(*a.BestGlideRatio, 1) << " at " << Fixed(*a.BestGlideSpeed, 2)
            << " m/s; least sink " << Fixed(*a.MinSink, 3) << " m/s at " << Fixed(*a.MinSinkSpeed, 2) << " m/s\n";
    if (!a.TrimProblem.empty()) out << prefix << a.TrimProblem << '\n';
    if (a.Table.empty()) return;
    out << "  speed  alpha  control  deflection      CL       CD   glide   sink\n";
    out << "  [m/s]  [deg]      [%]       [deg]                   ratio  [m/s]\n";
    for (const TTrimPoint& p : a.Table) {
        out << Padded(Fixed(p.Speed, 2), 7) << Padded(Fixed(p.Alpha, 2), 7) << Padded(Fixed(p.Control * 100, 1), 9)
            << Padded(Fixed(p.Deflection, 2), 12) << Padded(Fixed(p.CL, 4), 8) << Padded(Fixed(p.CD, 5), 9)
            << Padded(Fixed(p.GlideRatio, 1), 8) << Padded(Fixed(p.Sink, 3), 7);
        if (!p.Trimmed) out << "  does not trim: " << p.NoTrim;
        out << '\n';
        if (!strips) continue;
        for (std::size_t i = 0; i < p.Strips.size(); ++i) {
            const TStripState& st = p.Strips[i];
            out << "    " << StripName(m.Strips[i]) << ": c*cl " << Fixed(st.ChordLift, 4) << " m, cl "
                << Fixed(st.Cl, 3) << ", angle " << Fixed(st.Alpha, 2) << " deg, "
                << (st.StallMargin < 0 ? "stalled" : Fixed(st.StallMargin, 2) + " deg to stall")
                << (m.Strips[i].Fin ? " (fin: side force only)" : "") << '\n';
        }
    }
}

Json AnalysisJson(const std::string& file, const TFlightAnalysis& a, bool strips) {
    Json j;
    j["File"] = file;
    j["Notes"] = a.Notes;
    j["Problem"] = a.Problem.empty() ? Json(nullptr) : Json(a.Problem);
    if (!a.Problem.empty()) return j;
    const TFlightModel& m = a.Model;
    j["Mass"] = m.Mass;
    j["CenterOfGravity"] = ToJson(m.CenterOfGravity);
    j["ReferenceArea"] = m.Reference.Area;
    j["ReferenceSpan"] = m.Reference.Span;
    j["MeanAerodynamicChord"] = m.Reference.MeanAerodynamicChord;
    j["Strips"] = m.Strips.size();
    j["ChordwisePanels"] = a.Chordwise;
    j["Unknowns"] = a.Unknowns;
    j["NeutralPointX"] = a.Linear.NeutralPointX;
    j["StaticMargin"] = OrNull(a.StaticMargin);
    j["LiftSlope"] = a.Linear.LiftSlope;
    j["SpanEfficiency"] = a.Linear.SpanEfficiency;
    j["InducedDragFactor"] = a.Linear.InducedDragFactor;
    j["PitchChannel"] = a.PitchChannel ? Json(a.PitchChannel) : Json(nullptr);
    j["PitchChannelSource"] = a.PitchChannelSource;
    j["StallSpeed"] = OrNull(a.StallSpeed);
    Json first = Json::array();
    for (int i : a.FirstToStall) first.push_back({{"Wing", m.Strips[i].Wing + 1}, {"Strip", m.Strips[i].Strip + 1}});
    j["FirstToStall"] = std::move(first);
    j["BestGlideRatio"] = OrNull(a.BestGlideRatio);
    j["BestGlideSpeed"] = OrNull(a.BestGlideSpeed);
    j["MinSink"] = OrNull(a.MinSink);
    j["MinSinkSpeed"] = OrNull(a.MinSinkSpeed);
    j["TrimProblem"] = a.TrimProblem.empty() ? Json(nullptr) : Json(a.TrimProblem);
    Json table = Json::array();
    for (const TTrimPoint& p : a.Table) {
        Json row = {{"Speed", p.Speed},   {"Trimmed", p.Trimmed},     {"NoTrim", p.Trimmed ? Json(nullptr) : Json(p.NoTrim)},
                    {"Alpha", p.Alpha},   {"Control", p.Control},     {"Deflection", p.Deflection},
                    {"CL", p.CL},         {"CD", p.CD},               {"GlideRatio", p.GlideRatio},
                    {"Sink", p.Sink},     {"GlideAngle", p.GlideAngle}};
        if (strips) {
            Json list = Json::array();
            for (std::size_t i = 0; i < p.Strips.size(); ++i) {
                const TStripState& st = p.Strips[i];
                list.push_back({{"Wing", m.Strips[i].Wing + 1},
                                {"Strip", m.Strips[i].Strip + 1},
                                {"ChordLift", st.ChordLift},
                                {"Cl", st.Cl},
                                {"Cw", st.Cw},
                                {"Cm", st.Cm},
                                {"Alpha", st.Alpha},
                                {"InducedAngle", st.InducedAngle},
                                {"StallMargin", st.StallMargin},
                                {"Fin", m.Strips[i].Fin}});
            }
            row["Strips"] = std::move(list);
        }
        table.push_back(std::move(row));
    }
    j["Table"] = std::move(table);
    return j;
}

int Analyse(const AnalyseOptions& options, std::ostream& out, std::ostream& err) {
    auto m = OpenedModel();
    if (ReadAsOpenDoes(options.file, *m, PrintedTo(err, options.file)).failed) return 1;
    TFlightOptions o;
    o.PitchChannel = options.channel;
    if (options.speed) o.Speeds = {*options.speed};
    const TFlightAnalysis a = AnalyseFlight(*m, o);
    const bool strips = options.speed.has_value();
    if (options.json)
        out << AnalysisJson(options.file, a, strips).dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    else
        PrintAnalysisText(out, options.file, a, strips);
    return a.Problem.empty() ? 0 : 1;
}

int Dump(const std::string& file, std::ostream& out, std::ostream& err) {
    auto m = OpenedModel();
    if (ReadAsOpenDoes(file, *m, PrintedTo(err, file)).failed) return 1;
    out << ToJson(*m).dump(2) << '\n';
    return 0;
}

int PolarImport(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    std::string file;
    double aspectRatio = 10;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        if (operands[i] == "--aspect-ratio") {
            if (i + 1 == operands.size() || !ParseParReal(operands[i + 1], aspectRatio) || aspectRatio <= 0)
                return UsageError(err, "--aspect-ratio needs a number above 0");
            ++i;
        } else if (file.empty()) {
            file = operands[i];
        } else {
            return UsageError(err, "polar import takes one file");
        }
    }
    if (file.empty()) return UsageError(err, "polar import needs a file");
    try {
        const TPolarImport imported = ImportAirfoilPolar(file, aspectRatio);
        for (const std::string& note : imported.Notes) PrintPrefixed(err, file + ": ", note);
        out << ToJson(imported.Result).dump(2) << '\n';
    } catch (const EPolarImportError& e) {
        PrintPrefixed(err, "kestrix: ", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int RunKestrix(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return UsageError(err, "no command given");
    const std::string& command = args[0];
    const std::vector<std::string> operands(args.begin() + 1, args.end());
    try {
        if (command == "help" || command == "--help" || command == "-h") {
            out << Usage;
            return 0;
        }
        if (command == "--version") {
            out << "kestrix " << KestrixVersion << "\n";
            return 0;
        }
        if (command == "check") {
            if (operands.empty()) return UsageError(err, "check needs at least one file");
            return Check(operands, out);
        }
        if (command == "lint") {
            LintOptions options;
            if (const std::optional<std::string> problem = ParseLint(operands, options)) return UsageError(err, *problem);
            return RunLint(options, out);
        }
        if (command == "format") {
            std::vector<std::string> files = operands;
            const auto force = std::find(files.begin(), files.end(), "--force");
            const bool forced = force != files.end();
            if (forced) files.erase(force);
            if (files.size() != 2) return UsageError(err, "format needs an input and an output file");
            return Format(files[0], files[1], forced, out, err);
        }
        if (command == "analyse" || command == "analyze") {
            AnalyseOptions options;
            if (const std::optional<std::string> problem = ParseAnalyse(operands, options))
                return UsageError(err, *problem);
            return Analyse(options, out, err);
        }
        if (command == "dump") {
            if (operands.size() != 1) return UsageError(err, "dump needs exactly one file");
            return Dump(operands[0], out, err);
        }
        if (command == "polar") {
            if (operands.empty() || operands[0] != "import") return UsageError(err, "polar knows only import");
            return PolarImport({operands.begin() + 1, operands.end()}, out, err);
        }
        if (command == "diff")
            return RunDiff(operands, out, err, Usage);
        if (command == "inertia")
            return RunInertia(operands, out, err, Usage);
        if (command == "xinfo") {
            if (operands.empty()) return UsageError(err, "xinfo needs at least one file");
            return RunXInfo(operands, out, err);
        }
    } catch (const std::exception& e) {
        PrintPrefixed(err, "kestrix: ", e.what());
        return 1;
    }
    return UsageError(err, "unknown command '" + command + "'");
}
