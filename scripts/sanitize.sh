#!/usr/bin/env bash
# Builds the parameter-file and .x tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs them (the tests
# labelled "files"): the code that reads what other people made, where a
# read past a buffer or an overflow would otherwise go unseen. The tests that
# guard against work growing faster than the input (label "bounded", not
# "files") measure time, which the sanitizers stretch: the normal suite runs
# them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DKESTRIX_SANITIZE=ON -DKESTRIX_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target \
    model_tests kestrix_xfile_tests d3dx_mesh_tests kestrix_cli_tests kestrix_xinfo_tests work_threads_tests
export ASAN_OPTIONS=abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
exec ctest --output-on-failure --parallel "$(nproc)" --timeout 300 -L files
