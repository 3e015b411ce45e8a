#include "flight_analysis_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

// A round step for about `count` ticks over span.
double TickStep(double span, int count)
{
    if (!(span > 0))
        return 1;
    const double raw = span / count;
    const double unit = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double f : {1.0, 2.0, 5.0, 10.0})
        if (raw <= f * unit)
            return f * unit;
    return 10 * unit;
}

// Linear mapping of a value range onto a pixel range.
struct TScale {
    double lo = 0, hi = 1;
    double from = 0, to = 1;
    double operator()(double v) const { return hi > lo ? from + (v - lo) / (hi - lo) * (to - from) : from; }
};

QColor StallQColour(double margin)
{
    const TStallColour c = StallColour(margin);
    return QColor(c.Red, c.Green, c.Blue);
}

void DrawAxisTicks(QPainter& p, const TScale& s, bool horizontal, double at, bool labelsBefore)
{
    const double step = TickStep(s.hi - s.lo, 6);
    const QFontMetrics fm = p.fontMetrics();
    for (double v = std::ceil(s.lo / step) * step; v <= s.hi + step * 1e-9; v += step) {
        const QString text = QString::number(std::abs(v) < step * 1e-9 ? 0.0 : v, 'g', 4);
        const double px = s(v);
        if (horizontal) {
            p.drawLine(QPointF(px, at), QPointF(px, at + 4));
            p.drawText(QPointF(px - fm.horizontalAdvance(text) / 2.0, at + 4 + fm.ascent()), text);
        } else {
            p.drawLine(QPointF(at, px), QPointF(at + (labelsBefore ? -4 : 4), px));
            const double x = labelsBefore ? at - 6 - fm.horizontalAdvance(text) : at + 6;
            p.drawText(QPointF(x, px + fm.ascent() / 2.0 - 1), text);
        }
    }
}

