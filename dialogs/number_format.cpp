#include "number_format.h"

#include "par_writer.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace {

QChar g_separatorOverride;

[[noreturn]] void NotAFloat(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
}

[[noreturn]] void NotAnInteger(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

QChar DecimalSeparator()
{
    if (!g_separatorOverride.isNull())
        return g_separatorOverride;
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 ? point[0] : QChar(u'.');
}

void SetDecimalSeparator(QChar separator) { g_separatorOverride = separator; }

QString FloatToStr(double value)
{
    QString text = QString::fromStdString(FloatText(value));
    const QChar separator = DecimalSeparator();
    if (separator != u'.')
        text.replace(u'.', separator);
    return text;
}

QStringList WidestNumberTexts()
{
    // Digits are equally wide in the fonts dialogs use; an 8 stands for any.
    return {FloatToStr(-8.8888e-88), FloatToStr(-0.00088888), FloatToStr(-888888.0)};
}

QString IntToStr(long long value) { return QString::number(value); }

double StrToFloat(const QString& text)
{
    // Our own grammar check first: from_chars alone would take "inf", "nan"
    // and hexadecimal forms, and knows nothing of the locale's separator.
    const QChar separator = DecimalSeparator();
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.size()));
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            ascii += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < n && IsDigit(text[i])) {
        ascii += static_cast<char>(text[i].unicode());
        ++i, ++mantissaDigits;
    }
    if (i < n && text[i] == separator) {
        ascii += '.';
        ++i;
        while (i < n && IsDigit(text[i])) {
            ascii += static_cast<char>(text[i].unicode());
            ++i, ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        NotAFloat(text);
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ascii += static_cast<char>(text[i++].unicode());
        int exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            ascii += static_cast<char>(text[i].unicode());
            ++i, ++exponentDigits;
        }
        if (exponentDigits == 0)
            NotAFloat(text);
    }
    if (i != n)
        NotAFloat(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // A value beyond the largest double is not a number the model can hold;
    // one too small for a double reads as the nearest tiny value.
    if (ec == std::errc::result_out_of_range) {
        if (std::fabs(value) > 1 || value == 0) {
            // from_chars leaves value unchanged on range errors: decide by the text.
            const std::size_t e = ascii.find('e');
            const bool negativeExponent = e != std::string::npos && e + 1 < ascii.size() && ascii[e + 1] == '-';
            if (!negativeExponent)
                NotAFloat(text);
            return ascii[0] == '-' ? -0.0 : 0.0;
        }
        return value;
    }
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        NotAFloat(text);
    return value;
}

int StrToInt(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == n)
        NotAnInteger(text);
    long long value = 0;
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            NotAnInteger(text);
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 2147483648LL)
            NotAnInteger(text);
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        NotAnInteger(text);
    return static_cast<int>(value);
}
