#include "polar_plot.h"

#include <QCheckBox>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

const QColor GridColour(0xA5, 0xA5, 0xA5);
const QColor LiftColour(255, 0, 0);      // clRed
const QColor DragColour(0, 0, 255);      // clBlue
const QColor MomentColour(255, 255, 0);  // clYellow
const QColor PolarColour(0, 128, 0);     // clGreen

// Coefficients far off the scale still give coordinates that fit an int.
constexpr double CoordinateLimit = 1e9;

int ToPixel(double v) { return static_cast<int>(std::clamp(v, -CoordinateLimit, CoordinateLimit)); }

// round to the nearest integer, ties to even (the default rounding mode).
int Round(double v) { return ToPixel(std::nearbyint(v)); }
int Trunc(double v) { return ToPixel(std::trunc(v)); }

// a / m rounded to the nearest integer, halves upward; m > 0.
long long Div(long long a, long long m)
{
    const long long n = 2 * a + m;
    const long long d = 2 * m;
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// A line as a line-to draws it: from `from` up to but not including `to`, one
// pixel per step along the longer axis, the other coordinate rounded. Only the
// pixels inside clip are produced, so a coefficient far off the scale costs
// nothing.
void LineTo(QPainter& painter, QPoint from, QPoint to, const QRect& clip)
{
    const long long dx = to.x() - from.x();
    const long long dy = to.y() - from.y();
    const long long steps = std::max(std::llabs(dx), std::llabs(dy));
    if (steps == 0)
        return;
    // The steps whose major coordinate lies inside the clip rectangle.
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const long long start = alongX ? from.x() : from.y();
    const long long dir = (alongX ? dx : dy) > 0 ? 1 : -1;
    const long long lo = alongX ? clip.left() : clip.top();
    const long long hi = alongX ? clip.right() : clip.bottom();
    long long first = dir > 0 ? lo - start : start - hi;
    long long last = dir > 0 ? hi - start : start - lo;
    first = std::max(first, 0LL);
    last = std::min(last, steps - 1);
    QPolygon points;
    for (long long k = first; k <= last; ++k) {
        const QPoint p(static_cast<int>(from.x() + Div(k * dx, steps)), static_cast<int>(from.y() + Div(k * dy, steps)));
        if (clip.contains(p))
            points << p;
    }
    if (!points.isEmpty())
        painter.drawPoints(points);
}

}  // namespace

TPolarCoefficients EvaluatePolar(const TPlotData& data, double theta)
{
    const int n = std::min<int>(data.Count, MaxPolarPoints);
    if (n <= 0)
        return {};
    const int s = std::clamp<int>(data.SearchStart, 0, n - 1);
    const double* a = data.Angle;
    const auto point = [&](int i) { return TPolarCoefficients{data.Ca[i], data.Cw[i], data.Cm[i]}; };
    const auto between = [&](int j, int k) {
        const double t = (theta - a[j]) / (a[k] - a[j]);
        return TPolarCoefficients{data.Ca[j] + t * (data.Ca[k] - data.Ca[j]), data.Cw[j] + t * (data.Cw[k] - data.Cw[j]),
                                  data.Cm[j] + t * (data.Cm[k] - data.Cm[j])};
    };
    // The searches stop inside the table whatever its order: the first runs
    // only while theta < a[n - 1], the second only while theta > a[0].
    if (theta > a[s]) {
        if (theta >= a[n - 1])
            return point(n - 1);
        int i = s;
        while (theta >= a[i])
            ++i;
        return between(i - 1, i);
    }
    if (theta > a[0]) {
        int i = s;
        while (theta <= a[i])
            --i;
        return between(i, i + 1);
    }
    return point(0);
}

TForm9::TForm9(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Polar"));
    const auto box = [this](const char* caption, int x, void (TForm9::*handler)()) {
        auto* b = new QCheckBox(QString::fromLatin1(caption), this);
        b->setGeometry(x, 4, 46, 17);
        b->setChecked(true);
        // The box covers the grid behind it, as a control on the form does.
        b->setAutoFillBackground(true);
        connect(b, &QCheckBox::clicked, this, handler);
        return b;
    };
    CheckBox1 = box("cl", 232, &TForm9::CheckBox1Click);
    CheckBox2 = box("cd", 280, &TForm9::CheckBox2Click);
    CheckBox3 = box("cm", 328, &TForm9::CheckBox3Click);
    CheckBox4 = box("cl-cd", 376, &TForm9::CheckBox4Click);
    CheckBox4->resize(54, 17);
    resize(696 - FrameWidth, 480 - FrameHeight);
}

void TForm9::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintPlot(painter, OuterWidth(), OuterHeight());
}

void TForm9::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm9::FormPaint() { update(); }
void TForm9::FormResize() { FormPaint(); }
void TForm9::CheckBox1Click() { FormPaint(); }
void TForm9::CheckBox2Click() { FormPaint(); }
void TForm9::CheckBox3Click() { FormPaint(); }
void TForm9::CheckBox4Click() { FormPaint(); }

void TForm9::PaintPlot(QPainter& painter, int w, int h) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect clip(0, 0, std::max(w - FrameWidth, 0), std::max(h - FrameHeight, 0));
    const auto pen = [&painter](const QColor& colour) { painter.setPen(QPen(colour, 0)); };
    const auto line = [&](int x1, int y1, int x2, int y2) { LineTo(painter, {x1, y1}, {x2, y2}, clip); };

    // Background; its right and bottom edges are left out, as a rectangle's are.
    painter.fillRect(QRect(0, 0, std::max(w - 10, 0), std::max(h - 27, 0)), palette().color(QPalette::Window));
    const int mid = (h - 26) / 2;

    // Grid: one line per 10 degrees and per 0.1 of a coefficient.
    pen(GridColour);
    for (int i = 0; i <= 36; ++i) {
        const int x = i * (w - 9) / 36;
        line(x, mid - 200, x, mid + 200);
    }
    for (int i = 0; i <= 40; ++i) {
        const int y = mid - 200 + 10 * i;
        line(0, y, w - 10, y);
    }
    pen(Qt::black);
    line(0, mid, w - 9, mid);
    line((w - 9) / 2, mid - 200, (w - 9) / 2, mid + 200);

    if (PlotData.Count <= 0 || w - 11 < 0)
        return;
    // Column c runs from the angle of c to that of c + 1, so each column's
    // end point is the next one's start and is evaluated only once.
    const auto angle = [w](int c) { return 2.0 * c * std::numbers::pi / (w - 10) - std::numbers::pi; };
    TPolarCoefficients p2 = EvaluatePolar(PlotData, angle(0));
    for (int c = 0; c <= w - 11; ++c) {
        const TPolarCoefficients p1 = p2;
        p2 = EvaluatePolar(PlotData, angle(c + 1));
        if (CheckBox1->isChecked()) {
            pen(LiftColour);
            line(c, mid - Round(100 * p1.Ca), c + 1, mid - Round(100 * p2.Ca));
        }
        if (CheckBox2->isChecked()) {
            pen(DragColour);
            line(c, mid - Round(100 * p1.Cw), c + 1, mid - Round(100 * p2.Cw));
        }
        if (CheckBox3->isChecked()) {
            pen(MomentColour);
            line(c, mid - Round(100 * p1.Cm), c + 1, mid - Round(100 * p2.Cm));
        }
        if (CheckBox4->isChecked()) {
            pen(PolarColour);
            line(Trunc(500 * p1.Cw), mid - Trunc(100 * p1.Ca), Trunc(500 * p2.Cw), mid - Trunc(100 * p2.Ca));
        }
    }
}