// A plot of the window's result at the row it shows: a white field with a
// framed area for the curves, room around it for the axes.
class TPlot : public QWidget {
public:
    TPlot(QWidget* parent, const char* name, int minimumHeight, const TFlightAnalysis& result, const int& row)
        : QWidget(parent), FResult(result), FRow(row)
    {
        setObjectName(QString::fromLatin1(name));
        setMinimumSize(420, minimumHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        const QRectF area(56, 24, width() - 112, height() - 56);
        p.setPen(Qt::black);
        p.drawRect(area);
        Draw(p, area);
    }
    virtual void Draw(QPainter& p, const QRectF& area) = 0;

    const TFlightAnalysis& FResult;
    const int& FRow;
};

// Sink and glide ratio against speed; speeds that do not trim are red
// crosses on the axis.
class TGlidePlot : public TPlot {
public:
    TGlidePlot(QWidget* parent, const TFlightAnalysis& result, const int& row)
        : TPlot(parent, "GlidePlot", 220, result, row)
    {
    }

protected:
    void Draw(QPainter& p, const QRectF& area) override
    {
        const std::vector<TTrimPoint>& t = FResult.Table;
        if (t.empty()) {
            p.drawText(area, Qt::AlignCenter, QStringLiteral("No glide to show."));
            return;
        }
        double sinkMax = 0, ratioMax = 0;
        for (const TTrimPoint& r : t)
            if (r.Trimmed) {
                sinkMax = std::max(sinkMax, r.Sink);
                ratioMax = std::max(ratioMax, r.GlideRatio);
            }
        const TScale x{t.front().Speed, t.back().Speed, area.left(), area.right()};
        const TScale sink{0, sinkMax > 0 ? sinkMax * 1.05 : 1, area.bottom(), area.top()};
        const TScale ratio{0, ratioMax > 0 ? ratioMax * 1.05 : 1, area.bottom(), area.top()};
        DrawAxisTicks(p, x, true, area.bottom(), false);
        const QColor sinkColour(30, 80, 200), ratioColour(20, 140, 60);
        p.setPen(sinkColour);
        DrawAxisTicks(p, sink, false, area.left(), true);
        p.drawText(QPointF(4, 14), QStringLiteral("sink [m/s]"));
        p.setPen(ratioColour);
        DrawAxisTicks(p, ratio, false, area.right(), false);
        const QString ratioCaption = QStringLiteral("glide ratio");
        p.drawText(QPointF(width() - 4 - p.fontMetrics().horizontalAdvance(ratioCaption), 14), ratioCaption);
        p.setPen(Qt::black);
        p.drawText(QPointF(area.center().x() - 30, height() - 4), QStringLiteral("speed [m/s]"));

        auto curve = [&](const TScale& y, auto figure, const QColor& colour) {
            QPainterPath path;
            bool open = false;
            for (const TTrimPoint& r : t) {
                if (!r.Trimmed) {
                    open = false;
                    continue;
                }
                const QPointF pt(x(r.Speed), y(figure(r)));
                open ? path.lineTo(pt) : path.moveTo(pt);
                open = true;
            }
            p.setPen(QPen(colour, 2));
            p.drawPath(path);
        };
        curve(sink, [](const TTrimPoint& r) { return r.Sink; }, sinkColour);
        curve(ratio, [](const TTrimPoint& r) { return r.GlideRatio; }, ratioColour);

        p.setPen(QPen(QColor(200, 30, 30), 2));
        for (const TTrimPoint& r : t)
            if (!r.Trimmed) {
                const QPointF c(x(r.Speed), area.bottom() - 6);
                p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
                p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
            }
        auto mark = [&](double speed, double y, const QColor& colour, const QString& text) {
            const QPointF c(x(speed), y);
            p.setPen(QPen(colour, 2));
            p.setBrush(Qt::white);
            p.drawEllipse(c, 5, 5);
            p.drawText(c + QPointF(8, -8), text);
        };
        if (FResult.BestGlideRatio)
            mark(*FResult.BestGlideSpeed, ratio(*FResult.BestGlideRatio), ratioColour,
                 QStringLiteral("best glide 1:%1").arg(Fixed(*FResult.BestGlideRatio, 1)));
        if (FResult.MinSink)
            mark(*FResult.MinSinkSpeed, sink(*FResult.MinSink), sinkColour,
                 QStringLiteral("least sink %1 m/s").arg(Fixed(*FResult.MinSink, 2)));
        // The speed whose lift the span plot shows.
        if (FRow >= 0 && FRow < static_cast<int>(t.size())) {
            p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            p.drawLine(QPointF(x(t[FRow].Speed), area.top()), QPointF(x(t[FRow].Speed), area.bottom()));
        }
    }

};

// Lift c·cl of each lifting strip along y at the chosen speed, one bar per
// strip, coloured by the degrees left to its stall.
class TSpanPlot : public TPlot {
public:
    TSpanPlot(QWidget* parent, const TFlightAnalysis& result, const int& row)
        : TPlot(parent, "SpanPlot", 180, result, row)
    {
    }

protected:
    void Draw(QPainter& p, const QRectF& area) override
    {
        const std::vector<TTrimPoint>& t = FResult.Table;
        if (FRow < 0 || FRow >= static_cast<int>(t.size()) || t[FRow].Strips.empty()) {
            p.drawText(area, Qt::AlignCenter, QStringLiteral("No lift to show."));
            return;
        }
        const std::vector<TFlightStrip>& strips = FResult.Model.Strips;
        const std::vector<TStripState>& states = t[FRow].Strips;
        double yLo = 0, yHi = 0, liftLo = 0, liftHi = 0;
        for (std::size_t i = 0; i < strips.size(); ++i) {
            if (strips[i].Fin)
                continue;
            yLo = std::min({yLo, strips[i].Start.y, strips[i].End.y});
            yHi = std::max({yHi, strips[i].Start.y, strips[i].End.y});
            liftLo = std::min(liftLo, states[i].ChordLift);
            liftHi = std::max(liftHi, states[i].ChordLift);
        }
        const TScale x{yLo, yHi, area.left(), area.right()};
        const double pad = (liftHi - liftLo) * 0.05 + 1e-9;
        const TScale y{liftLo - (liftLo < 0 ? pad : 0), liftHi + pad, area.bottom(), area.top()};
        DrawAxisTicks(p, x, true, area.bottom(), false);
        DrawAxisTicks(p, y, false, area.left(), true);
        p.drawText(QPointF(4, 14), QStringLiteral("lift c\u00B7cl [m]"));
        p.drawText(QPointF(area.center().x() - 40, height() - 4), QStringLiteral("span position y [m]"));
        for (std::size_t i = 0; i < strips.size(); ++i) {
            if (strips[i].Fin)
                continue;
            const double a = x(strips[i].Start.y), b = x(strips[i].End.y);
            QColor c = StallQColour(states[i].StallMargin);
            c.setAlpha(200);
            p.setPen(QPen(c.darker(130), 0.5));
            p.setBrush(c);
            p.drawRect(QRectF(QPointF(std::min(a, b), y(states[i].ChordLift)), QPointF(std::max(a, b), y(0))));
        }
        // The key to the colours.
        const double keyX = area.right() + 8;
        p.setPen(Qt::black);
        const struct {
            double margin;
            const char* text;
        } key[] = {{8, "far"}, {3, "3\u00B0"}, {0.2, "near"}, {-1, "stall"}};
        for (int k = 0; k < 4; ++k) {
            const QRectF box(keyX, area.top() + 18 * k, 10, 10);
            p.fillRect(box, StallQColour(key[k].margin));
            p.drawText(QPointF(keyX + 14, box.bottom()), QString::fromUtf8(key[k].text));
        }
    }
};

QString SummaryText(const TFlightAnalysis& a)
{
    QStringList lines;
    for (const std::string& n : a.Notes)
        lines << QString::fromStdString(n);
    if (!a.Problem.empty()) {
        lines.prepend(QStringLiteral("No flight analysis: ") + QString::fromStdString(a.Problem));
        return lines.join(QLatin1Char('\n'));
    }
    QString np = QStringLiteral("Neutral point x %1 m").arg(QString::number(a.Linear.NeutralPointX, 'g', 5));
    if (a.StaticMargin)
        np += QStringLiteral(", static margin %1 % of the mean aerodynamic chord").arg(Fixed(*a.StaticMargin, 1));
    np += QStringLiteral(" (vortex lattice, %1 strips)").arg(a.Model.Strips.size());
    lines.prepend(np);
    QString glide;
    if (a.StallSpeed)
        glide = QStringLiteral("Stall speed %1 m/s").arg(Fixed(*a.StallSpeed, 1));
    if (a.BestGlideRatio)
        glide += QStringLiteral("; best glide 1:%1 at %2 m/s; least sink %3 m/s at %4 m/s")
                     .arg(Fixed(*a.BestGlideRatio, 1), Fixed(*a.BestGlideSpeed, 1), Fixed(*a.MinSink, 2),
                          Fixed(*a.MinSinkSpeed, 1));
    if (!glide.isEmpty())
        lines.insert(1, glide);
    lines.insert(std::min<qsizetype>(2, lines.size()),
                 a.PitchChannel ? QStringLiteral("Trimmed with ") + QString::fromStdString(a.PitchChannelSource)
                                : QStringLiteral("No pitch control: ") + QString::fromStdString(a.PitchChannelSource));
    if (!a.TrimProblem.empty())
        lines << QString::fromStdString(a.TrimProblem);
    return lines.join(QLatin1Char('\n'));
}

QString RowText(const TFlightAnalysis& a, int row)
{
    if (row < 0 || row >= static_cast<int>(a.Table.size()))
        return QString();
    const TTrimPoint& r = a.Table[row];
    QString text = QStringLiteral("%1 m/s: ").arg(Fixed(r.Speed, 1));
    if (!r.Trimmed)
        return text + QStringLiteral("does not trim (") + QString::fromStdString(r.NoTrim) + QLatin1Char(')');
    return text + QStringLiteral("angle of attack %1\u00B0, pitch control %2 % (%3\u00B0), glide 1:%4, sink %5 m/s")
                      .arg(Fixed(r.Alpha, 1), Fixed(r.Control * 100, 0), Fixed(r.Deflection, 1),
                           Fixed(r.GlideRatio, 1), Fixed(r.Sink, 2));
}

}  // namespace

