#include "flight_models.h"

namespace {

std::unique_ptr<TModelData> Empty(double mass)
{
    auto m = std::make_unique<TModelData>();
    SetProgramStartDefaults(*m);
    SetNewOpenDefaults(*m);
    m->Mass = mass;
    m->PolarCount = 0;
    InitNewProfil(*m);
    return m;
}

// A half wing given strip by strip: side 1 the right half from the root, -1
// the left one from its tip, as the wing dialog's Mirror leaves it.
Wing Half(int side, double x, double z, double halfSpan, int strips, double root, double tip, double flap, int channel,
          double from = 0)
{
    Wing w;
    SetInsertDefaults(w);
    w.Position = {x, side * (from + halfSpan / 2), z};
    w.XDirection = {1, 0, 0};
    w.YDirection = {0, 1, 0};
    w.Span = halfSpan;
    w.AutoElements = false;
    w.ElementCount = strips;
    w.PolarNumber = 1;
    for (int k = 0; k < strips; ++k) {
        const int slot = side > 0 ? k : strips - 1 - k;
        const double mid = (k + 0.5) / strips;  // from the root
        WingElement& e = w.Elements[slot];
        e = WingElement{};
        e.RelativeStart = side > 0 ? double(k) / strips : 1 - double(k + 1) / strips;
        e.Chord = root + (tip - root) * mid;
        e.AngleOfAttack = 1;
        e.FlapChord = flap * e.Chord;
        e.MaxDeflection = flap > 0 ? 15 : 0;
        e.Channel = static_cast<std::uint8_t>(channel);
        e.ChordDirection = {1, 0, 0};
    }
    return w;
}

}  // namespace

std::unique_ptr<TModelData> TypicalGlider()
{
    auto m = Empty(1.2);
    for (const int side : {-1, 1}) {
        m->Wings[m->WingCount++] = Half(side, 0, 0, 0.75, 60, 0.22, 0.17, 0, 0);
        m->Wings[m->WingCount++] = Half(side, 0, 0, 0.75, 60, 0.17, 0.12, 0, 0, 0.75);
    }
    for (const int side : {-1, 1}) {
        Wing t = Half(side, -0.9, -0.05, 0.35, 20, 0.12, 0.09, 0.3, 2);
        for (int k = 0; k < 20; ++k)
            t.Elements[k].AngleOfAttack = -1;
        m->Wings[m->WingCount++] = t;
    }
    Wing fin = Half(1, -0.95, -0.1, 0.25, 20, 0.14, 0.1, 0.3, 4);
    fin.YDirection = {0, 0, -1};
    fin.Position = {-0.95, 0, -0.125};
    m->Wings[m->WingCount++] = fin;
    m->CenterOfGravity = {-0.03, 0, 0};
    return m;
}

std::unique_ptr<TModelData> FullCapacityWings()
{
    auto m = Empty(20);
    // The last two pairs carry the elevator.
    for (int pair = 0; pair < MaxWings / 2; ++pair)
        for (const int side : {-1, 1})
            m->Wings[m->WingCount++] = Half(side, -0.25 * pair, -0.04 * pair, 1.2, MaxWingElements, 0.2, 0.12,
                                            pair >= MaxWings / 2 - 2 ? 0.3 : 0, 1);
    m->CenterOfGravity = {-1.9, 0, 0};
    return m;
}
