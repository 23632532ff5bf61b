#!/usr/bin/env bash
# CPU, memory and latency of the label on a private headless GNOME or KDE
# desktop (scripts/wayland-desktop.sh), beside the minimal Wayland pointer
# reader (bench/wayland) in the same run: both share the screen through the
# ScreenCast portal (the dialog answered by injected clicks), the pointer
# moves through mutter's remote desktop input or KWin's fake input over a
# Wayland window of two colour patches.
#
#   scripts/wayland-event-cost.sh [--desktop gnome|kde] [--label PROGRAM] [--reader PROGRAM]
#                                 [--moves N] [--rate R] [--rss-moves N] [--rss-limit KIB]
#                                 [--latency N] [--size WxH] [--scale S]
#
# Prints, from /proc/PID/schedstat (nanoseconds on the CPU) and the reader's
# own counts, for the label and the reader: their CPU over 5 s with nothing
# moving; per pointer move within one colour (the sample only) and between
# the two patches (for the label a new colour each move: the pipeline and a
# repaint); per changed frame (a 64 x 64 corner of the window blinking 10 times
# a second, the pointer still); their VmRSS after the first moves and after
# --rss-moves more; and for the label the time from a move onto the other
# patch to the first picture of the screen that shows the label in its colour
# (--latency trials, through a screencast of mutter's own; GNOME only).
# Then a second start of the reader with the restore token must stream without
# a dialog and read the colours painted under the pointer, or the run fails.
# The other figures are never judged, except with --rss-limit: then a label
# whose VmRSS grows by more than that many KiB over the --rss-moves fails the
# run. kde needs kde_fake_input (the native build's, or $TINTORA_KDE_FAKE_INPUT).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
# shellcheck source=lib/processes.sh
source "$here/lib/processes.sh"

desktop=gnome
label=$root/build/native/x11/tintora
reader=$root/build/native/bench/wayland/wayland_meta_reader
moves=2000
rate=100
rss_moves=20000
rss_limit=''
latency=20
size=1280x720
scale=1
while [[ $# -gt 0 ]]; do
  case $1 in
    --desktop) desktop=$2; shift 2 ;;
    --label) label=$2; shift 2 ;;
    --reader) reader=$2; shift 2 ;;
    --moves) moves=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --rss-moves) rss_moves=$2; shift 2 ;;
    --rss-limit) rss_limit=$2; shift 2 ;;
    --latency) latency=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
for program in "$label" "$reader"; do
  [[ -x $program ]] || { echo "wayland-event-cost: no program at $program (build the native preset)" >&2; exit 1; }
done

