#!/usr/bin/env bash
# Runs a command against a private Xvfb server with a 1920×1080 screen, the
# size of a common desktop. The server chooses a free display number itself
# (-displayfd), so several can start at once.
set -euo pipefail
fifo=$(mktemp -u /tmp/halvane-xvfb-XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension GLX 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$fifo"; }
trap cleanup EXIT
read -r -t 30 display_number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
"$@"
