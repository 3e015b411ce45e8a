#include "model_check_window.h"

#include "par_writer.h"

#include <QFormLayout>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <memory>

namespace {

enum Column { ColSeverity, ColElement, ColField, ColMessage, ColumnCount };

QString Text(const std::string& s) { return QString::fromStdString(s); }
QString Num(double v) { return Text(FloatText(v)); }

QString OneDecimal(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return QString::fromLatin1(buf);
}

QString Plural(int n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// The summary's values, in the order of the captions.
QStringList SummaryTexts(const TBalance& b)
{
    const QString none = QStringLiteral("\u2014");  // an em dash: no value
    const bool wing = b.WingArea > 0;
    const Vector3d& cg = b.CenterOfGravity;
    QString margin = none;
    if (b.StaticMargin) {
        margin = OneDecimal(*b.StaticMargin) + QStringLiteral(" % of the mean aerodynamic chord");
        if (*b.StaticMargin < 0)
            margin += QStringLiteral(": the centre of gravity lies behind the neutral point");
    }
    return {
        Num(b.Mass) + QStringLiteral(" kg"),
        QStringLiteral("x %1, y %2, z %3 m").arg(Num(cg.x), Num(cg.y), Num(cg.z)),
        wing ? Num(b.WingArea * 100) + QStringLiteral(" dm\u00B2") : none,
        wing ? Num(b.Span) + QStringLiteral(" m") : none,
        wing ? Num(b.MeanAerodynamicChord) + QStringLiteral(" m") : none,
        wing ? OneDecimal(b.WingLoading) + QStringLiteral(" g/dm\u00B2") : none,
        b.NeutralPointX ? QStringLiteral("x %1 m").arg(Num(*b.NeutralPointX)) : none + QStringLiteral("  ") + Text(b.NoNeutralPoint),
        margin,
    };
}

// The records of a parameter set: what a check's time grows with.
std::size_t RecordCount(const TModelData& m)
{
    std::size_t n = static_cast<std::size_t>(UsedSlots(m.MotorCount, MaxMotors)) +
                    static_cast<std::size_t>(UsedSlots(m.FuselageCount, MaxFuselages)) +
                    static_cast<std::size_t>(UsedSlots(m.DragCount, MaxDragElements)) +
                    static_cast<std::size_t>(UsedSlots(m.WheelCount, MaxWheels)) +
                    static_cast<std::size_t>(UsedSlots(m.PointCount, MaxCollisionPoints));
    for (int i = 0; i < UsedSlots(m.WingCount, MaxWings); ++i)
        n += 1 + static_cast<std::size_t>(GivenStrips(m.Wings[i]));
    for (int i = 0; i < UsedSlots(m.PolarCount, MaxPolars); ++i)
        n += 1 + static_cast<std::size_t>(UsedSlots(m.Polars[i].RowCount, MaxPolarPoints));
    return n;
}

TModelCheckWindow::TResult CheckNow(const TModelData& model, const std::optional<TModelBox>& box)
{
    return {CheckModel(model, box), SummaryTexts(ComputeBalance(model))};
}

}  // namespace

const QStringList TModelCheckWindow::SummaryCaptions = {
    QStringLiteral("Mass"),
    QStringLiteral("Centre of gravity"),
    QStringLiteral("Wing area"),
    QStringLiteral("Span"),
    QStringLiteral("Mean aerodynamic chord"),
    QStringLiteral("Wing loading"),
    QStringLiteral("Neutral point"),
    QStringLiteral("Static margin"),
};

TModelCheckWindow::TModelCheckWindow(QWidget* parent, TDocument& document, BoundsSource bounds,
                                     SelectElement select)
    : QWidget(parent, Qt::Tool), FDocument(document), FBounds(std::move(bounds)), FSelect(std::move(select))
{
    setObjectName(QStringLiteral("ModelCheck"));
    setWindowTitle(QStringLiteral("Model check"));
    auto* layout = new QVBoxLayout(this);

    auto* summary = new QFormLayout;
    for (const QString& caption : SummaryCaptions) {
        auto* value = new QLabel(this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        summary->addRow(caption + QLatin1Char(':'), value);
        SummaryValues.push_back(value);
    }
    layout->addLayout(summary);

    FindingsGrid = new QTableWidget(0, ColumnCount, this);
    FindingsGrid->setObjectName(QStringLiteral("FindingsGrid"));
    FindingsGrid->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Element"), QStringLiteral("Field"), QStringLiteral("Finding")});
    FindingsGrid->verticalHeader()->hide();
    FindingsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FindingsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FindingsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FindingsGrid->setWordWrap(false);
    FindingsGrid->horizontalHeader()->setSectionResizeMode(ColMessage, QHeaderView::Stretch);
    FindingsGrid->setToolTip(QStringLiteral("Double-click a finding to select its element in the model view."));
    connect(FindingsGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { FindingsGridDblClick(row); });
    layout->addWidget(FindingsGrid, 1);

    CountLabel = new QLabel(this);
    layout->addWidget(CountLabel);

    connect(&FDocument, &TDocument::Changed, this, &TModelCheckWindow::DocumentChanged);
    resize(640, 460);
}

TModelCheckWindow::~TModelCheckWindow() = default;

void TModelCheckWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Changes made while it was hidden were not checked.
    Refresh();
}

void TModelCheckWindow::DocumentChanged(const TChange& change)
{
    if (change.TouchesData() && isVisible())
        Refresh();
}

void TModelCheckWindow::Refresh()
{
    const std::optional<TModelBox> box = FBounds ? FBounds() : std::nullopt;
    if (FRunning) {
        // The running check is out of date: its result is dropped, and the
        // set is checked again once it is back.
        FOvertaken = true;
        return;
    }
    if (RecordCount(FDocument.ModelData) > BackgroundRecords)
        StartBackgroundCheck(box);
    else
        ShowResult(CheckNow(FDocument.ModelData, box));
}

void TModelCheckWindow::StartBackgroundCheck(const std::optional<TModelBox>& box)
{
    // The thread checks a copy: the window's thread goes on changing the set.
    auto snapshot = std::make_shared<const TModelData>(FDocument.ModelData);
    FRunning = true;
    FOvertaken = false;
    auto* watcher = new QFutureWatcher<TResult>(this);
    connect(watcher, &QFutureWatcher<TResult>::finished, this, [this, watcher] {
        watcher->deleteLater();
        FRunning = false;
        if (FOvertaken) {
            FOvertaken = false;
            Refresh();
            return;
        }
        ShowResult(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([snapshot, box] { return CheckNow(*snapshot, box); }));
}

void TModelCheckWindow::ShowResult(TResult result)
{
    if (result.Summary != FSummaryShown) {
        FSummaryShown = result.Summary;
        for (std::size_t i = 0; i < SummaryValues.size(); ++i)
            SummaryValues[i]->setText(result.Summary[static_cast<int>(i)]);
    }
    if (result.Findings != FShown || !FEverShown) {
        FShown = std::move(result.Findings);
        ShowFindings();
    }
    FEverShown = true;
}

void TModelCheckWindow::ShowFindings()
{
    const QIcon errorIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    FindingsGrid->setRowCount(static_cast<int>(FShown.size()));
    int errors = 0;
    for (int row = 0; row < static_cast<int>(FShown.size()); ++row) {
        const TFinding& f = FShown[static_cast<std::size_t>(row)];
        const bool error = f.Severity == TSeverity::Error;
        errors += error ? 1 : 0;
        auto* severity = new QTableWidgetItem(error ? errorIcon : warningIcon,
                                              error ? QStringLiteral("Error") : QStringLiteral("Warning"));
        FindingsGrid->setItem(row, ColSeverity, severity);
        FindingsGrid->setItem(row, ColElement, new QTableWidgetItem(Text(FindingElementText(f))));
        FindingsGrid->setItem(row, ColField, new QTableWidgetItem(Text(f.Field)));
        auto* message = new QTableWidgetItem(Text(f.Message));
        message->setToolTip(Text(f.Message));
        FindingsGrid->setItem(row, ColMessage, message);
    }
    FindingsGrid->resizeColumnsToContents();
    const int warnings = static_cast<int>(FShown.size()) - errors;
    CountLabel->setText(FShown.empty() ? QStringLiteral("No findings.")
                                       : Plural(errors, "error", "errors") + QStringLiteral(", ") +
                                             Plural(warnings, "warning", "warnings") + QLatin1Char('.'));
}

void TModelCheckWindow::FindingsGridDblClick(int row)
{
    if (row < 0 || row >= static_cast<int>(FShown.size()) || !FSelect)
        return;
    const TFinding& f = FShown[static_cast<std::size_t>(row)];
    const ElementKind kind = ElementKindOf(f.Kind);
    if (kind != ekNothing)
        FSelect(kind, f.Number > 0 ? f.Number - 1 : 0);
}
