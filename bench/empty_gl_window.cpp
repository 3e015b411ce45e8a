// The floor of the start-up row: an empty Qt OpenGL window of the editor's
// size that clears once and quits when that frame has been shown, printing
// the steady clock's reading then (frame_clock_ns, as the editor's start-up
// run does): the table times both from starting the process to that frame.
#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <chrono>
#include <cstdio>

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
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &app, [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("frame_clock_ns=%lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    view.resize(1024, 768);
    view.show();
    return app.exec();
}