TFlightAnalysisWindow::TFlightAnalysisWindow(QWidget* parent, TDocument& document)
    : QWidget(parent, Qt::Tool),
      FDocument(document),
      FRun(
          this,
          [this](TFlightAnalysis result) {
              Progress->hide();
              ShowResult(std::move(result));
          },
          [this](double share) { Progress->setValue(static_cast<int>(share * 1000)); })
{
    setObjectName(QStringLiteral("FlightAnalysis"));
    setWindowTitle(QStringLiteral("Flight analysis"));
    auto* layout = new QVBoxLayout(this);
    Summary = new QLabel(this);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Summary->setWordWrap(true);
    layout->addWidget(Summary);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 1000);
    Progress->setTextVisible(false);
    Progress->setMaximumHeight(8);
    Progress->hide();
    layout->addWidget(Progress);
    GlidePlot = new TGlidePlot(this, FResult, FRow);
    layout->addWidget(GlidePlot, 3);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(QStringLiteral("Lift along the span at"), this));
    SpeedSlider = new QSlider(Qt::Horizontal, this);
    SpeedSlider->setObjectName(QStringLiteral("SpeedSlider"));
    SpeedSlider->setRange(0, 0);
    speedRow->addWidget(SpeedSlider, 1);
    layout->addLayout(speedRow);
    SpeedText = new QLabel(this);
    layout->addWidget(SpeedText);
    SpanPlot = new TSpanPlot(this, FResult, FRow);
    layout->addWidget(SpanPlot, 2);
    connect(SpeedSlider, &QSlider::valueChanged, this, [this](int row) { ShowSpeed(row); });
    connect(&FDocument, &TDocument::Changed, this, &TFlightAnalysisWindow::DocumentChanged);
    resize(640, 640);
}

