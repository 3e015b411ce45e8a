// What the model view draws, read back from the real OpenGL runtime under a
// virtual display: the mesh on grey, a marker per element where each view
// projects it, the selected element in red with its lines.
#include "d3d_base.h"
#include "main_window.h"
#include "scripted_modal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

const QColor Grey(192, 192, 192);

bool IsDark(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsGrey(QRgb c) { return QColor(c) == Grey; }

class ModelViewDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<TForm1>();
        window->ModelView->SymbolFile = withoutSymbol
                                            ? folder.filePath(QStringLiteral("missing.png")).toStdString()
                                            : std::string(KESTRIX_SYMBOL_PNG);
        window->resize(640, 480);
        window->show();
        window->FormCreate();
        QApplication::processEvents();
        // An empty mesh: only the elements are drawn.
        const QString mesh = folder.filePath(QStringLiteral("empty.x"));
        std::ofstream(mesh.toStdString()) << "xof 0303txt 0032\n";
        modal.OpenFiles.push_back(mesh);
        window->New1Click();
    }
    void TearDown() override { window.reset(); }

    void SetViewMode(int mode)
    {
        window->View.ViewMode = static_cast<std::uint8_t>(mode);
        window->ModelView->SetViewForMode();
        window->ModelView->SetProjection();
        window->ModelView->ViewCamera->Apply(window->D3DBase->Device);
    }

    QImage Frame(const char* name)
    {
        QImage image = window->D3DBase->grabFramebuffer();
        image.save(QDir(QStringLiteral(KESTRIX_PICTURE_DIR)).filePath(QString::fromLatin1(name) + ".png"));
        return image;
    }

    // Where a model point lands in an orthographic view, in pixels.
    QPoint Project(const Vector3d& p, int mode) const
    {
        const double w = window->D3DBase->width();
        const double h = window->D3DBase->height();
        const double scale = w / window->View.Zoom;
        double right = 0, down = 0;
        switch (mode) {
        case 1: right = p.x; down = p.z; break;
        case 2: right = p.y; down = -p.x; break;
        case 3: right = -p.y; down = p.z; break;
        }
        return QPoint(static_cast<int>(std::lround(w / 2 + right * scale)),
                      static_cast<int>(std::lround(h / 2 + down * scale)));
    }

    // Whether some pixel within radius of at satisfies test.
    template <class Test>
    static bool Near(const QImage& image, QPoint at, int radius, Test test)
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint q = at + QPoint(dx, dy);
                if (image.rect().contains(q) && test(image.pixel(q)))
                    return true;
            }
        return false;
    }

    bool withoutSymbol = false;
    TScriptedModal modal;
    QTemporaryDir folder;
    std::unique_ptr<TForm1> window;
};

TEST_F(ModelViewDrawing, EmptyModelIsTheMeshOnGrey)
{
    const QString cube = folder.filePath(QStringLiteral("cube.x"));
    QFile::copy(QStringLiteral(KESTRIX_SAMPLES_X "/test_cube_text.x"), cube);
    modal.OpenFiles.push_back(cube);
    window->New1Click();
    window->View.Zoom = 8.0f;  // the sample cube is two units wide
    SetViewMode(1);
    const QImage image = Frame("empty_model");
    EXPECT_TRUE(IsGrey(image.pixel(2, 2)));
    EXPECT_TRUE(IsGrey(image.pixel(image.width() - 3, image.height() - 3)));
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    EXPECT_FALSE(IsGrey(centre));
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += IsRed(image.pixel(x, y));
    EXPECT_EQ(red, 0);
}

TEST_F(ModelViewDrawing, EachKindIsMarkedWhereEachViewProjectsIt)
{
    TModelData& m = ModelData;
    m.MotorCount = 1;
    m.Motors[0].Position = {0.6, 0.1, 0.0};
    m.Motors[0].Direction = {1, 0, 0};
    m.WingCount = 1;
    m.Wings[0].Position = {0.3, -0.4, -0.1};
    m.FuselageCount = 1;
    m.Fuselages[0].Position = {0.0, 0.3, 0.2};
    m.DragCount = 1;
    m.DragElements[0].Position = {-0.3, -0.2, 0.3};
    m.PointCount = 1;
    m.CollisionPoints[0].Position = {-0.6, 0.5, -0.3};
    m.WheelCount = 1;
    m.Wheels[0].Position = {0.1, -0.6, 0.35};
    m.Hook = {true, {-0.15, 0.2, -0.35}};
    const Vector3d points[] = {m.Motors[0].Position,         m.Wings[0].Position,  m.Fuselages[0].Position,
                               m.DragElements[0].Position, m.CollisionPoints[0].Position,
                               m.Wheels[0].Position,       m.Hook.Position};
    for (int mode = 1; mode <= 3; ++mode) {
        SetViewMode(mode);
        const QImage image = Frame(("kinds_view" + std::to_string(mode)).c_str());
        for (const Vector3d& p : points) {
            const QPoint at = Project(p, mode);
            EXPECT_TRUE(Near(image, at, 1, IsDark))
                << "view " << mode << " point " << p.x << ' ' << p.y << ' ' << p.z << " at " << at.x() << ',' << at.y();
        }
        EXPECT_TRUE(IsGrey(image.pixel(3, image.height() / 2)));
    }
}

