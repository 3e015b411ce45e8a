#!/usr/bin/env bash
# Configures and builds everything into build/ (Release with debug info), on
# every core or on KESTRIX_JOBS of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -Wno-dev >/dev/null
cmake --build "$root/build" --parallel "${KESTRIX_JOBS:-$(nproc)}"
