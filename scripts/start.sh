#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds, and starts the editor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
if [ -x "$root/build/app/kestrix-editor" ]; then
    exec "$root/build/app/kestrix-editor" "$@"
fi
cat <<MSG

Built everything in $root/build. The editor window is not part of this build yet;
what exists today is the parameter-file library and the command-line tool:

    $root/build/tools/kestrix check  FILE.par...
    $root/build/tools/kestrix format IN.par OUT.par
    $root/build/tools/kestrix dump   FILE.par
MSG
