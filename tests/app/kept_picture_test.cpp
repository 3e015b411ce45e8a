// The mesh's kept picture in the running editor, read back from the real
// OpenGL runtime under a virtual display: a frame put together from the kept
// picture equals, pixel for pixel, the same frame drawn whole, and whatever
// the mesh's picture depends on draws the mesh whole again.
#include "d3d_base.h"
#include "main_window.h"
#include "picking.h"
#include "scripted_modal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

class KeptPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<TForm1>();
        window->ModelView->SymbolFile = KESTRIX_SYMBOL_PNG;
        window->resize(640, 480);
        window->show();
        window->FormCreate();
        QApplication::processEvents();
        modal.OpenFiles.push_back(Mesh(QStringLiteral("trainer.x"), Trainer));
        window->New1Click();
        window->View.Zoom = 2.0f;  // the trainer is 1.6 m long
        window->SpeedButton3Click();  // the side view
        // Something of each kind that changes between frames: markers, a
        // selection's lines and a lift bar.
        TModelData& m = window->Document->ModelData;
        m.DragCount = 1;
        m.DragElements[0].Position = {0.3, 0, 0.05};
        m.MotorCount = 1;
        m.Motors[0].Position = {-0.4, 0, -0.2};
        m.Motors[0].Direction = {1, 0, 0};
        m.Motors[0].PropDiameter = 0.4;
        window->ModelView->Lift = {{{-0.5, 0, 0.3}, {-0.5, 0, -0.1}, {40, 200, 40}}};
        Frame();
        Frame();
    }
    void TearDown() override { window.reset(); }

    static inline const QString Trainer = QStringLiteral(KESTRIX_SAMPLES "/trainer.x");
    static inline const QString Cube = QStringLiteral(KESTRIX_SAMPLES_X "/test_cube_text.x");

    QString Mesh(const QString& name, const QString& source)
    {
        const QString path = folder.filePath(name);
        QFile::remove(path);
        QFile::copy(source, path);
        return path;
    }

    // A frame as the window paints it, read back from the window.
    QImage Frame(const std::string& name = {})
    {
        QImage image = window->D3DBase->grabFramebuffer();
        if (!name.empty())
            image.save(QDir(QStringLiteral(KESTRIX_PICTURE_DIR)).filePath(QString::fromStdString(name) + ".png"));
        return image;
    }

    QPoint At(const Vector3d& p) const
    {
        const TViewGeometry g{static_cast<double>(window->D3DBase->Width()),
                              static_cast<double>(window->D3DBase->Height()), window->View.Zoom,
                              window->View.PanOffset};
        const TScreenPoint s = ScreenPosition(window->View.ViewMode, p, g);
        return {static_cast<int>(s.x), static_cast<int>(s.y)};
    }

    void Press(Qt::MouseButton button, QPoint at)
    {
        window->D3DBaseMouseDown(button, TShiftState{button, {}, false}, at.x(), at.y());
    }
    void Drag(Qt::MouseButton button, QPoint from, QPoint to)
    {
        Press(button, from);
        window->D3DBaseMouseMove(TShiftState{button, {}, false}, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        window->D3DBaseMouseMove(TShiftState{button, {}, false}, to.x(), to.y());
        window->D3DBaseMouseUp(button, TShiftState{}, to.x(), to.y());
    }

    std::uint64_t Draws() const { return window->ModelView->MeshDraws(); }

    TScriptedModal modal;
    QTemporaryDir folder;
    std::unique_ptr<TForm1> window;
};

TEST_F(KeptPicture, FramesFromTheKeptPictureEqualTheFrameDrawnWhole)
{
    TModelData& m = window->Document->ModelData;
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"drag", [&] { Drag(Qt::LeftButton, At(m.DragElements[0].Position), At({0.6, 0, 0.5})); }},
        {"selection", [&] { Press(Qt::LeftButton, At(m.Motors[0].Position)); }},
        {"undo", [&] { window->UndoFunction(); }},
        // The first two frames at the new size draw the mesh whole; the
        // second keeps it.
        {"resize", [&] {
             window->resize(560, 400);
             QApplication::processEvents();
             Frame();
             Frame();
         }},
    };
    for (const Step& step : steps) {
        const QImage before = Frame();
        step.act();
        const std::uint64_t draws = Draws();
        const QImage kept = Frame(std::string("kept_after_") + step.name);
        EXPECT_EQ(Draws(), draws) << step.name << ": the mesh was drawn again";
        EXPECT_NE(kept, before) << step.name << ": the frame did not change";
        window->ModelView->DropMeshPicture();
        const QImage whole = Frame(std::string("whole_after_") + step.name);
        EXPECT_EQ(Draws(), draws + 1) << step.name;
        ASSERT_EQ(kept.size(), whole.size()) << step.name;
        EXPECT_TRUE(kept == whole) << step.name << ": the kept picture differs from the mesh drawn whole";
    }
    EXPECT_EQ(window->Document->Selection.Kind, ekMotor);
}

TEST_F(KeptPicture, CameraDeviceAndMeshChangesDrawTheMeshWhole)
{
    const auto firstMesh = [this]() -> TD3DMesh* {
        for (TD3DFrame* f = window->ModelView->ModelFrame.get(); f; f = f->FirstChild.get())
            if (f->Mesh)
                return f->Mesh.get();
        return nullptr;
    };
    const QPoint middle(window->D3DBase->Width() / 2, window->D3DBase->Height() / 2);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"zoom", [&] { window->SpeedButton1Click(); }},
        {"pan", [&] { Drag(Qt::RightButton, middle, middle + QPoint(30, 10)); }},
        {"view mode", [&] { window->SpeedButton4Click(); }},
        {"fit", [&] { window->FitModel1Click(); }},
        {"perspective", [&] { window->SpeedButton10Click(); }},
        {"turn", [&] { Drag(Qt::LeftButton, middle, middle + QPoint(40, 0)); }},
        {"device reset", [&] {
             window->D3DBaseInvalidateDeviceObjects();
             window->D3DBaseRestoreDeviceObjects();
         }},
        {"resize", [&] {
             window->resize(600, 440);
             QApplication::processEvents();
         }},
        // A new root frame may take the old one's place in memory.
        {"same mesh loaded again", [&] { window->ModelView->LoadMesh(Mesh(QStringLiteral("trainer.x"), Trainer).toStdString()); }},
        {"other mesh", [&] {
             modal.SaveChanges.push_back(TSaveChoice::Discard);
             modal.OpenFiles.push_back(Mesh(QStringLiteral("cube.x"), Cube));
             window->New1Click();
         }},
        {"material", [&] { firstMesh()->Materials.at(0).Diffuse.g *= 0.5f; }},
        {"render state", [&] { window->D3DBase->Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME); }},
    };
    for (const Case& c : cases) {
        Frame();
        Frame();
        const std::uint64_t draws = Draws();
        Frame();
        ASSERT_EQ(Draws(), draws) << c.name << ": nothing changed, yet the mesh was drawn whole";
        c.change();
        std::string name = std::string("changed_") + c.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        Frame(name);
        EXPECT_GT(Draws(), draws) << c.name;
    }
}

}  // namespace
