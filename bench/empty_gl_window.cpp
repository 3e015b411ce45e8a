// The floor of the start-up row: an empty Qt OpenGL window of the editor's
// size that clears once and quits when that frame has been shown.
#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

namespace {

class EmptyView : public QOpenGLWidget, protected QOpenGLFunctions {
protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EmptyView view;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &app, [] { QCoreApplication::exit(0); });
    view.resize(1024, 768);
    view.show();
    return app.exec();
}
