// kestrix diff: a table of pairs of parameter files with the lines that say
// what changed, the balance before and after, the exit codes, and the form
// git calls as an external diff.
#include "kestrix_test_support.h"

#include <nlohmann/json.hpp>

#include <iterator>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const fs::path Plane = fs::path(KESTRIX_TEST_DATA) / "par" / "wing-and-tail.par";

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the line commented "//comment" starts and ends (after its CR LF).
std::pair<std::size_t, std::size_t> LineOf(const std::string& text, const std::string& comment)
{
    const std::size_t at = text.find("//" + comment + "\r\n");
    if (at == std::string::npos)
        throw std::logic_error("no line commented " + comment);
    return {text.rfind('\n', at) + 1, at + comment.size() + 4};
}

// text with the lines from the one commented first to the one commented last
// replaced by lines.
std::string Replaced(std::string text, const std::string& first, const std::string& lines,
                     const std::string& last = {})
{
    const std::size_t start = LineOf(text, first).first, end = LineOf(text, last.empty() ? first : last).second;
    return text.replace(start, end - start, lines);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to, int)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("no text " + from);
    return text.replace(at, from.size(), to);
}

// The lines that name records and INFO text; the balance is checked on its own.
std::vector<std::string> RecordLines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("Balance, "))
            lines.push_back(line);
    return lines;
}

using KestrixDiff = KestrixFolderTest;

TEST_F(KestrixDiff, PairsOfFilesGiveTheirChangesInTheParameterSetsTerms)
{
    const std::string plane = Slurp(Plane);
    const std::string before = Write("before.par", plane);
    // The canonical layout of the same parameter set.
    ASSERT_EQ(Kestrix({"format", before, (dir_ / "formatted.par").string()}).code, 0);
    const struct {
        const char* Name;
        std::string After;
        std::vector<std::string> Lines;
    } pairs[] = {
        {"one field", Replaced(plane, "wing 2 span", "0.65\r\n"), {"Wing 2, span: 0.6 \u2192 0.65 m"}},
        // A strip at a quarter of the span goes in before the strip at half.
        {"one strip inserted",
         Replaced(Replaced(plane, "wing 2 strips", "3\r\n"), "strip 2 start",
                  "0.25\r\n0.15\r\n0\r\n0.05\r\n20\r\n2\r\n0.5\r\n"),
         {"Wing 2, strips: 2 \u2192 3", "Wing 2, strip 2, relative start: 0.5 \u2192 0.25", "Wing 2, strip 3 added"}},
        {"one wing deleted", Replaced(plane, "wing 2 position", "", "strip 2 channel"), {"Wing 2 removed"}},
        {"the same file in another layout", Slurp(dir_ / "formatted.par"), {}},
        {"INFO text, a propeller turned, the hook gone",
         Replaced(Replaced(Replaced(Replaced(plane, "hook position", ""), "VERSION 1.0\r\n", "VERSION 1.0\r\nINFO\r\nbuilt in 2026\r\nENDINFO\r\n", 0),
                           "RIGHT\r\n", "LEFT\r\n", 0),
                  "HOOK\r\n", "", 0),
         // The rest of the INFO keyword's line is the text's first line.
         {"Motor 1, propeller turns: right \u2192 left", "Hook removed", "INFO +", "INFO + built in 2026"}},
    };
    for (const auto& pair : pairs) {
        const std::string after = Write("after.par", pair.After);
        const RunResult r = Kestrix({"diff", before, after});
        EXPECT_EQ(r.code, pair.Lines.empty() ? 0 : 1) << pair.Name << "\n" << r.err;
        EXPECT_EQ(RecordLines(r.out), pair.Lines) << pair.Name << "\n" << r.out;
        EXPECT_EQ(r.out.empty(), pair.Lines.empty()) << pair.Name;  // the balance only beside differences
    }
}

// Wing 1, the main wing, 2 m of 0.2 m chord: 40 dm². At 2.5 m it has 50 dm².
// The neutral point moves, which the model check's tests pin down.
TEST_F(KestrixDiff, TheBalanceIsShownBeforeAndAfter)
{
    const std::string plane = Slurp(Plane);
    const std::string before = Write("before.par", plane);
    const std::string after = Write("after.par", Replaced(plane, "wing 1 span", "2.5\r\n"));
    const RunResult r = Kestrix({"diff", before, after});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Wing 1, span: 2 \u2192 2.5 m\nBalance, wing area: 40 \u2192 50 dm^2\n"
                         "Balance, span: 2 \u2192 2.5 m\nBalance, neutral point: "),
              std::string::npos)
        << r.out;

    const Json j = Json::parse(Kestrix({"diff", "--json", before, after}).out);
    EXPECT_EQ(j["Equal"], false);
    EXPECT_EQ(j["Differences"][0], (Json{{"Change", "changed"}, {"Kind", "Wing"}, {"Number", 1}, {"Part", nullptr},
                                         {"Field", "span"}, {"Before", "2"}, {"After", "2.5"}, {"Unit", "m"},
                                         {"Text", "Wing 1, span: 2 \u2192 2.5 m"}}));
    EXPECT_NEAR(j["Balance"]["Before"]["WingArea"].get<double>(), 0.4, 1e-12);
    EXPECT_NEAR(j["Balance"]["After"]["WingArea"].get<double>(), 0.5, 1e-12);
}

TEST_F(KestrixDiff, UsageAndUnreadableFilesExitWithTwo)
{
    const std::string plane = Write("plane.par", Slurp(Plane));
    const std::string bytes = Write("bytes.par", std::string("\x01\x02\xff", 3));
    const struct {
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {{"diff", plane}, "kestrix: diff needs two parameter files"},
        {{"diff", "--side-by-side", plane, plane}, "kestrix: diff does not know the option '--side-by-side'"},
        {{"diff", plane, bytes}, bytes + ": not a parameter file"},
    };
    for (const auto& c : cases) {
        const RunResult r = Kestrix(c.Args);
        EXPECT_EQ(r.code, 2) << c.Says;
        EXPECT_NE(r.err.find(c.Says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// git diff hands an external diff: path, old file, old hash, old mode, new
// file, new hash, new mode; an added file's old side is /dev/null. It takes
// any exit but 0 for a failure.
TEST_F(KestrixDiff, GitsExternalDiffArgumentsCompareTheTwoVersions)
{
    const std::string plane = Slurp(Plane);
    const std::string old = Write("old.par", plane), now = Write("new.par", Replaced(plane, "mass", "2.5\r\n"));
    RunResult r = Kestrix({"diff", "--git", "glider.par", old, "1111", "100644", now, "2222", "100644"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find("\nBalance")),
              "kestrix diff a/glider.par b/glider.par\nMainData, mass: 2 \u2192 2.5 kg");
    r = Kestrix({"diff", "--git", "glider.par", "/dev/null", ".", ".", now, "2222", "100644"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "kestrix diff a/glider.par b/glider.par\nnew parameter file\n");
}

}  // namespace
