// The framework's widgets need an application object. Tests of the host
// control and of drawing run on a real display (under xvfb-run); all others
// on the offscreen platform.
#include "d3d_fake_support.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifndef KESTRIX_D3D_ON_DISPLAY
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    UseFailingSeams();
    return RUN_ALL_TESTS();
}