python=/usr/bin/python3 # Debian's, with its gi bindings
tools=$root/tests/wayland
work=$(mktemp -d /tmp/tintora-wayland-cost-XXXXXX)
state=$work/desktop.state
remote_pid='' watcher_pid='' reader_pid='' label_pid='' blinker_pid=''
cleanup() {
  local status=$?
  set +e # every step, whatever the one before did
  [[ -n $remote_pid ]] && { echo quit >&3; } 2>/dev/null
  [[ -n $watcher_pid ]] && { echo quit >&4; } 2>/dev/null
  proc_stop_recorded
  bash "$here/wayland-desktop.sh" stop "$state"
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

bash "$here/wayland-desktop.sh" start "$state" --desktop "$desktop" --size "$size" --scale "$scale"
# shellcheck disable=SC1090
source "$state"
# Programs inside the desktop run as its user (KDE's is not root): their files
# in a folder of that user's.
inside=(bash "$here/wayland-desktop.sh" run "$state" --)
shared=$work/desktop
chmod 711 "$work"
install -d -m 755 -o "$SESSION_USER" "$shared"
remote_program=$tools/mutter_remote.py
[[ $desktop == kde ]] && remote_program=$tools/kwin_remote.py

# A driver fed through a pipe (fd 3: input only; fd 4: input and pictures).
start_remote() {
  local var=$1 name=$2 fd=$3
  shift 3
  mkfifo -m 644 "$shared/$name.in"
  proc_start "$var" "$work/$name" -- "${inside[@]}" \
    bash -c "exec '$python' '$remote_program' $* <'$shared/$name.in'"
  eval "exec $fd>'$shared/$name.in'"
  for _ in $(seq 200); do grep -q ready "$work/$name.out" 2>/dev/null && break; sleep 0.1; done
}
ask() { # NAME FD COMMAND...: its answer, waiting as long as the driver runs
  local name=$1 fd=$2 before
  shift 2
  before=$(wc -l <"$work/$name.out")
  echo "$*" >&"$fd"
  while proc_alive "$(eval echo "\$${name}_pid")"; do
    [[ $(wc -l <"$work/$name.out") -gt $before ]] && { tail -n 1 "$work/$name.out"; return; }
    sleep 0.05
  done
  echo "wayland-event-cost: the driver did not answer '$*'" >&2
  exit 1
}
remote() { ask remote 3 "$@"; }
if [[ $desktop == gnome ]]; then
  start_remote remote_pid remote 3 --no-pictures
else
  start_remote remote_pid remote 3
fi

consent() {
  "${inside[@]}" "$python" "$tools/portal_consent.py" accept --desktop "$desktop" --timeout 60 \
    --picture "${TINTORA_WAYLAND_CONSENT_PICTURE:-$shared/consent.ppm}"
}
proc_start reader_pid "$work/reader" -- "${inside[@]}" "$reader" --quiet
consent
# Desktop units: the monitor's pixels, but logical ones at a fractional scale
# and on KDE at any scale.
width=${size%x*}
height=${size#*x}
if [[ $desktop == kde || $scale == *.* ]]; then
  width=$(awk -v w="$width" -v s="$scale" 'BEGIN { print int(w / s) }')
  height=$(awk -v h="$height" -v s="$scale" 'BEGIN { print int(h / s) }')
fi
install -d -m 755 -o "$SESSION_USER" "$shared/config" "$shared/config/tintora"
printf '[Label]\nX=%d\nY=%d\n' $((width * 3 / 4)) $((height / 8)) >"$shared/config/tintora/tintora.conf"
chown "$SESSION_USER" "$shared/config/tintora/tintora.conf"
proc_start label_pid "$work/label" -- "${inside[@]}" env "XDG_CONFIG_HOME=$shared/config" "$label"
consent
for _ in $(seq 100); do grep -q '^format' "$work/reader.out" && break; sleep 0.1; done
grep '^\(cursor-modes\|stream\|format\)' "$work/reader.out"

# The patches once the dialogs are answered: a fullscreen window that has the
# focus would hide a dialog mapped after it. Drawn at the monitor's pixels.
/usr/bin/convert -size "$size" xc:'#404040' -fill '#ff8000' \
  -draw "rectangle 0,0 $((${size%x*} / 2)),${size#*x}" "$shared/patches.ppm"
proc_start _ "$work/painter" -- "${inside[@]}" "$python" "$tools/wl_painter.py" \
  "$shared/patches.ppm" --ready "$shared/painter.ready"
for _ in $(seq 300); do [[ -s $shared/painter.ready ]] && break; sleep 0.1; done

cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
counts() {
  kill -USR1 "$reader_pid"
  sleep 0.3
  grep '^summary' "$work/reader.out" | tail -n 1
}
field() { awk -v f="$2" '{ for (i = 1; i < NF; i++) if ($i == f) print $(i + 1) }' <<<"$1"; }
per() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b / 1000; else print "-" }'; }
both_cpu() { echo "$(cpu_ns "$label_pid") $(cpu_ns "$reader_pid")"; }
report() { # WHAT COUNT UNIT BEFORE AFTER
  local what=$1 count=$2 unit=$3
  read -r l0 r0 <<<"$4"
  read -r l1 r1 <<<"$5"
  echo "$what: label $(per $((l1 - l0)) "$count") us/$unit, reader $(per $((r1 - r0)) "$count") us/$unit"
}

x=$((width / 4))
y=$((height / 2))
remote move "$x" "$y" >/dev/null
sleep 2

c0=$(both_cpu)
s0=$(counts)
sleep 5
c1=$(both_cpu)
s1=$(counts)
read -r l0 r0 <<<"$c0"
read -r l1 r1 <<<"$c1"
echo "idle 5 s: label $(((l1 - l0) / 1000)) us on the CPU, reader $(((r1 - r0) / 1000)) us," \
  "$(($(field "$s1" buffers) - $(field "$s0" buffers))) buffers"

took=$(remote sweep "$x" "$y" "$moves" "$rate")
sleep 1
c2=$(both_cpu)
s2=$(counts)
buffers=$(($(field "$s2" buffers) - $(field "$s1" buffers)))
frames=$(($(field "$s2" frames) - $(field "$s1" frames)))
report "moves within one colour: $moves at $rate/s (${took#ok } s), $buffers buffers ($frames with a frame)" \
  "$moves" move "$c1" "$c2"

took=$(remote sweep "$x" "$y" "$moves" "$rate" $((width / 2)))
sleep 1
c3=$(both_cpu)
s3=$(counts)
buffers=$(($(field "$s3" buffers) - $(field "$s2" buffers)))
report "moves between the patches: $moves at $rate/s (${took#ok } s), $buffers buffers" "$moves" move "$c2" "$c3"
rss_before=$(proc_status_kib "$label_pid" VmRSS)
reader_rss_before=$(proc_status_kib "$reader_pid" VmRSS)

proc_start blinker_pid "$work/blinker" -- "${inside[@]}" "$python" "$tools/wl_painter.py" \
  "$shared/patches.ppm" --blink 10
blinker_start=$(proc_start_time "$blinker_pid")
sleep 2
c4=$(both_cpu)
s4=$(counts)
sleep 5
c5=$(both_cpu)
s5=$(counts)
frames=$(($(field "$s5" frames) - $(field "$s4" frames)))
report "changed frames, pointer still, 5 s: $frames frames" "$frames" frame "$c4" "$c5"
proc_stop "$blinker_pid" "$blinker_start" blinker

if [[ $rss_moves -gt 0 ]]; then
  remote sweep "$x" "$y" "$rss_moves" 1000 $((width / 2)) >/dev/null
  sleep 1
  rss_after=$(proc_status_kib "$label_pid" VmRSS)
  echo "VmRSS: label $rss_before -> $rss_after KiB, reader $reader_rss_before ->" \
    "$(proc_status_kib "$reader_pid" VmRSS) KiB over $rss_moves more moves"
fi

if [[ $latency -gt 0 && $desktop == gnome ]]; then
  # The label's place and its two colours: where the first picture after a
  # move onto the other patch shows the label in that colour.
  start_remote watcher_pid watcher 4
  lx=$((width * 3 / 4 + 2))
  ly=$((height / 8 + 2))
  times=()
  for ((i = 0; i < latency; i++)); do
    if ((i % 2 == 0)); then target=$((width * 3 / 4)) colour=404040; else target=$x colour=ff8000; fi
    answer=$(ask watcher 4 move-watch "$target" "$((height / 2 + i))" "$lx" "$ly" "$colour" 5)
    times+=("${answer#ok }")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$latency" '
    { t[NR] = $1 * 1000 }
    END { printf "move to the repainted label, %d moves onto a new colour: median %.1f ms, slowest %.1f ms\n",
          n, t[int((NR + 1) / 2)], t[NR] }'
fi
counts

# A second start with the token needs no dialog; it names the colours under the
# pointer. Either going wrong fails the run.
token=$(awk '$1 == "token" { print $2; exit }' "$work/reader.out")
proc_stop "$reader_pid" "$(proc_start_time "$reader_pid")" reader
proc_start again "$work/again" -- "${inside[@]}" "$reader" --restore-token "$token"
for _ in $(seq 100); do grep -q '^format' "$work/again.out" && break; sleep 0.1; done
if ! grep -q '^format' "$work/again.out"; then
  echo "wayland-event-cost: the second start with the token brought no stream within 10 s (a dialog?)" >&2
  exit 1
fi
echo "second start with the token: streaming without a dialog, token $(awk '$1 == "token" { print $2 }' \
  "$work/again.out" | sed "s/^$token\$/unchanged/")"
wrong=0
for point in "$x $y #ff8000" "$((width * 3 / 4)) $y #404040"; do
  read -r px py painted <<<"$point"
  remote move "$px" "$py" >/dev/null
  sleep 1
  seen=$(awk '$1 == "pos" { p = $8 } END { print p }' "$work/again.out")
  echo "under the pointer at ($px, $py): $seen (painted $painted)"
  [[ $seen == "$painted" ]] || wrong=$((wrong + 1))
done
[[ $wrong == 0 ]] || { echo "wayland-event-cost: $wrong colours differ from those painted" >&2; false; }

if [[ -n $rss_limit && $rss_moves -gt 0 && $((rss_after - rss_before)) -gt $rss_limit ]]; then
  echo "wayland-event-cost: the label's VmRSS grew by $((rss_after - rss_before)) KiB (limit $rss_limit)" >&2
  exit 1
fi
