#include "main_data_dialog.h"

#include "inertia_estimate_dialog.h"
#include "modal_seam.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const TField<TModelData> MainFields[] = {
    Float("Model mass:", "[kg]", &TModelData::Mass),
    Float("Moment of inertia around the x-axis (Ixx):", "[kg*m^2]", &TModelData::Ixx),
    Float("Moment of inertia around the y-axis (Iyy):", "[kg*m^2]", &TModelData::Iyy),
    Float("Moment of inertia around the z-axis (Izz):", "[kg*m^2]", &TModelData::Izz),
    Float("Product of inertia (Iyz):", "[kg*m^2]", &TModelData::ProductOfInertia),
    Float("Airplane height over ground:", "[m]", &TModelData::GroundHeight),
};

}  // namespace

TForm10::TForm10(QWidget* parent, TModelData& model)
    : TDialogForm(parent, QStringLiteral("Form10"), QStringLiteral("Main"), false),
      FModel(model),
      Fields(MainFields, EnglishCoordinates)
{
    auto* rows = dialog_rows::NewRowGrid();
    rows->setVerticalSpacing(8);  // seven rows spread over the window's height
    Fields.AddRows(this, rows, 6);
    // The check box has no caption of its own: its label stands to the left.
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* hook = new QLabel(QStringLiteral("High start hook:"), this);
    hook->setBuddy(CheckBox1);
    const int row = dialog_rows::NextRow(rows);
    rows->addWidget(hook, row, 0);
    rows->addWidget(CheckBox1, row, 1);
    EstimateBtn = new QPushButton(QStringLiteral("Estimate from mesh\u2026"), this);
    EstimateBtn->setObjectName(QStringLiteral("EstimateBtn"));
    connect(EstimateBtn, &QPushButton::clicked, this, [this] { EstimateBtnClick(); });
    FinishLayout(rows, QSize(369, 232), EstimateBtn);
}

void TForm10::FormActivate()
{
    EstimateBtn->setEnabled(static_cast<bool>(MeshTriangles));
    Fields.Fill(FModel);
    CheckBox1->setChecked(FModel.Hook.Present);
}

void TForm10::OkBtnClick()
{
    Fields.Read(FModel);
    FModel.Hook.Present = CheckBox1->isChecked();
}

void TForm10::EstimateBtnClick()
{
    if (!MeshTriangles)
        return;
    double mass = 0;
    try {
        mass = dialog_rows::ReadFloat(Edit(1));
    } catch (const EConvertError& e) {
        ShowErrorMessage(this, e.what());
        return;
    }
    std::vector<TTriangle> mesh = MeshTriangles();
    if (mesh.empty()) {
        Modal().ShowError(this, QStringLiteral("There is no mesh to estimate the inertia from: open the model's mesh first."));
        return;
    }
    TInertiaEstimateDialog estimate(this, std::move(mesh), mass, FModel);
    if (Modal().ShowModal(estimate) != QDialog::Accepted || !estimate.Estimate().Ok())
        return;
    const TInertiaEstimate& e = estimate.Estimate();
    const double values[] = {e.Ixx, e.Iyy, e.Izz, e.ProductOfInertia};
    for (int i = 0; i < 4; ++i)
        dialog_rows::Show(Edit(i + 2), values[i]);
}
