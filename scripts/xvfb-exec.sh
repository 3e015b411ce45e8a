#!/usr/bin/env bash
# Runs a command under a virtual X server of its own (Mesa's software
# renderer). Parallel test runs start several at once, and `xvfb-run -a`
# alone races for the same display number; a random first number keeps them
# apart.
#
# KESTRIX_TEST_PRELOAD (set by scripts/sanitize.sh) is preloaded into the
# command alone, never into the X server or the shell around it.
if [ -n "${KESTRIX_TEST_PRELOAD:-}" ]; then
    set -- env LD_PRELOAD="$KESTRIX_TEST_PRELOAD" "$@"
fi
exec xvfb-run -a -n $(( (RANDOM % 800) + 100 )) -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
