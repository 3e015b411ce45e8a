#include "inertia_estimate_dialog.h"

#include "number_format.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum PointColumn { NameColumn, XColumn, YColumn, ZColumn, MassColumn, PointColumns };

// The same captions the main data dialog gives the edits the values go to.
// With the axis each turns about, which those captions leave unsaid.
const char* const MomentCaptions[][3] = {
    {"Ixx", "Moment of inertia around the x-axis (Ixx):", "lateral axis"},
    {"Iyy", "Moment of inertia around the y-axis (Iyy):", "longitudinal axis"},
    {"Izz", "Moment of inertia around the z-axis (Izz):", "vertical axis"},
    {"ProductOfInertia", "Product of inertia (Iyz):", "longitudinal and vertical"},
};

QTableWidgetItem* Fixed(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

TInertiaEstimateDialog::TInertiaEstimateDialog(QWidget* parent, std::vector<TTriangle> mesh, double mass,
                                               const TModelData& model)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("InertiaEstimate"));
    setWindowTitle(QStringLiteral("Estimate from mesh"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    if (parent)
        setFont(parent->font());  // the main data dialog's
    FInput.Triangles = std::move(mesh);
    FInput.Mass = mass;
    FInput.CenterOfGravity = model.CenterOfGravity;

    auto* spread = new QGroupBox(QStringLiteral("Mass of the mesh"), this);
    ShellBtn = new QRadioButton(QStringLiteral("Thin shell: even mass per area of the surface"), spread);
    SolidBtn = new QRadioButton(QStringLiteral("Solid: even mass per volume inside a closed mesh"), spread);
    ShellBtn->setChecked(true);
    auto* spreadRows = new QVBoxLayout(spread);
    spreadRows->addWidget(ShellBtn);
    spreadRows->addWidget(SolidBtn);

    // Motors and wheels are much denser than the airframe around them: what
    // the user gives them here is taken from the mesh's share.
    auto* points = new QGroupBox(QStringLiteral("Point masses (taken from the model's mass)"), this);
    PointMasses = new QTableWidget(0, PointColumns, points);
    PointMasses->setHorizontalHeaderLabels(
        {QStringLiteral("Element"), QStringLiteral("x [m]"), QStringLiteral("y [m]"), QStringLiteral("z [m]"),
         QStringLiteral("Mass [kg]")});
    PointMasses->verticalHeader()->hide();
    auto addPoint = [&](const QString& name, const Vector3d& p) {
        const int row = PointMasses->rowCount();
        PointMasses->insertRow(row);
        PointMasses->setItem(row, NameColumn, Fixed(name));
        PointMasses->setItem(row, XColumn, Fixed(FloatToStr(p.x)));
        PointMasses->setItem(row, YColumn, Fixed(FloatToStr(p.y)));
        PointMasses->setItem(row, ZColumn, Fixed(FloatToStr(p.z)));
        PointMasses->setItem(row, MassColumn, new QTableWidgetItem(FloatToStr(0)));
        FPlaces.push_back(p);
    };
    for (int i = 0; i < UsedSlots(model.MotorCount, MaxMotors); ++i)
        addPoint(QStringLiteral("Motor %1").arg(i + 1), model.Motors[i].Position);
    for (int i = 0; i < UsedSlots(model.WheelCount, MaxWheels); ++i)
        addPoint(QStringLiteral("Wheel %1").arg(i + 1), model.Wheels[i].Position);
    PointMasses->resizeColumnsToContents();
    PointMasses->setMinimumHeight(std::min(PointMasses->rowCount(), 4) * 20 + 28);
    auto* pointRows = new QVBoxLayout(points);
    pointRows->addWidget(PointMasses);
    points->setVisible(PointMasses->rowCount() > 0);

    auto* where = new QGroupBox(QStringLiteral("Where the mass lies"), this);
    auto* whereGrid = new QGridLayout(where);
    whereGrid->addWidget(new QLabel(QStringLiteral("Mesh centroid"), where), 0, 1);
    whereGrid->addWidget(new QLabel(QStringLiteral("Centre of gravity (file)"), where), 0, 2);
    const char* const axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        whereGrid->addWidget(new QLabel(QStringLiteral("%1 [m]").arg(QLatin1String(axes[i])), where), i + 1, 0);
        whereGrid->addWidget(AddValue(QStringLiteral("MeshCentroid.%1").arg(QLatin1String(axes[i]))), i + 1, 1);
        whereGrid->addWidget(AddValue(QStringLiteral("CenterOfGravity.%1").arg(QLatin1String(axes[i]))), i + 1, 2);
    }
    const int massRow = 4;
    whereGrid->addWidget(new QLabel(QStringLiteral("Mass of the mesh [kg]"), where), massRow, 0);
    whereGrid->addWidget(AddValue(QStringLiteral("MeshMass")), massRow, 1);

    auto* values = new QGroupBox(QStringLiteral("Values Ok fills in (about the centre of gravity)"), this);
    auto* valueGrid = new QGridLayout(values);
    for (int i = 0; i < 4; ++i) {
        valueGrid->addWidget(new QLabel(QString::fromUtf8(MomentCaptions[i][1]), values), i, 0);
        valueGrid->addWidget(AddValue(QString::fromLatin1(MomentCaptions[i][0])), i, 1);
        valueGrid->addWidget(new QLabel(QStringLiteral("[kg*m^2]"), values), i, 2);
        auto* axis = new QLabel(QString::fromLatin1(MomentCaptions[i][2]), values);
        axis->setEnabled(false);
        valueGrid->addWidget(axis, i, 3);
    }

    Problem = new QLabel(this);
    Problem->setObjectName(QStringLiteral("Problem"));
    Problem->setWordWrap(true);
    Problem->setStyleSheet(QStringLiteral("color: #b00000"));

    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* b : {OkBtn, CancelBtn})
        b->setFixedSize(75, 25);
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    for (QWidget* w : std::initializer_list<QWidget*>{spread, points, where, values, Problem})
        form->addWidget(w);
    form->addLayout(buttons);

    connect(ShellBtn, &QRadioButton::toggled, this, [this] { Recompute(); });
    connect(PointMasses, &QTableWidget::itemChanged, this, [this] { Recompute(); });
    Recompute();
}

