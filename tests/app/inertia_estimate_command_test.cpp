// Main data › "Estimate from mesh…" in the editor: the faces come from the
// meshes the view draws (on the device by then), placed by their frames as
// the view places them. The device is the recording fake; the host control
// still needs a (virtual) display.
#include "application.h"
#include "fake_d3d9.h"
#include "inertia/test_shapes.h"
#include "inertia_estimate_dialog.h"
#include "main_data_dialog.h"
#include "main_window.h"
#include "number_format.h"
#include "scripted_modal.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#ifndef KESTRIX_SAMPLES_X
#error "KESTRIX_SAMPLES_X must name the folder of the test meshes"
#endif

namespace {

// 4.1 kg about the origin, as the closed forms of the mesh's boxes take it.
const char* const PlanePar = "VERSION 1.0\r\nMAIN 4.1 0.2 0.2 0.2 0 0 0 0 0.1\r\n";

TEST(InertiaEstimateCommand, TheEstimateWeighsTheMeshTheViewShows)
{
    FakeD3D9 fake;
    TScriptedModal modal;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto window = std::make_unique<TForm1>();
    window->D3DBase->Direct3DCreator = [&fake](UINT) { return fake.createDirect3D(); };
    window->FormCreate();
    const QString mesh = folder.filePath(QStringLiteral("plane.x"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRIX_SAMPLES_X "/inertia-stretched-and-mirrored-frames.x"), mesh));
    std::ofstream(folder.filePath(QStringLiteral("plane.par")).toStdString(), std::ios::binary) << PlanePar;
    modal.OpenFiles.push_back(mesh);
    window->Open1Click();
    ASSERT_TRUE(modal.Errors.isEmpty()) << modal.Errors.join('\n').toStdString();

    const test_shapes::TMoments expected = test_shapes::FramedCubesAboutOrigin();
    modal.Forms.push_back([&](QDialog& main) {
        auto& form = dynamic_cast<TForm10&>(main);
        form.FormActivate();  // what showing it does
        EXPECT_TRUE(form.EstimateBtn->isEnabled());
        form.EstimateBtn->click();
        return int(QDialog::Accepted);
    });
    modal.Forms.push_back([&](QDialog& d) {
        auto& e = dynamic_cast<TInertiaEstimateDialog&>(d);
        e.SolidBtn->setChecked(true);
        EXPECT_TRUE(e.Estimate().Ok()) << e.Estimate().Problem;
        EXPECT_NEAR(e.Estimate().MeshMeasure, expected.Volume, 1e-6);
        EXPECT_NEAR(StrToFloat(e.Shown("Ixx")), expected.Jy, 1e-4 * expected.Jy);
        EXPECT_NEAR(StrToFloat(e.Shown("Iyy")), expected.Jx, 1e-4 * expected.Jx);
        EXPECT_NEAR(StrToFloat(e.Shown("Izz")), expected.Jz, 1e-4 * expected.Jz);
        EXPECT_NEAR(StrToFloat(e.Shown("ProductOfInertia")), expected.Jxz, 1e-4 * expected.Jxz);
        return int(QDialog::Rejected);
    });
    window->SpeedButton9Click();
    EXPECT_TRUE(modal.Forms.empty());
    EXPECT_TRUE(modal.Errors.isEmpty()) << modal.Errors.join('\n').toStdString();
    window.reset();
}

}  // namespace
