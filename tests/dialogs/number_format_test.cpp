#include "number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Every test states the separator it expects; the machine's locale decides nothing.
class NumberFormat : public ::testing::TestWithParam<QChar> {
protected:
    void SetUp() override { SetDecimalSeparator(GetParam()); }
    void TearDown() override { SetDecimalSeparator(QChar()); }
    QString Sep(const char* pointText) const { return QString::fromLatin1(pointText).replace(u'.', GetParam()); }
};

struct ShowCase {
    const char* name;
    double value;
    const char* text;  // with a point standing for the separator
};

const ShowCase kShowCases[] = {
    {"half", 0.5, "0.5"},
    {"rounds to five digits", 1234.567, "1234.6"},
    {"small fixed", 0.00012, "0.00012"},
    {"large goes scientific", 123456, "1.2346E5"},
    {"tiny goes scientific", 0.00005, "5E-5"},
    {"zero", 0, "0"},
    {"negative", -2.5, "-2.5"},
    {"exponent five stays fixed", 99999, "99999"},
};

TEST_P(NumberFormat, ShowsFiveSignificantDigitsWithTheSeparator)
{
    for (const ShowCase& c : kShowCases)
        EXPECT_EQ(FloatToStr(c.value), Sep(c.text)) << c.name;
}

TEST_P(NumberFormat, ReadsWhatItShows)
{
    for (const ShowCase& c : kShowCases)
        EXPECT_EQ(FloatToStr(StrToFloat(Sep(c.text))), Sep(c.text)) << c.name;
    EXPECT_EQ(StrToFloat(Sep("+1.5e2")), 150.0);
    EXPECT_EQ(StrToFloat(Sep(".5")), 0.5);
    EXPECT_EQ(StrToFloat(Sep("5.")), 5.0);
    EXPECT_EQ(StrToFloat(QStringLiteral("1E-400")), 0.0);
}

TEST_P(NumberFormat, RefusesWhatIsNotAFloat)
{
    const QChar other = GetParam() == u'.' ? u',' : u'.';
    for (const QString& text : {QString(), QStringLiteral("abc"), QStringLiteral("1e"), QStringLiteral("-"),
                                QStringLiteral("inf"), QStringLiteral("nan"), QStringLiteral("0x10"),
                                QStringLiteral(" 1"), QStringLiteral("1 "), QStringLiteral("1e999"),
                                QStringLiteral("-1E400"), QString(QStringLiteral("0%15")).arg(other)}) {
        try {
            StrToFloat(text);
            ADD_FAILURE() << "accepted '" << text.toStdString() << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), "'" + text.toStdString() + "' is not a valid floating point value");
        }
    }
}

// A value too small for a double reads as zero of its sign, however it is
// written; one too large is refused, however it is written.
TEST_P(NumberFormat, OneRuleForValuesBeyondADouble)
{
    const QString zeros(330, u'0');
    const struct {
        QString text;
        double zero;  // 0 or -0: read as that; NaN: refused
    } cases[] = {
        {QStringLiteral("1e-400"), 0.0},
        {Sep("0.") + zeros + QStringLiteral("1"), 0.0},
        {QStringLiteral("-") + Sep("0.") + zeros + QStringLiteral("1"), -0.0},
        {Sep("0.00001e-320"), 0.0},
        {QStringLiteral("1") + zeros, std::nan("")},
        {Sep("0.001e312"), std::nan("")},
        {QStringLiteral("1e99999999999999999999"), std::nan("")},
        {QStringLiteral("1e-99999999999999999999"), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        if (std::isnan(c.zero)) {
            EXPECT_THROW(StrToFloat(c.text), EConvertError);
            continue;
        }
        const double value = StrToFloat(c.text);
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(std::signbit(value), std::signbit(c.zero));
    }
    // Below the smallest normal double lie values a double still holds.
    EXPECT_EQ(StrToFloat(Sep("4.9e-324")), std::numeric_limits<double>::denorm_min());
}

INSTANTIATE_TEST_SUITE_P(Separators, NumberFormat, ::testing::Values(QChar(u'.'), QChar(u',')),
                         [](const auto& info) { return info.param == u'.' ? "Point" : "Comma"; });

TEST(IntegerFormat, ReadsWholeNumbersThatFit32Bits)
{
    EXPECT_EQ(StrToInt(QStringLiteral("42")), 42);
    EXPECT_EQ(StrToInt(QStringLiteral("-7")), -7);
    EXPECT_EQ(StrToInt(QStringLiteral("+2147483647")), 2147483647);
    EXPECT_EQ(StrToInt(QStringLiteral("-2147483648")), std::numeric_limits<int>::min());
    for (const char* text : {"", "1.0", "abc", "2147483648", "99999999999999999999", "+", "1e3"}) {
        try {
            StrToInt(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), std::string("'") + text + "' is not a valid integer value");
        }
    }
    EXPECT_EQ(IntToStr(-12), QStringLiteral("-12"));
}

}  // namespace
