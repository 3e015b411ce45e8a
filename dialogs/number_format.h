// How every dialog shows and reads numbers: five significant digits in
// general format with the decimal separator of the user's locale. The digits
// come from the parameter file writer, so a value shows in a dialog exactly as
// it will be saved, only the separator differing.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A text that is not a number of the expected form; what() is the message
// for the user, naming the text.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decimal separator of the user's locale as Qt reports it.
QChar DecimalSeparator();
// Overrides the separator (tests); QChar() returns to the locale's.
void SetDecimalSeparator(QChar separator);

// value in general format with 5 significant digits and the locale's separator.
QString FloatToStr(double value);
// The widest texts FloatToStr gives in the locale's separator: a sign, five
// significant digits and an exponent, or the longest fixed form. Every edit
// that shows a number is wide enough for each of them.
QStringList WidestNumberTexts();
// value as plain decimal digits.
QString IntToStr(long long value);

// A decimal number with optional sign, the locale's separator and an optional
// exponent (E or e). Raises EConvertError "'text' is not a valid floating
// point value" for anything else, the empty text and overflow included.
double StrToFloat(const QString& text);
// A whole number with optional sign that fits 32 bits. Raises EConvertError
// "'text' is not a valid integer value" for anything else.
int StrToInt(const QString& text);