TEST_F(ModelViewDrawing, SelectedElementIsRedAndNotAlsoBlack)
{
    ModelData.DragCount = 2;
    ModelData.DragElements[0].Position = {0.2, 0, 0};
    ModelData.DragElements[1].Position = {-0.2, 0, 0};
    window->Document->Selection = {ekDragElement, 1};
    SetViewMode(1);
    const QImage image = Frame("selected_drag");
    EXPECT_TRUE(IsRed(image.pixel(Project({-0.2, 0, 0}, 1))));
    EXPECT_TRUE(IsDark(image.pixel(Project({0.2, 0, 0}, 1))));
    // A drag element has no lines: nothing dark near the red marker but itself.
    EXPECT_FALSE(Near(image, Project({-0.2, 0, 0}, 1), 2, IsDark));
}

TEST_F(ModelViewDrawing, MotorCircleLiesAcrossItsThrust)
{
    ModelData.MotorCount = 1;
    Motor& motor = ModelData.Motors[0];
    motor.Position = {0, 0, 0};
    motor.PropDiameter = 0.5;
    window->Document->Selection = {ekMotor, 0};

    // Thrust forward: the circle stands across x and shows as a circle from the front.
    motor.Direction = {1, 0, 0};
    SetViewMode(3);
    QImage image = Frame("motor_forward_front");
    for (const Vector3d& p : {Vector3d{0, 0.25, 0}, Vector3d{0, -0.25, 0}, Vector3d{0, 0, 0.25}, Vector3d{0, 0, -0.25}})
        EXPECT_TRUE(Near(image, Project(p, 3), 2, IsDark)) << p.y << ' ' << p.z;
    EXPECT_TRUE(IsRed(image.pixel(Project({0, 0, 0}, 3))));

    // Thrust straight down: the circle is horizontal, seen whole from above.
    motor.Direction = {0, 0, 1};
    SetViewMode(2);
    image = Frame("motor_down_top");
    for (const Vector3d& p : {Vector3d{0.25, 0, 0}, Vector3d{-0.25, 0, 0}, Vector3d{0, 0.25, 0}, Vector3d{0, -0.25, 0}})
        EXPECT_TRUE(Near(image, Project(p, 2), 2, IsDark)) << p.x << ' ' << p.y;
}

TEST_F(ModelViewDrawing, WingWithTwoStripsShowsBoth)
{
    ModelData.WingCount = 1;
    Wing& w = ModelData.Wings[0];
    w = Wing{};
    w.Position = {0, 0, 0};
    w.XDirection = w.ChordDirection = {1, 0, 0};
    w.YDirection = {0, 1, 0};
    w.Span = 1.2;
    w.AutoElements = false;
    w.ElementCount = 2;
    for (int j = 0; j < 2; ++j) {
        w.Elements[j] = WingElement{};
        w.Elements[j].RelativeStart = 0.5 * j;
        w.Elements[j].Chord = j == 0 ? 0.4 : 0.2;
        w.Elements[j].ChordDirection = {1, 0, 0};
    }
    window->Document->Selection = {ekWing, 0};
    SetViewMode(2);
    const QImage image = Frame("wing_two_strips");
    // The first strip's tip chord at the start, the second's at the end, and
    // the two trailing edges at their own depth either side of mid-span.
    EXPECT_TRUE(Near(image, Project({0.1 * 0.4 - 0.0, -0.6, 0}, 2), 2, IsDark));
    EXPECT_TRUE(Near(image, Project({-0.75 * 0.4, -0.3, 0}, 2), 2, IsDark));
    EXPECT_TRUE(Near(image, Project({-0.75 * 0.2, 0.3, 0}, 2), 2, IsDark));
    EXPECT_TRUE(Near(image, Project({0.25 * 0.2, 0.6, 0}, 2), 2, IsDark));
    // Between the two trailing edges at mid-span: the second strip's start chord.
    EXPECT_TRUE(Near(image, Project({-0.2, 0, 0}, 2), 2, IsDark));
}

class ModelViewWithoutSymbol : public ModelViewDrawing {
protected:
    void SetUp() override
    {
        withoutSymbol = true;
        ModelViewDrawing::SetUp();
    }
};

TEST_F(ModelViewWithoutSymbol, MarkersArePlainSquares)
{
    ModelData.PointCount = 1;
    ModelData.CollisionPoints[0].Position = {0, 0, 0};
    SetViewMode(1);
    const QImage image = Frame("plain_squares");
    // Half the marker's half side away from its centre: inside the square,
    // in the ring's gap when textured.
    const int half = static_cast<int>(0.015 * window->View.Zoom * window->D3DBase->width() / window->View.Zoom);
    const QPoint centre = Project({0, 0, 0}, 1);
    EXPECT_TRUE(IsDark(image.pixel(centre + QPoint(half / 2, 0))));
    EXPECT_TRUE(IsDark(image.pixel(centre + QPoint(0, half / 2))));
}

TEST_F(ModelViewDrawing, MarkersHaveTheRingShapeWithTheTexture)
{
    ModelData.PointCount = 1;
    ModelData.CollisionPoints[0].Position = {0, 0, 0};
    SetViewMode(1);
    const QImage image = Frame("ring_marker");
    const int half = static_cast<int>(0.015 * window->D3DBase->width());
    const QPoint centre = Project({0, 0, 0}, 1);
    EXPECT_TRUE(IsDark(image.pixel(centre)));
    EXPECT_TRUE(IsGrey(image.pixel(centre + QPoint(half * 2 / 5, 0))));
}

}  // namespace
