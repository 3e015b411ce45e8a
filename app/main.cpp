// Program entry: the application, the main window, the message loop.
#include "application.h"
#include "bench_mode.h"
#include "d3d_modal.h"
#include "main_window.h"
#include "modal_seam.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The C library backs its heap with transparent huge pages only when told
// so before the process starts. The first frame of a large mesh has the
// software rasteriser take tens of megabytes in small blocks, and faulting
// them in page by page cost a third of opening a 1M-triangle mesh; in huge
// pages it is one fault per 2 MiB. So the editor starts itself once more
// with that setting, unless the user has set the C library's tunables. The
// setting is for this process alone: what the editor starts does not see it.
void RestartWithHugePageHeap(char** argv)
{
    static const char* const kRestarted = "KESTRIX_HUGE_PAGE_HEAP";
    if (std::getenv(kRestarted)) {
        unsetenv(kRestarted);
        unsetenv("GLIBC_TUNABLES");
        return;
    }
    if (std::getenv("GLIBC_TUNABLES"))
        return;
    if (setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1) != 0 || setenv(kRestarted, "1", 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    unsetenv(kRestarted); // it could not: on as it is
    unsetenv("GLIBC_TUNABLES");
}

} // namespace

int main(int argc, char** argv)
{
    RestartWithHugePageHeap(argv);
    // Each frame of a large mesh, the software rasteriser takes and frees
    // tens of megabytes in small blocks. By default the C library gives the
    // freed top of its heap back to the system at once, and the next frame
    // faults it all in again: depending on where those blocks fell, a start
    // of the editor drew every frame up to a third slower. Kept, the memory
    // serves the next frame.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    TApplication app(argc, argv);
    // The framework's own modal dialogs and failures go through the seam too.
    SetD3DModalRunner([](QDialog& dialog) { return Modal().ShowModal(dialog); });
    SetD3DErrorHandler([](const std::exception& error) { TApplication::ShowException(error); });

    TForm1 form;
    // Shown first, so that the device is made in the OpenGL context the
    // window keeps.
    form.show();
    try {
        form.FormCreate();
    } catch (const std::exception& error) {
        // Without a device there is no model view to edit in: say why and stop.
        // The window goes first: without OpenGL, Qt cannot compose a window
        // that holds an OpenGL view, and would crash painting it behind the box.
        form.hide();
        TApplication::ShowException(error);
        return 1;
    }
    // A mesh named on the command line (or by the file manager) opens at once.
    const QStringList arguments = QCoreApplication::arguments();
    if (const QString mode = BenchMode(); !mode.isEmpty())
        RunBenchMode(form, mode, arguments.size() > 1 ? arguments.at(1) : QString());
    else if (arguments.size() > 1)
        form.Document->OpenDocument(arguments.at(1), true);
    return app.exec();
}
