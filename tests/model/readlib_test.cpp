// The token reader of unit readlib.
#include "readlib.h"

#include "par_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using partest::TempDir;
using partest::WriteBytes;

// ---------------------------------------------------------------- ExtractToken

// All tokens of one line, cut one after the other until the empty token.
std::vector<std::string> TokensOf(std::string_view line)
{
    std::vector<std::string> tokens;
    for (int guard = 0; guard < 1000; ++guard) {
        std::string t = ExtractToken(line);
        if (t.empty()) {
            EXPECT_TRUE(line.empty()) << "the empty token leaves a line holding no token: '" << line << "'";
            return tokens;
        }
        tokens.push_back(t);
    }
    ADD_FAILURE() << "ExtractToken does not make progress";
    return tokens;
}

struct TokenCase {
    const char* name;
    std::string line;
    std::vector<std::string> tokens;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class ExtractTokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ExtractTokenTable, CutsTheTokens)
{
    const auto& c = GetParam();
    EXPECT_EQ(TokensOf(c.line), c.tokens);
}

INSTANTIATE_TEST_SUITE_P(Readlib, ExtractTokenTable,
    ::testing::Values(
        TokenCase{"MixedSeparators", "0.25, 1.5;2\t3", {"0.25", "1.5", "2", "3"}},
        TokenCase{"CommaIsNoDecimalSeparator", "1,5", {"1", "5"}},
        TokenCase{"CommentAfterWord", "wing // note", {"WING"}},
        TokenCase{"CommentRightAfterNumber", "1.5//x", {"1.5"}},
        TokenCase{"WholeLineComment", "// VERSION 1.0", {}},
        TokenCase{"CommentAfterSeparators", " ,;\t// x y", {}},
        TokenCase{"UpperCase", "mAin", {"MAIN"}},
        TokenCase{"OnlyAToZChange", "\xE4\xF6\xFC\xDF z", {"\xE4\xF6\xFC\xDF", "Z"}},
        TokenCase{"UmlautInsideWord", "fl\xE4" "che", {"FL\xE4" "CHE"}},
        TokenCase{"Empty", "", {}},
        TokenCase{"OnlySeparators", " ,; \t,,", {}},
        TokenCase{"LeadingSeparators", ",,;  \tabc", {"ABC"}},
        TokenCase{"ManySeparatorsBetween", "a ;, \t b", {"A", "B"}},
        TokenCase{"LoneSlashBetweenNumbers", "1/2", {"1", "2"}},
        TokenCase{"LoneSlashAtStart", "/abc", {"ABC"}},
        TokenCase{"LoneSlashAtEnd", "abc/", {"ABC"}},
        TokenCase{"LoneSlashBetweenBlanks", "1 / 2", {"1", "2"}},
        TokenCase{"SlashThenComment", "1/ //2", {"1"}},
        TokenCase{"DoubleSlashEndsWord", "a//b", {"A"}},
        TokenCase{"TripleSlashIsComment", "///x", {}},
        TokenCase{"TwoLoneSlashes", "1/2/3", {"1", "2", "3"}},
        TokenCase{"SignsAndPoints", "-1.5e-3 +2 .5 5.", {"-1.5E-3", "+2", ".5", "5."}},
        TokenCase{"HexPrefixes", "$1f 0x1F", {"$1F", "0X1F"}},
        TokenCase{"OtherPunctuationIsPartOfTheToken", "a.b-c(d)=e", {"A.B-C(D)=E"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Readlib, ExtractTokenLeavesTheEndingCharacterInTheLine)
{
    std::string_view line = "abc, def";
    EXPECT_EQ(ExtractToken(line), "ABC");
    EXPECT_EQ(line, ", def");

    line = "1/2";
    EXPECT_EQ(ExtractToken(line), "1");
    EXPECT_EQ(line, "/2");

    line = "INFO rest of line";
    EXPECT_EQ(ExtractToken(line), "INFO");
    EXPECT_EQ(line, " rest of line");

    line = "abc";
    EXPECT_EQ(ExtractToken(line), "ABC");
    EXPECT_EQ(line, "");
}

TEST(Readlib, ExtractTokenDropsAComment)
{
    std::string_view line = "  // comment, with; separators";
    EXPECT_EQ(ExtractToken(line), "");
    EXPECT_EQ(line, "");
}

TEST(Readlib, ExtractTokenOutParameterOverload)
{
    std::string_view line = "  wing, 2";
    std::string token;
    ExtractToken(line, token);
    EXPECT_EQ(token, "WING");
    EXPECT_EQ(line, ", 2");

    token.clear();
    line = "// x";
    ExtractToken(line, token);
    EXPECT_EQ(token, "");
    EXPECT_EQ(line, "");
}

TEST(Readlib, ExtractTokenHandlesALongLine)
{
    std::string line(100000, 'a');
    line += " b";
    std::string_view v = line;
    EXPECT_EQ(ExtractToken(v), std::string(100000, 'A'));
    EXPECT_EQ(ExtractToken(v), "B");
}

// ---------------------------------------------------------------- FileTitleOf

TEST(Readlib, FileTitleOfTable)
{
    struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/home/user/models/plane.par", "plane.par"},
        {"plane.par", "plane.par"},
        {"./plane.par", "plane.par"},
        {"C:\\Models\\plane.par", "plane.par"},
        {"a\\b/c.par", "c.par"},
        {"a/b\\c.par", "c.par"},
        {"/folder/", ""},
        {"", ""},
        {"/a.b/c", "c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTitleOf(c.path), c.title) << c.path;
    }
}

// ---------------------------------------------------------------- number grammar

struct RealCase {
    const char* text;
    bool ok;
    double value;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class ParseRealTable : public ::testing::TestWithParam<RealCase> {};

TEST_P(ParseRealTable, FollowsTheGrammar)
{
    const auto& c = GetParam();
    double v = -12345.678;
    const bool ok = ParseParReal(c.text, v);
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    if (ok && c.ok) {
        EXPECT_DOUBLE_EQ(v, c.value) << "'" << c.text << "'";
    }
}

INSTANTIATE_TEST_SUITE_P(Readlib, ParseRealTable,
    ::testing::Values(
        RealCase{"1", true, 1},
        RealCase{"0", true, 0},
        RealCase{"-0", true, 0},
        RealCase{"+1", true, 1},
        RealCase{"-1", true, -1},
        RealCase{"1.5", true, 1.5},
        RealCase{"-0.25", true, -0.25},
        RealCase{".5", true, 0.5},
        RealCase{"5.", true, 5},
        RealCase{"-.5", true, -0.5},
        RealCase{"+5.", true, 5},
        RealCase{"1e-3", true, 0.001},
        RealCase{"1E-3", true, 0.001},
        RealCase{"1e3", true, 1000},
        RealCase{"1E+3", true, 1000},
        RealCase{"1.2346E5", true, 123460},
        RealCase{"5E-5", true, 5e-5},
        RealCase{"-1E-6", true, -1e-6},
        RealCase{".5e1", true, 5},
        RealCase{"5.e1", true, 50},
        RealCase{"007", true, 7},
        RealCase{"1e05", true, 1e5},
        RealCase{"0.1", true, 0.1},
        RealCase{"1234.567", true, 1234.567},
        RealCase{"1.7976931348623157e308", true, 1.7976931348623157e308},
        RealCase{"123456789012345678901234567890", true, 1.2345678901234568e29},
        // not reals
        RealCase{"", false, 0},
        RealCase{".", false, 0},
        RealCase{"-", false, 0},
        RealCase{"+", false, 0},
        RealCase{"-.", false, 0},
        RealCase{"e5", false, 0},
        RealCase{"E5", false, 0},
        RealCase{".e5", false, 0},
        RealCase{"1e", false, 0},
        RealCase{"1E+", false, 0},
        RealCase{"1e-", false, 0},
        RealCase{"1e1.5", false, 0},
        RealCase{"1.2.3", false, 0},
        RealCase{"--1", false, 0},
        RealCase{"+-1", false, 0},
        RealCase{"1-", false, 0},
        RealCase{"12a", false, 0},
        RealCase{"abc", false, 0},
        RealCase{"1,5", false, 0},
        RealCase{"1 5", false, 0},
        RealCase{"1 ", false, 0},
        RealCase{"inf", false, 0},
        RealCase{"INF", false, 0},
        RealCase{"-inf", false, 0},
        RealCase{"Infinity", false, 0},
        RealCase{"nan", false, 0},
        RealCase{"NAN", false, 0},
        RealCase{"0x10", false, 0},
        RealCase{"0X1P3", false, 0},
        RealCase{"0x1p3", false, 0},
        RealCase{"$10", false, 0},
        RealCase{"1e400", false, 0},
        RealCase{"-1e400", false, 0},
        RealCase{"1E5000", false, 0},
        RealCase{"1.8e308", false, 0}));

TEST(Readlib, ParseRealKeepsTheSignOfZeroIrrelevantButValueZero)
{
    double v = 5;
    ASSERT_TRUE(ParseParReal("-0.0", v));
    EXPECT_EQ(v, 0.0);
}

struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class ParseIntTable : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseIntTable, FollowsTheGrammar)
{
    const auto& c = GetParam();
    std::int32_t v = -777;
    const bool ok = ParseParInt(c.text, v);
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    if (ok && c.ok) {
        EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    }
}

INSTANTIATE_TEST_SUITE_P(Readlib, ParseIntTable,
    ::testing::Values(
        IntCase{"0", true, 0},
        IntCase{"12", true, 12},
        IntCase{"-7", true, -7},
        IntCase{"+7", true, 7},
        IntCase{"007", true, 7},
        IntCase{"2147483647", true, 2147483647},
        IntCase{"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
        IntCase{"$1F", true, 31},
        IntCase{"$1f", true, 31},
        IntCase{"$10", true, 16},
        IntCase{"0x10", true, 16},
        IntCase{"0x1f", true, 31},
        IntCase{"$7FFFFFFF", true, 2147483647},
        IntCase{"0x7fffffff", true, 2147483647},
        // not integers
        IntCase{"", false, 0},
        IntCase{"1.0", false, 0},
        IntCase{"1.", false, 0},
        IntCase{".5", false, 0},
        IntCase{"1e3", false, 0},
        IntCase{"1E3", false, 0},
        IntCase{"abc", false, 0},
        IntCase{"12a", false, 0},
        IntCase{"-", false, 0},
        IntCase{"+", false, 0},
        IntCase{"$", false, 0},
        IntCase{"0x", false, 0},
        IntCase{"$G", false, 0},
        IntCase{"1 2", false, 0},
        IntCase{"--1", false, 0},
        IntCase{"2147483648", false, 0},
        IntCase{"-2147483649", false, 0},
        IntCase{"99999999999", false, 0},
        IntCase{"$100000000", false, 0},
        IntCase{"0x100000000", false, 0}));

// ---------------------------------------------------------------- reading a file

class ReadlibFile : public ::testing::Test {
protected:
    void Open(std::string_view bytes, const std::string& name = "test.par")
    {
        path_ = dir_.file(name);
        WriteBytes(path_, bytes);
        OpenParFile(path_);
    }
    void TearDown() override { CloseParFile(); }

    // Reads words until the file is exhausted.
    std::vector<std::string> AllWords()
    {
        std::vector<std::string> words;
        for (int guard = 0; guard < 100000; ++guard) {
            std::string w = ReadWord();
            if (w.empty())
                return words;
            words.push_back(w);
        }
        ADD_FAILURE() << "ReadWord does not end";
        return words;
    }

    TempDir dir_;
    std::string path_;
};

TEST_F(ReadlibFile, ReadWordSkipsBlankAndCommentLines)
{
    Open("// header\r\n\r\n   \r\n,;\t\r\nVERSION 1.0 // c\r\n\r\nwing\r\n");
    EXPECT_EQ(ReadWord(), "VERSION");
    EXPECT_EQ(CurrentLineNo(), 5);
    EXPECT_EQ(ReadWord(), "1.0");
    EXPECT_EQ(CurrentLineNo(), 5);
    EXPECT_EQ(ReadWord(), "WING");
    EXPECT_EQ(CurrentLineNo(), 7);
    EXPECT_EQ(ReadWord(), "");
    EXPECT_TRUE(ParFileExhausted());
}

TEST_F(ReadlibFile, MixedSeparatorsAcrossTheFile)
{
    Open("0.25, 1.5;2\t3\n");
    EXPECT_EQ(AllWords(), (std::vector<std::string>{"0.25", "1.5", "2", "3"}));
}

TEST_F(ReadlibFile, WordThenCommentThenNextLine)
{
    Open("wing // note\n1.5//x\nmAin\n");
    EXPECT_EQ(ReadWord(), "WING");
    EXPECT_EQ(ReadWord(), "1.5");
    EXPECT_EQ(CurrentLineNo(), 2);
    EXPECT_EQ(ReadWord(), "MAIN");
    EXPECT_EQ(CurrentLineNo(), 3);
}

TEST_F(ReadlibFile, LfAndCrLfLineEnds)
{
    Open("a\nb\r\nc\r\n\nd");
    EXPECT_EQ(ReadWord(), "A");
    EXPECT_EQ(CurrentLineNo(), 1);
    EXPECT_EQ(ReadWord(), "B");
    EXPECT_EQ(CurrentLineNo(), 2);
    EXPECT_EQ(ReadWord(), "C");
    EXPECT_EQ(CurrentLineNo(), 3);
    EXPECT_EQ(ReadWord(), "D");
    EXPECT_EQ(CurrentLineNo(), 5);
    EXPECT_EQ(ReadWord(), "");
}

TEST_F(ReadlibFile, ACrWithoutLfIsDropped)
{
    Open("ab\rcd\r\nef\n");
    EXPECT_EQ(ReadWord(), "ABCD");
    EXPECT_EQ(CurrentLineNo(), 1);
    EXPECT_EQ(ReadWord(), "EF");
    EXPECT_EQ(CurrentLineNo(), 2);
}

TEST_F(ReadlibFile, CtrlZEndsTheFile)
{
    Open("a\r\n\x1A" "b\r\nc\r\n");
    EXPECT_EQ(ReadWord(), "A");
    EXPECT_EQ(ReadWord(), "");
    EXPECT_TRUE(ParFileExhausted());
}

TEST_F(ReadlibFile, CtrlZInsideALineEndsTheFileAfterTheTextBeforeIt)
{
    Open("a\r\nb\x1A" "c\r\nd\r\n");
    EXPECT_EQ(ReadWord(), "A");
    EXPECT_EQ(ReadWord(), "B");
    EXPECT_EQ(ReadWord(), "");
}

TEST_F(ReadlibFile, LoneSlashDoesNotStallTheReader)
{
    Open("1/2 / 3/\n/4\n");
    EXPECT_EQ(AllWords(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(ReadlibFile, LongLinesHaveNoLimit)
{
    std::string line = std::string(70000, 'x') + " 5\r\n";
    Open(line + "y\r\n");
    EXPECT_EQ(ReadWord(), std::string(70000, 'X'));
    EXPECT_EQ(ReadInt(), 5);
    EXPECT_EQ(ReadWord(), "Y");
    EXPECT_EQ(CurrentLineNo(), 2);
}

TEST_F(ReadlibFile, PeekThenReadGiveTheSameTokenOnTheSameLine)
{
    Open("\r\n// c\r\n  Motor 1\r\n");
    EXPECT_EQ(PeekWord(), "MOTOR");
    const int line = CurrentLineNo();
    EXPECT_EQ(line, 3);
    EXPECT_EQ(PeekWord(), "MOTOR");
    EXPECT_EQ(CurrentLineNo(), line);
    EXPECT_EQ(ReadWord(), "MOTOR");
    EXPECT_EQ(CurrentLineNo(), line);
    EXPECT_EQ(ReadWord(), "1");
}

TEST_F(ReadlibFile, PeekAtTheEndGivesEmpty)
{
    Open("a\r\n// trailing comment\r\n\r\n");
    EXPECT_EQ(ReadWord(), "A");
    EXPECT_EQ(PeekWord(), "");
    EXPECT_TRUE(ParFileExhausted());
    EXPECT_EQ(ReadWord(), "");
}

TEST_F(ReadlibFile, ConsumingTheLastTokenThenNothingFollows)
{
    Open("1.5\r\n");
    EXPECT_TRUE(NumberFollows());
    EXPECT_EQ(ReadReal(), 1.5);
    EXPECT_EQ(ReadWord(), "");
    EXPECT_FALSE(NumberFollows());
    EXPECT_TRUE(ParFileExhausted());
}

TEST_F(ReadlibFile, NumberFollowsConsumesNothing)
{
    Open("1 x .5 $10 . 1e400 0x10 -3\r\n");
    EXPECT_TRUE(NumberFollows());
    EXPECT_TRUE(NumberFollows());
    EXPECT_EQ(ReadWord(), "1");
    EXPECT_FALSE(NumberFollows());
    EXPECT_EQ(ReadWord(), "X");
    EXPECT_TRUE(NumberFollows());
    EXPECT_EQ(ReadWord(), ".5");
    EXPECT_FALSE(NumberFollows()) << "$10 is an integer but not a real";
    EXPECT_EQ(ReadWord(), "$10");
    EXPECT_FALSE(NumberFollows());
    EXPECT_EQ(ReadWord(), ".");
    EXPECT_FALSE(NumberFollows()) << "1e400 overflows a double";
    EXPECT_EQ(ReadWord(), "1E400");
    EXPECT_FALSE(NumberFollows());
    EXPECT_EQ(ReadWord(), "0X10");
    EXPECT_TRUE(NumberFollows());
    EXPECT_EQ(ReadInt(), -3);
}

TEST_F(ReadlibFile, ReadIntForms)
{
    Open("12 -7 +7 $1f 0x1f 0X20 2147483647 -2147483648\r\n");
    EXPECT_EQ(ReadInt(), 12);
    EXPECT_EQ(ReadInt(), -7);
    EXPECT_EQ(ReadInt(), 7);
    EXPECT_EQ(ReadInt(), 31);
    EXPECT_EQ(ReadInt(), 31);
    EXPECT_EQ(ReadInt(), 32);
    EXPECT_EQ(ReadInt(), 2147483647);
    EXPECT_EQ(ReadInt(), std::numeric_limits<std::int32_t>::min());
}

TEST_F(ReadlibFile, ReadRealForms)
{
    Open("1 1e-3 .5 5. -2.5E2 0.1 1/2\r\n");
    EXPECT_EQ(ReadReal(), 1.0);
    EXPECT_DOUBLE_EQ(ReadReal(), 0.001);
    EXPECT_EQ(ReadReal(), 0.5);
    EXPECT_EQ(ReadReal(), 5.0);
    EXPECT_EQ(ReadReal(), -250.0);
    EXPECT_DOUBLE_EQ(ReadReal(), 0.1);
    EXPECT_EQ(ReadReal(), 1.0);
    EXPECT_EQ(ReadReal(), 2.0);
}

std::string IntError(const std::string& title, int line)
{
    return "Error in file " + title + "\r\nInteger value expected on line " + std::to_string(line) +
           "\r\nInitializing with default values";
}

std::string RealError(const std::string& title, int line)
{
    return "Error in file " + title + "\r\nReal value expected on line " + std::to_string(line) +
           "\r\nInitializing with default values";
}

struct NumberErrorCase {
    const char* name;
    std::string file;
    int goodInts;   // ReadInt calls that succeed first
    int goodReals;  // then ReadReal calls that succeed
    bool failOnInt; // the failing call
    int line;
};

void PrintTo(const NumberErrorCase& c, std::ostream* os) { *os << c.name; }

class ReadlibNumberErrors : public ReadlibFile, public ::testing::WithParamInterface<NumberErrorCase> {};

TEST_P(ReadlibNumberErrors, RaiseTheMessageWithTheLineNumberAndClose)
{
    const auto& c = GetParam();
    Open(c.file, "errors.par");
    for (int i = 0; i < c.goodInts; ++i) {
        ASSERT_NO_THROW(ReadInt());
    }
    for (int i = 0; i < c.goodReals; ++i) {
        ASSERT_NO_THROW(ReadReal());
    }
    try {
        if (c.failOnInt)
            ReadInt();
        else
            ReadReal();
        ADD_FAILURE() << "no error raised";
    } catch (const EParFileError& e) {
        EXPECT_EQ(std::string(e.what()), c.failOnInt ? IntError("errors.par", c.line) : RealError("errors.par", c.line));
    }
    // The file is closed before the error is raised; title and line number stay.
    EXPECT_TRUE(ParFileExhausted());
    EXPECT_EQ(ReadWord(), "");
    EXPECT_EQ(CurrentLineNo(), c.line);
    EXPECT_EQ(CurrentFileName(), "errors.par");
}

INSTANTIATE_TEST_SUITE_P(Readlib, ReadlibNumberErrors,
    ::testing::Values(
        NumberErrorCase{"IntWithPoint", "1\r\n2\r\n1.0\r\n", 2, 0, true, 3},
        NumberErrorCase{"IntWord", "abc\r\n", 0, 0, true, 1},
        NumberErrorCase{"IntExponent", "\r\n\r\n1e3\r\n", 0, 0, true, 3},
        NumberErrorCase{"IntOverflow", "2147483648\r\n", 0, 0, true, 1},
        NumberErrorCase{"IntAtEndOfFile", "1\r\n2\r\n", 2, 0, true, 2},
        NumberErrorCase{"IntAtEndAfterBlankLines", "1\r\n\r\n  \r\n", 1, 0, true, 3},
        NumberErrorCase{"IntInEmptyFile", "", 0, 0, true, 0},
        NumberErrorCase{"RealWord", "1 2.5\r\n\r\nx\r\n", 1, 1, false, 3},
        NumberErrorCase{"RealHex", "$10\r\n", 0, 0, false, 1},
        NumberErrorCase{"RealInf", "inf\r\n", 0, 0, false, 1},
        NumberErrorCase{"RealNan", "1\r\nNaN\r\n", 0, 1, false, 2},
        NumberErrorCase{"RealOverflow", "1e400\r\n", 0, 0, false, 1},
        NumberErrorCase{"RealPointOnly", ".\r\n", 0, 0, false, 1},
        NumberErrorCase{"RealAtEndOfFile", "1.5 2.5\r\n// end\r\n", 0, 2, false, 2},
        NumberErrorCase{"RealAfterCommentLines", "1\r\n// a\r\n// b\r\nfoo // c\r\n", 0, 1, false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadlibFile, OpenErrorNamesTheFileTitle)
{
    const std::string missing = dir_.file("missing.par");
    try {
        OpenParFile(missing);
        ADD_FAILURE() << "no error raised";
    } catch (const EParFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: Could not open file missing.par");
    }
    EXPECT_TRUE(ParFileExhausted());
    EXPECT_EQ(CurrentFileName(), "missing.par");
    EXPECT_EQ(CurrentLineNo(), 0);
    EXPECT_EQ(ReadWord(), "");
    EXPECT_EQ(PeekWord(), "");
    EXPECT_FALSE(NumberFollows());
}

TEST_F(ReadlibFile, OpenResetsTheState)
{
    Open("a b\r\nc d\r\n", "first.par");
    EXPECT_EQ(ReadWord(), "A");
    EXPECT_EQ(ReadWord(), "B");
    EXPECT_EQ(ReadWord(), "C");
    EXPECT_EQ(CurrentLineNo(), 2);
    Open("x\r\n", "second.par");
    EXPECT_FALSE(ParFileExhausted());
    EXPECT_EQ(CurrentLineNo(), 0);
    EXPECT_EQ(CurrentFileName(), "second.par");
    EXPECT_EQ(ReadWord(), "X");  // nothing of the first file's buffer is left
    EXPECT_EQ(CurrentLineNo(), 1);
    EXPECT_EQ(ReadWord(), "");
}

TEST_F(ReadlibFile, CurrentFileNameIsTheTitleOfTheOpenedPath)
{
    Open("x\r\n", "My Model.par");
    EXPECT_EQ(CurrentFileName(), "My Model.par");
}

TEST_F(ReadlibFile, AfterCloseEverythingIsEmpty)
{
    Open("a b c\r\n");
    EXPECT_EQ(ReadWord(), "A");
    CloseParFile();
    EXPECT_TRUE(ParFileExhausted());
    EXPECT_EQ(ReadWord(), "");
    EXPECT_EQ(PeekWord(), "");
    EXPECT_FALSE(NumberFollows());
    std::string text = "junk";
    EXPECT_FALSE(ReadUntil(text, "ENDINFO"));
    EXPECT_EQ(text, "");
    EXPECT_EQ(CurrentLineNo(), 1);
    EXPECT_EQ(CurrentFileName(), "test.par");
}

TEST_F(ReadlibFile, ReadAfterCloseRaisesTheNumberErrorWithTheLastLine)
{
    Open("a\r\nb\r\n");
    EXPECT_EQ(ReadWord(), "A");
    CloseParFile();
    EXPECT_THROW(ReadInt(), EParFileError);
}

TEST_F(ReadlibFile, NotExhaustedWhileTokensRemain)
{
    Open("a\r\n");
    EXPECT_FALSE(ParFileExhausted());
    EXPECT_EQ(ReadWord(), "A");
    EXPECT_EQ(ReadWord(), "");
    EXPECT_TRUE(ParFileExhausted());
}

// ---------------------------------------------------------------- ReadUntil

TEST_F(ReadlibFile, ReadUntilKeepsTextAroundTheTerminator)
{
    Open("INFO\r\nabc\r\nx endinfo y\r\n");
    EXPECT_EQ(ReadWord(), "INFO");
    std::string text;
    EXPECT_TRUE(ReadUntil(text, "ENDINFO"));
    EXPECT_EQ(text, "");  // the rest of the keyword's own line
    EXPECT_EQ(CurrentLineNo(), 2);
    EXPECT_TRUE(ReadUntil(text, "ENDINFO"));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(CurrentLineNo(), 3);
    EXPECT_FALSE(ReadUntil(text, "ENDINFO"));
    EXPECT_EQ(text, "x ");
    EXPECT_EQ(CurrentLineNo(), 3);
    // ' y' is left in the line buffer.
    EXPECT_EQ(ReadWord(), "Y");
    EXPECT_EQ(CurrentLineNo(), 3);
    EXPECT_EQ(ReadWord(), "");
}

TEST_F(ReadlibFile, ReadUntilKeepsTheLineAsItIs)
{
    Open("INFO  Model, by // X\r\n  a, b;\tc // d \r\n\r\n\xE4\xF6\xFC\xC4\xB0 mixed Case\r\nEndInfo\r\nMAIN\r\n");
    EXPECT_EQ(ReadWord(), "INFO");
    std::vector<std::string> lines;
    std::string text;
    while (ReadUntil(text, "ENDINFO"))
        lines.push_back(text);
    EXPECT_EQ(lines, (std::vector<std::string>{"  Model, by // X", "  a, b;\tc // d ", "", "\xE4\xF6\xFC\xC4\xB0 mixed Case"}));
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadWord(), "MAIN");
    EXPECT_EQ(CurrentLineNo(), 6);
}

TEST_F(ReadlibFile, ReadUntilFindsTheTerminatorAnywhereWithoutRegardToCase)
{
    Open("a\r\nxxEnDiNfOyy 5\r\n");
    EXPECT_EQ(ReadWord(), "A");
    std::string text;
    EXPECT_TRUE(ReadUntil(text, "ENDINFO"));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ReadUntil(text, "ENDINFO"));
    EXPECT_EQ(text, "xx");
    EXPECT_EQ(ReadWord(), "YY");
    EXPECT_EQ(ReadInt(), 5);
}

TEST_F(ReadlibFile, ReadUntilOnTheKeywordLine)
{
    Open("INFO ENDINFO 7\r\n");
    EXPECT_EQ(ReadWord(), "INFO");
    std::string text = "junk";
    EXPECT_FALSE(ReadUntil(text, "ENDINFO"));
    EXPECT_EQ(text, " ");
    EXPECT_EQ(ReadInt(), 7);
}

TEST_F(ReadlibFile, ReadUntilWithoutTerminatorHandsBackTheLastLineWithFalse)
{
    Open("INFO\r\na\r\nb\r\nlast\r\n");
    EXPECT_EQ(ReadWord(), "INFO");
    std::vector<std::string> lines;
    std::string text;
    while (ReadUntil(text, "ENDINFO"))
        lines.push_back(text);
    EXPECT_EQ(lines, (std::vector<std::string>{"", "a", "b"}));
    EXPECT_EQ(text, "last");
    EXPECT_TRUE(ParFileExhausted());
    EXPECT_EQ(CurrentLineNo(), 4);
    EXPECT_EQ(ReadWord(), "");
}

TEST_F(ReadlibFile, ReadUntilWithoutTerminatorNoFinalLineEnd)
{
    Open("INFO\r\na\r\nlast");
    EXPECT_EQ(ReadWord(), "INFO");
    std::string text;
    EXPECT_TRUE(ReadUntil(text, "ENDINFO"));
    EXPECT_TRUE(ReadUntil(text, "ENDINFO"));
    EXPECT_EQ(text, "a");
    EXPECT_FALSE(ReadUntil(text, "ENDINFO"));
    EXPECT_EQ(text, "last");
    EXPECT_TRUE(ParFileExhausted());
}

}  // namespace
