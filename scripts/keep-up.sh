#!/usr/bin/env bash
# How the label keeps up with a fast mouse on a slow screen, per shell: the
# slow-read build of the label (tintora-slowread, every screen read costing
# TINTORA_SCREEN_READ_DELAY_MS more) under a stream of pointer reports at
# each rate, for a few seconds, then a stop. For each rate and added cost:
#   busy     how long after the last report the label is still busy (its CPU
#            time still growing)
#   colour   the last report to the label showing the colour under the
#            stopped pointer
#   menu     a right-click on the label half-way through the stream to its
#            menu on the screen
#   CPU      the label's CPU per second of motion
#   sent, read, samples   reports sent, reports the label read, screen reads
# Figures are printed, never judged (scripts/lib/keep_up.py measures).
#
# Usage: scripts/keep-up.sh [--shell x11|wine|both] [--rates LIST] [--costs LIST]
#                           [--seconds S] [--cpu-share F] [--cap S] [--before TREE]
#   --rates LIST   reports per second, "max" the highest reachable here (X11:
#                  XTEST moves at 8,000/s; Wine: SendInput unpaced); default 125,1000,max
#   --costs LIST   added milliseconds per screen read (default 0,1,4,16)
#   --seconds S    motion per run (default 3)
#   --cpu-share F  hold the label to this share of one core (a CPU cgroup, as root)
#   --cap S        the longest wait for the label after the stop (default 20)
#   --before TREE  also measure the slow-read programs built in another source
#                  tree (its build/native and build/windows), e.g. an older commit
# X11 runs on a private Xvfb + openbox display (scripts/x11-desktop.sh), Wine
# on the Wine test desktop (scripts/wine-run.sh). Needs the native and windows
# builds; their programs are built when missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$(pwd)

shells=both
before=''
pass=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --shell) shells=$2; shift 2 ;;
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    --rates|--costs|--seconds|--cpu-share|--cap) pass+=("$1" "$2"); shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "keep-up: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
case $shells in x11|wine|both) ;; *) echo "keep-up: --shell is x11, wine or both" >&2; exit 2 ;; esac

native=$repo/build/native
windows=$repo/build/windows
echo "keep-up: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start"

if [[ $shells != wine ]]; then
  cmake --build "$native" --target tintora-slowread x11_keep_up -j2 >/dev/null
  labels=("after=$native/x11/tintora-slowread")
  [[ -z $before ]] || labels+=("before=$before/build/native/x11/tintora-slowread")
  state=$native/keep-up/session/state
  mkdir -p "$native/keep-up"
  trap 'bash scripts/x11-desktop.sh stop "$state" >/dev/null 2>&1 || true' EXIT
  bash scripts/x11-desktop.sh start "$state" >/dev/null
  DISPLAY=$(sed -n 's/^DISPLAY=//p' "$state") python3 scripts/lib/keep_up.py x11 \
    --driver "$native/bench/x11/x11_keep_up" --work "$native/keep-up" "${pass[@]}" "${labels[@]}"
  bash scripts/x11-desktop.sh stop "$state" >/dev/null
  trap - EXIT
fi

if [[ $shells != x11 ]]; then
  cmake --build "$windows" --target tintora-slowread tintora_drivers e2e_probe -j2 >/dev/null
  labels=("after=$windows/windows/tintora-slowread.exe")
  [[ -z $before ]] || labels+=("before=$before/build/windows/windows/tintora-slowread.exe")
  drivers=$windows/bench-wine
  mkdir -p "$windows/keep-up"
  TINTORA_BUILD_DIR=$windows bash scripts/wine-run.sh --host python3 scripts/lib/keep_up.py wine \
    --inject "$drivers/tintora-inject.exe" --patches "$drivers/tintora-patches.exe" \
    --sink "$drivers/tintora-rawsink.exe" --probe "$windows/tests/e2e/e2e_probe.exe" \
    --work "$windows/keep-up" "${pass[@]}" "${labels[@]}"
fi
echo "keep-up: load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
