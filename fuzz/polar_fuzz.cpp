// The polar import on any text: the first byte picks the aspect ratio among
// the edge values a user or the command line can give, the rest is the file.
// A refusal (EPolarImportError) is fine; anything else the import returns must
// be a polar the editor can save: finite values, angles rising and within
// -180 ... 180, no more rows than a polar holds.
#include "polar_import.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>

namespace {

const double AspectRatios[] = {
    std::numeric_limits<double>::denorm_min(), 1e-300, 1e-6, 0.1, 1, 2, 10, 49.999999, 50,
    std::nextafter(50.0, 100.0), 1000, 1e300, std::numeric_limits<double>::max(),
};

[[noreturn]] void Find(const char* what, int row)
{
    std::fprintf(stderr, "polar_fuzz: %s (row %d)\n", what, row);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const double aspectRatio = AspectRatios[data[0] % std::size(AspectRatios)];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    TPolarImport imported;
    try {
        imported = ImportAirfoilPolarText(text, "fuzz.txt", aspectRatio);
    } catch (const EPolarImportError&) {
        return 0;
    }
    const Polar& p = imported.Result;
    if (p.RowCount < 2 || p.RowCount > MaxPolarPoints)
        Find("row count out of range", p.RowCount);
    for (int i = 0; i < p.RowCount; ++i) {
        if (!std::isfinite(p.Alpha[i]) || !std::isfinite(p.Ca[i]) || !std::isfinite(p.Cw[i]) || !std::isfinite(p.Cm[i]))
            Find("a value that is not finite", i);
        if (p.Alpha[i] < -180 || p.Alpha[i] > 180)
            Find("an angle outside -180 ... 180", i);
        if (i > 0 && !(p.Alpha[i] > p.Alpha[i - 1]))
            Find("angles not rising", i);
    }
    if (!std::isfinite(p.UpperStall) || !std::isfinite(p.LowerStall))
        Find("a stall angle that is not finite", 0);
    return 0;
}
