#!/usr/bin/env bash
# Runs CTest in a build folder with virtual X servers of its own for the display
# tests (label gl), one test per server at a time: each server is a CTest
# resource "display", and scripts/on-display.sh points each display test at the
# one it is given. The other tests run beside them as CTest's -j allows.
# usage: ctest-displays.sh <build folder> <servers> [ctest options ...]
set -euo pipefail

build=$1
servers=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d -t dv-display.XXXXXX)
export XAUTHORITY=$work/Xauthority
touch "$XAUTHORITY"
pids=()
numbers=()
clean_up() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for n in "${numbers[@]}"; do xauth remove ":$n" 2>/dev/null || true; done
  rm -rf "$work"
}
trap clean_up EXIT

# A server on the first free display from 99 on (as xvfb-run -a chooses), with
# a cookie of its own; a display taken between the look and the start is
# skipped.
n=99
for ((i = 0; i < servers; i++)); do
  for ((tries = 0; ; tries++)); do
    while [[ -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
    ((tries < 20)) || { echo "ctest-displays: no X server could be started (see $work/xvfb.log)" >&2; exit 1; }
    xauth add ":$n" . "$(mcookie)"
    rm -f "$work/ready"
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY" -displayfd 3 3>"$work/ready" \
      >>"$work/xvfb.log" 2>&1 &
    pid=$!
    while kill -0 "$pid" 2>/dev/null && ! grep -q . "$work/ready" 2>/dev/null; do sleep 0.1; done
    if grep -q . "$work/ready" 2>/dev/null; then
      pids+=("$pid")
      numbers+=("$n")
      n=$((n + 1))
      break
    fi
    wait "$pid" 2>/dev/null || true
    xauth remove ":$n" 2>/dev/null || true
    n=$((n + 1))
  done
done

ids=$(printf '{"id": "%s", "slots": 1},' "${numbers[@]}")
cat >"$work/displays.json" <<EOF
{"version": {"major": 1, "minor": 0}, "local": [{"display": [${ids%,}]}]}
EOF
echo "ctest-displays: ${#numbers[@]} X server(s) on display(s) ${numbers[*]/#/:}"
cd "$build"
# A display test's DISPLAY is set for it alone; no test reaches another server.
unset DISPLAY WAYLAND_DISPLAY
ctest --resource-spec-file "$work/displays.json" "$@"
