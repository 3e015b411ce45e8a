#include "kestrix_diff.h"

#include "cp1252.h"
#include "diff/model_diff.h"
#include "model_check.h"
#include "par_open.h"
#include "par_writer.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

struct DiffOptions {
    bool json = false;
    bool git = false;
    std::string path;  // with --git: the path git names the file by
    std::string before, after;
};

std::optional<std::string> ParseDiff(const std::vector<std::string>& operands, DiffOptions& o)
{
    std::vector<std::string> files;
    for (const std::string& a : operands) {
        if (a == "--json")
            o.json = true;
        else if (a == "--git")
            o.git = true;
        else if (a.size() > 1 && a[0] == '-')
            return "diff does not know the option '" + a + "'";
        else
            files.push_back(a);
    }
    if (o.git) {
        // path old-file old-hex old-mode new-file new-hex new-mode
        if (files.size() != 7)
            return "diff --git takes the seven arguments git gives an external diff";
        o.path = files[0];
        o.before = files[1];
        o.after = files[4];
        return std::nullopt;
    }
    if (files.size() != 2)
        return "diff needs two parameter files";
    o.before = files[0];
    o.after = files[1];
    return std::nullopt;
}

// The figures of the balance a diff shows before and after: in SI units as
// lint's JSON has them, shown as lint shows them.
struct Figure {
    const char* name;
    const char* key;
    const char* unit;
    std::optional<double> (*value)(const TBalance&);
    double shownScale;
    int decimals;  // -1: five significant digits
};

const Figure Figures[] = {
    {"wing area", "WingArea", "dm^2", [](const TBalance& b) { return std::optional(b.WingArea); }, 100, -1},
    {"span", "Span", "m", [](const TBalance& b) { return std::optional(b.Span); }, 1, -1},
    {"neutral point", "NeutralPointX", "m", [](const TBalance& b) { return b.NeutralPointX; }, 1, -1},
    {"static margin", "StaticMargin", "%", [](const TBalance& b) { return b.StaticMargin; }, 1, 1},
};

std::string FigureText(const Figure& f, const std::optional<double>& v)
{
    if (!v)
        return "none";
    if (f.decimals < 0)
        return FloatText(*v * f.shownScale);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", f.decimals, *v * f.shownScale);
    return buf;
}

std::string BalanceLine(const Figure& f, const TBalance& before, const TBalance& after)
{
    const std::string a = FigureText(f, f.value(before)), b = FigureText(f, f.value(after));
    const std::string unit = std::string(" ") + f.unit;
    if (a == b)
        return std::string("Balance, ") + f.name + ": " + a + (a == "none" ? "" : unit) + ", unchanged";
    return std::string("Balance, ") + f.name + ": " + a + " \u2192 " + b + unit;
}

const char* ChangeName(TDifference::TWhat what)
{
    switch (what) {
    case TDifference::TWhat::Added: return "added";
    case TDifference::TWhat::Removed: return "removed";
    case TDifference::TWhat::Changed: break;
    }
    return "changed";
}

Json DiffJson(const DiffOptions& o, const TModelDiff& diff, const TBalance& before, const TBalance& after)
{
    Json records = Json::array();
    for (const TDifference& d : diff.Records) {
        Json j = {{"Change", ChangeName(d.What)},
                  {"Kind", RecordKindName(d.Kind)},
                  {"Number", d.Number},
                  {"Part", d.Part.empty() ? Json(nullptr) : Json(d.Part)}};
        if (d.What == TDifference::TWhat::Changed) {
            j["Field"] = d.Field;
            j["Before"] = d.Before;
            j["After"] = d.After;
            j["Unit"] = d.Unit;
        }
        j["Text"] = DifferenceText(d);
        records.push_back(std::move(j));
    }
    Json info = Json::array();
    for (const TInfoChange& c : diff.Info)
        info.push_back({{"Change", c.Added ? "added" : "removed"}, {"Line", Cp1252ToUtf8(c.Line)}});
    auto figures = [](const TBalance& b) {
        Json j;
        for (const Figure& f : Figures) {
            const std::optional<double> v = f.value(b);
            j[f.key] = v ? Json(*v) : Json(nullptr);
        }
        return j;
    };
    Json j;
    j["Before"] = o.before;
    j["After"] = o.after;
    j["Equal"] = diff.Equal();
    j["Differences"] = std::move(records);
    j["Info"] = std::move(info);
    j["Balance"] = {{"Before", figures(before)}, {"After", figures(after)}};
    return j;
}

void PrintText(std::ostream& out, const TModelDiff& diff, const TBalance& before, const TBalance& after)
{
    for (const TDifference& d : diff.Records)
        out << DifferenceText(d) << '\n';
    for (const TInfoChange& c : diff.Info)
        out << "INFO " << (c.Added ? '+' : '-') << (c.Line.empty() ? "" : " ") << Cp1252ToUtf8(c.Line) << '\n';
    if (diff.Equal())
        return;
    for (const Figure& f : Figures)
        out << BalanceLine(f, before, after) << '\n';
}

// The side git marks as missing when a file was added or deleted.
bool Missing(const DiffOptions& o, const std::string& file) { return o.git && file == "/dev/null"; }

}  // namespace

int RunDiff(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err, std::string_view usage)
{
    DiffOptions o;
    if (const std::optional<std::string> problem = ParseDiff(operands, o)) {
        err << "kestrix: " << *problem << "\n\n" << usage;
        return 2;
    }
    if (o.git) {
        out << "kestrix diff a/" << o.path << " b/" << o.path << '\n';
        if (Missing(o, o.before) || Missing(o, o.after)) {
            out << (Missing(o, o.before) ? "new parameter file\n" : "deleted parameter file\n");
            return 0;
        }
    }
    auto before = OpenedModel(), after = OpenedModel();
    for (const auto& [file, model] : {std::pair{o.before, before.get()}, std::pair{o.after, after.get()}}) {
        const ReadOutcome read = ReadAsOpenDoes(file, *model, PrintedTo(err, file));
        if (read.failed || read.result != ParReadResult::Read) {
            err << "kestrix: " << file << " was not read; nothing compared\n";
            return 2;
        }
    }
    const TModelDiff diff = DiffModels(*before, *after);
    const TBalance balanceBefore = ComputeBalance(*before), balanceAfter = ComputeBalance(*after);
    if (o.json)
        out << DiffJson(o, diff, balanceBefore, balanceAfter).dump(2, ' ', false, Json::error_handler_t::replace)
            << '\n';
    else
        PrintText(out, diff, balanceBefore, balanceAfter);
    if (o.git)
        return 0;
    return diff.Equal() ? 0 : 1;
}
