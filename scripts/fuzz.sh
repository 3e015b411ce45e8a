#!/usr/bin/env bash
# A fuzzing campaign: builds the libFuzzer targets of fuzz/ with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/, then runs
# each target for SECONDS (default 1800) with WORKERS processes (default 4),
# starting from its seeds and from the test fixtures.
#
#   scripts/fuzz.sh [SECONDS] [WORKERS] [TARGET...]
#   targets: par_fuzz xfile_fuzz polar_fuzz lint_fuzz number_fuzz
#
# The corpus grows in build-fuzz/corpus/TARGET and is kept between runs.
# Inputs that crash, hang or exceed the memory limit land in
# build-fuzz/findings/TARGET; each becomes a file under tests/data named after
# its cause once mended. The closing lines of each run's log give the figures
# (executions, coverage, corpus size).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-1800}
workers=${2:-4}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(par_fuzz xfile_fuzz polar_fuzz lint_fuzz number_fuzz)

command -v clang++ >/dev/null || { echo "fuzz: clang++ is needed (apt-get install clang)" >&2; exit 1; }
build="$root/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" \
    -DKESTRIX_FUZZ=ON -DKESTRIX_TESTS=OFF -DKESTRIX_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" --parallel "$workers"

for target in "${targets[@]}"; do
    case "$target" in
    par_fuzz) seeds=("$root/fuzz/seeds/par" "$root/samples") dict="$root/fuzz/par.dict" ;;
    xfile_fuzz) seeds=("$root/tests/data/x" "$root/tests/data/x/regressions" "$root/samples") dict="$root/fuzz/xfile.dict" ;;
    lint_fuzz) seeds=("$root/fuzz/seeds/par" "$root/samples" "$root/tests/data/par") dict="$root/fuzz/par.dict" ;;
    polar_fuzz) seeds=("$root/fuzz/seeds/polar") dict="$root/fuzz/polar.dict" ;;
    number_fuzz) seeds=("$root/fuzz/seeds/number") dict="$root/fuzz/number.dict" ;;
    *) echo "fuzz: unknown target $target" >&2; exit 2 ;;
    esac
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    for dir in "${seeds[@]}"; do
        # fuzz/seeds holds only inputs of its target; elsewhere the file kinds tell.
        case "$dir" in
        "$root/fuzz/seeds/"*) find "$dir" -maxdepth 1 -type f -exec cp -n {} "$corpus/" \; ;;
        *) find "$dir" -maxdepth 1 -type f \( -name '*.par' -o -name '*.x' \) -exec cp -n {} "$corpus/" \; ;;
        esac
    done
    echo "fuzz: $target for ${seconds}s on $workers workers; log in $build/$target.log"
    (cd "$findings" && "$build/fuzz/$target" "$corpus" -dict="$dict" -fork="$workers" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$findings/" \
        >"$build/$target.log" 2>&1) || true
    tail -n 3 "$build/$target.log"
    echo "fuzz: $target findings: $(find "$findings" -type f | wc -l)"
done
