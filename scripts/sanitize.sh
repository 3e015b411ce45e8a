#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole test suite there: a read past a buffer, an
# overflow or a leak would otherwise go unseen. The tests that guard against
# work growing faster than the input (label "bounded") measure time, which the
# sanitizers stretch: the normal suite runs them. LeakSanitizer leaves out
# exactly the leaks of the libraries below us that scripts/lsan.supp names.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DKESTRIX_SANITIZE=ON -DKESTRIX_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS=abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
# The software OpenGL driver stays loaded for the whole run of each test that
# draws (see lsan.supp): scripts/xvfb-exec.sh preloads it into the test alone,
# after the sanitizer's runtime, which has to come first.
driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)
asan=$(${CXX:-c++} -print-file-name=libasan.so)
if [ -n "$driver" ] && [ -f "$asan" ]; then
    export KESTRIX_TEST_PRELOAD="$asan $driver"
fi
cd "$build"
# LeakSanitizer's tracer, which stops every thread for the leak check at exit,
# can crash itself ("Tracer caught signal 11") after the test has passed; it
# did so once for one test in two whole-suite runs. A test that fails gets one
# more run, so that only a failure seen twice turns CI red; the first failure
# stays in the log.
exec ctest --output-on-failure --parallel "$(nproc)" --timeout 300 -LE bounded --repeat until-pass:2