TFlightAnalysisWindow::~TFlightAnalysisWindow() = default;

void TFlightAnalysisWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Changes made while it was hidden were not analysed.
    Refresh();
}

void TFlightAnalysisWindow::DocumentChanged(const TChange& change)
{
    if (change.TouchesData() && isVisible())
        Refresh();
}

void TFlightAnalysisWindow::Refresh()
{
    if (!FRun.Running()) {
        Progress->setValue(0);
        Progress->show();
    }
    FRun.Start(FDocument.ModelData);
}

void TFlightAnalysisWindow::ShowResult(TFlightAnalysis result)
{
    // Keep the speed the user looked at, as near as the new table allows.
    const double speed = FRow < static_cast<int>(FResult.Table.size()) && !FResult.Table.empty()
                             ? FResult.Table[FRow].Speed
                             : 0;
    FResult = std::move(result);
    Summary->setText(SummaryText(FResult));
    // At first the speed of best glide.
    const double wanted = speed > 0 ? speed : FResult.BestGlideSpeed.value_or(0);
    const int row = NearestRow(FResult, wanted);
    const QSignalBlocker block(SpeedSlider);
    SpeedSlider->setRange(0, std::max(0, static_cast<int>(FResult.Table.size()) - 1));
    SpeedSlider->setValue(row);
    ShowSpeed(row);
}

void TFlightAnalysisWindow::ShowSpeed(int row)
{
    FRow = std::clamp(row, 0, std::max(0, static_cast<int>(FResult.Table.size()) - 1));
    SpeedText->setText(RowText(FResult, FRow));
    GlidePlot->update();
    SpanPlot->update();
    if (Shown)
        Shown();
}
