#!/usr/bin/env bash
# Runs a command under a virtual X server of its own (Mesa's software
# renderer). Parallel test runs start several at once, and `xvfb-run -a`
# alone races for the same display number; a random first number keeps them
# apart.
exec xvfb-run -a -n $(( (RANDOM % 800) + 100 )) -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
