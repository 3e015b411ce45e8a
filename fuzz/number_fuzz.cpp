// The dialogs' number format against itself: any finite double shown with
// either decimal separator reads back within five significant digits, and
// any text either reads as a finite number or is refused with EConvertError.
// The first byte picks the separator, the next eight are the double; the
// whole input after the first byte is also tried as typed text.
#include "number_format.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void Find(const char* what, double value, const QString& text)
{
    std::fprintf(stderr, "number_fuzz: %s: %.17g as '%s'\n", what, value, text.toUtf8().constData());
    std::abort();
}

void RoundTrip(double value)
{
    const QString text = FloatToStr(value);
    double back = 0;
    try {
        back = StrToFloat(text);
    } catch (const EConvertError&) {
        Find("its own text was refused", value, text);
    }
    // Half a unit in the fifth significant digit, and the spacing of the
    // subnormal doubles, where fewer digits than five exist. The largest
    // doubles would round up to 1.7977E308, beyond the double range: they are
    // shown as 1.7976E308, a whole unit off at most.
    const double unit = std::fabs(value) > 1.79765e308 ? 1e-4 : 5e-5;
    const double tolerance = std::fabs(value) * unit + std::numeric_limits<double>::denorm_min();
    if (!(std::fabs(back - value) <= tolerance))
        Find("read back beyond five significant digits", value, text);
}

void Typed(const QString& text)
{
    try {
        const double value = StrToFloat(text);
        if (!std::isfinite(value))
            Find("typed text read as a value that is not finite", value, text);
    } catch (const EConvertError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    SetDecimalSeparator((data[0] & 1) ? QChar(u',') : QChar(u'.'));
    if (size >= 9) {
        double value = 0;
        std::memcpy(&value, data + 1, sizeof value);
        if (std::isfinite(value))
            RoundTrip(value);
    }
    Typed(QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1)));
    return 0;
}