QLabel* TInertiaEstimateDialog::AddValue(const QString& name)
{
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FValues.emplace_back(name, label);
    return label;
}

QString TInertiaEstimateDialog::Shown(const QString& value) const
{
    for (const auto& [name, label] : FValues)
        if (name == value)
            return label->text();
    return {};
}

void TInertiaEstimateDialog::Recompute()
{
    FInput.Spread = SolidBtn->isChecked() ? TMassSpread::Solid : TMassSpread::Shell;
    FInput.PointMasses.clear();
    std::string problem;
    for (int row = 0; row < PointMasses->rowCount(); ++row) {
        TPointMass p;
        p.Name = PointMasses->item(row, NameColumn)->text().toStdString();
        try {
            p.Mass = StrToFloat(PointMasses->item(row, MassColumn)->text());
        } catch (const EConvertError& e) {
            problem = p.Name + ": " + e.what();
            break;
        }
        // The place as the model holds it, not as the table rounds it.
        p.Position = FPlaces[static_cast<std::size_t>(row)];
        FInput.PointMasses.push_back(p);
    }
    if (problem.empty()) {
        FEstimate = EstimateInertia(FInput);
    } else {
        FEstimate = {};
        FEstimate.Problem = problem;
    }

    const bool ok = FEstimate.Ok();
    const Vector3d& c = FEstimate.MeshCentroid;
    const Vector3d& g = FInput.CenterOfGravity;
    const std::pair<const char*, double> shown[] = {
        {"MeshCentroid.x", c.x},    {"MeshCentroid.y", c.y},    {"MeshCentroid.z", c.z},
        {"CenterOfGravity.x", g.x}, {"CenterOfGravity.y", g.y}, {"CenterOfGravity.z", g.z},
        {"MeshMass", FEstimate.MeshMass}, {"Ixx", FEstimate.Ixx}, {"Iyy", FEstimate.Iyy},
        {"Izz", FEstimate.Izz}, {"ProductOfInertia", FEstimate.ProductOfInertia}};
    for (const auto& [name, value] : shown) {
        const bool fromFile = QLatin1String(name).startsWith(QLatin1String("CenterOfGravity"));
        for (auto& [n, label] : FValues)
            if (n == QLatin1String(name))
                label->setText(ok || fromFile ? FloatToStr(value) : QStringLiteral("-"));
    }
    QString text = QString::fromStdString(FEstimate.Problem);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    Problem->setText(text.isEmpty() ? QString() : text + QLatin1Char('.'));
    Problem->setVisible(!ok);
    OkBtn->setEnabled(ok);
}
