// "Estimate from mesh…" in the main data dialog: the estimate dialog shows
// the mesh's centroid beside the file's centre of gravity and the values it
// would fill in; its Ok fills the main data dialog's edits and nothing else.
#include "inertia/test_shapes.h"
#include "inertia_estimate_dialog.h"
#include "main_data_dialog.h"
#include "scripted_modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using test_shapes::Box;

class InertiaEstimate : public ::testing::Test {
protected:
    void SetUp() override
    {
        m->Mass = 1;
        m->Ixx = m->Iyy = m->Izz = 0.2;
        m->ProductOfInertia = 0;
        m->CenterOfGravity = {0.1, 0, 0};
        form->MeshTriangles = [this] { return mesh; };
    }

    // Shows the main data dialog with mass typed into its first edit and
    // presses "Estimate from mesh…"; script is what the estimate dialog does.
    void Estimate(const char* mass, TScriptedModal::FormScript script)
    {
        form->show();
        form->Edit(1)->setText(QString::fromLatin1(mass));
        modal.Forms.push_back(std::move(script));
        form->EstimateBtn->click();
    }

    static TInertiaEstimateDialog& Shown(QDialog& d) { return dynamic_cast<TInertiaEstimateDialog&>(d); }

    std::unique_ptr<TModelData> m = std::make_unique<TModelData>();
    std::unique_ptr<TForm10> form = std::make_unique<TForm10>(nullptr, *m);
    TScriptedModal modal;
    std::vector<TTriangle> mesh = Box(0.6, 0.2, 0.2, {0.3, 0, 0});
};

// A solid 0.6 x 0.2 x 0.2 box of 2 kg centred 0.2 m behind the centre of
// gravity at x = 0.1: Ixx = 2 ((0.36 + 0.04)/12 + 0.04) = 0.14667 about the
// lateral axis, Iyy = 2 (0.08/12) = 0.013333, Izz = Ixx, no product.
TEST_F(InertiaEstimate, OkFillsTheInertiaEditsWithTheTypedMassAndStoresNothing)
{
    Estimate("2", [](QDialog& d) {
        TInertiaEstimateDialog& e = Shown(d);
        e.SolidBtn->setChecked(true);
        EXPECT_EQ(e.Shown("MeshCentroid.x"), QStringLiteral("0.3"));
        EXPECT_EQ(e.Shown("CenterOfGravity.x"), QStringLiteral("0.1"));
        EXPECT_EQ(e.Shown("MeshMass"), QStringLiteral("2"));
        EXPECT_EQ(e.Shown("Ixx"), QStringLiteral("0.14667"));
        EXPECT_TRUE(e.OkBtn->isEnabled());
        e.grab().save(QStringLiteral(KESTRIX_PICTURE_DIR "/inertia_estimate.png"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(modal.FormsShown, QStringList{QStringLiteral("InertiaEstimate")});
    EXPECT_EQ(form->Edit(2)->text(), QStringLiteral("0.14667"));
    EXPECT_EQ(form->Edit(3)->text(), QStringLiteral("0.013333"));
    EXPECT_EQ(form->Edit(4)->text(), QStringLiteral("0.14667"));
    EXPECT_EQ(form->Edit(5)->text(), QStringLiteral("0"));
    EXPECT_EQ(m->Mass, 1);  // only the main data dialog's Ok stores
    EXPECT_EQ(m->Ixx, 0.2);

    form->OkBtn->click();
    EXPECT_EQ(m->Mass, 2);
    EXPECT_NEAR(m->Ixx, 0.14667, 1e-9);
}

TEST_F(InertiaEstimate, CancelLeavesTheEditsAsTheyWere)
{
    Estimate("2", [](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_EQ(form->Edit(2)->text(), QStringLiteral("0.2"));
}

// A 0.5 kg motor 0.4 m ahead of the centre of gravity adds 0.5 · 0.16 about
// the lateral axis and takes its mass from the box's 2 kg.
TEST_F(InertiaEstimate, MotorsTakeThePointMassesTheUserGives)
{
    m->MotorCount = 1;
    m->Motors[0].Position = {0.5, 0, 0};
    Estimate("2", [](QDialog& d) {
        TInertiaEstimateDialog& e = Shown(d);
        e.SolidBtn->setChecked(true);
        EXPECT_EQ(e.PointMasses->item(0, 0)->text(), QStringLiteral("Motor 1"));
        e.PointMasses->item(0, 4)->setText(QStringLiteral("0.5"));
        EXPECT_EQ(e.Shown("MeshMass"), QStringLiteral("1.5"));
        // 1.5 (0.4/12 + 0.04) + 0.5 · 0.16
        EXPECT_EQ(e.Shown("Ixx"), QStringLiteral("0.19"));
        e.PointMasses->item(0, 4)->setText(QStringLiteral("abc"));
        EXPECT_FALSE(e.OkBtn->isEnabled());
        EXPECT_TRUE(e.Problem->text().startsWith(QStringLiteral("Motor 1: 'abc' is not a valid floating point value")))
            << e.Problem->text().toStdString();
        return int(QDialog::Rejected);
    });
}

TEST_F(InertiaEstimate, AnOpenMeshAsASolidGetsAMessageNotANumber)
{
    mesh.pop_back();
    Estimate("2", [](QDialog& d) {
        TInertiaEstimateDialog& e = Shown(d);
        EXPECT_TRUE(e.OkBtn->isEnabled());  // a shell needs no closed mesh
        e.SolidBtn->setChecked(true);
        EXPECT_FALSE(e.OkBtn->isEnabled());
        EXPECT_EQ(e.Shown("Ixx"), QStringLiteral("-"));
        EXPECT_TRUE(e.Problem->text().startsWith(QStringLiteral("The mesh is not closed (3 edges")))
            << e.Problem->text().toStdString();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(form->Edit(2)->text(), QStringLiteral("0.2"));
}

TEST_F(InertiaEstimate, WithoutAMeshOrAMassTheButtonSaysWhy)
{
    mesh.clear();
    Estimate("2", nullptr);
    Estimate("abc", nullptr);
    EXPECT_EQ(modal.Errors, (QStringList{QStringLiteral("There is no mesh to estimate the inertia from: open the "
                                                        "model's mesh first."),
                                         QStringLiteral("'abc' is not a valid floating point value")}));
    EXPECT_TRUE(modal.FormsShown.isEmpty());
    modal.Forms.clear();

    TForm10 unconnected(nullptr, *m);
    unconnected.show();
    EXPECT_FALSE(unconnected.EstimateBtn->isEnabled());
}

}  // namespace
