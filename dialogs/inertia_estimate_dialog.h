// The estimate of the main data's moments of inertia from the mesh: the way
// the mass is spread (a thin shell or a solid), the point masses the user
// gives the motors and wheels, the mesh's centroid beside the file's centre
// of gravity, and the values Ok hands to the main data dialog.
#pragma once

#include "inertia/mass_properties.h"
#include "model_data.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TInertiaEstimateDialog : public QDialog {
public:
    // mesh in model coordinates; mass the model's mass in kg as the main data
    // dialog holds it; model gives the centre of gravity, motors and wheels.
    TInertiaEstimateDialog(QWidget* parent, std::vector<TTriangle> mesh, double mass, const TModelData& model);

    // The estimate shown; Ok is enabled only while it holds figures.
    const TInertiaEstimate& Estimate() const { return FEstimate; }

    QRadioButton* ShellBtn = nullptr;
    QRadioButton* SolidBtn = nullptr;
    // A row per motor and wheel: its name, its place and an editable mass in kg.
    QTableWidget* PointMasses = nullptr;
    // Why there are no figures, in words; hidden while there are.
    QLabel* Problem = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The text a result shows: "Ixx", "Iyy", "Izz", "ProductOfInertia",
    // "MeshCentroid.x" and so on, "CenterOfGravity.x" and so on, "MeshMass".
    QString Shown(const QString& value) const;

private:
    void Recompute();
    QLabel* AddValue(const QString& name);

    std::vector<Vector3d> FPlaces;  // per row of PointMasses
    TInertiaInput FInput;
    TInertiaEstimate FEstimate;
    std::vector<std::pair<QString, QLabel*>> FValues;
};
