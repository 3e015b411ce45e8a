// Timing hooks for the benchmark table (bench/bench_table), armed by the
// environment variable KESTRIX_BENCH. Each prints one line of key=value
// figures on stdout and quits:
//   startup  after the first frame is shown: frame_clock_ns, the steady
//            clock's reading then (the table times the process from its
//            start to that frame, as it times an empty Qt OpenGL window);
//   open     opens the mesh named on the command line; after the first frame
//            that shows it: open_ms (from the command to that frame),
//            rss_start_kib, rss_loaded_kib and rss_open_kib (resident memory
//            before, once the command returned, and after the frame)
//            and mesh_bytes (vertices, indices and attributes of the meshes);
//   paint    as open, then paint_ms: the median of 31 FormPaints after 3
//            unmeasured, each drawing the mesh whole (its kept picture
//            dropped) and waited for until OpenGL has drawn it, mvp and wv:
//            the mesh's world x view x projection and world x view, light:
//            the way to the light in view space, and view_px: the back
//            buffer's size in pixels, for the OpenGL peer to draw it alike;
//   drag     as open, then on a line of its own drag_ms and frame_ms: the
//            medians of drag steps of an element through the form's mouse
//            handlers and of frames with the mesh's kept picture dropped,
//            interleaved, each waited for until OpenGL has drawn it, and
//            drag_mesh_draws (steps that drew the mesh whole: none is the aim).
#pragma once

#include <QString>

class TForm1;

// The mode KESTRIX_BENCH asks for, empty when none.
QString BenchMode();

// Arms the mode on a created, shown window; mesh is the file named on the
// command line. The caller then runs the event loop, which the mode ends.
void RunBenchMode(TForm1& form, const QString& mode, const QString& mesh);
